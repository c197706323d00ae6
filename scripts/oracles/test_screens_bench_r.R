# R's times for the work bench/univariate_tests.cpp measures, printed as medians of 5 runs:
# the Lilliefors D of 1,000,000 values as nortest::lillie.test computes it (sort, pnorm, the
# larger step; nortest is not packaged for Debian, so its statistic is written out here), aov and
# kruskal.test of 1,000,000 values in 10 groups, and wilcox.test of 1,000,000 pairs (normal
# approximation).
#   Rscript scripts/oracles/test_screens_bench_r.R
set.seed(42)
med <- function(f) median(replicate(5, system.time(f())[["elapsed"]]))
x <- rnorm(1e6, 50, 5)
lillie_d <- function(x) {
  x <- sort(x); n <- length(x)
  p <- pnorm((x - mean(x)) / sd(x))
  max(seq_len(n) / n - p, p - (seq_len(n) - 1) / n)
}
g <- factor(rep(1:10, each = 1e5))
v <- rnorm(1e6, 50 + 0.01 * as.integer(g), 5)
y <- rnorm(1e6, 50.02, 5)
cat(sprintf("lillie.test D, 1e6 values:      %6.0f ms\n", 1000 * med(function() lillie_d(x))))
cat(sprintf("aov, 1e6 values in 10 groups:   %6.0f ms\n", 1000 * med(function() summary(aov(v ~ g)))))
cat(sprintf("kruskal.test, 10 groups:        %6.0f ms\n", 1000 * med(function() kruskal.test(v, g))))
cat(sprintf("wilcox.test, 1e6 pairs:         %6.0f ms\n",
            1000 * med(function() wilcox.test(x, y, paired = TRUE, exact = FALSE, correct = FALSE,
                                                  alternative = "greater"))))
