#!/usr/bin/Rscript
# Frozen reference values for charts/ChartPlsStats: sigma zones, EWMA limits, the normal-curve
# height of a histogram and the R-squared text of a regression line, computed with R
# independently of the program's own formulas. Regenerate from the repository root with:
#   Rscript scripts/oracles/chartpls_oracle.R
#
# tests/data/charts/chartpls.txt, one record per line, fields separated by blanks (%.17g):
#   zone Y MEAN SD ZONE              trunc((Y - MEAN) / SD + 3), clipped to 0..5
#   ewma MEAN SD LAMBDA I LOWER UPPER  limits from the EWMA variance recursion
#                                    v_i = lambda^2 sd^2 + (1 - lambda)^2 v_(i-1), v_(-1) = 0
#   curve RANGE SD COUNT K           round((pnorm(R/SD) - pnorm(-R/SD)) * COUNT / 2)
#   rsq COVXY VARX VARY TEXT         cov/var of a sample and R^2 of lm(y ~ x), "%.4f"
out <- file("tests/data/charts/chartpls.txt", "w")
g <- function(x) sprintf("%.17g", x)

set.seed(20261212)
zone_cases <- rbind(c(10, 10, 2), c(6, 10, 2), c(5.999, 10, 2), c(20, 10, 2), c(4, 10, 2),
                    c(14, 10, 2), c(13.999, 10, 2), c(-1e300, 0, 1), c(1e300, 0, 1),
                    c(0.3, 0.1, 0.1), cbind(rnorm(12, 50, 7), 50, 7))
for (k in seq_len(nrow(zone_cases))) {
  y <- zone_cases[k, 1]; m <- zone_cases[k, 2]; s <- zone_cases[k, 3]
  z <- max(0, min(5, trunc((y - m) / s + 3)))
  writeLines(paste("zone", g(y), g(m), g(s), z), out)
}

for (lambda in c(0.05, 0.2, 0.5, 1)) {
  m <- 74; s <- 0.01
  v <- 0
  for (i in 0:24) {
    v <- lambda^2 * s^2 + (1 - lambda)^2 * v
    writeLines(paste("ewma", g(m), g(s), g(lambda), i, g(m - 3 * sqrt(v)), g(m + 3 * sqrt(v))), out)
  }
}

for (cs in list(c(1, 2, 100), c(0.5, 1.3, 257), c(2, 0.7, 40), c(0.25, 3, 1000), c(5, 1, 64))) {
  k <- round((pnorm(cs[1] / cs[2]) - pnorm(-cs[1] / cs[2])) * cs[3] / 2)
  writeLines(paste("curve", g(cs[1]), g(cs[2]), g(cs[3]), k), out)
}

for (n in c(8, 20, 50)) {
  x <- runif(n, 0, 10)
  y <- 3 + 0.7 * x + rnorm(n, 0, 1.5)
  r2 <- summary(lm(y ~ x))$r.squared
  writeLines(paste("rsq", g(cov(x, y)), g(var(x)), g(var(y)), sprintf("%.4f", r2)), out)
}
close(out)
