#!/usr/bin/env Rscript
# Frozen reference results for the regression fitting core (multivariate/uMultReg_Fit).
#
# Fits come from lm(), summary.lm(), hatvalues(), rstandard(), rstudent-style internal
# residuals and cooks.distance(). The three searches are written here from the rules of the
# regression screen, independently of the C++ code:
#   add:    the candidate with the largest t^2 (first of equals) enters when
#           t^2 > qf(1 - AddFProb, k, n - k + 1), k counting the terms with the candidate;
#   remove: the term with the smallest t^2 (first of equals) leaves when
#           qf(1 - DelFProb, k, n - k + 1) > t^2, k the terms in the model;
#   stepwise alternates add and remove (remove only with more than one term), forward only
#   adds, backward only removes; a fit fails when k + 1 >= n or the terms are collinear.
#
# Usage: Rscript scripts/oracles/regression_oracle.R tests/data/multivariate/regression
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "tests/data/multivariate/regression"
dir.create(outdir, recursive = TRUE, showWarnings = FALSE)

fmt <- function(x) formatC(x, digits = 17, format = "g")

fit_terms <- function(d, dep, terms) {
  n <- nrow(d); k <- length(terms)
  if (k + 1 >= n) return(NULL)
  f <- lm(d[[dep]] ~ ., data = d[, terms, drop = FALSE])
  if (any(is.na(coef(f)))) return(NULL)           # collinear: the sweep meets a zero pivot
  s <- summary(f)
  sse <- sum(residuals(f)^2)
  sst <- sum((d[[dep]] - mean(d[[dep]]))^2)
  ssr <- sst - sse
  list(fit = f, coef = s$coefficients, sse = sse, ssr = ssr, sst = sst,
       mse = sse / (n - k - 1), msr = ssr / k)
}

t2_of <- function(r, term) {
  t <- r$coef[paste0("`", term, "`"), 3]
  if (is.na(t)) t <- r$coef[term, 3]
  t^2
}

try_add <- function(st) {
  best <- 0; name <- ""; kept <- NULL
  for (c in st$cand) {
    if (c %in% st$terms) next
    st$fits <- st$fits + 1
    r <- fit_terms(st$d, st$dep, c(st$terms, c))
    if (is.null(r) || !(r$mse >= 0)) next
    t2 <- unname(r$coef[nrow(r$coef), 3]^2)
    if (t2 > best) { best <- t2; name <- c; kept <- r }
  }
  k <- length(st$terms) + 1; n <- nrow(st$d)
  ok <- name != "" && best > qf(1 - st$addp, k, n - k + 1)
  list(st = st, ok = ok, name = name, t2 = best, r = kept)
}

try_remove <- function(st) {
  st$fits <- st$fits + 1
  r <- fit_terms(st$d, st$dep, st$terms)
  if (is.null(r)) return(list(st = st, ok = TRUE, name = "", t2 = -1))
  t2 <- unname(r$coef[-1, 3]^2)
  i <- which.min(t2)                               # first of equal values
  k <- length(st$terms); n <- nrow(st$d)
  list(st = st, ok = qf(1 - st$delp, k, n - k + 1) > t2[i], name = st$terms[i], t2 = t2[i])
}

row_of <- function(step, name, action, t2, r, n)
  data.frame(step = step, var = name, action = action, t2 = t2, modelf = r$msr / r$mse,
             r2 = r$ssr / r$sst, adjr2 = 1 - r$mse / (r$sst / (n - 1)), stderr = sqrt(r$mse))

