#!/usr/bin/env Rscript
# Frozen reference for the T-squared phase 1 model (multivariate/uT2Phse1_Model): T-squared of
# every row (mahalanobis), the beta limit ((n-1)^2/n * qbeta(1 - alpha, p/2, (n-p-1)/2)), every
# step of the automated removal (all signals removed per step until none is left), the final
# baseline, and the alpha a typed limit implies (1 - pbeta(limit * n / (n-1)^2, ...)).
# Plain data, and the same data centred on unequal batches.
# Usage: Rscript scripts/oracles/t2_phase1_oracle.R tests/data/multivariate/t2phase1
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/t2phase1"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)
fmt <- function(x) formatC(x, digits = 17, format = "g")

set.seed(1031)
n <- 80; p <- 4
S <- matrix(0.5, p, p); diag(S) <- 1
X <- matrix(rnorm(n * p), n, p) %*% chol(S)
X <- sweep(X, 2, c(10, 20, 30, 40), "+")
X[c(7, 33, 61), ] <- X[c(7, 33, 61), ] + c(4, -4, 3, 0)       # planted outliers
X[c(12, 50), 2] <- X[c(12, 50), 2] + 3.2                       # milder ones found later
batch <- c(rep(0, 30), rep(1, 35), rep(2, 15))
alpha <- 0.01

run <- function(name, batched) {
  con <- file(file.path(outdir, paste0(name, ".txt")), "w")
  w <- function(...) writeLines(paste(...), con)
  w("# t2 phase 1 oracle case", name, "- written by scripts/oracles/t2_phase1_oracle.R")
  w("alpha", fmt(alpha)); w("batched", as.integer(batched))
  w("rows", n)
  for (i in 1:n) w(paste(fmt(X[i, ]), collapse = " "), batch[i])
  keep <- 1:n
  step <- 1
  t2_of <- function(rows) {
    Z <- X[rows, , drop = FALSE]
    if (batched) for (g in unique(batch[rows])) {
      idx <- batch[rows] == g
      Z[idx, ] <- sweep(Z[idx, , drop = FALSE], 2, colMeans(Z[idx, , drop = FALSE]))
      }
    center <- if (batched) rep(0, p) else colMeans(Z)
    list(t2 = mahalanobis(Z, center, cov(Z)), cov = cov(Z), means = colMeans(Z))
  }
  limit <- function(m) (m - 1)^2 / m * qbeta(1 - alpha, p / 2, (m - p - 1) / 2)
  r <- t2_of(keep)
  w("first", paste(fmt(r$t2), collapse = " "))
  w("firstlimit", fmt(limit(length(keep))))
  repeat {
    cv <- limit(length(keep))
    out <- keep[r$t2 > cv]
    w("step", step, length(keep), fmt(cv), length(out), paste(out, collapse = " "))
    if (length(out) == 0) break
    keep <- setdiff(keep, out); step <- step + 1
    r <- t2_of(keep)
  }
  w("final", length(keep), step)
  w("means", paste(fmt(if (batched) rep(0, p) else r$means), collapse = " "))
  for (i in 1:p) w("cov", paste(fmt(r$cov[i, ]), collapse = " "))
  for (lim in c(12, 20, 35)) {
    m <- n
    w("manual", fmt(lim), fmt(1 - pbeta(lim * m / (m - 1)^2, p / 2, (m - p - 1) / 2)))
  }
  # The same over the rows the removal keeps (the chart after it).
  m <- length(keep)
  w("manualfinal", fmt(12), fmt(1 - pbeta(12 * m / (m - 1)^2, p / 2, (m - p - 1) / 2)))
  close(con)
}
run("plain", FALSE)
run("batched", TRUE)

# Batch tests on the raw rows of the batched case, first two variables (the batch means'
# covariance has rank K - 1, so the mean test needs K > p): T-squared of each batch mean against
# F(alpha; p, n - p) * 2p(n - 1)/(n(n - p)), and the generalized-variance ratio of each batch
# against exp(-qchisq(1 - alpha, m'p) / (m'K - (p + 1 - m')/2)), m' = n/K - 1.
con <- file(file.path(outdir, "batch.txt"), "w")
K <- 3
X2 <- X[, 1:2]; p2 <- 2
B <- t(sapply(0:(K - 1), function(g) colMeans(X2[batch == g, , drop = FALSE])))
S <- cov(B) * (n / K)
M <- colMeans(B)
writeLines(paste("meanvalues", paste(fmt(mahalanobis(B, M, S)), collapse = " ")), con)
writeLines(paste("meanlimit", fmt(qf(1 - alpha, p2, n - p2) * 2 * p2 * (n - 1) / (n * (n - p2)))), con)
W <- X2
for (g in 0:(K - 1)) W[batch == g, ] <- sweep(X2[batch == g, , drop = FALSE], 2, B[g + 1, ])
D <- det(cov(W))
m <- n / K - 1
writeLines(paste("varlimit", fmt(exp(-qchisq(1 - alpha, m * p2) / (m * K - (p2 + 1 - m) / 2)))), con)
writeLines(paste("varvalues", paste(fmt(sapply(0:(K - 1), function(g) det(cov(W[batch != g, ])) / D)),
                                    collapse = " ")), con)
close(con)
