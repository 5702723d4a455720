#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Playhost with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. PLAYHOST_JOBS=N limits the build's parallel jobs
# and the tests run at once (all cores by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# `bash scripts/test.sh clang`: the clang step instead (every fuzz target compiled with clang).
if [ "${1:-}" = "clang" ]; then exec bash "$root/scripts/clang-check.sh"; fi
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/test"
jobs="${PLAYHOST_JOBS:-$(nproc)}"
# The test build compiles with clang: from an empty compiler cache it does the same work in
# about 60 % of GCC's time (GCC's code generation of the sanitizer checks, even at -O0, is
# most of its compile time). Without optimisation (-O0) and with line tables only (-g1):
# sanitizer reports keep their files and lines. Unity batches: each batch of files is compiled
# once; the areas' and backends' batches hold 32 files (their code is unoptimised here too, and
# a batch emits each inline function of the headers once: about 7 % less compile work than at
# 16). The benchmark programs are only checked to compile (their figures come from a Release
# build).
# A test build folder made with another compiler is made again (CMake keeps a folder's compiler).
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[^=]*=.*clang++' "$build/CMakeCache.txt"; then
  echo "test: $build was configured with another compiler; configuring it again with clang"
  rm -rf "$build"
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1" \
  -DPLAYHOST_SANITIZE=ON -DPLAYHOST_BENCHMARKS=ON -DPLAYHOST_BENCHMARKS_COMPILE_ONLY=ON \
  -DPLAYHOST_UNITY=ON -DPLAYHOST_UNITY_BATCH_SIZE=32 >/dev/null
build_start=$(date +%s)
cmake --build "$build" -j "$jobs"
echo "test: built in $(( $(date +%s) - build_start )) s"
# What only GCC refuses (the play command's and the Release build's compiler) fails the run too:
# a check of the engine's, the tools' and the tests' units without code generation, a few minutes
# of CPU time. A GCC warning (which the ThreadSanitizer build refuses) lets the tests run and
# fails the run at their end. CI leaves it out (PLAYHOST_GCC_CHECK=0): it compiles every unit of
# the engine with GCC in the play command's Release build.
gcc_check=0
if [ "${PLAYHOST_GCC_CHECK:-1}" != 0 ]; then
  bash "$root/scripts/gcc-syntax-check.sh" "$deps" || gcc_check=$?
  [ "$gcc_check" -eq 0 ] || [ "$gcc_check" -eq 2 ] || exit "$gcc_check"
fi
# The GPU tests draw on Mesa's software Vulkan driver, on two threads of its own.
lavapipe_icd="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -n 1)"
export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$lavapipe_icd}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan-suppressions.txt}"
cd "$build"
# Two tests more than cores: the demo's runs wait in real time for much of theirs.
tests_start=$(date +%s)
status=0
ctest --output-on-failure -j "$((jobs + 2))" --timeout 600 || status=$?
echo "test: the tests ran in $(( $(date +%s) - tests_start )) s"
if [ "$gcc_check" -eq 2 ]; then
  log="$root/build/gcc-syntax/check.log"
  echo "test: fails: GCC warned at" $(grep -oE '^[^ :]+:[0-9]+:[0-9]+: warning:' "$log" | cut -d: -f1-2 | sed "s|^$root/||" | sort -u) \
    "(the GCC check's whole log: $log)"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
