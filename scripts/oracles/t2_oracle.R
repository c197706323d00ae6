#!/usr/bin/env Rscript
# Frozen reference values for the Hotelling T-squared engine (multivariate/uMvSPC).
#
# Writes tests/data/t2/oracle_t2.txt from seeded random baselines, with p from 2 to 8 variables
# and n from p + 1 to 200 observations. Every number is computed here independently of the
# engine's own arithmetic:
#   T-squared            stats::mahalanobis (Cholesky based)
#   limits               stats::qf and stats::qbeta
#   conditional terms    (x_i - E[x_i | x_J])^2 / Var(x_i | x_J) from partitioned solve()
#   unsquared terms      x_i - predict(lm(x_i ~ x_J)) fitted to the baseline's raw data (QR)
# Regenerate with:  Rscript scripts/oracles/t2_oracle.R  (from the repository root)
#
# File format, one record per line, fields separated by blanks, numbers as %.17g:
#   case NAME P N ALPHA          starts a case
#   data  x_1 .. x_P             one line per baseline observation (N lines)
#   obs   x_1 .. x_P             one line per scored observation
#   t2    ROW VALUE              T-squared of obs row ROW over all variables
# Besides the seeded cases, one published process data set (see tym1992 below).
#   t2skip ROW S VALUE           T-squared of obs row ROW with variable S (0-based) left out
#   phase1 VALUE                 (n-1)^2/n * qbeta(1-alpha, p/2, (n-p-1)/2), when n > p + 1
#   phase2 C VALUE               qf(1-alpha, c, n-c) * c(n+1)(n-1) / (n(n-c)), c = 1..P
#   cond  K VALUE                qf(1-alpha, 1, n-k-1) * (n+1)(n-1) / (n(n-k-1)), k = 1..P-1
#   uncond VALUE                 qf(1-alpha, 1, n-1) * (n+1)/n
#   term  ROW TARGET K J_1..J_K VALUE       one decomposition term (0-based positions)
#   unsq  ROW TARGET K J_1..J_K VALUE       unsquared term (regression residual)
#   end
#
# A second file, tests/data/t2/oracle_t2_decomposition.txt, holds one long decomposition as the
# phase 2 screen shows it: a data file of 300 records and 14 correlated variables (values with 6
# decimals, record 1 off in every variable), and every term of the complete decomposition of
# record 1 over the first 10 variables (5,120 terms) against the baseline of records 2 to 300:
#   alpha ALPHA / variables 14 / records 300
#   record x_1 .. x_14           one line per record, record 1 first
#   baseline P N                 the decomposition's variables (the first P) and baseline size
#   uncond VALUE / cond K VALUE  that baseline's limits, as above
#   term TARGET K J_1..J_K VALUE every term of record 1 in the engine's order (0-based positions)

args <- commandArgs(trailingOnly = TRUE)
out_path <- if (length(args) >= 1) args[1] else "tests/data/t2/oracle_t2.txt"
long_path <- if (length(args) >= 2) args[2] else "tests/data/t2/oracle_t2_decomposition.txt"

fmt <- function(x) sprintf("%.17g", x)
lines <- character(0)
emit <- function(...) lines <<- c(lines, paste(c(...), collapse = " "))

make_data <- function(n, p, seed) {
  set.seed(seed)
  mix <- matrix(rnorm(p * p), p, p) + diag(p)           # correlated columns
  z <- matrix(rnorm(n * p), n, p)
  centre <- round(runif(p, -50, 150), 1)
  scale <- runif(p, 0.5, 20)
  x <- sweep(z %*% mix, 2, scale, "*")
  sweep(x, 2, centre, "+")
}

cond_term <- function(x, mu, S, i, J) {
  if (length(J) == 0) return((x[i] - mu[i])^2 / S[i, i])
  sBB <- S[J, J, drop = FALSE]
  sAB <- S[i, J, drop = FALSE]
  cm <- mu[i] + sAB %*% solve(sBB, x[J] - mu[J])
  cv <- S[i, i] - sAB %*% solve(sBB, t(sAB))
  as.numeric((x[i] - cm)^2 / cv)
}

