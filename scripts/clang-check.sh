#!/usr/bin/env bash
# The clang step of the tests (`bash scripts/test.sh clang`): compiles every fuzz target with
# clang and libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer, as scripts/fuzz.sh
# builds them) in build/clang-check, then runs each once over its seeds and its regression
# inputs, each as its own libFuzzer program (the test build runs them through one replay
# program). Unity batches without optimisation or debug information keep the compile work down; exit status
# non-zero on any compile error or failing input.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/clang-check"
jobs="$(nproc)"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g0" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g0" \
  -DPLAYHOST_SANITIZE=ON -DPLAYHOST_FUZZ=ON -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF -DPLAYHOST_UNITY=ON >/dev/null
targets=()
for source in "$root"/Engine/Fuzz/*/Fuzz*.cpp; do
  name="$(basename "$source" .cpp)"
  name="${name#Fuzz}"
  case "$name" in Support | StandaloneMain) continue ;; esac
  targets+=("$(sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' <<<"$name" | tr '[:upper:]' '[:lower:]')")
done
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for name in "${targets[@]}"; do
  inputs=()
  for folder in corpus regressions; do
    [ -d "$root/Engine/Fuzz/$folder/$name" ] && inputs+=("$root/Engine/Fuzz/$folder/$name")
  done
  [ ${#inputs[@]} -eq 0 ] && continue
  log="$build/fuzz_$name.log"
  if "$build/Engine/Fuzz/fuzz_$name" -runs=0 -timeout=10 -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz_$name: seeds ran clean"
  else
    echo "fuzz_$name: failed over its seeds; see $log"
    status=1
  fi
done
exit "$status"
