#!/usr/bin/env Rscript
# Frozen reference values for T-squared phase 2 (multivariate/uT2Phse2_Model): new records
# scored against a baseline over the variables each record holds, the baseline edited in memory,
# and one decomposition term over all records. Computed here without the engine:
#   T-squared        stats::mahalanobis over the variables present
#   limits           stats::qf:  qf(1-a, c, n-c) c(n+1)(n-1)/(n(n-c)),  qf(1-a, 1, n-k-1) (n+1)(n-1)/(n(n-k-1))
#   conditional term (x_i - E[x_i | x_J])^2 / Var(x_i | x_J) from partitioned solve()
#   unsquared term   x_i - predict(lm(x_i ~ x_J)) fitted to the baseline's raw data
# Also writes the two baseline files (kpf version 4, little-endian, written with writeBin from
# the file layout) the tests load: baseline.kpf (no batch field) and batch.kpf (batch "Lot").
# Regenerate with:  Rscript scripts/oracles/t2_phase2_oracle.R  (from the repository root),
# then python3 scripts/oracles/t2_phase2_fixture.py for the data file.
#
# oracle.txt, one record per line, numbers as %.17g, record numbers 1-based, positions 1-based:
#   case P N ALPHA / names ... / rows R   then R lines: Lot A B C D ("NA" = blank)
#   score REC X T2 UCL          no batch; records with no variable get no line
#   maxlimit V / signals REC ...
#   means M_1 .. M_P            the means of the complete records (the mean effect)
#   score_me REC X T2 UCL       rescored with those means
#   score_sub REC X T2 UCL      the sub-model of A and C (B and D removed)
#   score_edit REC X T2 UCL     rescored after the viewer's OK with the mean of A edited to 11.5:
#                               the viewer writes every Mean cell back as it shows it (general
#                               format, 6 significant digits), so the other means are rounded
#   comp REC X V                T(A.C,B) squared; complimit V
#   unsq REC X V                A - predict(lm(A ~ C + B))
#   score_batch REC X T2 UCL    batch baseline, each record centred on its lot's means
#   nobatchmean K               records left out for a lot without mean (blank lot)
#   decomp4 V L                 every term of record 4's complete decomposition (each variable
#                               given each set of the others): its value and its limit

fmt <- function(x) sprintf("%.17g", x)
out_dir <- "tests/data/multivariate/t2phase2"
lines <- character(0)
emit <- function(...) lines <<- c(lines, paste(c(...), collapse = " "))

set.seed(2402)
p <- 4; n <- 30; alpha <- 0.05
names <- c("A", "B", "C", "D")
mix <- matrix(c(1, 0.6, 0.2, 0, 0, 1, 0.5, 0.3, 0, 0, 1, 0.4, 0, 0, 0, 1), 4, 4, byrow = TRUE)
base <- sweep(matrix(rnorm(n * p), n, p) %*% mix, 2, c(10, 20, 30, 40), "+")
mu <- colMeans(base); S <- cov(base)

# New data: 14 records in three lots, shifted here and there, with blank cells.
m <- 14
new <- sweep(matrix(rnorm(m * p), m, p) %*% mix, 2, c(10, 20, 30, 40), "+")
new[4, ] <- new[4, ] + c(4, 0, 0, 0)
new[9, ] <- new[9, ] + c(0, -3, 3, 0)
new[12, ] <- new[12, ] + c(3, 3, 3, 3)
new[3, 3] <- NA                 # scored over 3 variables
new[6, ] <- NA                  # no point
new[10, c(2, 4)] <- NA          # scored over 2 variables
lots <- c("L1", "L1", "L2", "L2", "L1", "L3", "L2", "L3", "L3", "L1", "", "L2", "l3", "L1")

emit("case", p, n, fmt(alpha))
emit("names", names)
emit("rows", m)
for (r in seq_len(m)) emit(if (lots[r] == "") "-" else lots[r], ifelse(is.na(new[r, ]), "NA", fmt(new[r, ])))