unsq_term <- function(x, data, i, J) {
  df <- as.data.frame(data)
  names(df) <- paste0("v", seq_len(ncol(data)))
  f <- as.formula(paste0("v", i, " ~ ", paste0("v", J, collapse = " + ")))
  fit <- lm(f, data = df)
  nd <- as.data.frame(t(x)); names(nd) <- names(df)
  as.numeric(x[i] - predict(fit, newdata = nd))
}

# Tracy, Young and Mason (1992), "Multivariate control charts for individual observations",
# J. Quality Technology 24(2), 88-95: 14 observations of impurities, temperature and
# concentration, as given in the public example of the "hotelling" Python package
# (github.com/dionresearch/hotelling, hotelling_control_chart_example notebook). Its rows are
# scored against their own baseline, as phase 1 does.
tym1992 <- cbind(
  c(14.92, 16.90, 17.38, 16.90, 16.92, 16.71, 17.07, 16.93, 16.71, 16.88, 16.73, 17.07, 17.60, 16.90),
  c(85.77, 83.77, 84.46, 86.27, 85.23, 83.81, 86.08, 85.85, 85.73, 86.27, 83.46, 85.81, 85.92, 84.23),
  c(42.26, 43.44, 42.74, 43.60, 43.18, 43.72, 43.33, 43.41, 43.28, 42.59, 44.00, 42.78, 43.11, 43.48))

cases <- list(
  list(name = "tym1992_p3_n14", p = 3, n = 14, data = tym1992, alpha = 0.05),
  list(name = "p2_n5",    p = 2, n = 5,   seed = 101, alpha = 0.05),
  list(name = "p2_n40",   p = 2, n = 40,  seed = 102, alpha = 0.01),
  list(name = "p3_n6",    p = 3, n = 6,   seed = 103, alpha = 0.05),
  list(name = "p3_n60",   p = 3, n = 60,  seed = 104, alpha = 0.05),
  list(name = "p4_n25",   p = 4, n = 25,  seed = 105, alpha = 0.10),
  list(name = "p5_n8",    p = 5, n = 8,   seed = 106, alpha = 0.05),
  list(name = "p5_n120",  p = 5, n = 120, seed = 107, alpha = 0.01),
  list(name = "p6_n30",   p = 6, n = 30,  seed = 108, alpha = 0.05),
  list(name = "p7_n200",  p = 7, n = 200, seed = 109, alpha = 0.05),
  list(name = "p8_n11",   p = 8, n = 11,  seed = 110, alpha = 0.05),
  list(name = "p8_n80",   p = 8, n = 80,  seed = 111, alpha = 0.01),
  # n = p + 1: the fewest observations whose covariance can be inverted. The limits over all p
  # variables and the conditional limit with p - 1 conditioning variables have one denominator
  # degree of freedom; the phase 1 limit has none (beta shape 0) and is not written.
  list(name = "p3_n4",    p = 3, n = 4,   seed = 112, alpha = 0.01)
)

