#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 5]
# Exits non-zero when a target fails to build or finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-5}}
out=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${CXX_FUZZ:-clang++}
cc=${CC_FUZZ:-clang}

# The targets link the layers they drive, built with clang's fuzzer and sanitizer runtimes.
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_BUILD_FUZZ=ON >/dev/null
targets=(embedded_jpeg base64 jpeg_check raw_embedded_previews tiff_directory capture_time)
cmake --build "$out" -j"$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

# Seeds: a few marker-rich byte strings and base64 texts, a small baseline JPEG, and the heads
# of real camera files (fuzz/seeds/<target>/, cut from fixtures/raw).
seeds="$out/seeds"
for target in "${targets[@]}"; do
  mkdir -p "$seeds/$target"
  if [ -d "fuzz/seeds/$target" ]; then
    cp fuzz/seeds/"$target"/* "$seeds/$target/"
  fi
done
printf '\xff\xd8\xff\xd9' >"$seeds/embedded_jpeg/tiny"
printf '\xff\xd8\xff\x00\xff\xd8\xff\xe1\xff\xd9\x00\xff\xd9' >"$seeds/embedded_jpeg/nested"
printf 'Zm9vYmFy' >"$seeds/base64/foobar"
printf 'Zg==' >"$seeds/base64/f"
printf '\xff\xd8\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\xff\xd9' \
  >"$seeds/jpeg_check/minimal"

status=0
for target in "${targets[@]}"; do
  echo "fuzzing ${target} for ${seconds}s"
  mkdir -p "$out/corpus/$target"
  # The RAW readers' seeds hold a directory and the preview it points at (24 KB).
  max_len=4096
  case $target in raw_embedded_previews | tiff_directory | capture_time) max_len=32768 ;; esac
  if ! "$out/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=0 \
    -artifact_prefix="$out/${target}-" "$out/corpus/$target" "$seeds/$target" 2>"$out/$target.log"; then
    echo "!!! ${target}: crash, see $out/$target.log"
    tail -30 "$out/$target.log"
    status=1
  else
    grep -E '^#[0-9]+ *DONE' "$out/$target.log" || tail -1 "$out/$target.log"
  fi
done
exit $status
