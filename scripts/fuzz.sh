#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) in build/fuzz and runs each for a
# while over its seed corpus. Findings land in build/fuzz/artifacts/<target>/; a finding, once
# mended, becomes a regression test in the normal suite.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target...]   (targets: archive, lua_chunk, ...)
#
# PLAYHOST_FUZZ_JOBS (default 3) targets run at once, one core each.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
jobs="${PLAYHOST_FUZZ_JOBS:-3}"
# Every fuzz target: Engine/Fuzz/<area>/Fuzz<Name>.cpp, and any still beside the shared support
# and the standalone main.
known=()
for source in "$root"/Engine/Fuzz/Fuzz*.cpp "$root"/Engine/Fuzz/*/Fuzz*.cpp; do
  name="$(basename "$source" .cpp)"
  name="${name#Fuzz}"
  case "$name" in Support | StandaloneMain) continue ;; esac
  known+=("$(sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' <<<"$name" | tr '[:upper:]' '[:lower:]')")
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${known[@]}")
fi
for name in "${targets[@]}"; do
  if ! printf '%s\n' "${known[@]}" | grep -qx -- "$name"; then
    echo "fuzz.sh: no fuzz target '$name'; the targets are: ${known[*]}" >&2
    exit 2
  fi
done
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DPLAYHOST_SANITIZE=ON -DPLAYHOST_FUZZ=ON -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Shader bytecode that passes the container checks is translated in the program beside Playhost.
export PLAYHOST_SHADER_TRANSLATOR="$build/Engine/GameEngine/playhost_shader_translator"
run_one() {
  local name="$1" corpus="$build/corpus/$1" artifacts="$build/artifacts/$1/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "$root/Engine/Fuzz/corpus/$name" ] && seeds=("$root/Engine/Fuzz/corpus/$name")
  local status=0
  "$build/Engine/Fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$build/fuzz_$name.log" 2>&1 || status=$?
  echo "fuzz_$name: exit $status, $(grep -c . "$build/fuzz_$name.log") log lines, findings: $(ls "$artifacts" | wc -l)"
  return "$status"
}
running=0
status=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || status=1; running=$((running - 1)); fi
done
while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
exit "$status"
