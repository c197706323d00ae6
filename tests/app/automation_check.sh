#!/bin/bash
# Automation over a real session bus: a private bus (dbus-run-session), korbinet started offscreen
# with --automation, calls from separate clients (gdbus, dbus-send), then start by activation
# through the service file that --regserver writes.
#   automation_check.sh KORBINET SAMPLE.kbf CLIENT
# CLIENT (automation_client) sends the calls too large for a command line.
# Exits 77 (skipped) when no bus can be started here.
set -u
KORBINET=$1
SAMPLE=$2
CLIENT=$3
for tool in dbus-run-session dbus-daemon gdbus dbus-send; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
if [ -z "${INSIDE_BUS:-}" ]; then
  # The bus daemon looks for service files under XDG_DATA_HOME as it starts.
  work=$(mktemp -d)
  export WORK=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  export QT_QPA_PLATFORM=offscreen KORBINET_NONINTERACTIVE=1
  INSIDE_BUS=1 dbus-run-session -- "$0" "$@"
  rc=$?
  rm -rf "$work"
  exit $rc
fi

work=$WORK
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; echo "--- korbinet stderr:"; cat "$work/err" 2>/dev/null; exit 1; }
call() { gdbus call --session --dest Korbinet.App --object-path /App --method Korbinet.IApp.ImportFromXML "$@" 2>&1; }

# No box holds a reply: with the real message boxes up (offscreen, no one there to close them),
# a call whose open or import shows an error answers at once, the box following the reply.
name_gone() {
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner Korbinet.App | grep -q false && return 0
    sleep 0.1
  done
  return 1
}
for box in "Unable to open file.|$work/missing.kbf|1" "Error in XML formatting.|<X><ROW|2"; do
  IFS='|' read -r said data type <<<"$box"
  env -u KORBINET_NONINTERACTIVE "$KORBINET" --automation 2>"$work/err" &
  pid=$!
  gdbus wait --session --timeout 20 Korbinet.App || fail "the name never appeared ($said)"
  out=$(timeout 30 gdbus call --session --timeout 10 --dest Korbinet.App --object-path /App \
        --method Korbinet.IApp.ImportFromXML "$data" "$type" 2>&1)
  [ "$out" = "()" ] || fail "a call whose box says '$said' was not answered at once: $out"
  kill $pid; wait $pid 2>/dev/null; pid=
  name_gone || fail "the name stayed after the program ended ($said)"
done

# Each window left modified asks before the program ends; the non-interactive answer (Cancel)
# prints the question, so the log shows which modified windows were opened. The program then stays up and
# is ended here.
KORBINET_QUIT_AFTER_MS=12000 "$KORBINET" --automation "$SAMPLE" 2>"$work/err" &
pid=$!
gdbus wait --session --timeout 20 Korbinet.App || fail "the name never appeared"

gdbus introspect --session --dest Korbinet.App --object-path /App | grep -q 'in  n vType' \
  || fail "introspection does not show 'in n vType'"

out=$(call '<X><KORBINET_XML SourceApp="Bus &lt;1&gt;"/><FIELD Name="a" FieldType="int"/><ROW a="1"/></X>' 2)
[ "$out" = "()" ] || fail "XML text: $out"

out=$(call "$SAMPLE" 1)
[ "$out" = "()" ] || fail "kbf fixture: $out"

printf '\x63\x00' > "$work/bad tag.kbf"
out=$(call "$work/bad tag.kbf" 1)
echo "$out" | grep -q "Unknown file tag." || fail "bad tag: $out"

# A text file goes through the import preview, which no one is there to answer: it imports with
# its defaults, and the calls after it are answered; a file the preview refuses gives the refusal
# as the call's reply, and the preview does not wait. Tab-delimited, which the preview starts
# with in every locale (where the comma separates decimals it starts without the Comma box).
printf 'alpha\tbeta\n1\t2\n3\t4\n' > "$work/plain.csv"
out=$(timeout 20 gdbus call --session --timeout 15 --dest Korbinet.App --object-path /App \
      --method Korbinet.IApp.ImportFromXML "$work/plain.csv" 1 2>&1)
[ "$out" = "()" ] || fail "text file through the preview: $out"
printf 'same\tsame\n1\t2\n' > "$work/twice.csv"
out=$(timeout 20 gdbus call --session --timeout 15 --dest Korbinet.App --object-path /App \
      --method Korbinet.IApp.ImportFromXML "$work/twice.csv" 1 2>&1)
echo "$out" | grep -q "Duplicate Title found in Column 2" || fail "refused text file: $out"
out=$(timeout 20 gdbus call --session --timeout 15 --dest Korbinet.App --object-path /App \
      --method Korbinet.IApp.ImportFromXML '<X/>' 2 2>&1)
[ "$out" = "()" ] || fail "a call after the preview: $out"

out=$(dbus-send --session --print-reply --dest=Korbinet.App /App Korbinet.IApp.ImportFromXML \
      string:"$work/missing.kbf" int16:5 2>&1) || fail "vType 5: $out"

out=$(call '<X><ROW' 2)
[ "$out" = "()" ] || fail "malformed text: $out"

out=$(call "$(head -c 120000 /dev/zero | tr '\0' 'x')" 2)  # one argument holds at most 128 KiB
[ "$out" = "()" ] || fail "a large text: ${out:0:200}"

for _ in $(seq 100); do grep -q "has been modified" "$work/err" && break; sleep 0.2; done
sleep 0.5
kill $pid; wait $pid 2>/dev/null; pid=
grep -q "Error in XML formatting." "$work/err" || fail "malformed text was not reported"
# A fresh XML import is unmodified until the user changes it, so it asks nothing at the end.
grep -q "The file 'Imported from Bus <1> XML' has been modified." "$work/err" \
  && fail "a fresh XML import was left modified"
grep -q "Unknown file tag." "$work/err" && fail "a load error returned to the caller was also shown"
grep -q "The file '.*missing.kbf'" "$work/err" && fail "vType 5 opened something"

# Start by activation: the service file names the program; the call starts it.
"$KORBINET" --regserver || fail "--regserver"
grep -q "^Exec=.* --automation$" "$XDG_DATA_HOME/dbus-1/services/Korbinet.App.service" || fail "service file"
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ReloadConfig >/dev/null
out=$(call '<X/>' 2)
[ "$out" = "()" ] || fail "activation: $out"
pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID Korbinet.App | sed 's/[^0-9]*uint32 \([0-9]*\).*/\1/')
[ -n "$pid" ] && kill -0 "$pid" || fail "the activated program is not running"

# A call too large is refused with an error, and the program answers the next ones (asked of the
# activated program, which has no time limit of its own).
out=$(timeout 120 "$CLIENT" 70000000)
echo "$out" | grep -q "^org.freedesktop.DBus.Error.LimitsExceeded: The data is too large" \
  || fail "70 MB text: ${out:0:200}"
out=$(timeout 20 "$CLIENT" 200)
[ "$out" = "()" ] || fail "a call after a refused one: $out"
timeout 20 gdbus introspect --session --dest Korbinet.App --object-path /App | grep -q 'in  n vType' \
  || fail "no introspection after a refused call"
"$KORBINET" --unregserver || fail "--unregserver"
[ ! -e "$XDG_DATA_HOME/dbus-1/services/Korbinet.App.service" ] || fail "service file left behind"
echo "automation over the session bus: ok"
