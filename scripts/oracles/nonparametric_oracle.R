# Frozen reference values for the nonparametric kernels (tests/univariate/uTTest_Calc).
# Writes tests/data/univariate/groups/{wilcoxon,ks_two_sample,kruskal}.csv. Samples are
# space-separated values in one field, samples of a Kruskal-Wallis case separated by "|".
# Run from the repository root: Rscript scripts/oracles/nonparametric_oracle.R
set.seed(20261214)
dir <- "tests/data/univariate/groups"
v <- function(x) paste(format(x, digits = 15, trim = TRUE), collapse = " ")

# Wilcoxon signed ranks, normal approximation without continuity correction, upper tail.
wil <- list(
  list("normal", round(rnorm(15, 10), 2), NULL),
  list("ties_zeros", c(3, 5, 2, 2, 7, 4, 4, 6, 1, 9), c(1, 5, 3, 0, 4, 2, 4, 3, 2, 5)),
  list("rounded", round(rnorm(40, 5, 2)), NULL),
  list("offset", 1e7 + round(rnorm(12), 3), NULL))
rows <- vapply(wil, function(w) {
  x <- w[[2]]; y <- if (is.null(w[[3]])) round(x + rnorm(length(x), -0.2, 0.6), 2) else w[[3]]
  t <- suppressWarnings(wilcox.test(x, y, paired = TRUE, exact = FALSE, correct = FALSE,
                                    alternative = "greater"))
  d <- (x - y)[x != y]
  z <- qnorm(t$p.value, lower.tail = FALSE)
  sprintf("%s,%s,%s,%d,%.15g,%.15g,%.15g", w[[1]], v(x), v(y), length(d), t$statistic, z, t$p.value)
}, "")
writeLines(c("name,x,y,m,t_plus,z,p", rows), file.path(dir, "wilcoxon.csv"))

# Binned two-sample KS: k = round(3.3 log((nA + nB) / 2)) equal intervals (R rounds halves to
# even too), two-sided p by the Kolmogorov limit that ks.test uses, one-sided by exp(-2 lambda^2).
binned_ks <- function(a, b) {
  na <- length(a); nb <- length(b)
  k <- round(3.3 * log((na + nb) / 2))
  lo <- min(a, b); hi <- max(a, b); w <- (hi - lo) / k
  bin <- function(x) pmin(trunc((x - lo) / w), k - 1)
  fa <- cumsum(tabulate(bin(a) + 1, k)) / na
  fb <- cumsum(tabulate(bin(b) + 1, k)) / nb
  d <- max(abs(fa - fb)); pos <- max(c(0, (fb - fa)[fa < fb])); neg <- max(c(0, (fa - fb)[fa > fb]))
  s <- na * nb / (na + nb)
  p2 <- 1 - .Call(stats:::C_pKS2, sqrt(s) * d, 1e-12)
  one <- function(x) 1 - pchisq(4 * x^2 * s, 2)
  c(k, d, p2, pos, one(pos), neg, one(neg))
}
kss <- list(
  list("shift", round(rnorm(10), 3), round(rnorm(10, 1), 3)),
  list("scale", round(rnorm(40), 3), round(rnorm(35, 0, 3), 3)),
  list("same", round(rnorm(25), 3), round(rnorm(30), 3)),
  list("ties", sample(1:6, 20, TRUE), sample(2:7, 18, TRUE)),
  list("far", round(rnorm(50), 3), round(rnorm(50, 2), 3)),
  list("offset", 1e7 + round(rnorm(15), 4), 1e7 + round(rnorm(12, 0.5), 4)))
rows <- vapply(kss, function(s) {
  r <- binned_ks(s[[2]], s[[3]])
  sprintf("%s,%s,%s,%d,%.15g,%.15g,%.15g,%.15g,%.15g,%.15g", s[[1]], v(s[[2]]), v(s[[3]]),
          as.integer(r[1]), r[2], r[3], r[4], r[5], r[6], r[7])
}, "")
writeLines(c("name,a,b,k,d,p_d,pos,p_pos,neg,p_neg", rows), file.path(dir, "ks_two_sample.csv"))

# Kruskal-Wallis with the mean ranks of the samples.
kws <- list(
  list("three", list(round(rnorm(8, 10), 2), round(rnorm(6, 11), 2), round(rnorm(9, 10.5), 2))),
  list("ties_negative", list(c(-5, 1, 1, 2, 3), c(2, 2, 4, -1), c(7, 5, 5, 3, 1, 0))),
  list("one_record", list(c(4.2), round(rnorm(7, 5), 2))),
  list("offset", list(1e7 + round(rnorm(6), 4), 1e7 + round(rnorm(7, 1), 4))))
rows <- vapply(kws, function(s) {
  g <- s[[2]]; x <- unlist(g); grp <- factor(rep(seq_along(g), lengths(g)))
  kt <- kruskal.test(x, grp)
  mr <- tapply(rank(x), grp, mean)
  sprintf("%s,%s,%.15g,%.15g,%s", s[[1]], paste(vapply(g, v, ""), collapse = "|"),
          kt$statistic, kt$p.value, v(mr))
}, "")
writeLines(c("name,samples,h,p,mean_ranks", rows), file.path(dir, "kruskal.csv"))
