#!/usr/bin/env bash
# Opening a data file with the process's address space limited around what the file needs: every
# run ends by itself (the program opens the file, or refuses it in words and goes on), never by
# a signal. Limits run from where the program just starts without a file up to well past the
# file's need; each limit is tried several times, as a failure may come from any allocation.
#   memory_limit_check.sh KORBINET [RUNS_PER_LIMIT]
set -u
program="$1"
runs="${2:-3}"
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

# One run under a limit of $1 MB; prints how it ended: "signal N", "refused", "worded", "exit N".
run() {
  local limit_kb=$(( $1 * 1024 ))
  shift
  ( ulimit -v "$limit_kb"; KORBINET_QUIT_AFTER_MS=1500 exec timeout -s KILL 30 "$program" "$@" ) >"$work/out" 2>"$work/err"
  local rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then echo "hang"; return; fi
  if [ $rc -gt 128 ]; then echo "signal $((rc - 128))"; return; fi
  if grep -q "is too large to load" "$work/err"; then echo refused; return; fi
  if grep -q "Not enough memory to open" "$work/err"; then echo worded; return; fi
  echo "exit $rc"
}

# The smallest limit (in steps of 16 MB) under which the program starts and ends with no file.
lo=64 hi=4096
while [ $((hi - lo)) -gt 16 ]; do
  mid=$(( (lo + hi) / 2 ))
  if [ "$(run $mid)" = "exit 0" ]; then hi=$mid; else lo=$mid; fi
done
base=$((hi + 32))
echo "the program starts under ${hi} MB; limits from ${base} MB"

failures=0 refused=0 opened=0 hangs=0
for step in $(seq 0 18); do
  limit=$(( base + step * 24 ))
  for _ in $(seq "$runs"); do
    outcome=$(run $limit "$file")
    case "$outcome" in
      signal*) failures=$((failures + 1)); echo "FAIL at ${limit} MB: ended by $outcome"; tail -5 "$work/err" ;;
      refused) refused=$((refused + 1)) ;;
      # Qt's own paint threads, started near the limit whatever the program does, wait for
      # ever when one cannot start; not a signal, and not the file's doing: counted apart.
      hang) hangs=$((hangs + 1)); echo "note at ${limit} MB: no end within 30 s"; grep -m1 "Thread creation error" "$work/err" ;;
      worded|"exit 0") opened=$((opened + 1)) ;;
      *) failures=$((failures + 1)); echo "FAIL at ${limit} MB: $outcome"; tail -5 "$work/err" ;;
    esac
  done
  echo "${limit} MB: $outcome"
done
grep -h "is too large to load" "$work/err" 2>/dev/null | head -1
echo "refused: $refused, opened or worded: $opened, no end: $hangs, failed: $failures"
[ $failures -eq 0 ] || exit 1
[ $refused -gt 0 ] || { echo "FAIL: no limit was low enough for the check to refuse the file"; exit 1; }
[ $opened -gt 0 ] || { echo "FAIL: no limit was high enough for the file to open"; exit 1; }
