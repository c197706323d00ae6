# Frozen R results for the charts-and-graphs kernel (tests/univariate/uGGraphsCalc):
#   hist_series.tsv   per histogram series: title, n, mean, sd, min, max, width, intervals
#   hist_bins.tsv     per series and bin: the bin's middle and R's count (hist, intervals closed
#                     on the left, the last one closed on both ends)
#   xy_stats.tsv      per XY series: means, variances and covariance (n - 1), plain, split by
#                     group and standardized
# on tests/data/univariate/ggraphs/data.csv (written by ggraphs_fixture.py): records with a blank
# in any charted variable are left out, groups are matched without regard to case and keep the
# text first seen. Run from the repository root: Rscript scripts/oracles/ggraphs_oracle.R
out <- "tests/data/univariate/ggraphs"
d <- read.csv(file.path(out, "data.csv"), stringsAsFactors = FALSE)

complete <- function(vars) d[complete.cases(d[, vars, drop = FALSE]), , drop = FALSE]
groups <- function(k, field) {
  key <- tolower(as.character(k[[field]]))
  first <- !duplicated(key)
  labels <- as.character(k[[field]])[first]
  list(index = match(key, key[first]), labels = labels)
}
g17 <- function(x) sprintf("%.17g", x)

series <- list()
bins <- list()
hist_case <- function(case, vars, field = NULL, intervals = -1) {
  k <- complete(vars)
  n <- nrow(k)
  ng <- 1
  if (!is.null(field)) { g <- groups(k, field); ng <- length(g$labels) }
  E <- if (intervals > 0) intervals else round(3.3 * log10(n / ng)) + 1
  E <- min(E, 20)
  for (v in vars) {
    x <- k[[v]]
    mn <- min(x); mx <- max(x); w <- (mx - mn) / E
    cols <- if (is.null(field)) list(list(title = v, values = x)) else
      lapply(seq_along(g$labels), function(i)
        list(title = sprintf("%s, \"%s\"", v, g$labels[i]), values = x[g$index == i]))
    for (col in cols) {
      series[[length(series) + 1]] <<- data.frame(case = case, title = col$title, n = length(col$values),
        mean = g17(mean(x)), sd = g17(sd(x)), min = g17(mn), max = g17(mx), width = g17(w), intervals = E)
      counts <- hist(col$values, breaks = seq(mn, mx, length.out = E + 1), right = FALSE,
                     include.lowest = TRUE, plot = FALSE)$counts
      bins[[length(bins) + 1]] <<- data.frame(case = case, title = col$title, bin = seq_len(E) - 1,
        x = g17((seq_len(E) - 0.5) * w + mn), count = counts)
    }
  }
}
hist_case("A", c("A"))
hist_case("AB", c("A", "B"))
hist_case("A_by_Grp", c("A"), "Grp")
hist_case("Cnt_7", c("Cnt"), NULL, 7)
write.table(do.call(rbind, series), file.path(out, "hist_series.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
write.table(do.call(rbind, bins), file.path(out, "hist_bins.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)

xy <- list()
xy_row <- function(case, title, x, y) {
  xy[[length(xy) + 1]] <<- data.frame(case = case, title = title, n = length(x), meanx = g17(mean(x)),
    meany = g17(mean(y)), varx = g17(var(x)), vary = g17(var(y)), covxy = g17(cov(x, y)))
}
xy_case <- function(case, xname, vars, field = NULL, split = FALSE, standardize = FALSE) {
  k <- complete(vars)
  m <- as.matrix(k[, vars])
  if (standardize) m <- scale(m)
  others <- setdiff(vars, xname)
  if (split) {
    g <- groups(k, field)
    for (v in others) for (i in seq_along(g$labels)) {
      rows <- g$index == i
      xy_row(case, sprintf("%s Group %s", v, g$labels[i]), m[rows, xname], m[rows, v])
    }
  } else {
    for (v in others) xy_row(case, v, m[, xname], m[, v])
  }
}
xy_case("plain", "B", c("A", "B", "C"))
xy_case("split", "A", c("A", "C"), "Grp", split = TRUE)
xy_case("standardized", "A", c("A", "B"), standardize = TRUE)
write.table(do.call(rbind, xy), file.path(out, "xy_stats.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
