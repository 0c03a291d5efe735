#!/usr/bin/env bash
# wirak.exe --headless on a network serial port (RFC 2217 over Winsock): the
# simulator behind COM5 offers the same line on 127.0.0.1 (sim_on_com.sh). The
# program finds the unit, reads its settings and ends with status 0.
#   network_e2e.sh WIRAK_EXE DIR
set -euo pipefail
exe=$1 dir=$2
: "${WINEPREFIX:?the Windows tests run in a Wine prefix of their own (scripts/test-windows)}"
address=$(grep -o 'rfc2217://127\.0\.0\.1:[0-9]*' "$dir/sim.out" | head -1)
[ -n "$address" ] || { echo "network_e2e: the simulator offers no network port" >&2; exit 1; }
status=0
printf '%s\n' 'wait Wrakl_v01.comm 1 30000' 'read Wrakl_v01.name' 'press Wrakl_v01.readBank1' \
  'wait idle' 'read Wrakl_v01.overcurrent' 'press Wrakl_v01.exit' |
  wine "$exe" --headless --port "$address" --unit 5 2>"$dir/network.err" | tr -d '\r' \
    >"$dir/network.out" || status=$?
cat "$dir/network.out"
fail() {
  echo "network_e2e: $*" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "wirak.exe ended with status $status"
grep -qx 'value Wrakl_v01.name "Słup 12"' "$dir/network.out" || fail "the unit was not identified"
grep -q '^value Wrakl_v01.overcurrent [0-9]' "$dir/network.out" || fail "no settings were read"
grep -qx 'exit 0' "$dir/network.out" || fail "the program did not end by its exit"
