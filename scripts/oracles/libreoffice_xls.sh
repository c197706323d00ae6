#!/usr/bin/env bash
# Freezes LibreOffice Calc's reading of the workbook fixtures that other readers take otherwise
# (xlrd lists no sheet of them), as the oracle the import is compared with:
# tests/data/xls/<fixture>.libreoffice, per sheet a line "# sheet<TAB>name" and the sheet's cells
# as LibreOffice writes them to CSV (comma-separated, texts quoted only where needed, numbers as
# shown in General format, Booleans without a Boolean number format as 1 and 0). Run by hand
# from the repository's top folder; CI does not need LibreOffice:
#   apt-get install libreoffice-calc-nogui && scripts/oracles/libreoffice_xls.sh
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
data="$top/tests/data/xls"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Every sheet into a CSV file of its own (the 12th filter token, -1), UTF-8 (76).
filter='csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'
for fixture in chart_entry_cells.xls sheet_bof0.xls; do
  cp "$data/$fixture" "$work/"
  log=$(cd "$work" && soffice "-env:UserInstallation=file://$work/profile" --headless \
          --convert-to "$filter" "$fixture" 2>&1)
  {
    printf '# written by scripts/oracles/libreoffice_xls.sh from %s\n' "$(soffice --version | head -1)"
    # The sheets in LibreOffice's order, as its log names them.
    grep -o 'Writing sheet .* -> ' <<<"$log" | sed 's/^Writing sheet //; s/ -> $//' | while IFS= read -r sheet; do
      printf '# sheet\t%s\n' "$sheet"
      cat "$work/${fixture%.xls}-$sheet.csv"
    done
  } >"$data/$fixture.libreoffice"
  echo "$fixture: $(grep -c '^# sheet' "$data/$fixture.libreoffice") sheets"
done
