#!/usr/bin/env bash
# Builds the sanitizer presets and runs the tests under each.
#
#   scripts/check-sanitizers.sh            the whole suite under ASan+UBSan, then under TSan
#   scripts/check-sanitizers.sh asan       only ASan+UBSan
#   scripts/check-sanitizers.sh tsan       only TSan
#   scripts/check-sanitizers.sh --core asan
#                                          only the library and the simulator with their tests,
#                                          the command exports' tests and the soak (what CI runs)
# Extra arguments after `--` go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

core=0
presets=()
ctest_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --core) core=1 ;;
        asan | tsan) presets+=("$1") ;;
        --) shift; ctest_args=("$@"); break ;;
        *) echo "usage: $0 [--core] [asan] [tsan] [-- ctest arguments]" >&2; exit 2 ;;
    esac
    shift
done
[ ${#presets[@]} -gt 0 ] || presets=(asan tsan)

jobs="${LUMARC_JOBS:-2}"
# Every report is fatal and names its source line; leaks are checked at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
# Qt's uninstrumented libraries: see the file for what it covers and why.
TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$PWD/scripts/tsan_suppressions.txt"

# The library and the simulator: their own tests, the command exports and the soak.
core_targets=(lumarc lumarcsim lumarc-sim lumarc_link_tests sim_tests soak_tests)
for t in sim_library_tests commands_tests commands_decode_tests; do
    [ -n "$(find tests -name CMakeLists.txt -exec grep -l "add_executable($t" {} +)" ] && core_targets+=("$t")
done
core_tests='^(link|sim|soak|commands)\.'

for preset in "${presets[@]}"; do
    echo "== $preset"
    if [ "$core" = 1 ]; then
        cmake --preset "$preset" -DLUMARC_BUILD_CONSOLE=OFF >/dev/null
        cmake --build --preset "$preset" -j"$jobs" --target "${core_targets[@]}"
        ctest --preset "$preset" -j"$jobs" -R "$core_tests" "${ctest_args[@]}"
        continue
    fi
    cmake --preset "$preset" -DLUMARC_BUILD_CONSOLE=ON >/dev/null  # a --core run turned it off
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs" "${ctest_args[@]}"
done
echo "sanitizers: clean"
