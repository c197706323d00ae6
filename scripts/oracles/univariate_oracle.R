# Frozen expectations for the univariate control-chart kernel (univariate/uUnivGrpCalc,
# univariate/uCapWizCalc), written in plain R from textbook formulas. CI has no R, so the tables
# are committed under tests/data/univariate/; rerun after changing a case:
#   Rscript scripts/oracles/univariate_oracle.R
#
# factors.csv holds d2, d3 and c4 from their definitions (d2 and d3 integrate the distribution of
# the range of n standard normals, ptukey with df = Inf; c4 from the gamma function) and the
# factors derived from them; the program prints a rounded table, checked against these.
# Every other file is a seeded data set and what the program's chart rules make of it, computed
# with the program's printed factor table (its limits use that table, not the exact factors).

args <- commandArgs(trailingOnly = FALSE)
script <- sub("^--file=", "", args[grep("^--file=", args)])
root <- normalizePath(file.path(dirname(script), "..", ".."))
out <- file.path(root, "tests", "data", "univariate")
dir.create(out, showWarnings = FALSE, recursive = TRUE)

num <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))
write_table <- function(df, name) {
  for (col in names(df)) if (is.numeric(df[[col]])) df[[col]] <- num(df[[col]])
  write.csv(df, file.path(out, name), row.names = FALSE, quote = FALSE, na = "")
}
write_summary <- function(values, name) {
  write_table(data.frame(name = names(values), value = unlist(values)), name)
}

# ---- factors from their definitions ------------------------------------------------------
range_cdf <- function(w, n) ptukey(w, nmeans = n, df = Inf)
d2_exact <- function(n) integrate(function(w) 1 - range_cdf(w, n), 0, Inf, rel.tol = 1e-12)$value
d3_exact <- function(n) {
  m2 <- integrate(function(w) 2 * w * (1 - range_cdf(w, n)), 0, Inf, rel.tol = 1e-12)$value
  sqrt(m2 - d2_exact(n)^2)
}
c4_exact <- function(n) sqrt(2 / (n - 1)) * exp(lgamma(n / 2) - lgamma((n - 1) / 2))
ns <- 2:25
d2 <- sapply(ns, d2_exact); d3 <- sapply(ns, d3_exact); c4 <- sapply(ns, c4_exact)
write_table(data.frame(n = ns, d2 = d2, d3 = d3, c4 = c4,
                       A2 = 3 / (d2 * sqrt(ns)),
                       B3 = pmax(0, 1 - 3 * sqrt(1 - c4^2) / c4),
                       B4 = 1 + 3 * sqrt(1 - c4^2) / c4,
                       D3 = pmax(0, 1 - 3 * d3 / d2),
                       D4 = 1 + 3 * d3 / d2), "factors.csv")

# ---- the program's printed table ----------------------------------------------------------
T_d2 <- c(1.13, 1.69, 2.06, 2.33, 2.53, 2.7, 2.85, 2.97, 3.08, 3.17, 3.26, 3.34, 3.41, 3.47,
          3.53, 3.59, 3.64, 3.69, 3.74, 3.78, 3.82, 3.86, 3.9, 3.93)
T_A2 <- c(1.88, 1.02, 0.73, 0.58, 0.48, 0.42, 0.37, 0.34, 0.31, 0.29, 0.27, 0.25, 0.24, 0.22,
          0.21, 0.2, 0.19, 0.19, 0.18, 0.17, 0.17, 0.16, 0.16, 0.15)
T_B3 <- c(0, 0, 0, 0, 0.03, 0.118, 0.185, 0.239, 0.284, 0.321, 0.354, 0.382, 0.406, 0.428,
          0.448, 0.466, 0.482, 0.497, 0.51, 0.523, 0.534, 0.545, 0.555, 0.565)
T_B4 <- c(3.267, 2.568, 2.266, 2.089, 1.97, 1.882, 1.815, 1.761, 1.716, 1.679, 1.646, 1.618,
          1.594, 1.572, 1.552, 1.534, 1.518, 1.503, 1.49, 1.477, 1.466, 1.455, 1.445, 1.435)
