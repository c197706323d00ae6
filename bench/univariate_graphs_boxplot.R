# R's side of BM_BoxStats_1M and BM_Histogram20Bins_1M in bench/univariate_graphs.cpp:
# boxplot.stats and a 20-bin hist of 1,000,000 normal values. Rscript bench/univariate_graphs_boxplot.R
set.seed(42)
x <- rnorm(1e6, 50, 5)
box <- system.time(for (i in 1:5) boxplot.stats(x))["elapsed"] / 5
bins <- system.time(for (i in 1:5) hist(x, breaks = seq(min(x), max(x), length.out = 21), plot = FALSE))["elapsed"] / 5
cat(sprintf("boxplot.stats 1e6: %.0f ms\nhist 20 bins 1e6: %.0f ms\n", 1000 * box, 1000 * bins))
