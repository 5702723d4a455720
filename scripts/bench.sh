#!/usr/bin/env bash
# Builds the optimised benchmark folder docs/building-and-testing.md describes (build/bench: Release, no
# sanitizers, no tests) and runs every bench_* program in it with repetitions in random
# interleaving, so a benchmark and its peer share the machine's state of the moment. Writes one
# JSON file per program (Google Benchmark's format, the repetitions and their mean, median and
# deviation) into the results folder, then a summary of every benchmark that has a peer
# (Engine/Benchmarks/peers.txt): the medians of ours and of the peer and the ratio ours / peer
# (real time for the rows timed by the clock, CPU time of the timing thread otherwise), with
# the machine's load before and after the run. The summary also goes to "summary.txt".
#
#   bash scripts/bench.sh [program...]      (names without "bench_", e.g. Language EventLog;
#                                            only those are built then)
#
# Environment:
#   PLAYHOST_BENCH_CPUS         runs each program under taskset on these CPUs (e.g. 0-7)
#   PLAYHOST_BENCH_REPETITIONS  repetitions of each benchmark (3)
#   PLAYHOST_BENCH_FILTER       a --benchmark_filter for every program (all benchmarks)
#   PLAYHOST_BENCH_OUT          the results folder (build/bench/results)
#   PLAYHOST_BENCH_JOBS         build jobs (3)
#   PLAYHOST_SETUP=0            skips scripts/setup.sh on a machine already set up
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${PLAYHOST_SETUP:-1}" != "0" ]; then bash "$root/scripts/setup.sh"; fi
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/bench"
out="${PLAYHOST_BENCH_OUT:-$build/results}"
repetitions="${PLAYHOST_BENCH_REPETITIONS:-3}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAYHOST_SANITIZE=OFF \
  -DPLAYHOST_TESTS=OFF -DPLAYHOST_DEPS_DIR="$deps" >/dev/null
# Named programs are built alone (with what they run, the program for bench_Startup); without
# names, everything.
targets=()
for name in "$@"; do targets+=(--target "bench_${name#bench_}"); done
cmake --build "$build" -j "${PLAYHOST_BENCH_JOBS:-3}" "${targets[@]}"

# The GPU programs draw on lavapipe, as the tests do.
icd="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -1 || true)"
if [ -n "$icd" ]; then export VK_ICD_FILENAMES="$icd"; fi
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"

pin=()
if [ -n "${PLAYHOST_BENCH_CPUS:-}" ]; then pin=(taskset -c "$PLAYHOST_BENCH_CPUS"); fi
filter=()
if [ -n "${PLAYHOST_BENCH_FILTER:-}" ]; then filter=("--benchmark_filter=$PLAYHOST_BENCH_FILTER"); fi

programs=()
if [ "$#" -gt 0 ]; then
  for name in "$@"; do programs+=("$build/Engine/Benchmarks/bench_${name#bench_}"); done
else
  for program in "$build"/Engine/Benchmarks/bench_*; do
    if [ -x "$program" ] && [ -f "$program" ]; then programs+=("$program"); fi
  done
fi

mkdir -p "$out"
uptime >"$out/load-before.txt"
echo "load before: $(cat "$out/load-before.txt")"
failed=0
for program in "${programs[@]}"; do
  name="$(basename "$program")"
  if [ ! -x "$program" ]; then echo "$name: not built" >&2; failed=1; continue; fi
  echo "== $name"
  if ! "${pin[@]}" "$program" --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      "${filter[@]}" --benchmark_out="$out/$name.json" --benchmark_out_format=json; then
    echo "$name: failed" >&2
    failed=1
  fi
done
uptime >"$out/load-after.txt"
python3 "$root/scripts/bench-summary.py" "$root/Engine/Benchmarks/peers.txt" "$out" | tee "$out/summary.txt"
exit "$failed"