T_D3 <- c(0, 0, 0, 0, 0, 0.08, 0.14, 0.18, 0.22, 0.26, 0.28, 0.31, 0.33, 0.35, 0.36, 0.38,
          0.39, 0.4, 0.42, 0.43, 0.43, 0.44, 0.45, 0.46)
T_D4 <- c(3.27, 2.57, 2.28, 2.11, 2.0, 1.92, 1.86, 1.82, 1.78, 1.74, 1.72, 1.69, 1.67, 1.65,
          1.64, 1.62, 1.61, 1.6, 1.59, 1.58, 1.57, 1.56, 1.55, 1.54)
tab <- function(v, n) v[n - 1]
has_factors <- function(n) n >= 2 & n <= 25

# ---- subgroup tables and X-bar / R / S charts ---------------------------------------------
# groups: a list of the present values of each subgroup (possibly empty)
shewhart <- function(groups, history) {
  c <- length(groups)
  n <- sapply(groups, length)
  xbar <- sapply(groups, function(g) if (length(g) > 0) mean(g) else 0)
  rng <- sapply(groups, function(g) if (length(g) > 1) max(g) - min(g) else 0)
  s <- sapply(groups, function(g) if (length(g) > 1) sd(g) else 0)
  h <- if (history > 0) min(history, c) else c
  used <- which(n[seq_len(h)] > 0)
  k <- length(used)
  xbb <- if (k > 0) mean(xbar[used]) else 0
  rbar <- if (k > 0) mean(rng[used]) else 0
  nk <- sum(n[used])
  sp <- if (nk > k) sqrt(sum((n[used] - 1) * s[used]^2) / (nk - k)) else 0
  sigma <- ifelse(n <= 1 | sp == 0, 0,
                  ifelse(n <= 25, rbar / (sqrt(n) * tab(T_d2, pmin(pmax(n, 2), 25))), sp / sqrt(n)))
  sbar <- sum(s) / c
  f <- has_factors(n)
  nf <- pmin(pmax(n, 2), 25)
  color <- function(v, hi, lo) ifelse(!f, "black", ifelse(v > hi | v < lo, "red", "series"))
  rucl <- ifelse(f, tab(T_D4, nf) * rbar, NA); rlcl <- ifelse(f, tab(T_D3, nf) * rbar, NA)
  sucl <- ifelse(f, tab(T_B4, nf) * sbar, NA); slcl <- ifelse(f, tab(T_B3, nf) * sbar, NA)
  table <- data.frame(
    n = n, mean = xbar, range = rng, sd = s, sigma = sigma,
    ucl = ifelse(sigma > 0, xbb + 3 * sigma, NA), lcl = ifelse(sigma > 0, xbb - 3 * sigma, NA),
    rucl = rucl, rlcl = rlcl, sucl = sucl, slcl = slcl,
    xcolor = ifelse(sigma <= 0, "black",
                    ifelse(xbar > xbb + 3 * sigma | xbar < xbb - 3 * sigma, "red", "series")),
    rcolor = color(rng, rucl, rlcl), scolor = color(s, sucl, slcl))
  first_sigma <- if (any(sigma > 0)) sigma[which(sigma > 0)[1]] else 0
  list(table = table,
       summary = list(xbarbar = xbb, rbar = rbar, pooled = sp, sbar = sbar, total = sum(n),
                      history = h, used = k, stddevvalue = first_sigma))
}

write_case <- function(res, stem) {
  write_table(res$table, paste0(stem, "_table.csv"))
  write_summary(res$summary, paste0(stem, "_summary.csv"))
}

# Fixed subgroups of 5 over 123 records: blanks scattered, subgroup 6 all blank, subgroup 9 with
# one value left, subgroup 14 shifted by 8 so that its mean and range leave the limits.
set.seed(20261212)
v <- round(rnorm(123, mean = 10, sd = 2), 3)
v[sample(123, 10)] <- NA
v[26:30] <- NA
v[41:44] <- NA
v[66:70] <- v[66:70] + c(8, 0, 8, -6, 8)
write_table(data.frame(value = v), "fixed_values.csv")
m <- 5
fixed_groups <- lapply(seq_len(length(v) %/% m), function(i) {
  g <- v[((i - 1) * m + 1):(i * m)]; g[!is.na(g)]
})
write_case(shewhart(fixed_groups, 0), "fixed_h0")
write_case(shewhart(fixed_groups, 10), "fixed_h10")

