#!/usr/bin/env bash
# Builds the fuzz preset and runs every harness for SECONDS seconds (default 60).
# Corpora grow in build/fuzz/corpus/<harness>; crashes land in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
harnesses=(fuzz_serial_exchange fuzz_hid_exchange fuzz_id_reader_exchange)
cmake --build --preset fuzz --target "${harnesses[@]}"

mkdir -p build/fuzz/crashes
for h in "${harnesses[@]}"; do
    corpus="build/fuzz/corpus/$h"
    mkdir -p "$corpus"
    [ -d "fuzz/seeds/$h" ] && cp -n "fuzz/seeds/$h"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz: $h for ${seconds}s"
    "build/fuzz/fuzz/$h" -max_total_time="$seconds" -max_len=3000 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/crashes/$h-" "$corpus"
done
echo "fuzz: no harness found a fault"
