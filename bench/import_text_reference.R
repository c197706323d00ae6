# Side-by-side reference for bench_import_text (BM_CsvToDataSet): the same CSV file of
# 1,000,000 x 10 (two integer, eight float columns) read by read.csv and by data.table's fread.
# Reads the file the benchmark keeps when run as
# KORB_IMPORT_CSV=PATH bench_import_text --benchmark_filter=Csv: the path given, else
# KORB_IMPORT_CSV. Prints the median
# seconds of the runs (3 unless given after the path); fread with all its threads, as it runs.
#   Rscript bench/import_text_reference.R [path [runs]]
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
env <- Sys.getenv("KORB_IMPORT_CSV")
path <- if (length(args) >= 1) args[1] else env
runs <- if (length(args) >= 2) as.integer(args[2]) else 3L
if (!nzchar(path) || !file.exists(path))
    stop("'", path, "' not found: run KORB_IMPORT_CSV=PATH bench_import_text --benchmark_filter=Csv first")

median_seconds <- function(read) {
    times <- vapply(seq_len(runs), function(i) {
        t <- system.time(rows <- nrow(read()))[["elapsed"]]
        if (rows != 1e6) stop(rows, " rows read, not 1000000")
        t
    }, numeric(1))
    median(times)
}

cat(sprintf("file: %s (%.1f MB), median of %d\n", path, file.size(path) / 1e6, runs))
cat(sprintf("read.csv:            %.3f s\n", median_seconds(function() read.csv(path))))
cat(sprintf("data.table fread:    %.3f s (%d threads)\n",
            median_seconds(function() fread(path)), getDTthreads()))