# A grouping field: 31 groups of 1 to 31 values whose labels differ only in case within a group,
# rows shuffled; groups are numbered by first appearance of the label, ignoring case.
set.seed(7)
sizes <- 1:31
label <- unlist(lapply(sizes, function(s) {
  base <- paste0("Lot", s)
  ifelse(seq_len(s) %% 2 == 0, toupper(base), base)
}))
grp_value <- round(unlist(lapply(sizes, function(s) rnorm(s, mean = 50 + (s %% 4), sd = 3))), 3)
perm <- sample(length(label))
label <- label[perm]; grp_value <- grp_value[perm]
grp_value[sample(length(grp_value), 6)] <- NA
key <- tolower(label)
levels_seen <- unique(key)
gindex <- match(key, levels_seen) - 1
labels_out <- label[match(levels_seen, key)]
write_table(data.frame(label = label, group = gindex, value = grp_value), "grouped_values.csv")
grouped <- lapply(seq_along(levels_seen) - 1, function(g) {
  x <- grp_value[gindex == g]; x[!is.na(x)]
})
write_table(data.frame(label = labels_out), "grouped_labels.csv")
write_case(shewhart(grouped, 0), "grouped_h0")
write_case(shewhart(grouped, 10), "grouped_h10")

# ---- individuals, MA/MR, EWMA, CUMSUM ------------------------------------------------------
set.seed(99)
x <- round(c(rnorm(70, 20, 1.5), rnorm(30, 22, 1.5)), 3)
x[37] <- 29
write_table(data.frame(value = x), "series_values.csv")

individuals <- function(x, history, mean_param = NA, sd_param = NA) {
  n <- length(x); h <- if (history > 0) min(history, n) else n
  mu <- if (!is.na(mean_param)) mean_param else mean(x[1:h])
  sigma <- if (!is.na(sd_param)) sd_param else sqrt(sum((x[1:h] - mu)^2) / (h - 1))
  ucl <- mu + 3 * sigma; lcl <- mu - 3 * sigma
  list(table = data.frame(x = seq_len(n), y = x, color = ifelse(x > ucl | x < lcl, "red", "series")),
       summary = list(mean = mu, sigma = sigma, ucl = ucl, lcl = lcl, axismin = if (min(x) > lcl) lcl - 0.01 * abs(lcl) else min(x),
                      axismax = if (max(x) < ucl) ucl + 0.01 * abs(ucl) else max(x)))
}
write_case(individuals(x, 0), "individuals_h0")
write_case(individuals(x, 25, mean_param = 20), "individuals_h25_mean20")
# The Temp field of spc.kbf: these values cycled over its 123 records.
write_summary(individuals(x[(0:122) %% 100 + 1], 0)$summary, "individuals_temp123_summary.csv")

mamr <- function(x, m, history) {
  w <- length(x) - m + 1
  ma <- sapply(1:w, function(i) mean(x[i:(i + m - 1)]))
  mr <- sapply(1:w, function(i) diff(range(x[i:(i + m - 1)])))
  h <- if (history > 0) min(history, w) else w
  mu <- mean(ma[1:h]); mrbar <- mean(mr[1:h])
  list(table = data.frame(x = 1:w, ma = ma, mr = mr),
       summary = list(mean = mu, mrbar = mrbar, stddev = mrbar / (tab(T_d2, m) * sqrt(m)),
                      ucl = mu + tab(T_A2, m) * mrbar, lcl = mu - tab(T_A2, m) * mrbar,
                      mrucl = tab(T_D4, m) * mrbar, mrlcl = tab(T_D3, m) * mrbar))
}
write_case(mamr(x, 5, 0), "mamr_m5_h0")
write_case(mamr(x, 5, 20), "mamr_m5_h20")

