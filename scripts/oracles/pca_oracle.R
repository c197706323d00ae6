#!/usr/bin/env Rscript
# Frozen reference results for the principal components core (multivariate/uPrComp_Model):
# cor(), cov(), eigen(symmetric = TRUE), scale(), qf(). Eigenvectors are unique only up to sign;
# the test aligns one sign per component before comparing loadings and scores. The screen's
# limits per source: lambda_k * c (the PCA chart's control limits) and sqrt(lambda_k * c) (the
# half-axes of the 3-D plot's ellipse). The case "baseline" decomposes a stored covariance (that
# of the first 30 rows) and projects all 40 rows of the current data on its components.
# Usage: Rscript scripts/oracles/pca_oracle.R tests/data/multivariate/pca
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/pca"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)
fmt <- function(x) formatC(x, digits = 17, format = "g")

write_case <- function(name, X, alpha = 0.05) {
  con <- file(file.path(outdir, paste0(name, ".txt")), "w")
  w <- function(...) writeLines(paste(...), con)
  n <- nrow(X); p <- ncol(X)
  w("# pca oracle case", name, "- written by scripts/oracles/pca_oracle.R")
  w("names", paste(colnames(X), collapse = " "))
  w("rows", n)
  for (i in seq_len(n)) w(paste(fmt(X[i, ]), collapse = " "))
  for (src in c("correlation", "covariance")) {
    M <- if (src == "correlation") cor(X) else cov(X)
    e <- eigen(M, symmetric = TRUE)
    w("source", src)
    for (i in 1:p) w("matrix", paste(fmt(M[i, ]), collapse = " "))
    w("values", paste(fmt(e$values), collapse = " "))
    for (i in 1:p) w("vector", paste(fmt(e$vectors[i, ]), collapse = " "))
    q <- abs(e$values) / sum(e$values) * 100
    cs <- cumsum(q)
    above <- which(e$values < 1)
    w("counts", if (length(above)) above[1] - 1 else p, which(cs >= 80)[1], which(cs >= 90)[1])
    r <- e$values / sum(e$values)
    sing <- integer(0)
    for (k in p:1) { if (r[k] > 0.001) break; sing <- c(sing, k) }
    w("singular", length(sing), paste(sing - 1, collapse = " "))
    Z <- if (src == "correlation") scale(X) else X
    S <- Z %*% e$vectors
    for (i in 1:n) w("score", paste(fmt(S[i, ]), collapse = " "))
    w("ucl", paste(fmt(e$values * limit_constant(alpha, n, p)), collapse = " "))
    w("extent", paste(fmt(sqrt(e$values * limit_constant(alpha, n, p))), collapse = " "))
  }
  w("limit", fmt(alpha), fmt(limit_constant(alpha, n, p)))
  close(con)
}

limit_constant <- function(alpha, n, p) {
  if (n > p) qf(1 - alpha, p, n - p) * (n + 1) * p * (n - 1) / (n * (n - p)) else 0
}

# A baseline's covariance C (its variables named `stored`) and the current data X.
write_baseline_case <- function(name, X, C, stored, alpha = 0.05) {
  con <- file(file.path(outdir, paste0(name, ".txt")), "w")
  w <- function(...) writeLines(paste(...), con)
  n <- nrow(X); p <- ncol(X)
  w("# pca oracle case", name, "- written by scripts/oracles/pca_oracle.R")
  w("names", paste(colnames(X), collapse = " "))
  w("stored", paste(stored, collapse = " "))
  for (i in 1:p) w("covariance", paste(fmt(C[i, ]), collapse = " "))
  for (src in c("correlation", "covariance")) {
    M <- if (src == "correlation") cov2cor(C) else C
    e <- eigen(M, symmetric = TRUE)
    w("source", src)
    w("values", paste(fmt(e$values), collapse = " "))
    for (i in 1:p) w("vector", paste(fmt(e$vectors[i, ]), collapse = " "))
    Z <- if (src == "correlation") scale(X) else X
    S <- Z %*% e$vectors
    for (i in 1:n) w("score", paste(fmt(S[i, ]), collapse = " "))
    w("ucl", paste(fmt(e$values * limit_constant(alpha, n, p)), collapse = " "))
  }
  w("limit", fmt(alpha), fmt(limit_constant(alpha, n, p)))
  close(con)
}

set.seed(2026)
n <- 40
a <- rnorm(n); b <- rnorm(n) * 3 + 100; c <- 0.6 * a + rnorm(n, sd = 0.5); d <- rnorm(n)
X <- cbind(a = a, b = b, c = c, d = d, e = a + 0.2 * d + rnorm(n, sd = 0.1))
write_case("five", X)
# An exact linear dependency (f = a + c) and a near one (g close to b).
Y <- cbind(X[, 1:4], f = X[, "a"] + X[, "c"], g = X[, "b"] * 2 + rnorm(n, sd = 1e-4))
write_case("dependent", Y)
write_baseline_case("baseline", X, cov(X[1:30, ]), c("A", "B", "C", "D", "Extra"))
