#!/usr/bin/env bash
# Opening a data file with the process's address space limited around what the file needs: every
# run ends by itself, with the file open (the program's own words at the end say so, with all its
# records) or refused in words, and the program quits cleanly; never a signal, never a hang, never
# a clean exit that says neither. Limits run from the program's steady state after start-up plus a
# margin (below it the libraries it starts on fail whatever it opens) to well past the file's
# need, in steps of STEP_MB, ROUNDS times over; then, at a quarter of the step, the band around the
# first limit at which the file opened, where what is left beside the data is least: there a paint
# that needed a new thread would find no room for it. A run that has not ended after 30 seconds
# (ten times what one takes on a loaded machine) is reported as a hang.
#   memory_limit_check.sh KORBINET [STEP_MB [ROUNDS [SPAN_MB [FROM_MB]]]]
# FROM_MB, for a look at one band by hand: the first limit, in place of the steady state plus 32.
set -u
program="$1"
step="${2:-12}"
rounds="${3:-1}"
span="${4:-480}"
from="${5:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" KORBINET_NONINTERACTIVE=1
unset DBUS_SESSION_BUS_ADDRESS

# 2,400,000 records of three Float fields: a 70 MB file, above the size below which a load is
# never checked against the memory left.
file="$work/big.kbf"
python3 - "$file" <<'PY'
import struct, sys
records = 2_400_000
out = open(sys.argv[1], "wb")
def lenstr(b): return struct.pack("<i", len(b)) + b
out.write(struct.pack("<hi", 10, 99) + struct.pack("<h", 20) + struct.pack("<ii", 3, records))
for name in (b"A", b"B", b"C"):
    out.write(lenstr(name) + lenstr(b"") + lenstr(b"") + struct.pack("<iihB", 6, 8, -1, 1)
              + struct.pack("<dddd", 1.7e308, 1.7e308, 1.7e308, 1.7e308))
record = struct.pack("<ddd", 1.5, 2.5, 3.5) + b"\x01" + struct.pack("<i", 0)
chunk = record * 100_000
for _ in range(records // 100_000):
    out.write(chunk)
out.write(lenstr(b""))
out.close()
PY

# One run under a limit of $1 MB (none: 0); prints how it ended: "signal N", "hang", "refused",
# "worded", "opened" (the program, quitting, names the file's window with all its records),
# "exit N", or "exit 0 unopened" (a clean exit with no words on the file).
run() {
  local limit_kb=$(( $1 * 1024 ))
  shift
  [ "$limit_kb" -gt 0 ] || limit_kb=unlimited
  ( ulimit -v "$limit_kb"; KORBINET_QUIT_AFTER_MS=1500 exec timeout -s KILL 30 "$program" "$@" ) >"$work/out" 2>"$work/err"
  local rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then echo "hang"; return; fi
  if [ $rc -gt 128 ]; then echo "signal $((rc - 128))"; return; fi
  if [ $rc -ne 0 ]; then echo "exit $rc"; return; fi
  if grep -q "is too large to load" "$work/err"; then echo refused; return; fi
  if grep -q "Not enough memory to open" "$work/err"; then echo worded; return; fi
  if grep -q "^open: .*big.*, 2400000 records$" "$work/err"; then echo opened; return; fi
  echo "exit 0 unopened"
}

# The program's steady state: its address space once started, with no file and no limit, as the
# program itself writes it when it quits.
KORBINET_QUIT_AFTER_MS=300 "$program" >/dev/null 2>"$work/steady"
steady=$(awk '/^address space:/ { print int($3 / 1024) }' "$work/steady")
[ -n "$steady$from" ] || { echo "FAIL: the program did not start"; cat "$work/steady"; exit 1; }
base=${from:-$((steady + 32))}
echo "the program holds ${steady} MB once started; limits from ${base} MB in steps of ${step} MB, ${rounds} round(s)"

failures=0 refused=0 opened=0 worded=0 first_opened=
check() {
  local limit=$1 outcome
  outcome=$(run "$limit" "$file")
  echo "${limit} MB: $outcome"
  case "$outcome" in
    refused) refused=$((refused + 1)) ;;
    worded) worded=$((worded + 1)) ;;
    opened) opened=$((opened + 1)); [ -n "$first_opened" ] || first_opened=$limit ;;
    *) failures=$((failures + 1)); echo "FAIL at ${limit} MB: $outcome"; tail -5 "$work/err" ;;
  esac
  [ "$outcome" = refused ] && refusal=$(grep -h "is too large to load" "$work/err" | head -1)
  return 0
}
for round in $(seq "$rounds"); do
  for limit in $(seq "$base" "$step" $((base + span))); do check "$limit"; done
done
if [ -n "$first_opened" ]; then
  fine=$(( step / 4 > 0 ? step / 4 : 1 ))
  echo "the band around ${first_opened} MB, the first limit that opened the file, in steps of ${fine} MB"
  for limit in $(seq $((first_opened - step)) "$fine" $((first_opened + 2 * step))); do check "$limit"; done
fi
echo "${refusal:-}"
echo "refused: $refused, out of memory in words: $worded, opened: $opened, failed: $failures"
[ $failures -eq 0 ] || exit 1
[ $refused -gt 0 ] || { echo "FAIL: no limit was low enough for the check to refuse the file"; exit 1; }
[ $opened -gt 0 ] || { echo "FAIL: no limit was high enough for the file to open"; exit 1; }
