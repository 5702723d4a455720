#!/usr/bin/env bash
# The test command's GCC check: every unit of the engine and its tools (what the play command's
# and the Release build's compiler builds) and of the test runners (what scripts/tsan.sh builds
# with GCC) parsed and checked by GCC, in unity batches and without generating code, so a unit
# that only clang, the test build's compiler, accepts fails the run. The areas' batches are three
# times those of the test build: parsing is nearly all of its work, and each batch parses its
# headers once. The runners' batches are the test build's own (their files share batches only as
# the test build has checked them). The areas' and backends' shared precompiled header of the
# standard headers is made for it too (a quarter less of its work), and the runners' with
# GoogleTest's. Nothing is built that only a run needs (the runners' shaders, the demo).
# Exit code: 0 when every unit compiles without a warning, 1 when one does not compile, 2 when
# every unit compiles but GCC printed warnings (each named here: the ThreadSanitizer build and
# the Release command refuse them).
# Usage: gcc-syntax-check.sh <deps folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$1"
build="$root/build/gcc-syntax"
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
  -DPLAYHOST_SANITIZE=OFF -DPLAYHOST_FUZZ=OFF -DPLAYHOST_TESTS=ON -DPLAYHOST_BENCHMARKS=OFF \
  -DPLAYHOST_UNITY=ON -DPLAYHOST_UNITY_BATCH_SIZE=48 -DPLAYHOST_TEST_UNITY_BATCH_SIZE=32 \
  -DPLAYHOST_SYNTAX_ONLY=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | awk -F: '/\.o: /{print $1}')
echo "GCC check: ${#objects[@]} units"
ninja -C "$build" -j "${PLAYHOST_JOBS:-$(nproc)}" "${objects[@]}" >"$build/check.log" 2>&1 || {
  grep -E -B2 -A12 'error:' "$build/check.log" | head -n 80
  echo "GCC check: failed (whole log: $build/check.log)"
  exit 1
}
# The code has none: a new warning is for its author to mend, before the ThreadSanitizer build
# or the Release command meets it. The units that warned are checked again by the next run
# (their empty objects go), so a warning shows until it is mended.
if grep -q 'warning:' "$build/check.log"; then
  grep -E -A6 'warning:' "$build/check.log" | head -n 60
  awk '/^\[[0-9]+\/[0-9]+\] Building (C|CXX) object /{unit=$NF} /warning:/{if (unit != "") print unit}' \
    "$build/check.log" | sort -u | (cd "$build" && xargs -r rm -f)
  places="$(grep -oE '^[^ :]+:[0-9]+:[0-9]+: warning:' "$build/check.log" | cut -d: -f1-2 | sed "s|^$root/||" | sort -u)"
  echo "GCC check: every unit compiles with GCC, but it warned at" $places
  exit 2
fi
echo "GCC check: every unit compiles with GCC, without warnings"
