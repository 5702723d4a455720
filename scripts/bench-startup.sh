#!/usr/bin/env bash
# Times the whole headless program from start to its first frame and through its shutdown
# (Playhost --frames 1), beside the cost of starting any process (/bin/true). Uses hyperfine
# when installed, else a timed loop. Usage: bench-startup.sh <Playhost> <game-folder> [runs]
set -euo pipefail
program="$1"
game="$2"
runs="${3:-50}"
export SDL_VIDEODRIVER=dummy
export XDG_RUNTIME_DIR="$(mktemp -d)"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
if command -v hyperfine >/dev/null; then
  exec hyperfine -N --warmup 3 --runs "$runs" "$program --frames 1 $game" "/bin/true"
fi
time_runs() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq 1 "$runs"); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}
"$program" --frames 1 "$game" >/dev/null 2>&1  # warm the file cache
echo "Playhost --frames 1: $(time_runs "$program" --frames 1 "$game") us per run (mean of $runs)"
echo "/bin/true:           $(time_runs /bin/true) us per run (mean of $runs)"
