#!/usr/bin/env Rscript
# Frozen reference for the phase-1 Q-Q plot and the signal analysis table
# (multivariate/uT2Phse1_Model_Signal.cpp), on the same seeded data as t2_phase1_oracle.R:
# - qq.txt: the Q-Q matrix of the first T-squared values of the plain case (sorted T-squared,
#   n/(n-1)^2 * T-squared, qbeta((i - 0.5)/n, p/2, (n-p-1)/2), record number), the correlation and
#   the regression's MeanX, MeanY, CovXY, VarX (sample moments); then the same for a small set
#   with tied values (stable order of the record numbers).
# - ztable.txt: for records 7 and 12, each variable's value, mean, standard deviation, z and the
#   one-sided tail pnorm(-|z|), plain (baseline of all rows) and batched (covariance of the
#   batch-centred rows, mean of the record's batch).
# - worked.txt: the worked limits: the phase-1 limit for n = 20, p = 2, alpha 0.001; the alpha of a
#   typed limit 12 there; the first Q-Q quantile for n = 20, p = 2; the two batch-variance LCLs.
# Usage: Rscript scripts/oracles/t2_signal_oracle.R tests/data/multivariate/t2phase1
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/t2phase1"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)
fmt <- function(x) formatC(x, digits = 17, format = "g")

set.seed(1031)
n <- 80; p <- 4
S <- matrix(0.5, p, p); diag(S) <- 1
X <- matrix(rnorm(n * p), n, p) %*% chol(S)
X <- sweep(X, 2, c(10, 20, 30, 40), "+")
X[c(7, 33, 61), ] <- X[c(7, 33, 61), ] + c(4, -4, 3, 0)
X[c(12, 50), 2] <- X[c(12, 50), 2] + 3.2
batch <- c(rep(0, 30), rep(1, 35), rep(2, 15))

qq <- function(con, tag, t2, records, p) {
  m <- length(t2)
  o <- order(t2)  # R's order is stable for ties
  beta <- m / (m - 1)^2 * t2[o]
  q <- qbeta(((1:m) - 0.5) / m, p / 2, (m - p - 1) / 2)
  w <- function(...) writeLines(paste(...), con)
  w(tag, m, p)
  for (i in 1:m) w(fmt(t2[o][i]), fmt(beta[i]), fmt(q[i]), records[o][i])
  w("correlation", fmt(cor(beta, q)))
  w("regression", fmt(mean(q)), fmt(mean(beta)), fmt(cov(q, beta)), fmt(var(q)))
}
con <- file(file.path(outdir, "qq.txt"), "w")
writeLines("# Q-Q plot oracle - written by scripts/oracles/t2_signal_oracle.R", con)
qq(con, "case", mahalanobis(X, colMeans(X), cov(X)), 1:n, p)
qq(con, "case", c(3, 1, 2, 1, 5, 2, 4, 1), c(11, 12, 13, 14, 15, 16, 17, 18), 2)
close(con)

con <- file(file.path(outdir, "ztable.txt"), "w")
writeLines("# signal analysis z table oracle - written by scripts/oracles/t2_signal_oracle.R", con)
sds <- sqrt(diag(cov(X)))
W <- X
for (g in unique(batch)) W[batch == g, ] <- sweep(X[batch == g, , drop = FALSE], 2, colMeans(X[batch == g, , drop = FALSE]))
sdw <- sqrt(diag(cov(W)))
for (r in c(7, 12)) {
  for (mode in c("plain", "batched")) {
    means <- if (mode == "plain") colMeans(X) else colMeans(X[batch == batch[r], , drop = FALSE])
    sd <- if (mode == "plain") sds else sdw
    z <- (X[r, ] - means) / sd
    for (j in 1:p)
      writeLines(paste(mode, r, j, fmt(X[r, j]), fmt(means[j]), fmt(sd[j]), fmt(z[j]), fmt(pnorm(-abs(z[j])))), con)
  }
}
close(con)

con <- file(file.path(outdir, "worked.txt"), "w")
writeLines("# worked limits - written by scripts/oracles/t2_signal_oracle.R", con)
writeLines(paste("phase1limit", fmt(19^2 / 20 * qbeta(0.999, 1, 8.5))), con)
writeLines(paste("manualalpha", fmt(1 - pbeta(12 * 20 / 19^2, 1, 8.5))), con)
writeLines(paste("firstquantile", fmt(qbeta(0.025, 1, 8.5))), con)
writeLines(paste("lcl_equal", fmt(exp(-qchisq(0.999, 9 * 2) / (9 * 3 - (3 - 9) / 2)))), con)
writeLines(paste("lcl_unequal", fmt(exp(-qchisq(0.999, 11.5 * 2) / (11.5 * 2 - (3 - 11.5) / 2)))), con)
close(con)
