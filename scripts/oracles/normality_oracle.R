# Frozen reference values for the normality kernels (tests/univariate/uNormTst_Calc).
# Writes tests/data/univariate/normality/samples.csv: one seeded sample per line with R's
# Shapiro-Wilk W and p, the mean, the standard deviation and the Kolmogorov-Smirnov distance of
# the standardized values from the normal (the Lilliefors D, computed directly: max over the
# sorted values of i/n - pnorm(z) and pnorm(z) - (i-1)/n).
# R's W comes from a different approximation of the weights: it matches ours exactly for n = 3
# only, so the test holds W and p to 1e-6 there and W to 0.01 for larger n.
# Run from the repository root: Rscript scripts/oracles/normality_oracle.R
set.seed(20261212)
out <- "tests/data/univariate/normality/samples.csv"

lillie_d <- function(x) {
  n <- length(x)
  z <- sort((x - mean(x)) / sd(x))
  p <- pnorm(z)
  max(seq_len(n) / n - p, p - (seq_len(n) - 1) / n)
}

cases <- list()
add <- function(name, x) cases[[length(cases) + 1]] <<- list(name = name, x = x)

# n = 3: the one size where both approximations agree exactly.
for (k in 1:6) add(sprintf("n3_normal_%d", k), round(rnorm(3, 10, 2), 4))
add("n3_ties", c(1, 1, 2))
add("n3_skew", c(0, 0.1, 5))
# n = 4 to 30: normal, skewed, ties, one large offset.
for (n in 4:30) add(sprintf("normal_%d", n), round(rnorm(n, 50, 5), 3))
for (n in c(5, 8, 12, 20, 25, 30)) add(sprintf("exp_%d", n), round(rexp(n, 0.5), 3))
for (n in c(6, 10, 17, 24)) add(sprintf("ties_%d", n), sample(1:4, n, replace = TRUE))
for (n in c(7, 21, 30)) add(sprintf("offset_%d", n), 1e7 + round(rnorm(n), 4))
add("unif_30", round(runif(30), 4))

rows <- vapply(cases, function(cs) {
  x <- cs$x
  sw <- shapiro.test(x)
  sprintf("%s,%d,%s,%.12g,%.12g,%.15g,%.15g,%.15g", cs$name, length(x),
          paste(format(x, digits = 15, trim = TRUE), collapse = " "),
          sw$statistic, sw$p.value, mean(x), sd(x), lillie_d(x))
}, "")
writeLines(c("name,n,values,w_r,p_r,mean,sd,d", rows), out)
