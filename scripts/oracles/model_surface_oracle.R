#!/usr/bin/env Rscript
# Frozen reference for the model surface (multivariate/uMultReg_Surface): a model with a square
# term, a product term and a plain field fitted by lm(); the parameters' ranges, means and
# counts over non-blank values; and the surface grids as predict() on expand.grid with two
# parameters stepping over min + (max - min) / m * i and the third at a target or its mean.
# Usage: Rscript scripts/oracles/model_surface_oracle.R tests/data/multivariate/surface
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/surface"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)
fmt <- function(x) ifelse(is.na(x), "blank", formatC(x, digits = 17, format = "g"))

set.seed(4133)
n <- 50
x <- runif(n, 1, 6); y <- rnorm(n, 3, 1); z <- runif(n, -2, 2)
x[c(5, 17)] <- NA; z[40] <- NA
Y <- 1 + 0.5 * x^2 + 0.3 * x * z - 0.8 * y + rnorm(n, sd = 0.2)
d <- data.frame(Y, x, y, z)
f <- lm(Y ~ I(x^2) + I(x * z) + y, data = d)
b <- coef(f)

con <- file(file.path(outdir, "model.txt"), "w")
w <- function(...) writeLines(paste(...), con)
w("# model surface oracle - written by scripts/oracles/model_surface_oracle.R")
w("rows", n)
for (i in 1:n) w(fmt(Y[i]), fmt(x[i]), fmt(y[i]), fmt(z[i]))
w("coef", paste(fmt(b), collapse = " "))
# Parameters in discovery order: the plain term y first, then x and z met in the expressions.
for (v in c("y", "x", "z")) {
  u <- d[[v]][!is.na(d[[v]])]
  w("param", v, fmt(min(u)), fmt(max(u)), fmt(mean(u)), length(u))
}
grid <- function(xp, yp, other, otherValue, m) {
  rng <- function(v) range(d[[v]], na.rm = TRUE)
  xs <- rng(xp)[1] + (diff(rng(xp)) / m) * (0:(m - 1))
  ys <- rng(yp)[1] + (diff(rng(yp)) / m) * (0:(m - 1))
  g <- expand.grid(a = xs, b = ys)
  nd <- data.frame(g$a, g$b, otherValue)
  names(nd) <- c(xp, yp, other)
  p <- predict(f, newdata = nd)
  # Row-major by X step, then Y step.
  matrix(p, nrow = m)[cbind(rep(1:m, each = m), rep(1:m, times = m))]
}
w("grid", "x", "z", "y", "2.5", 12, paste(fmt(grid("x", "z", "y", 2.5, 12)), collapse = " "))
w("grid", "y", "x", "z", "mean", 17,
  paste(fmt(grid("y", "x", "z", mean(z, na.rm = TRUE), 17)), collapse = " "))
close(con)
