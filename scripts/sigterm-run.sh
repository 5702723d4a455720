#!/usr/bin/env bash
# Starts Playhost on a game folder, lets it run frames for a moment, asks it to quit with
# SIGTERM and checks that it shut down completely and exited 0.
set -uo pipefail
program="$1"
game="$2"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$program" "$game" >"$log" 2>&1 &
pid=$!
# Wait until the engine runs its main loop (its first line is printed before the engine main).
for _ in $(seq 1 100); do
  grep -q "game folder" "$log" && break
  sleep 0.05
done
sleep 0.5
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "sigterm-run: Playhost exited with $status" >&2
  exit 1
fi
if ! grep -q "shutdown complete, exit code 0" "$log"; then
  echo "sigterm-run: Playhost did not complete its shutdown" >&2
  exit 1
fi
