# Frozen data and reference values for the end-to-end tests of the normality and group
# comparison screens (tests/univariate/uTestScreens). Writes tests/data/univariate/screens/:
#   data.csv      the rows of the data file (Value, Lot, Before, After; "" is a blank); then
#                 scripts/oracles/test_screens_fixture.py writes tests.kbf from it
#   expected.csv  test,key,value: R's results on those rows
# Lot has the groups "a" (also written "A"), "b" (a blank Value among them), "c&d" and the
# one-record group "e"; After has one blank, so 29 complete pairs.
# Run from the repository root: Rscript scripts/oracles/test_screens_oracle.R
set.seed(29012027)
dir <- "tests/data/univariate/screens"

lot <- c(rep("a", 8), rep("b", 12), rep("c&d", 9), "e")
lot[c(2, 5)] <- "A"
value <- c(round(rnorm(8, 10, 2), 3), round(rnorm(12, 12, 3), 3), round(rexp(9, 0.3), 3), 7.5)
value[14] <- NA
before <- round(rnorm(30, 50, 4), 2)
after <- round(before + rnorm(30, 0.8, 1.5), 2)
after[6] <- NA

csv <- function(x) ifelse(is.na(x), "", format(x, digits = 15, trim = TRUE))
writeLines(c("Value,Lot,Before,After",
             sprintf("%s,%s,%s,%s", csv(value), lot, csv(before), csv(after))),
           file.path(dir, "data.csv"))

out <- character()
put <- function(test, key, v) out <<- c(out, sprintf("%s,%s,%.15g", test, key, v))

lillie_d <- function(x) {
  n <- length(x)
  z <- sort((x - mean(x)) / sd(x))
  p <- pnorm(z)
  max(seq_len(n) / n - p, p - (seq_len(n) - 1) / n)
}
binned_ks <- function(a, b) {
  na <- length(a); nb <- length(b)
  k <- round(3.3 * log((na + nb) / 2))
  lo <- min(a, b); hi <- max(a, b); w <- (hi - lo) / k
  bin <- function(x) pmin(trunc((x - lo) / w), k - 1)
  fa <- cumsum(tabulate(bin(a) + 1, k)) / na
  fb <- cumsum(tabulate(bin(b) + 1, k)) / nb
  d <- max(abs(fa - fb))
  p2 <- 1 - .Call(stats:::C_pKS2, sqrt(na * nb / (na + nb)) * d, 1e-12)
  c(d, p2)
}
welch_p <- function(t, df) 2 * pt(-abs(t), floor(df))

group <- tolower(lot)
groups <- list(a = value[group == "a"], b = value[group == "b"], cd = value[group == "c&d"])
groups <- lapply(groups, function(x) x[!is.na(x)])

# Normality per group (W to 0.01: R's weights are another approximation).
for (g in names(groups)) {
  x <- groups[[g]]
  put("normality", paste0(g, "_n"), length(x))
  put("normality", paste0(g, "_mean"), mean(x))
  put("normality", paste0(g, "_sd"), sd(x))
  put("normality", paste0(g, "_w"), shapiro.test(x)$statistic)
  put("normality", paste0(g, "_d"), lillie_d(x))
}

# Variables mode: Before and After as two samples, each with all its present values.
b <- before; a <- after[!is.na(after)]
tp <- t.test(b, a, var.equal = TRUE); tw <- t.test(b, a)
put("vars", "t_pooled", tp$statistic); put("vars", "df_pooled", tp$parameter); put("vars", "p_pooled", tp$p.value)
put("vars", "t_welch", tw$statistic); put("vars", "df_welch", floor(tw$parameter))
put("vars", "p_welch", welch_p(tw$statistic, tw$parameter))
av <- summary(aov(v ~ g, data.frame(v = c(b, a), g = factor(rep(1:2, c(length(b), length(a)))))))[[1]]
put("vars", "anova_f", av[["F value"]][1]); put("vars", "anova_p", av[["Pr(>F)"]][1])
ks <- binned_ks(b, a); put("vars", "ks_d", ks[1]); put("vars", "ks_p", ks[2])
kw <- kruskal.test(list(b, a)); put("vars", "kw_h", kw$statistic); put("vars", "kw_p", kw$p.value)

# Paired tests on the complete rows.
ok <- !is.na(after)
pt_ <- t.test(before[ok], after[ok], paired = TRUE)
put("paired", "t", pt_$statistic); put("paired", "df", pt_$parameter); put("paired", "p", pt_$p.value)
wt <- wilcox.test(before[ok], after[ok], paired = TRUE, exact = FALSE, correct = FALSE, alternative = "greater")
put("paired", "t_plus", wt$statistic); put("paired", "wilcoxon_p", wt$p.value)

# Groups mode: Value by Lot over a, b and c&d.
tab <- t.test(groups$a, groups$b, var.equal = TRUE)
put("groups", "t_ab", tab$statistic); put("groups", "p_ab", tab$p.value)
tw <- t.test(groups$b, groups$cd)
put("groups", "t_welch_bcd", tw$statistic); put("groups", "p_welch_bcd", welch_p(tw$statistic, tw$parameter))
av <- summary(aov(v ~ g, data.frame(v = unlist(groups), g = factor(rep(1:3, lengths(groups))))))[[1]]
put("groups", "anova_f", av[["F value"]][1]); put("groups", "anova_p", av[["Pr(>F)"]][1])
ks <- binned_ks(groups$a, groups$b); put("groups", "ks_d_ab", ks[1]); put("groups", "ks_p_ab", ks[2])
kw <- kruskal.test(groups); put("groups", "kw_h", kw$statistic); put("groups", "kw_p", kw$p.value)

writeLines(c("test,key,value", out), file.path(dir, "expected.csv"))
