#!/usr/bin/env bash
# Runs the benchmarks, prints a table and writes docs/performance.md. Every figure is a ratio
# against a baseline measured in the same run, so figures from different machines compare.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
targets=(link_bench)
if cmake --build --preset default --target help | grep -q '^console_bench:'; then
    targets+=(console_bench)
fi
cmake --build --preset default -j"${LUMARC_JOBS:-2}" --target "${targets[@]}"

out=build/default/bench
for t in "${targets[@]}"; do
    echo "bench: $t"
    QT_QPA_PLATFORM=offscreen "$out/$t" --benchmark_format=json --benchmark_out="$out/$t.json" \
        --benchmark_out_format=json >/dev/null
done
python3 scripts/bench_report.py "$out" docs/performance.md
