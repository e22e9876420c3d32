#!/usr/bin/env bash
# The full fault soak: EXCHANGES exchanges per transport (default 100000) against the in-process
# simulator, 1% of the replies faulted. Under ASan too when the asan preset is built and
# `asan` is the second argument:  scripts/soak.sh 100000 asan
set -euo pipefail
cd "$(dirname "$0")/.."
exchanges="${1:-100000}"
preset="${2:-default}"

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"${LUMARC_JOBS:-2}" --target soak_tests
LUMARC_SOAK_EXCHANGES="$exchanges" "build/$preset/tests/soak/soak_tests" \
    --gtest_filter='Soak.*:Links/Unplug.*'