search <- function(d, dep, cand, proc, limit, addp, delp) {
  st <- list(d = d, dep = dep, cand = cand, terms = character(0), fits = 0, addp = addp, delp = delp)
  n <- nrow(d); rows <- NULL; step <- 0
  stop_test <- function() length(st$terms) >= length(cand) || (limit > 0 && length(st$terms) >= limit)
  if (proc == "None") st$terms <- cand
  if (proc == "Forward") repeat {
    if (stop_test()) break
    step <- step + 1
    a <- try_add(st); st <- a$st
    if (!a$ok) break
    rows <- rbind(rows, row_of(step, a$name, "Add", a$t2, a$r, n)); st$terms <- c(st$terms, a$name)
  }
  if (proc == "Backward") {
    st$terms <- cand
    while (length(st$terms) > 1) {
      step <- step + 1
      a <- try_remove(st); st <- a$st
      if (!a$ok) break
      if (a$name == "") {
        rows <- rbind(rows, data.frame(step = step, var = "", action = "", t2 = 0, modelf = 0,
                                       r2 = 0, adjr2 = 0, stderr = 0))
        st$terms <- character(0); break
      }
      st$terms <- setdiff(st$terms, a$name)
      rows <- rbind(rows, row_of(step, a$name, "Remove", a$t2, fit_terms(d, dep, st$terms), n))
    }
  }
  if (proc == "Stepwise") {
    add_turn <- TRUE
    while (!stop_test()) {
      if (add_turn) {
        a <- try_add(st); st <- a$st
        if (!a$ok) break
        step <- step + 1
        rows <- rbind(rows, row_of(step, a$name, "Add", a$t2, a$r, n)); st$terms <- c(st$terms, a$name)
        add_turn <- length(st$terms) <= 1
      } else {
        a <- try_remove(st); st <- a$st
        add_turn <- TRUE
        if (a$ok) {
          step <- step + 1
          st$terms <- setdiff(st$terms, a$name)
          rows <- rbind(rows, row_of(step, a$name, "Remove", a$t2, fit_terms(d, dep, st$terms), n))
        }
      }
    }
  }
  list(terms = st$terms, fits = st$fits, rows = rows)
}

generate <- function(d, indep, sq, lg, pr) {
  cand <- indep
  if (sq) for (v in indep) { nm <- paste0("#Sqr", v); d[[nm]] <- d[[v]]^2; cand <- c(cand, nm) }
  if (lg) for (v in indep) if (all(d[[v]] > 0)) { nm <- paste0("#Ln", v); d[[nm]] <- log(d[[v]]); cand <- c(cand, nm) }
  if (pr && length(indep) > 1) for (i in 1:(length(indep) - 1)) for (j in (i + 1):length(indep)) {
    nm <- paste0("#", indep[i], "_by_", indep[j]); d[[nm]] <- d[[indep[i]]] * d[[indep[j]]]; cand <- c(cand, nm)
  }
  list(d = d, cand = cand)
}

write_case <- function(name, d, dep, indep, proc, limit = 0, addp = 0.01, delp = 0.05,
                       sq = FALSE, lg = FALSE, pr = FALSE) {
  g <- generate(d, indep, sq, lg, pr)
  s <- search(g$d, dep, g$cand, proc, limit, addp, delp)
  con <- file(file.path(outdir, paste0(name, ".txt")), "w")
  w <- function(...) writeLines(paste(...), con)
  w("# regression oracle case", name, "- written by scripts/oracles/regression_oracle.R")
  w("names", paste(c(dep, indep), collapse = " "))
  w("rows", nrow(d))
  for (i in seq_len(nrow(d))) w(paste(fmt(unlist(d[i, c(dep, indep)])), collapse = " "))
  w("procedure", proc); w("limit", limit); w("probs", fmt(addp), fmt(delp))
  w("generate", as.integer(sq), as.integer(lg), as.integer(pr))
  w("candidates", paste(g$cand, collapse = " "))
  w("steps", if (is.null(s$rows)) 0 else nrow(s$rows))
  if (!is.null(s$rows)) for (i in seq_len(nrow(s$rows))) {
    r <- s$rows[i, ]
    w(r$step, if (r$var == "") "-" else r$var, if (r$action == "") "-" else r$action,
      fmt(r$t2), fmt(r$modelf), fmt(r$r2), fmt(r$adjr2), fmt(r$stderr))
  }
  w("terms", length(s$terms), paste(s$terms, collapse = " "))
  w("fits", s$fits)
  r <- if (length(s$terms)) fit_terms(g$d, dep, s$terms) else NULL
  if (is.null(r)) { w("fit 0"); close(con); return(invisible()) }
  w("fit 1")
  w("sums", fmt(r$mse), fmt(r$msr), fmt(r$sst), fmt(r$sse), fmt(r$ssr))
  cf <- r$coef
  sdy <- sd(g$d[[dep]])
  for (i in seq_len(nrow(cf))) {
    beta <- if (i == 1) 0 else cf[i, 1] * sd(g$d[[s$terms[i - 1]]]) / sdy
    w("coef", fmt(cf[i, 1]), fmt(cf[i, 3]), fmt(cf[i, 2]), fmt(beta), fmt(cf[i, 4]))
  }
  f <- r$fit; h <- hatvalues(f); e <- residuals(f)
  w("durbinwatson", fmt(sum(diff(e)^2) / sum(e^2)))
  w("probf", fmt(pf(r$msr / r$mse, length(s$terms), nrow(d) - length(s$terms) - 1, lower.tail = FALSE)))
  stud <- e / sqrt((1 - h) * r$mse)
  cook <- e^2 / (length(s$terms) + 1) / r$mse * h / (1 - h)^2
  for (i in seq_len(nrow(d)))
    w("diag", fmt(g$d[[dep]][i]), fmt(fitted(f)[i]), fmt(e[i]), fmt(e[i] / sqrt(r$mse)),
      fmt(stud[i]), fmt(cook[i]), fmt(h[i]))
  close(con)
}

