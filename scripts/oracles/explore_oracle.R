# Frozen expectations for the exploration kernels (univariate/uMKTest_Calc,
# univariate/uCorrelogram_Calc, univariate/uExpStat_Calc), in plain R. CI has no R, so the tables
# are committed under tests/data/univariate/explore/; rerun after changing a case:
#   Rscript scripts/oracles/explore_oracle.R
#
# Mann-Kendall: S, Var(S) with ties, the continuity correction for n <= 9, Z and the one-sided
# p by the textbook formulas, each case cross-checked against cor.test(method = "kendall",
# exact = FALSE, continuity = n <= 9) of the values against their index.

args <- commandArgs(trailingOnly = FALSE)
script <- sub("^--file=", "", args[grep("^--file=", args)])
root <- normalizePath(file.path(dirname(script), "..", ".."))
out <- file.path(root, "tests", "data", "univariate", "explore")
dir.create(out, showWarnings = FALSE, recursive = TRUE)

num <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))
write_table <- function(df, name) {
  for (col in names(df)) if (is.numeric(df[[col]])) df[[col]] <- num(df[[col]])
  write.table(df, file.path(out, name), sep = ",", quote = FALSE, row.names = FALSE, na = "")
}

# ---- Mann-Kendall -------------------------------------------------------------------------
set.seed(2805)
mk_cases <- list(
  rise5 = c(1, 2, 3, 4, 5),
  flat4 = c(3, 3, 3, 3),
  rise9 = 1:9,
  rise10 = 1:10,
  fall12_ties = c(9, 9, 8, 8, 8, 7, 6, 6, 5, 4, 4, 1),
  ties8 = c(2, 1, 2, 3, 1, 3, 3, 2),
  noisy30 = round(seq(0, 3, length.out = 30) + rnorm(30), 1),
  levels200 = sample(0:4, 200, replace = TRUE),
  steep40 = (1:40) * 0.5,
  wiggle15 = round(sin(1:15) * 3),
  extreme7 = c(1.7e308, -1.7e308, 0, 1.7e308, -1.7e308, 5, 1.7e308)
)

mk <- function(x) {
  n <- length(x)
  S <- 0
  for (k in 1:(n - 1)) for (j in (k + 1):n) S <- S + sign(x[j] - x[k])
  t <- table(x); t <- t[t > 1]
  v <- n * (n - 1) * (2 * n + 5) / 18 - sum(t * (t - 1) * (2 * t + 5) / 18)
  v <- max(v, 0)
  cc <- if (n <= 9) 1 else 0
  Z <- if (S > 0) (S - cc) / sqrt(v) else if (S < 0) (S + cc) / sqrt(v) else 0
  p <- if (abs(Z) > 8) 1e-6 else if (abs(Z) < 1e-9) 0.5 else pnorm(-abs(Z))
  if (S != 0) {
    ct <- suppressWarnings(cor.test(seq_len(n), x, method = "kendall", exact = FALSE,
                                    continuity = n <= 9))
    stopifnot(abs(unname(ct$statistic) - Z) < 1e-10)
    stopifnot(abs(ct$p.value / 2 - pnorm(-abs(Z))) < 1e-12)
  }
  data.frame(n = n, S = S, VarS = v, Z = Z, P = p)
}

vals <- do.call(rbind, lapply(names(mk_cases), function(nm)
  data.frame(series = nm, value = mk_cases[[nm]])))
write_table(vals, "mk_values.csv")
res <- do.call(rbind, lapply(names(mk_cases), function(nm) cbind(series = nm, mk(mk_cases[[nm]]))))
write_table(res, "mk_results.csv")
# levels200 split by the Half field of trends.kbf: the first 100 records "A", the rest "b".
halves <- rbind(cbind(series = "levels200 (Value: A)", mk(mk_cases$levels200[1:100])),
                cbind(series = "levels200 (Value: b)", mk(mk_cases$levels200[101:200])))
write_table(halves, "mk_halves.csv")

# ---- Correlogram --------------------------------------------------------------------------
# |r| of the key against each variable shifted by L records, by cor() of the complete pairs of
# shifted vectors (ccf() would centre on the whole series' means). Lag L > 0 pairs the key at
# row m + L with the variable at row m; a point needs more than 2 complete pairs.
set.seed(2806)
N <- 40
K <- cumsum(rnorm(N))
V <- c(rep(NA, 3), K[1:(N - 3)]) * 0.5 + rnorm(N, sd = 0.3)
W <- -c(K[3:N], NA, NA) + rnorm(N, sd = 0.5)
K[c(7, 19)] <- NA; V[c(2, 30, 31)] <- NA; W[c(11, 12)] <- NA
E <- rep(NA_real_, N)
write_table(data.frame(K = K, V = V, W = W, E = E), "corr_data.csv")

