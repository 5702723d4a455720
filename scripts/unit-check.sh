#!/usr/bin/env bash
# CI's check that every unit compiles on its own, as the default configuration (no unity batches),
# scripts/fuzz.sh and scripts/coverage.sh compile it: the engine's, the tools', the test runners'
# and the fuzz harnesses' units each parsed and checked alone by clang with -fsyntax-only (the
# clang check's launcher, scripts/clang-syntax-compile.sh), in build/unit-check. The unity builds
# cannot see a unit that uses what only an earlier unit of its batch included. The units read the
# build's usual precompiled headers (the standard headers, and GoogleTest for the runners), as the
# default configuration does. The benchmark programs are left out: the test command's build checks
# each of their units alone already. Exit code 1 names each unit that does not compile.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/unit-check"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
  -DPLAYHOST_SANITIZE=OFF -DPLAYHOST_FUZZ=OFF -DPLAYHOST_TESTS=ON -DPLAYHOST_BENCHMARKS=OFF \
  -DPLAYHOST_UNITY=OFF -DPLAYHOST_SYNTAX_ONLY=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | awk -F: '/\.o: /{print $1}')
echo "unit check: ${#objects[@]} units, each alone"
start=$(date +%s)
if ! ninja -C "$build" -k 0 -j "${PLAYHOST_JOBS:-$(nproc)}" "${objects[@]}" >"$build/check.log" 2>&1; then
  grep -E ': (fatal )?error:' "$build/check.log" | sed "s|^$root/||" | head -n 40
  echo "unit check: these units do not compile on their own:"
  awk '/^FAILED: /{print "  " $2}' "$build/check.log" | sed -E 's|CMakeFiles/[^/]+\.dir/||; s|\.o$||'
  echo "unit check: failed (whole log: $build/check.log)"
  exit 1
fi
echo "unit check: every unit compiles on its own ($(( $(date +%s) - start )) s)"
