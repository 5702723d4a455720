#!/usr/bin/env bash
# The test command's GCC check: every unit of the engine and its tools (what the play command's
# and the Release build's compiler builds) parsed and checked by GCC, in unity batches and
# without generating code, so a unit that only clang, the test build's compiler, accepts fails
# the run. Its batches are three times those of the test build: parsing is nearly all of its
# work, and each batch parses its headers once. The areas' and backends' shared precompiled
# header of the standard headers is made for it too (a quarter less of its work).
# Usage: gcc-syntax-check.sh <deps folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$1"
build="$root/build/gcc-syntax"
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
  -DPLAYHOST_SANITIZE=OFF -DPLAYHOST_FUZZ=OFF -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF \
  -DPLAYHOST_UNITY=ON -DPLAYHOST_UNITY_BATCH_SIZE=48 -DPLAYHOST_SYNTAX_ONLY=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | awk -F: '/\.o: /{print $1}')
echo "GCC check: ${#objects[@]} units"
ninja -C "$build" -j "${PLAYHOST_JOBS:-$(nproc)}" "${objects[@]}" >"$build/check.log" 2>&1 || {
  grep -E -B2 -A12 'error:' "$build/check.log" | head -n 80
  echo "GCC check: failed (whole log: $build/check.log)"
  exit 1
}
# Warnings are shown (the code has none; a new one is for its author to mend) but pass.
grep -E -A6 'warning:' "$build/check.log" | head -n 60 || true
echo "GCC check: every unit compiles with GCC"