ucl <- function(c) qf(1 - alpha, c, n - c) * c * (n + 1) * (n - 1) / (n * (n - c))
score <- function(tag, x, mu, S, vars = seq_len(ncol(x))) {
  lim <- c(); pos <- 0
  for (r in seq_len(nrow(x))) {
    pos <- pos + 1
    keep <- vars[!is.na(x[r, vars])]
    if (length(keep) == 0) next
    t2 <- mahalanobis(x[r, keep], mu[keep], S[keep, keep, drop = FALSE])
    emit(tag, r, pos, fmt(t2), fmt(ucl(length(keep))))
    lim <- c(lim, ucl(length(keep)))
  }
  invisible(lim)
}
lim <- score("score", new, mu, S)
emit("maxlimit", fmt(max(lim)))
sig <- c()
for (r in seq_len(m)) {
  keep <- which(!is.na(new[r, ]))
  if (length(keep) == 0) next
  if (mahalanobis(new[r, keep], mu[keep], S[keep, keep, drop = FALSE]) > ucl(length(keep))) sig <- c(sig, r)
}
emit("signals", sig)

complete <- new[complete.cases(new), , drop = FALSE]
me <- colMeans(complete)
emit("means", fmt(me))
score("score_me", new, me, S)
score("score_sub", new, mu, S, vars = c(1, 3))
score("score_edit", new, replace(signif(mu, 6), 1, 11.5), S)

k <- 2; J <- c(3, 2)
climit <- qf(1 - alpha, 1, n - k - 1) * (n + 1) * (n - 1) / (n * (n - k - 1))
emit("complimit", fmt(climit))
df <- as.data.frame(base); names(df) <- names
fit <- lm(A ~ C + B, data = df)
for (r in seq_len(m)) {
  x <- new[r, ]
  if (any(is.na(x[c(1, J)]))) next
  sBB <- S[J, J]; sAB <- S[1, J, drop = FALSE]
  cm <- mu[1] + sAB %*% solve(sBB, x[J] - mu[J])
  cv <- S[1, 1] - sAB %*% solve(sBB, t(sAB))
  emit("comp", r, r, fmt(as.numeric((x[1] - cm)^2 / cv)))
  nd <- data.frame(A = x[1], B = x[2], C = x[3], D = x[4])
  emit("unsq", r, r, fmt(as.numeric(x[1] - predict(fit, newdata = nd))))
}

# Batch baseline: lot means over every record of the lot (blank cells left out), lot names
# compared without regard to case; a blank lot has no mean.
key <- toupper(lots)
centred <- new
skipped <- 0
for (r in seq_len(m)) {
  if (key[r] == "") { centred[r, ] <- NA; if (any(!is.na(new[r, ]))) skipped <- skipped + 1; next }
  rows <- which(key == key[r])
  centred[r, ] <- new[r, ] - colMeans(new[rows, , drop = FALSE], na.rm = TRUE)
}
score("score_batch", centred, mu, S)
emit("nobatchmean", skipped)

x4 <- new[4, ]
for (i in seq_len(p)) {
  others <- setdiff(seq_len(p), i)
  for (mask in 0:(2^(p - 1) - 1)) {
    J <- others[bitwAnd(mask, 2^(seq_along(others) - 1)) > 0]
    k <- length(J)
    if (k == 0) {
      v <- (x4[i] - mu[i])^2 / S[i, i]
    } else {
      w <- S[i, J, drop = FALSE] %*% solve(S[J, J, drop = FALSE])
      v <- (x4[i] - mu[i] - w %*% (x4[J] - mu[J]))^2 / (S[i, i] - w %*% S[J, i, drop = FALSE])
    }
    emit("decomp4", fmt(as.numeric(v)), fmt(qf(1 - alpha, 1, n - k - 1) * (n + 1) * (n - 1) / (n * (n - k - 1))))
  }
}
writeLines(lines, file.path(out_dir, "oracle.txt"))

# The baseline files.
write_kpf <- function(path, batch) {
  con <- file(path, "wb")
  i32 <- function(v) writeBin(as.integer(v), con, size = 4, endian = "little")
  f64 <- function(v) writeBin(as.double(v), con, size = 8, endian = "little")
  str <- function(s) { b <- charToRaw(s); i32(length(b)); writeBin(b, con) }
  i32(4); i32(p); i32(n); f64(alpha); str(batch)
  for (i in seq_len(p)) {
    str(names[i]); str(names[i])
    f64(mu[i]); f64(min(base[, i])); f64(max(base[, i])); f64(S[i, ])
  }
  X <- cbind(1, base)
  f64(t(crossprod(X)))
  close(con)
}
write_kpf(file.path(out_dir, "baseline.kpf"), "")
write_kpf(file.path(out_dir, "batch.kpf"), "Lot")
cat("wrote", length(lines), "lines\n")
