#!/usr/bin/env bash
# Builds the programs (the console, the command-line tool `lumarc`, the simulator, the photo
# decoder and the library, not the tests or benchmarks) and starts the console with simulated
# readers attached.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null

# Only the targets this tree has: a part that is switched off or not there yet is skipped.
# (The list is read whole first: grep -q closing the pipe early would fail it under pipefail.)
known=$(cmake --build --preset default --target help)
targets=()
# lumarc is the library; the tool of that name is the target lumarc_cli.
for t in lumarc WltRS lumarc-sim lumarc_cli LumarcSoft; do
    if grep -q "^$t:" <<<"$known"; then
        targets+=("$t")
    fi
done
if [ "${#targets[@]}" -gt 0 ]; then
    cmake --build --preset default --target "${targets[@]}"
fi

bin=build/default
if [ ! -x "$bin/console/LumarcSoft" ]; then
    echo "run: the console LumarcSoft is not built yet; the library is in $bin/link."
    exit 0
fi
exec scripts/run-console.sh "$bin"
