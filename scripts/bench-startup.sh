#!/usr/bin/env bash
# Times the whole headless program from start to its first frame and through its shutdown
# (Playhost --frames 1), beside the cost of starting any process (/bin/true): mean wall time
# and mean CPU time (user + system, all threads) per run. Headless as a player without a
# display runs it (no display, no SDL video driver: SDL is not loaded), its user folders in a
# temporary folder. Uses hyperfine when installed, else a timed loop.
# Usage: bench-startup.sh <Playhost> <game-folder> [runs]
set -euo pipefail
program="$1"
game="$2"
runs="${3:-50}"
# The user's folders and the instance lock in a temporary folder, headless.
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$runs" "$program --frames 1 $game" "/bin/true"
  exit 0  # (not exec: the temporary folder is removed on exit)
fi
# Prints "<wall ms> <cpu ms>" means over the runs of the command.
time_runs() {
  local times="$work/times"
  : >"$times"
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -a -o "$times" -f "%e %U %S" "$@" >/dev/null 2>&1
  done
  awk '{ wall += $1; cpu += $2 + $3 } END { printf "%.1f ms wall, %.1f ms CPU", wall * 1000 / NR, cpu * 1000 / NR }' "$times"
}
"$program" --frames 1 "$game" >/dev/null 2>&1  # warm the file cache
echo "Playhost --frames 1: $(time_runs "$program" --frames 1 "$game") per run (mean of $runs)"
echo "/bin/true:           $(time_runs /bin/true) per run (mean of $runs)"
