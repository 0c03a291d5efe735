#!/usr/bin/env bash
# wirak.exe --headless on the COM port that Wine maps to the simulator's
# pseudo-terminal: it finds the unit, reads its settings and its event register,
# saves a settings file and ends with status 0. The session and the frames the
# simulator heard stay in DIR (e2e.out, and e2e.frames: the part of the
# simulator's trace sim.trace written during the session).
#   headless_e2e.sh WIRAK_EXE DIR PORT
set -euo pipefail
exe=$1 dir=$2 port=$3
: "${WINEPREFIX:?the Windows tests run in a Wine prefix of their own (scripts/test-windows)}"
saved=$dir/e2e.nst
rm -f "$saved"
windows_saved=$(winepath -w "$saved" 2>/dev/null)
script=$dir/e2e.script
cat >"$script" <<SCRIPT
wait Wrakl_v01.comm 1 30000
read Wrakl_v01.name
read Wrakl_v01.variant
press Wrakl_v01.readBank1
wait idle
read Wrakl_v01.overcurrent
press Wrakl_v01.events
wait idle
wait 5000
read events.list
close events
press Wrakl_v01.saveFile
answer file "${windows_saved//\\/\\\\}"
wait idle
press Wrakl_v01.exit
SCRIPT
status=0
before=$(wc -l <"$dir/sim.trace")
# The console of Windows ends its lines with CR LF.
wine "$exe" --headless --port "$port" --unit 5 <"$script" 2>"$dir/e2e.err" | tr -d '\r' >"$dir/e2e.out" ||
  status=$?
tail -n +"$((before + 1))" "$dir/sim.trace" >"$dir/e2e.frames"
cat "$dir/e2e.out"
fail() {
  echo "headless_e2e: $*" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "wirak.exe ended with status $status"
grep -qx 'value Wrakl_v01.name "Słup 12"' "$dir/e2e.out" || fail "the unit was not identified"
grep -q '^value Wrakl_v01.overcurrent [0-9]' "$dir/e2e.out" || fail "no settings were read"
grep -Eq "^value events.list rows=[1-9]" "$dir/e2e.out" || fail "the event register was not read"
grep -qx 'exit 0' "$dir/e2e.out" || fail "the program did not end by its exit"
[ -s "$saved" ] || fail "no settings file was saved"
echo "settings file: $(stat -c %s "$saved") bytes"
