#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default "$@"
