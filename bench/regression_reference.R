#!/usr/bin/env Rscript
# Side-by-side reference for bench_regression: the stepwise rules of the regression screen as an
# R loop over add1()/drop1() F tests on 1,000,000 rows and 20 candidates (same model of the data
# as the benchmark, R's own generator). Prints the elapsed seconds.
#   Rscript bench/regression_reference.R [rows]
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[1]) else 1000000L
set.seed(42)
common <- rnorm(n)
X <- sapply(0:19, function(c) 10 + c + 0.5 * common + rnorm(n))
colnames(X) <- paste0("X", 0:19)
y <- 5 + X[, 1:6] %*% ((1:6) * 0.05) + 3 * rnorm(n)
d <- data.frame(Y = as.vector(y), X)
t0 <- proc.time()[["elapsed"]]
terms <- character(0)
cands <- colnames(X)
add_turn <- TRUE
repeat {
  if (length(terms) == length(cands)) break
  f <- if (length(terms)) reformulate(terms, "Y") else Y ~ 1
  fit <- lm(f, data = d)
  if (add_turn) {
    a <- add1(fit, scope = reformulate(cands), test = "F")
    a <- a[-1, , drop = FALSE]
    best <- which.max(a[["F value"]])
    k <- length(terms) + 1
    if (a[["F value"]][best] <= qf(0.99, k, n - k + 1)) break
    terms <- c(terms, rownames(a)[best])
    add_turn <- length(terms) <= 1
  } else {
    r <- drop1(fit, test = "F")[-1, , drop = FALSE]
    worst <- which.min(r[["F value"]])
    k <- length(terms)
    if (qf(0.95, k, n - k + 1) > r[["F value"]][worst]) terms <- terms[-worst]
    add_turn <- TRUE
  }
}
cat(sprintf("R add1/drop1 stepwise: %.2f s, terms: %s\n", proc.time()[["elapsed"]] - t0,
            paste(terms, collapse = " ")))