# A: y from x1 and x2, x3 a noisy copy of their sum, x4 noise; with a large offset on x2 so the
# sums are tested away from zero.
set.seed(20261212)
n <- 40
x1 <- rnorm(n); x2 <- rnorm(n) + 1000; x4 <- rnorm(n)
x3 <- x1 + (x2 - 1000) + rnorm(n, sd = 0.35)
y <- 2 + 1.5 * x1 - 0.8 * (x2 - 1000) + rnorm(n, sd = 0.5)
A <- data.frame(y = y, x1 = x1, x2 = x2, x3 = x3, x4 = x4)
write_case("none_full", A, "y", c("x1", "x2", "x3", "x4"), "None")
write_case("stepwise", A, "y", c("x1", "x2", "x3", "x4"), "Stepwise")
write_case("forward_limit2", A, "y", c("x4", "x3", "x1", "x2"), "Forward", limit = 2, addp = 0.2)
write_case("backward", A, "y", c("x1", "x2", "x3", "x4"), "Backward")

# B: a stepwise search in which a term enters and later leaves: x3, a noisy sum of x1 and x2,
# enters first and is pushed out once both of them are in. The first seed giving such a run is
# taken, so the case stays the same however R's generator is asked.
make_b <- function(seed) {
  set.seed(seed)
  n <- 30
  b1 <- rnorm(n); b2 <- rnorm(n)
  b3 <- b1 + b2 + rnorm(n, sd = 1.0)
  by <- b1 + b2 + rnorm(n, sd = 0.5)
  data.frame(y = by, x1 = b1, x2 = b2, x3 = b3, x4 = rnorm(n))
}
for (seed in 1:1000) {
  B <- make_b(seed)
  s <- search(B, "y", c("x3", "x1", "x2", "x4"), "Stepwise", 0, 0.05, 0.10)
  if (!is.null(s$rows) && any(s$rows$action == "Remove")) break
}
write_case("stepwise_enter_leave", B, "y", c("x3", "x1", "x2", "x4"), "Stepwise", addp = 0.05, delp = 0.10)

# C: generated square, logarithm (none for z, which holds 0) and product terms.
set.seed(11)
n <- 35
u <- runif(n, 0.5, 3); v <- runif(n, 1, 4); z <- c(0, rnorm(n - 1))
cy <- 1 + 0.5 * u^2 + 2 * log(v) + 0.3 * u * v + rnorm(n, sd = 0.2)
C <- data.frame(y = cy, u = u, v = v, z = z)
write_case("stepwise_generated", C, "y", c("u", "v", "z"), "Stepwise", sq = TRUE, lg = TRUE, pr = TRUE)

# D: backward on two identical columns: the first removal fit fails.
D <- data.frame(y = A$y, x1 = A$x1, x1b = A$x1, x4 = A$x4)
write_case("backward_singular", D, "y", c("x1", "x1b", "x4"), "Backward")

# E: n = k + 1: the full model cannot be fitted; stepwise accepts nothing with two rows.
E <- A[1:4, c("y", "x1", "x2", "x3")]
write_case("too_few", E, "y", c("x1", "x2", "x3"), "None")
