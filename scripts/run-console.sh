#!/usr/bin/env bash
# Starts the simulated reader in the background, points the library at it, runs the console,
# and stops the simulator when the console exits.
#   scripts/run-console.sh <build dir>      (default build/default)
# Without a display the console writes a picture of its main window instead (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/default}
console="$bin/console/LumarcSoft"
sim="$bin/sim/lumarc-sim"

if [ ! -x "$console" ]; then
    echo "run-console: $console is not built." >&2
    exit 1
fi

sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -x "$sim" ]; then
    # The simulator runs until its stdin closes; it announces its ports, then READY.
    # On a terminal the operator talks to it directly (insert/remove cards, faults);
    # otherwise it reads from our pipe and ends with us.
    interactive=""
    if [ -t 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        interactive=1
        exec {operator_in}<&0
        coproc SIM { exec "$sim" <&"$operator_in"; }
    else
        coproc SIM { exec "$sim"; }
    fi
    sim_pid=$SIM_PID
    exec {sim_out}<&"${SIM[0]}"
    ready=""
    # Bounded, so a simulator that hangs before READY cannot keep the console from starting.
    while IFS= read -r -t 30 line <&"$sim_out"; do
        case "$line" in
            LUMARC_SERIAL_PORTS=*) export LUMARC_SERIAL_PORTS="${line#*=}" ;;
            LUMARC_HID_SOCKETS=*) export LUMARC_HID_SOCKETS="${line#*=}" ;;
            READY) ready=1; break ;;
        esac
    done
    if [ -z "$ready" ]; then
        echo "run-console: the simulator $sim ended before it was ready; starting the console without it." >&2
        cleanup
    else
        echo "run-console: simulated readers: serial ${LUMARC_SERIAL_PORTS:-none}, HID ${LUMARC_HID_SOCKETS:-none}"
        if [ -n "$interactive" ]; then
            echo "run-console: type simulator commands here to change the cards in the field:"
            echo "             list, insert ID, remove ID, sam 1|2 in|out, fault KIND, help"
        fi
        # Whatever the simulator prints later goes to our stderr, so its pipe never fills up.
        cat <&"$sim_out" >&2 &
    fi
else
    echo "run-console: the simulator $sim is not built yet (simulated reader issue); starting the console without readers." >&2
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    shot="$bin/console/LumarcSoft-main-window.png"
    echo "run-console: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): drawing the main window offscreen into $shot"
    QT_QPA_PLATFORM=offscreen LUMARC_SCREENSHOT="$shot" "$console" || status=$?
    [ "$status" -eq 0 ] && echo "run-console: wrote $shot"
else
    "$console" || status=$?
fi
exit "$status"