for (cs in cases) {
  p <- cs$p; n <- cs$n; alpha <- cs$alpha
  data <- if (is.null(cs$data)) make_data(n, p, cs$seed) else cs$data
  mu <- colMeans(data)
  S <- cov(data)
  sds <- sqrt(diag(S))
  if (!is.null(cs$data)) {
    obs <- data
  } else {
    # Scored rows: one in control, one shifted in one variable, one shifted against the
    # correlation structure, one far out.
    set.seed(cs$seed + 1000)
    obs <- rbind(mu + 0.3 * sds * rnorm(p),
                 mu + c(3 * sds[1], rep(0, p - 1)),
                 mu + sds * rep(c(1.5, -1.5), length.out = p),
                 mu + 4 * sds * rnorm(p))
  }
  emit("case", cs$name, p, n, fmt(alpha))
  for (r in seq_len(n)) emit("data", fmt(data[r, ]))
  for (r in seq_len(nrow(obs))) emit("obs", fmt(obs[r, ]))
  for (r in seq_len(nrow(obs))) {
    x <- obs[r, ]
    emit("t2", r - 1, fmt(mahalanobis(x, mu, S)))
    for (s in seq_len(p)) {
      keep <- setdiff(seq_len(p), s)
      emit("t2skip", r - 1, s - 1, fmt(mahalanobis(x[keep], mu[keep], S[keep, keep, drop = FALSE])))
    }
  }
  if (n - p - 1 > 0) emit("phase1", fmt((n - 1)^2 / n * qbeta(1 - alpha, p / 2, (n - p - 1) / 2)))
  for (cc in seq_len(p)) if (n > cc)
    emit("phase2", cc, fmt(qf(1 - alpha, cc, n - cc) * cc * (n + 1) * (n - 1) / (n * (n - cc))))
  if (p > 1) for (k in seq_len(p - 1)) if (n - k - 1 > 0)
    emit("cond", k, fmt(qf(1 - alpha, 1, n - k - 1) * (n + 1) * (n - 1) / (n * (n - k - 1))))
  emit("uncond", fmt(qf(1 - alpha, 1, n - 1) * (n + 1) / n))
  # Every term of a complete decomposition, in the engine's order, for p = 3 and p = 5.
  if (p %in% c(3, 5)) {
    for (r in seq_len(nrow(obs))) {
      x <- obs[r, ]
      for (i in seq_len(p)) emit("term", r - 1, i - 1, 0, fmt(cond_term(x, mu, S, i, integer(0))))
      for (k in seq_len(p - 1)) for (i in seq_len(p)) {
        others <- setdiff(seq_len(p), i)
        combos <- if (length(others) == k) matrix(others, ncol = 1) else combn(others, k)
        for (col in seq_len(ncol(combos))) {
          J <- combos[, col]
          emit("term", r - 1, i - 1, k, J - 1, fmt(cond_term(x, mu, S, i, J)))
        }
      }
    }
  }
  # Unsquared terms: each target on all the others, and on its first neighbour.
  if (p > 1) for (r in seq_len(nrow(obs))) {
    x <- obs[r, ]
    for (i in seq_len(p)) {
      J <- setdiff(seq_len(p), i)
      emit("unsq", r - 1, i - 1, length(J), J - 1, fmt(unsq_term(x, data, i, J)))
      j1 <- if (i < p) i + 1 else 1
      emit("unsq", r - 1, i - 1, 1, j1 - 1, fmt(unsq_term(x, data, i, j1)))
    }
  }
  emit("end")
}

writeLines(lines, out_path)
cat("wrote", length(lines), "lines to", out_path, "\n")

# Every term of a complete decomposition of x, in the engine's order: level 0, then for each
# level k each target with its k-subsets of the other variables in lexicographic order.
emit_terms <- function(x, mu, S, prefix) {
  p <- length(x)
  for (i in seq_len(p)) emit(prefix, i - 1, 0, fmt(cond_term(x, mu, S, i, integer(0))))
  for (k in seq_len(p - 1)) for (i in seq_len(p)) {
    others <- setdiff(seq_len(p), i)
    combos <- if (length(others) == k) matrix(others, ncol = 1) else combn(others, k)
    for (col in seq_len(ncol(combos))) {
      J <- combos[, col]
      emit(prefix, i - 1, k, J - 1, fmt(cond_term(x, mu, S, i, J)))
    }
  }
}

# The long decomposition (second file).
lines <- character(0)
set.seed(7)
records <- 300; vars <- 14; p <- 10; alpha <- 0.05
common <- rnorm(records)
x <- 10 + matrix(rep(seq_len(vars) - 1, each = records), records, vars) + 0.7 * common +
  matrix(rnorm(records * vars), records, vars)
x[1, ] <- x[1, ] + ifelse(seq_len(vars) %% 2 == 0, 4, -3)
text <- matrix(sprintf("%.6f", x), records, vars)
x <- matrix(as.numeric(text), records, vars)   # the values exactly as the file holds them
emit("alpha", fmt(alpha))
emit("variables", vars)
emit("records", records)
for (r in seq_len(records)) emit("record", text[r, ])
base <- x[-1, seq_len(p)]
n <- nrow(base)
emit("baseline", p, n)
emit("uncond", fmt(qf(1 - alpha, 1, n - 1) * (n + 1) / n))
for (k in seq_len(p - 1))
  emit("cond", k, fmt(qf(1 - alpha, 1, n - k - 1) * (n + 1) * (n - 1) / (n * (n - k - 1))))
emit_terms(x[1, seq_len(p)], colMeans(base), cov(base), "term")
writeLines(lines, long_path)
cat("wrote", length(lines), "lines to", long_path, "\n")
