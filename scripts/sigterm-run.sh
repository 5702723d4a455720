#!/usr/bin/env bash
# Starts Playhost on a game folder, lets it run frames for a moment, checks that a second
# instance of the same executable ends at once (exit 0, nothing started), then asks the first
# to quit with SIGTERM and checks that it shut down completely and exited 0. The two share an
# instance lock folder (XDG_RUNTIME_DIR) of their own: another Playhost on the machine holding
# the shared one would end the first at its start.
set -uo pipefail
program="$1"
game="$2"
run="$(mktemp -d)"
log="$run/first.log"
second="$run/second.log"
trap 'rm -rf "$run"' EXIT
export XDG_RUNTIME_DIR="$run"
"$program" "$game" >"$log" 2>&1 &
pid=$!
# Wait until the engine runs its main loop (its first line is printed before the engine main).
for _ in $(seq 1 600); do
  grep -q "game folder" "$log" && break
  sleep 0.05
done
sleep 0.5
if ! timeout 120 "$program" "$game" >"$second" 2>&1; then
  echo "sigterm-run: the second instance did not end with exit code 0" >&2
  kill -TERM "$pid"
  exit 1
fi
if grep -q "game folder" "$second"; then
  echo "sigterm-run: the second instance started the engine" >&2
  kill -TERM "$pid"
  exit 1
fi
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
