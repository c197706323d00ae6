#!/usr/bin/env bash
# Freezes how the C library writes numbers and dates in the locales the tests run under, as an
# oracle independent of Qt and of the program: tests/data/rtl/locale_texts.tsv, one line per
# locale (Tab-separated, UTF-8):
#   locale  decimal_point  thousands_sep  date(%x)  time(%X)  grouped(%'.2f of 1234567.891)
#   plain(%.2f of -148.39)  month(%B of March)  weekday(%A of Friday)
# for Friday 1 March 2024, 13:02:03. Needs the locales generated (scripts/install-deps).
set -euo pipefail
out="$(dirname "$0")/../../tests/data/rtl/locale_texts.tsv"
{
  printf '# written by scripts/oracles/locale_texts.sh from the C library (glibc) locales\n'
  for loc in C.UTF-8 en_US.UTF-8 de_DE.UTF-8 fr_FR.UTF-8; do
    export LC_ALL=$loc
    [ "$(locale charmap)" = "UTF-8" ] || { echo "locale $loc is not installed" >&2; exit 1; }
    dp=$(locale decimal_point)  # printf reads its arguments in the locale too
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$loc" \
      "$(locale decimal_point)" "$(locale thousands_sep)" \
      "$(date -u -d '2024-03-01 13:02:03' +%x)" "$(date -u -d '2024-03-01 13:02:03' +%X)" \
      "$(printf "%'.2f" "1234567${dp}891")" "$(printf '%.2f' "-148${dp}39")" \
      "$(date -u -d '2024-03-01' +%B)" "$(date -u -d '2024-03-01' +%A)"
  done
} >"$out"
