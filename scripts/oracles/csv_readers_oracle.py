#!/usr/bin/python3
"""Freezes what pandas and R's readr make of small delimited files, the table the import preview
is compared with (tests/io/uImportGrid/ReadersOracle_test.cpp reads them through the preview as
the dialog starts it, under C/en_US, de_DE and fr_FR settings).

Writes the files into tests/data/io/csv/readers/ and, beside them, oracle.tsv: per file and
reader a line  FILE <TAB> READER <TAB> names <TAB> the column names joined by '|'
(or  FILE <TAB> READER <TAB> refused <TAB> the reader's message), then per cell
FILE <TAB> READER <TAB> ROW <TAB> COL <TAB> VALUE, rows and columns from 0, where VALUE is
  NA            a missing value (NaN, None, NA, an empty text)
  n:<%.17g>     a number
  b:TRUE|FALSE  a logical
  s:<text>      a text (tabs and line breaks as \\t, \\n)
Both readers read with their defaults, as a user calls them: pandas.read_csv(path) and
readr::read_csv(path); they take point decimals and the comma as the delimiter whatever the
user's locale (the import reads numbers in the user's locale, and where the two differ the test
table says so).
Run by hand from the repository's top folder; CI needs neither pandas nor R:
  apt-get install python3-pandas r-base-core r-cran-readr
  scripts/oracles/csv_readers_oracle.py
"""
import math
import os
import subprocess
import sys

import pandas

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "io", "csv", "readers")

# Each item's reproduction: the bytes as other programs write them.
FILES = {
    # A thousands separator only between groups of three digits.
    "point_decimal.csv": b"x\n1\n2\n3.25\n",
    "leading_zeros.csv": b"id,value\nA,000879.17\nB,12.5\n",
    "grouped_quoted.csv": b'x,y\n"1,234",1\n"12,345,678",2\n',
    # One rule for a number cell: the same cells by every reader of the preview.
    "mixed_numbers.csv": b"n,f\n1,1.5\n2,-0.25\n3,1e3\n",
    # A missing Boolean stays missing.
    "boolean_missing.csv": b"a,b\n1,TRUE\n2,\n3,FALSE\n",
    "boolean_whole.csv": b"a,b\n1,TRUE\n2,FALSE\n",
    # The title line.
    "titles_blank.csv": b"GID ,Name\n1,Alice\n2,Bob\n",
    "names_addresses.csv": b"Smith,John,12 Main St\nDoe,Jane,4 Elm St\nRoe,Ann,9 Oak Ave\n",
    "one_data_line.csv": b"Lot No,Weight\nA7,12.5\n",
    "rownames_short_header.csv": b'"a","b"\n"1",1.5,"x"\n"2",2.5,"y"\n',
    # Delimiters.
    "decimal_commas.csv": b"1,5\n2,25\n",
    "semicolons.csv": b"a;b\n1.5;2\n3;4\n",
    # The preview's edits: an empty file.
    "empty.csv": b"\n",
}

R_PROGRAM = r'''
suppressMessages(library(readr))
args <- commandArgs(trailingOnly = TRUE)
out <- file(args[1], "w", encoding = "UTF-8")
esc <- function(s) gsub("\n", "\\\\n", gsub("\t", "\\\\t", s))
for (path in args[-1]) {
  name <- basename(path)
  df <- tryCatch(suppressWarnings(read_csv(path, show_col_types = FALSE, progress = FALSE)),
                 error = function(e) e)
  if (inherits(df, "error")) {
    writeLines(paste(name, "readr", "refused", esc(conditionMessage(df)), sep = "\t"), out)
    next
  }
  writeLines(paste(name, "readr", "names", paste(esc(names(df)), collapse = "|"), sep = "\t"), out)
  if (nrow(df) > 0) for (r in seq_len(nrow(df))) for (c in seq_len(ncol(df))) {
    v <- df[[c]][r]
    s <- if (is.na(v)) "NA"
         else if (is.logical(v)) paste0("b:", if (v) "TRUE" else "FALSE")
         else if (is.numeric(v)) paste0("n:", sprintf("%.17g", as.numeric(v)))
         else if (nchar(as.character(v)) == 0) "NA"
         else paste0("s:", esc(as.character(v)))
    writeLines(paste(name, "readr", r - 1, c - 1, s, sep = "\t"), out)
  }
}
close(out)
'''


def esc(s):
    return str(s).replace("\t", "\\t").replace("\n", "\\n")


def pandas_lines(name, path):
    try:
        df = pandas.read_csv(path)
    except Exception as e:  # noqa: BLE001 - the reader's refusal is the oracle's answer
        return ["%s\tpandas\trefused\t%s: %s" % (name, type(e).__name__, esc(e))]
    lines = ["%s\tpandas\tnames\t%s" % (name, "|".join(esc(c) for c in df.columns))]
    for r in range(len(df)):
        for c in range(len(df.columns)):
            v = df.iat[r, c]
            if v is None or (isinstance(v, float) and math.isnan(v)) or (isinstance(v, str) and v == ""):
                s = "NA"
            elif isinstance(v, (bool,)) or type(v).__name__ == "bool_":
                s = "b:TRUE" if v else "b:FALSE"
            elif isinstance(v, str):
                s = "s:" + esc(v)
            else:
                s = "n:%.17g" % float(v)
            lines.append("%s\tpandas\t%d\t%d\t%s" % (name, r, c, s))
    return lines


def main():
    os.makedirs(OUT, exist_ok=True)
    paths = []
    for name, data in FILES.items():
        path = os.path.join(OUT, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    lines = ["# written by scripts/oracles/csv_readers_oracle.py: pandas %s, readr %s" % (
        pandas.__version__,
        subprocess.run(["Rscript", "-e", 'cat(as.character(packageVersion("readr")))'],
                       check=True, capture_output=True, text=True).stdout.strip())]
    for name, path in zip(FILES, paths):
        lines += pandas_lines(name, path)
    r_out = os.path.join(OUT, "readr.tmp")
    subprocess.run(["Rscript", "-e", R_PROGRAM, r_out] + paths, check=True)
    with open(r_out, encoding="utf-8") as f:
        lines += [line.rstrip("\n") for line in f]
    os.remove(r_out)
    with open(os.path.join(OUT, "oracle.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(len(FILES), "files,", len(lines), "lines")


if __name__ == "__main__":
    sys.exit(main())
