#!/usr/bin/env bash
# Puts the Linux build's wirak-sim behind a COM port of the Wine prefix that the
# Windows tests run in: the simulator links its pseudo-terminal as comN in the
# prefix's dosdevices, which is where Wine looks for \\.\COMn; it offers the
# same line over the network as well (RFC 2217 on 127.0.0.1, the port in sim.out).
#   sim_on_com.sh start SIM DIR PORT   starts it (its pid, output and frame trace in DIR)
#   sim_on_com.sh stop SIM DIR PORT    ends it
set -euo pipefail
action=$1 sim=$2 dir=$3 port=$4
: "${WINEPREFIX:?the Windows tests run in a Wine prefix of their own (scripts/test-windows)}"
mkdir -p "$dir"
case $action in
  start)
    if [ -f "$dir/sim.pid" ]; then kill "$(cat "$dir/sim.pid")" 2>/dev/null || true; fi
    rm -f "$dir/sim.out" "$dir/sim.trace" "$dir/sim.pid"
    "$sim" --port "$port" --port-dir "$WINEPREFIX/dosdevices" --unit "5:variant=4:name=Słup 12" \
      --incident-every 1 --rfc2217 0 --trace >"$dir/sim.out" 2>"$dir/sim.trace" </dev/null &
    echo $! >"$dir/sim.pid"
    for _ in $(seq 100); do
      if grep -q -- '->' "$dir/sim.out" 2>/dev/null; then
        cat "$dir/sim.out"
        exit 0
      fi
      sleep 0.1
    done
    echo "wirak-sim did not start" >&2
    exit 1
    ;;
  stop)
    if [ -f "$dir/sim.pid" ]; then
      pid=$(cat "$dir/sim.pid")
      kill "$pid" 2>/dev/null || true
      while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
      rm -f "$dir/sim.pid"
    fi
    echo "frames the simulator heard: $(grep -c ' <- ' "$dir/sim.trace" || true)"
    ;;
esac
