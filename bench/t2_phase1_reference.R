#!/usr/bin/env Rscript
# R beside bench/t2_phase1.cpp: the automated removal of phase 1 (mahalanobis of every row from the
# rows' own means and covariance, the limit (n-1)^2/n * qbeta(1 - alpha, p/2, (n-p-1)/2), every
# signal removed, until none is left) and the 100,000 beta quantiles of the Q-Q plot, on the rows
# the benchmark writes (see bench/t2_phase1_reference.py for the dump).
# Usage: Rscript bench/t2_phase1_reference.R /tmp/t2rows.bin
args <- commandArgs(trailingOnly = TRUE)
rows <- 100000; vars <- 10; alpha <- 0.001
con <- file(args[1], "rb")
x <- matrix(readBin(con, "double", rows * vars, size = 8, endian = "little"), rows, vars, byrow = TRUE)
close(con)
limit <- function(n, p) (n - 1)^2 / n * qbeta(1 - alpha, p / 2, (n - p - 1) / 2)
auto_remove <- function(x) {
  step <- 1; removed <- 0
  repeat {
    t2 <- mahalanobis(x, colMeans(x), cov(x))
    out <- t2 > limit(nrow(x), vars)
    if (!any(out)) return(c(step, removed))
    removed <- removed + sum(out); x <- x[!out, , drop = FALSE]; step <- step + 1
  }
}
best <- function(f) min(sapply(1:5, function(i) system.time(f())[["elapsed"]]))
res <- auto_remove(x)
cat(sprintf("R automated removal 100k x 10: %.1f ms (%d steps, %d removed)\n",
            1000 * best(function() auto_remove(x)), res[1], res[2]))
q <- ((0:(rows - 1)) + 0.5) / rows
cat(sprintf("R 100,000 qbeta: %.1f ms\n", 1000 * best(function() qbeta(q, vars / 2, (rows - vars - 1) / 2))))
