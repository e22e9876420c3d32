#!/usr/bin/env bash
# Builds everything and starts the console with simulated readers attached.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=build/default
if [ ! -x "$bin/console/LumarcSoft" ]; then
    echo "run: the console LumarcSoft is not built yet; the library is in $bin/link."
    exit 0
fi
exec scripts/run-console.sh "$bin"
