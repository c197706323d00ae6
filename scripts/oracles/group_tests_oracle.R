# Frozen reference values for the group comparison kernels (tests/univariate/uTTest_Calc).
# Writes tests/data/univariate/groups/*.csv. Samples are space-separated values in one field,
# groups of an ANOVA case separated by "|".
# Run from the repository root: Rscript scripts/oracles/group_tests_oracle.R
set.seed(20261213)
dir <- "tests/data/univariate/groups"
v <- function(x) paste(format(x, digits = 15, trim = TRUE), collapse = " ")

samples <- list(
  a = round(rnorm(8, 10, 2), 3), b = round(rnorm(12, 11, 3), 3), c = round(rnorm(5, 9, 1), 3),
  d = sample(1:5, 15, replace = TRUE), e = round(rexp(20, 0.3), 2),
  f = 1e7 + round(rnorm(10), 4), g = 1e7 + 0.5 + round(rnorm(9, 0, 2), 4),
  h = c(4, 5), i = round(rnorm(30, 10.5, 2), 3))

# Two-sample t: pooled and Welch with the degrees of freedom truncated, as the program shows them.
pairs <- list(c("a", "b"), c("a", "c"), c("b", "c"), c("d", "e"), c("f", "g"), c("h", "a"), c("i", "e"))
rows <- vapply(pairs, function(p) {
  x <- samples[[p[1]]]; y <- samples[[p[2]]]
  tp <- t.test(x, y, var.equal = TRUE)
  ts <- t.test(x, y)
  df <- floor(ts$parameter)
  sprintf("%s,%s,%s,%s,%.15g,%d,%.15g,%.15g,%d,%.15g", p[1], p[2], v(x), v(y), tp$statistic,
          as.integer(tp$parameter), tp$p.value, ts$statistic, as.integer(df),
          2 * pt(-abs(ts$statistic), df))
}, "")
writeLines(c("name_a,name_b,a,b,t_pooled,df_pooled,p_pooled,t_welch,df_welch,p_welch", rows),
           file.path(dir, "two_sample_t.csv"))

# Paired t with the correlation of the pair.
paired <- list(list("p1", round(rnorm(10, 5), 3), NULL), list("p2", round(rnorm(25, 100, 10), 2), NULL),
               list("p3_offset", 1e7 + round(rnorm(12), 4), NULL))
rows <- vapply(paired, function(p) {
  x <- p[[2]]; y <- x + round(rnorm(length(x), 0.3, 0.5), 3)
  tt <- t.test(x, y, paired = TRUE)
  d <- x - y
  sprintf("%s,%s,%s,%.15g,%.15g,%.15g,%.15g,%.15g,%d", p[[1]], v(x), v(y), mean(d), sd(d), cor(x, y),
          tt$statistic, tt$p.value, as.integer(tt$parameter))
}, "")
writeLines(c("name,x,y,mean_diff,sd_diff,corr,t,p,df", rows), file.path(dir, "paired_t.csv"))

# One-way ANOVA from summary(aov()), and the 95% intervals of the group means from qt().
anovas <- list(c("a", "b", "c"), c("d", "e"), c("f", "g"), c("a", "b", "c", "i"))
rows <- vapply(anovas, function(gs) {
  vals <- unlist(samples[gs]); grp <- factor(rep(gs, sapply(samples[gs], length)))
  s <- summary(aov(vals ~ grp))[[1]]
  sprintf("%s,%s,%.15g,%.15g,%.15g,%.15g", paste(gs, collapse = "+"),
          paste(vapply(samples[gs], v, ""), collapse = "|"), s[1, 2], s[2, 2], s[1, 4], s[1, 5])
}, "")
writeLines(c("name,groups,ssb,ssw,f,p", rows), file.path(dir, "anova.csv"))

rows <- vapply(names(samples), function(nm) {
  x <- samples[[nm]]; n <- length(x); h <- qt(0.975, n - 1) * sd(x) / sqrt(n)
  sprintf("%s,%s,%.15g,%.15g", nm, v(x), mean(x) - h, mean(x) + h)
}, "")
writeLines(c("name,values,lower,upper", rows), file.path(dir, "mean_interval.csv"))
