#!/usr/bin/env bash
# The test command's clang check: every unit of the engine, its tools and the fuzz targets
# parsed and checked by clang with its default settings (constant evaluation limits included),
# in unity batches and without generating code, so a unit that only GCC accepts fails the run.
# Its batches are three times those of the test build: parsing is nearly all of its work, and
# each batch parses its headers once (48 files to a batch take about a quarter less time than 16).
# Usage: clang-syntax-check.sh <deps folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$1"
build="$root/build/clang-syntax"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
  -DPLAYHOST_SANITIZE=OFF -DPLAYHOST_FUZZ=ON -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF \
  -DPLAYHOST_UNITY=ON -DPLAYHOST_UNITY_BATCH_SIZE=48 -DPLAYHOST_PCH=OFF -DPLAYHOST_SYNTAX_ONLY=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | awk -F: '/\.o: /{print $1}')
echo "clang check: ${#objects[@]} units"
ninja -C "$build" -j "$(nproc)" "${objects[@]}" >"$build/check.log" 2>&1 || {
  grep -E -B2 -A12 'error:' "$build/check.log" | head -n 80
  echo "clang check: failed (whole log: $build/check.log)"
  exit 1
}
echo "clang check: every unit compiles with clang"
