#!/usr/bin/env Rscript
# Side-by-side reference for bench_pca: R's cov() + cov2cor() + eigen(symmetric = TRUE) and the
# scores of all components, on 1,000,000 x 50 data shaped like the benchmark's. Prints seconds
# (best of 3).
set.seed(42)
n <- 1e6; p <- 50
common <- rnorm(n)
x <- matrix(rnorm(n * p), n, p) + outer(common, (0:(p - 1)) %% 5) + rep(10 * (0:(p - 1)), each = n)
best <- function(f) min(sapply(1:3, function(i) system.time(f())[["elapsed"]]))
decompose <- function() eigen(cov2cor(cov(x)), symmetric = TRUE)
e <- decompose()
cat(sprintf("R cov + eigen: %.3f s\n", best(decompose)))
cat(sprintf("R scores:      %.3f s\n", best(function() scale(x) %*% e$vectors)))
