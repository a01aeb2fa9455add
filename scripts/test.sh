#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite. Exits non-zero when any fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
failed=()

step() {
  local name=$1
  shift
  echo
  echo "==> $name"
  if ! "$@"; then
    failed+=("$name")
    echo "!!! $name failed"
  fi
}

# Runs `command...` inside `folder`.
in_folder() {
  local folder=$1
  shift
  (cd "$folder" && "$@")
}

# A step that runs `npm run <script>` in <folder>, when the folder's package.json has it.
npm_step() {
  local name=$1 folder=$2 script=$3
  if [ "$(in_folder "$folder" npm pkg get "scripts.$script")" = "{}" ]; then
    echo
    echo "--> $name: skipped ($folder/package.json has no $script script)"
    return
  fi
  step "$name" in_folder "$folder" npm run --silent "$script"
}

backend_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j"$(nproc)" --target velmora_tests &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
}

# The format checks and linters first: they are fast, and each failure is reported while
# every suite below still runs.
if [ -f scripts/check-cpp.sh ]; then
  step "C++ format and lint (clang-format, clang-tidy)" bash scripts/check-cpp.sh
fi
npm_step "UI lint (ESLint)" website lint
npm_step "UI format (Prettier)" website format:check
npm_step "end-to-end tests' format (Prettier)" e2e format:check

step "build" bash scripts/build.sh --no-setup
step "backend tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
step "backend tests (AddressSanitizer + UBSan)" backend_sanitized
step "UI type-check and unit tests" bash -c "cd website && npx tsc --noEmit && npx vitest run"
if [ -f scripts/fuzz.sh ]; then
  step "fuzzing" bash scripts/fuzz.sh
fi
step "end-to-end tests" node e2e/run.mjs --without window-state
# The window-state suite starts the app directly, as a user does; it gets a display and a
# session bus of its own, since after the start-up suite on a shared display its first launch
# does not always show a window.
step "end-to-end tests: window state" node e2e/run.mjs window-state
step "desktop integration and package" bash scripts/check-package.sh build

echo
if [ ${#failed[@]} -gt 0 ]; then
  printf '!!! failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "==> all test suites passed"
