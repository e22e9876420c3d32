#!/usr/bin/env bash
# scripts/run-console.sh headless, against a stand-in simulator: the simulator's paths reach the
# console's environment, the picture is written, and the simulator is stopped afterwards.
#   run_console_test.sh <repo root> <LumarcSoft> <work dir>
set -euo pipefail
root=$1
console=$2
work=$3

rm -rf "$work"
mkdir -p "$work/bin/console" "$work/bin/sim"
ln -s "$console" "$work/bin/console/LumarcSoft"
cat >"$work/bin/sim/lumarc-sim" <<SIM
#!/usr/bin/env bash
trap 'echo terminated >"$work/sim-state"; exit 0' TERM
echo running >"$work/sim-state"
echo "LUMARC_SERIAL_PORTS=/dev/null"
echo "LUMARC_HID_SOCKETS=$work/none.sock"
echo "READY"
while read -r _; do :; done
echo "stdin closed" >"$work/sim-state"
SIM
chmod +x "$work/bin/sim/lumarc-sim"

output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run-console.sh" "$work/bin" 2>&1)
echo "$output"

fail() { echo "FAIL: $*"; exit 1; }
grep -q "simulated readers: serial /dev/null, HID $work/none.sock" <<<"$output" || fail "paths not taken"
grep -q "no display" <<<"$output" || fail "headless run not announced"
[ -s "$work/bin/console/LumarcSoft-main-window.png" ] || fail "no picture written"
state=$(cat "$work/sim-state")
[ "$state" = terminated ] || [ "$state" = "stdin closed" ] || fail "simulator left $state"

# Without a simulator the console starts all the same and says why.
rm "$work/bin/sim/lumarc-sim" "$work/bin/console/LumarcSoft-main-window.png"
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run-console.sh" "$work/bin" 2>&1)
grep -q "simulator .* is not built" <<<"$output" || fail "missing simulator not reported"
[ -s "$work/bin/console/LumarcSoft-main-window.png" ] || fail "no picture without simulator"
echo PASS
