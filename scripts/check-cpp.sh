#!/usr/bin/env bash
# Checks the C++ code and exits non-zero on any finding:
#  - clang-format (the repository's .clang-format) on every .cpp and .hpp under src, tests,
#    bench, fuzz and tools;
#  - clang-tidy (.clang-tidy) on every source file under src, two at a time, with the compile
#    commands of build/ (configured here when missing, with the headers written at build time).
# Usage: scripts/check-cpp.sh
set -uo pipefail
cd "$(dirname "$0")/.."

status=0

mapfile -t formatted < <(find src tests bench fuzz tools -name '*.cpp' -o -name '*.hpp' | sort)
echo "==> clang-format: ${#formatted[@]} files"
if ! clang-format --dry-run --Werror "${formatted[@]}"; then
  echo "!!! clang-format: run clang-format -i on the files above"
  status=1
fi

if [ ! -f build/compile_commands.json ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
else
  cmake -S . -B build >/dev/null || exit 1 # the compile commands as the sources are now
fi
# Headers written at build time, which the sources include.
cmake --build build --target formats_table >/dev/null || exit 1
mapfile -t sources < <(find src -name '*.cpp' | sort)
echo "==> clang-tidy: ${#sources[@]} files"
if ! printf '%s\n' "${sources[@]}" |
  xargs -P2 -n1 clang-tidy -p build --quiet 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2); then
  echo "!!! clang-tidy found something (above)"
  status=1
fi

[ $status -eq 0 ] && echo "==> C++ checks passed"
exit $status
