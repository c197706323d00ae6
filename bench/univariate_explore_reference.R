# The side-by-side references of bench/univariate_explore.cpp, on data of the same sizes:
#   Rscript bench/univariate_explore_reference.R
# pairwise cov() plus cor() of 1,000,000 x 10 and x 50 with 1 % blanks, the Kendall test of the
# values against their index at 10,000 points (100,000 takes about a minute), and the
# correlogram as an abs(cor()) loop over shifted vectors (1,000,000 rows, 2 variables, 50 lags).
set.seed(42)
make <- function(rows, cols) {
  common <- rnorm(rows)
  m <- sapply(seq_len(cols), function(c) 10 + c + common * 0.5 + rnorm(rows))
  m[runif(length(m)) < 0.01] <- NA
  m
}
timed <- function(label, expr) {
  t <- system.time(expr)[["elapsed"]]
  cat(sprintf("%-40s %8.3f s\n", label, t))
}

x10 <- make(1e6, 10)
timed("cov+cor pairwise 1M x 10", {
  cov(x10, use = "pairwise.complete.obs"); cor(x10, use = "pairwise.complete.obs")
})
x50 <- make(1e6, 50)
timed("cov+cor pairwise 1M x 50", {
  cov(x50, use = "pairwise.complete.obs"); cor(x50, use = "pairwise.complete.obs")
})
rm(x50)

v <- floor((seq_len(1e4) * 1e-4 + rnorm(1e4, sd = 10)) / 2)
timed("cor.test kendall 10k", cor.test(seq_along(v), v, method = "kendall", exact = FALSE))

k <- x10[, 1]; a <- x10[, 2]; b <- x10[, 3]; n <- length(k)
timed("correlogram 1M, 2 vars, 50 lags", {
  for (L in 25:-24) for (x in list(a, b)) {
    s <- abs(L)
    if (L > 0) { kk <- k[(1 + s):n]; xx <- x[1:(n - s)] }
    else if (L < 0) { kk <- k[1:(n - s)]; xx <- x[(1 + s):n] }
    else { kk <- k; xx <- x }
    abs(cor(kk, xx, use = "complete.obs"))
  }
})
