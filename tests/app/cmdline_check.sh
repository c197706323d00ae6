#!/usr/bin/env bash
# The command line: a path with a blank arrives as two arguments, is joined with one blank and
# opened; the file then heads the recent list the program writes when it closes.
#   cmdline_check.sh KORBINET SAMPLE.kbf
set -euo pipefail
program="$1"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/My Files"
cp "$sample" "$work/My Files/Sample Data.kbf"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" KORBINET_QUIT_AFTER_MS=1500
"$program" "$work/My" "Files/Sample" "Data.kbf"
settings="$work/config/Brevandor Tech.ini"
grep -q "MRUFile0=$work/My Files/Sample Data.kbf" "$settings" || {
  echo "the joined path was not opened:"; cat "$settings"; exit 1; }
