#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 5]
# Exits non-zero when a target fails to build or finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-5}}
out=${FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc)
vips_flags=$(pkg-config --cflags --libs vips)

build() { # name sources...
  local name=$1
  shift
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "$@" $vips_flags -o "$out/$name"
}

build embedded_jpeg_fuzz fuzz/embedded_jpeg_fuzz.cpp src/commands/embedded_jpeg.cpp \
  src/platform/io_error.cpp
build base64_fuzz fuzz/base64_fuzz.cpp src/commands/base64.cpp
build jpeg_check_fuzz fuzz/jpeg_check_fuzz.cpp src/platform/image_converter.cpp

# Seeds: a few marker-rich byte strings and base64 texts.
seeds="$out/seeds"
mkdir -p "$seeds/embedded_jpeg" "$seeds/base64" "$seeds/jpeg_check"
printf '\xff\xd8\xff\xd9' >"$seeds/embedded_jpeg/tiny"
printf '\xff\xd8\xff\x00\xff\xd8\xff\xe1\xff\xd9\x00\xff\xd9' >"$seeds/embedded_jpeg/nested"
printf 'Zm9vYmFy' >"$seeds/base64/foobar"
printf 'Zg==' >"$seeds/base64/f"
printf '\xff\xd8\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\xff\xd9' \
  >"$seeds/jpeg_check/minimal"

status=0
for target in embedded_jpeg base64 jpeg_check; do
  echo "fuzzing ${target} for ${seconds}s"
  mkdir -p "$out/corpus/$target"
  if ! "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 \
    -artifact_prefix="$out/${target}-" "$out/corpus/$target" "$seeds/$target" 2>"$out/$target.log"; then
    echo "!!! ${target}: crash, see $out/$target.log"
    tail -30 "$out/$target.log"
    status=1
  else
    grep -E '^#[0-9]+ *DONE' "$out/$target.log" || tail -1 "$out/$target.log"
  fi
done
exit $status
