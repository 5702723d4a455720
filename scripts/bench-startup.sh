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
# A first run warms the file cache and must play its frame to a complete shutdown: the runs
# timed after it are alike, and a start that fails at once would time nothing.
"$program" --frames 1 "$game" >"$work/first.log" 2>&1 || true
grep -qE "^Playhost: 1 frames, shutdown complete, exit code 0$" "$work/first.log" ||
  { echo "bench-startup: Playhost --frames 1 did not shut down completely:"; tail -n 5 "$work/first.log"; exit 1; }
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
echo "Playhost --frames 1: $(time_runs "$program" --frames 1 "$game") per run (mean of $runs)"
echo "/bin/true:           $(time_runs /bin/true) per run (mean of $runs)"