past <- 6; future <- 38
vars <- list(K = K, V = V, W = W, E = E)
pts <- list()
for (L in past:-future) for (nm in names(vars)) {
  if (nm == "K" && L == 0) next
  x <- vars[[nm]]; a <- abs(L)
  if (a >= N) { k <- numeric(0); v <- numeric(0) }
  else if (L > 0) { k <- K[(1 + L):N]; v <- x[1:(N - L)] }
  else if (L < 0) { k <- K[1:(N - a)]; v <- x[(1 + a):N] }
  else { k <- K; v <- x }
  ok <- !is.na(k) & !is.na(v)
  r <- if (sum(ok) > 2) abs(cor(k[ok], v[ok])) else NA
  pts[[length(pts) + 1]] <- data.frame(variable = nm, lag = L, pairs = sum(ok), r = r)
}
write_table(do.call(rbind, pts), "corr_points.csv")

# ---- Exploratory statistics ---------------------------------------------------------------
# Seeded data with blanks and a grouping text (groups compared without regard to case, in order
# of first appearance, blank text in no group). Per group: counts, means, extremes and standard
# deviations; covariances and correlations by cov/cor(use = "pairwise.complete.obs"), and again
# over complete rows only (mode "complete"). Skewness and kurtosis come from
# scripts/oracles/explore_moments.py (scipy, bias = False) on the same file.
set.seed(2807)
n <- 60
G <- sample(c("y", "X", "Y", "x", "z", ""), n, replace = TRUE, prob = c(3, 3, 3, 3, 1, 1))
A <- round(rnorm(n, 10, 2), 3)
B <- round(A * 0.8 + rnorm(n), 3)
C <- round(rexp(n) * 5, 3)
D <- round(runif(n) - A * 0.1, 3)
A[sample(n, 6)] <- NA; B[sample(n, 9)] <- NA; C[sample(n, 4)] <- NA
D[tolower(G) == "z"] <- NA; D[which(tolower(G) == "z")[1]] <- 1.5
dat <- data.frame(G = G, A = A, B = B, C = C, D = D)
write_table(dat, "explore_data.csv")

vn <- c("A", "B", "C", "D")
# A correlation r of n pairs is marked significant at alpha when its t, |r| sqrt((n - 2) / (1 - r^2)),
# reaches the t of two-sided probability alpha / 2 with n - 1 degrees of freedom (as below).
significant <- function(r, n, alpha) {
  if (is.na(r) || n < 3) return(0L)
  if (abs(r) >= 1) return(1L)
  as.integer(abs(r) * sqrt((n - 2) / (1 - r^2)) >= qt(1 - alpha / 4, n - 1))
}
key <- tolower(G)
groups <- unique(key[key != ""])
stats <- list(); pairs <- list()
for (mode in c("pairwise", "complete")) for (gk in c("(all)", groups)) {
  rows <- if (gk == "(all)") rep(TRUE, n) else key == gk
  X <- as.matrix(dat[rows, vn])
  if (mode == "complete") X <- X[complete.cases(X), , drop = FALSE]
  label <- if (gk == "(all)") "" else G[key == gk][1]
  for (v in vn) {
    x <- X[!is.na(X[, v]), v]
    stats[[length(stats) + 1]] <- data.frame(mode = mode, group = label, variable = v,
      n = length(x), mean = if (length(x)) mean(x) else NA, min = if (length(x)) min(x) else NA,
      max = if (length(x)) max(x) else NA, sd = if (length(x) > 1) sd(x) else NA)
  }
  cv <- suppressWarnings(cov(X, use = "pairwise.complete.obs"))
  cr <- suppressWarnings(cor(X, use = "pairwise.complete.obs"))
  for (i in 1:3) for (j in (i + 1):4) {
    both <- !is.na(X[, i]) & !is.na(X[, j])
    pairs[[length(pairs) + 1]] <- data.frame(mode = mode, group = label, v1 = vn[i], v2 = vn[j],
      n = sum(both), cov = cv[i, j], cor = cr[i, j], sig05 = significant(cr[i, j], sum(both), 0.05),
      sig10 = significant(cr[i, j], sum(both), 0.10), sig01 = significant(cr[i, j], sum(both), 0.01))
  }
}
write_table(do.call(rbind, stats), "explore_stats.csv")
write_table(do.call(rbind, pairs), "explore_pairs.csv")

# Critical values of the correlation significance: |InverseTDist(alpha / 2, n - 1)| is the t
# of two-sided probability alpha / 2, i.e. qt(1 - alpha / 4, n - 1).
crit <- expand.grid(alpha = c(0.05, 0.01, 0.1), n = c(3, 4, 10, 30, 200))
crit$t <- qt(1 - crit$alpha / 4, crit$n - 1)
write_table(crit, "explore_tcrit.csv")
