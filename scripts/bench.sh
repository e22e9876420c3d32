#!/usr/bin/env bash
# Runs the benchmarks, prints a table and writes docs/performance.md. Every figure is a ratio
# against a baseline measured in the same run, so figures from different machines compare.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
targets=(link_bench readers_bench)
# The console's benchmark exists only when the console is built. (The target list is read
# whole first: grep -q closing the pipe early would fail it under pipefail.)
known=$(cmake --build --preset default --target help)
if grep -q '^console_bench:' <<<"$known"; then
    targets+=(console_bench)
fi
# The PC/SC benchmark needs pcscd and user namespaces (a private pcscd, as the tests run it).
if grep -q '^pcsc_bench:' <<<"$known" && command -v pcscd >/dev/null &&
    unshare -Urm true 2>/dev/null; then
    targets+=(pcsc_bench)
fi
cmake --build --preset default -j"${LUMARC_JOBS:-2}" --target "${targets[@]}"

out=build/default/bench
rm -f "$out"/*.json
for t in "${targets[@]}"; do
    echo "bench: $t"
    # At least 5 repetitions of everything; a benchmark may ask for more itself.
    QT_QPA_PLATFORM=offscreen "$out/$t" --benchmark_repetitions=5 \
        --benchmark_out="$out/$t.json" --benchmark_out_format=json >/dev/null
done
python3 scripts/bench_report.py "$out" docs/performance.md
