#!/usr/bin/env Rscript
# Frozen reference results for the response-surface grid (multivariate/uRespSurf_Grid): bins of
# two variables, per-cell count, sum, minimum and maximum of a third, and the drawn grids with
# the smoothing rules written here in R: one natural spline (splinefun(method = "natural")) per
# bin row and column through the cells holding a value, rows between bins through the column
# splines' values, every spline evaluated at positions clamped into its knots.
# Usage: Rscript scripts/oracles/respsurf_oracle.R tests/data/multivariate/respsurf
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/respsurf"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)
fmt <- function(x) formatC(x, digits = 17, format = "g")

bins <- function(v, k) pmin(trunc((v - min(v)) / ((max(v) - min(v)) / k)), k - 1)

clamped <- function(xs, ys) {
  if (length(xs) == 0) return(function(x) 0)
  if (length(xs) == 1) return(function(x) ys[1])
  f <- splinefun(xs, ys, method = "natural")
  function(x) f(min(max(x, min(xs)), max(xs)))
}

drawn <- function(V, s, omit) {
  nx <- nrow(V); ny <- ncol(V)
  ok <- V > -1.7e307 & V < 1.7e307
  alongY <- lapply(1:nx, function(i) clamped(which(ok[i, ]) - 1, V[i, ok[i, ]]))
  alongX <- lapply(1:ny, function(j) clamped(which(ok[, j]) - 1, V[ok[, j], j]))
  pts <- NULL
  for (r in 0:(nx * s - 1)) {
    f <- if (r %% s == 0) alongY[[r %/% s + 1]] else
      clamped(0:(ny - 1), sapply(1:ny, function(j) alongX[[j]](r / s)))
    for (cc in 0:(ny * s - 1)) {
      raw <- V[r %/% s + 1, cc %/% s + 1]
      if (omit && (raw == 0 || !(raw > -1.7e307 && raw < 1.7e307))) next
      pts <- rbind(pts, c(r, f(cc / s), cc))
    }
  }
  pts
}

set.seed(99)
n <- 600
x <- runif(n, 0, 10); y <- runif(n, 0, 5)
keep <- !(x > 7.5 & y > 3.6)                        # an empty corner
x <- c(x[keep], 0, 10); y <- c(y[keep], 0, 5)        # the range ends are data
z <- x + 2 * y + rnorm(length(x), sd = 0.7)
kx <- 12; ky <- 10
bx <- bins(x, kx); by <- bins(y, ky)
cnt <- matrix(0, kx, ky); sm <- matrix(0, kx, ky); mn <- matrix(1.7e308, kx, ky); mx <- matrix(-1.7e308, kx, ky)
for (r in seq_along(x)) {
  i <- bx[r] + 1; j <- by[r] + 1
  cnt[i, j] <- cnt[i, j] + 1; sm[i, j] <- sm[i, j] + z[r]
  mn[i, j] <- min(mn[i, j], z[r]); mx[i, j] <- max(mx[i, j], z[r])
}
mean_v <- ifelse(cnt < 1, 0, sm / pmax(cnt, 1))

con <- file(file.path(outdir, "grid.txt"), "w")
w <- function(...) writeLines(paste(...), con)
w("# response surface oracle - written by scripts/oracles/respsurf_oracle.R")
w("rows", length(x), kx, ky)
for (r in seq_along(x)) w(fmt(x[r]), fmt(y[r]), fmt(z[r]))
w("xlabels", paste(fmt(min(x) + (max(x) - min(x)) * (0:(kx - 1)) / kx), collapse = " "))
for (i in 1:kx) w("cell", paste(cnt[i, ], collapse = " "))
for (i in 1:kx) w("sum", paste(fmt(sm[i, ]), collapse = " "))
for (i in 1:kx) w("min", paste(fmt(mn[i, ]), collapse = " "))
for (i in 1:kx) w("max", paste(fmt(mx[i, ]), collapse = " "))
cases <- list(list("Count", cnt, 1, FALSE), list("Mean", mean_v, 3, FALSE),
              list("Minimum", mn, 1, TRUE), list("Maximum", mx, 2, TRUE))
for (cs in cases) {
  p <- drawn(cs[[2]], cs[[3]], cs[[4]])
  w("drawn", cs[[1]], cs[[3]], as.integer(cs[[4]]), nrow(p))
  for (k in seq_len(nrow(p))) w(p[k, 1], fmt(p[k, 2]), p[k, 3])
}
close(con)
