#!/usr/bin/env bash
# Builds the Windows programs (lumarc.dll, lumarc.exe, the tests) with mingw-w64 and runs their
# tests under wine against the simulated reader on Linux:
#   - the simulator's pty mapped to a COM port (a dosdevices link and the HKLM\Software\Wine\Ports
#     entry, so that the registry's SERIALCOMM list, which the library enumerates, names it),
#   - its virtual HID device over TCP on the loopback interface (wine has no Unix sockets),
#   - two further COM ports joined back to back (tests/windows/pty_link.py), on which the serial
#     tests play the reader themselves.
# Everything runs in a private WINEPREFIX under build/windows/; its wineserver is stopped at the
# end. Installs what it needs first. With --bench it runs the serial benchmark instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

packages=(g++-mingw-w64-x86-64-posix wine64 wine googletest dpkg-dev debian-archive-keyring)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "test-windows: installing ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
wine64=/usr/lib/wine/wine64
[[ -x $wine64 ]] || wine64=$(command -v wine64)

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The simulator is a Linux program: the Linux build's.
sim=$root/build/default/sim/lumarc-sim
if [[ ! -x $sim ]]; then
    cmake --preset default "${launcher[@]}" >/dev/null
    cmake --build --preset default --target lumarc-sim
fi

# libwebp for WltRS.dll, built from Debian's source package (once).
scripts/windows-deps.sh
cmake --preset windows "${launcher[@]}" >/dev/null
cmake --build --preset windows

work=$root/build/windows/wine-run
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
mkdir -p "$WINEPREFIX"

pids=()
cleanup() {
    set +e
    exec 6<&- 7>&- 8<&- 9>&- 2>/dev/null
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    wineserver -k 2>/dev/null
}
trap cleanup EXIT

# A persistent wineserver first, then the prefix: the other way round the first program's
# start (test discovery) can outlast its time-out.
# The server's own messages (an object dump as it stops) go to a file of the run.
start_wine() {
    wineserver -p 2>>"$work/wineserver.log"
    "$wine64" wineboot -i >/dev/null 2>&1
}
start_wine

# The simulator serves until its standard input closes (fd 7 here).
mkfifo "$work/sim.in" "$work/sim.out"
"$sim" --hid-tcp 0 <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
exec 7>"$work/sim.in" 8<"$work/sim.out"
sim_tty="" sim_tcp=""
while IFS= read -r -t 60 -u 8 line; do
    case $line in
        "serial: "*) sim_tty=${line#serial: } ;;
        "hid-tcp: "*) sim_tcp=${line#hid-tcp: } ;;
        READY) break ;;
    esac
done
if [[ -z $sim_tty || -z $sim_tcp ]]; then
    echo "test-windows: the simulator did not start" >&2
    cat "$work/sim.err" >&2
    exit 1
fi

# Two ports joined back to back, until the relay's standard input (fd 9) closes.
mkfifo "$work/link.in" "$work/link.out"
python3 "$root/tests/windows/pty_link.py" "$work/line-a" "$work/line-b" \
    <"$work/link.in" >"$work/link.out" &
pids+=($!)
exec 9>"$work/link.in" 6<"$work/link.out"
if ! IFS= read -r -t 60 -u 6 line || [[ $line != READY ]]; then
    echo "test-windows: the pty link did not start" >&2
    exit 1
fi

# COM11: the simulator; COM12 and COM13: the joined pair. Ports wine sets up on its own from
# /dev/ttyS* stay below these.
declare -A ports=([11]=$sim_tty [12]=$work/line-a [13]=$work/line-b)
for n in "${!ports[@]}"; do
    ln -sfn "${ports[$n]}" "$WINEPREFIX/dosdevices/com$n"
    "$wine64" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "${ports[$n]}" /f \
        >/dev/null 2>&1
done
# Wine's device manager lists the ports in SERIALCOMM when it starts: start it again.
wineserver -k
wineserver -w
start_wine

export LUMARC_WIN_SIM_SERIAL=COM11
export LUMARC_WIN_SIM_HID=$sim_tcp
export LUMARC_WIN_LINE_PORT=COM12
export LUMARC_WIN_LINE_PEER=COM13
# lumarc.exe lists the simulator's HID device from the library's own variable.
export LUMARC_HID_SOCKETS=$sim_tcp
export LUMARC_SERIAL_PORTS=
echo "test-windows: simulator on COM11 ($sim_tty) and $sim_tcp"
if [[ ${1-} == --bench ]]; then
    # The serial round trip against plain ReadFile/WriteFile (docs/performance.md).
    "$wine64" build/windows/bin/windows_serial_bench.exe
    exit
fi
ctest --preset windows "$@"
