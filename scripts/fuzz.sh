#!/usr/bin/env bash
# Builds the fuzz preset and runs every harness for SECONDS seconds (default 60).
# Corpora grow in build/fuzz/corpus/<harness>, seeded from fuzz/seeds and from the simulator's
# real replies; crashes land in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
harnesses=(fuzz_serial_exchange fuzz_hid_exchange fuzz_id_reader_exchange fuzz_sysfs_text
           fuzz_decoders fuzz_serial_mode fuzz_path_lists fuzz_virtual_hid
           fuzz_sim_serial fuzz_sim_hid fuzz_sim_scenario fuzz_sim_control
           fuzz_dump_file fuzz_key_dictionary fuzz_apdu_script fuzz_id_text fuzz_reader_choice)
# Inputs may be longer where a format's hostile cases need room: a JSON dump of a 4K card is
# about 16 KiB, and nesting past its bound takes a few dozen bytes more than a valid file.
declare -A max_len=([fuzz_dump_file]=20000 [fuzz_key_dictionary]=8192 [fuzz_apdu_script]=8192)
# Harnesses that exist only when their area does. (The target list is read whole first:
# grep -q closing the pipe early would fail it under pipefail.)
known=$(cmake --build --preset fuzz --target help)
for h in fuzz_hex_text fuzz_getbmp; do
    if grep -q "^$h:" <<<"$known"; then
        harnesses+=("$h")
    fi
done
cmake --build --preset fuzz -j"${LUMARC_JOBS:-2}" --target "${harnesses[@]}" fuzz_seed_frames \
    fuzz_sim_seeds

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
build/fuzz/fuzz/fuzz_seed_frames build/fuzz/corpus
build/fuzz/fuzz/sim/fuzz_sim_seeds build/fuzz/corpus
mkdir -p build/fuzz/crashes
for h in "${harnesses[@]}"; do
    corpus="build/fuzz/corpus/$h"
    mkdir -p "$corpus"
    [ -d "fuzz/seeds/$h" ] && cp -n "fuzz/seeds/$h"/* "$corpus"/ 2>/dev/null || true
    exe=$(find build/fuzz/fuzz -type f -name "$h" -perm -u+x | head -n1)
    echo "fuzz: $h for ${seconds}s"
    "$exe" -max_total_time="$seconds" -max_len="${max_len[$h]:-3000}" -timeout=10 \
        -print_final_stats=1 \
        -artifact_prefix="build/fuzz/crashes/$h-" "$corpus"
done
echo "fuzz: no harness found a fault"