ewma <- function(x, m, lambda, history) {
  k <- length(x) %/% m
  xb <- sapply(1:k, function(j) mean(x[((j - 1) * m + 1):(j * m)]))
  z <- numeric(k); z[1] <- xb[1]
  for (j in 2:k) z[j] <- lambda * xb[j] + (1 - lambda) * z[j - 1]
  h <- if (history > 0) min(history, k) else k
  mu <- mean(xb[1:h]); sigma <- sd(xb[1:h])
  L <- 3 * sigma * sqrt(lambda / (2 - lambda)) * sqrt(1 - (1 - lambda)^(2 * (k + 1)))
  list(table = data.frame(x = 1:(k - 1), z = z[2:k]),
       summary = list(mean = mu, sigma = sigma, lcl = mu - L, ucl = mu + L, points = k - 1))
}
write_case(ewma(x, 4, 0.25, 0), "ewma_m4_h0")
write_case(ewma(x, 4, 0.25, 10), "ewma_m4_h10")
write_summary(ewma(x[(0:122) %% 100 + 1], 4, 0.25, 0)$summary, "ewma_temp123_summary.csv")  # Temp of spc.kbf

cusum <- function(x, m) {
  k <- length(x) %/% m; used <- x[1:(k * m)]
  xb <- sapply(1:k, function(j) mean(x[((j - 1) * m + 1):(j * m)]))
  mu <- mean(used)
  list(table = data.frame(c = cumsum(xb - mu)),
       summary = list(mean = mu, sd = sd(used), meandiff = 0.25 * mu))
}
write_case(cusum(x[1:103 %% 100 + 1], 5), "cusum_m5")  # 103 values: the last 3 are not used
write_table(data.frame(value = x[1:103 %% 100 + 1]), "cusum_values.csv")

# ---- capability -------------------------------------------------------------------------------
cap <- function(mu, sigma, usl, lsl) {
  cpu <- if (!is.na(usl)) (usl - mu) / (3 * sigma) else 1
  cpl <- if (!is.na(lsl)) (mu - lsl) / (3 * sigma) else 1
  if (!is.na(usl) && !is.na(lsl)) c(cp = (usl - lsl) / (6 * sigma), cpu = cpu, cpl = cpl, cpk = min(cpu, cpl))
  else if (!is.na(usl)) c(cp = cpu, cpu = cpu, cpl = 1, cpk = cpu)
  else if (!is.na(lsl)) c(cp = cpl, cpu = 1, cpl = cpl, cpk = cpl)
  else c(cp = 1, cpu = 1, cpl = 1, cpk = 1)
}
cases <- data.frame(mean = c(7, 10, 10.2, 3.1, 0, 100, 10), sigma = c(1, 0.75, 0.5, 0.2, 2, 4, 1),
                    usl = c(10, 13, 12, NA, 5, 120, NA), lsl = c(NA, 7, 9, 2.5, -7, 70, NA))
idx <- t(mapply(cap, cases$mean, cases$sigma, cases$usl, cases$lsl))
write_table(cbind(cases, idx), "capability.csv")

# The estimate from consecutive subgroups: R̄ / d2 for m <= 25, the pooled deviation above.
estimate <- function(x, m) {
  k <- length(x) %/% m
  g <- lapply(1:k, function(j) x[((j - 1) * m + 1):(j * m)])
  mu <- mean(sapply(g, mean))
  sigma <- if (m <= 25) mean(sapply(g, function(y) diff(range(y)))) / tab(T_d2, m)
           else sqrt(sum(sapply(g, function(y) sum((y - mean(y))^2))) / (k * (m - 1)))
  c(m = m, mean = mu, sigma = sigma)
}
write_table(as.data.frame(rbind(estimate(x, 5), estimate(x, 4), estimate(x, 30))), "capability_estimate.csv")
# The capability wizard on the Width field of spc.kbf: its present values in record order, in
# subgroups of 5, with the field's specification limits 6 and 14.
w <- estimate(v[!is.na(v)], 5)
write_summary(as.list(c(w[c("mean", "sigma")], cap(w[["mean"]], w[["sigma"]], 14, 6))),
              "capability_width_summary.csv")
