# R's time for the subgroup table that bench/univariate_spc.cpp (BM_SubgroupTableOnly_1M_m5)
# computes: means, ranges and standard deviations of 200,000 subgroups of 5, as a 5 x 200,000
# matrix. Prints the median of 10 runs in milliseconds.
#   Rscript scripts/oracles/univariate_bench_r.R
set.seed(42)
m <- matrix(rnorm(1e6, 10, 2), nrow = 5)
times <- replicate(10, system.time({
  means <- colMeans(m)
  ranges <- apply(m, 2, max) - apply(m, 2, min)
  sds <- sqrt(colSums((m - rep(means, each = 5))^2) / 4)
})[["elapsed"]])
means_only <- replicate(10, system.time({
  means <- colMeans(m)
  ranges <- do.call(pmax, as.data.frame(t(m))) - do.call(pmin, as.data.frame(t(m)))
})[["elapsed"]])
cat(sprintf("R subgroup table (colMeans, apply ranges, sds): %.1f ms\n", 1000 * median(times)))
cat(sprintf("R means and ranges (colMeans, pmax/pmin): %.1f ms\n", 1000 * median(means_only)))
