#!/usr/bin/env bash
# CI's run of the play command as a user runs it: `bash scripts/play.sh` as the README gives
# it, at the default preferences (no preference file: the default "Fullscreen Size", 1920 x
# 1080) and without the web-service fakes (the online stages end without a server), in user
# folders of its own (a fresh HOME and XDG folders, so that no save of an earlier run is found).
#   headless  no display: the window layer runs on its own and SDL is never loaded;
#   window    on an X server of its own (xvfb-run, one 1920 x 1080 screen): a real window
#             through SDL. The demo's "platform" stage opens a text box and waits for the
#             player's answer, as in any window: a player's hand beside the play command
#             (xdotool, which scripts/setup.sh installs) presses Enter once the stage began,
#             until the stage reports the answer.
# It passes when the program ends with exit code 0 after the demo's last stage ("Demo: every
# stage passed" and a complete shutdown), with no script error, no "No property" line, no
# "Failed to load" line (the demo's own checks of a missing resource run only in the test suite's
# plays) and no read over a damaged page of the game's archive (scripts/demo-faults.sh). Prints
# how long the run took.
# Usage: play-check.sh headless|window
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# Inside the X server (`play-check.sh in-window <output file>`): the play command, and the hand.
if [ "$mode" = in-window ]; then
  out="$2"
  hand() {
    for _ in $(seq 1800); do
      sleep 1
      grep -q "^Demo: platform:" "$out" && return 0
      if grep -q "^Demo: picking:" "$out"; then xdotool key Return || true; fi
    done
  }
  hand &
  hand_pid=$!
  set +e
  bash "$root/scripts/play.sh"
  status=$?
  kill "$hand_pid" 2>/dev/null
  wait "$hand_pid" 2>/dev/null
  exit "$status"
fi
case "$mode" in
  headless) unset DISPLAY; run=(bash "$root/scripts/play.sh") ;;
  window)
    bash "$root/scripts/setup.sh" >/dev/null
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" bash "$root/scripts/play-check.sh" in-window "$work/out") ;;
  *) echo "usage: play-check.sh headless|window" >&2; exit 2 ;;
esac
fail() { echo "play-check ($mode): $*" >&2; echo "--- standard error"; tail -n 40 "$work/err"; exit 1; }
start=$(date +%s)
set +e
# Every wait has its limit: a demo that never ends fails here, not in CI's timeout.
timeout 1800 "${run[@]}" >"$work/out" 2>"$work/err"
status=$?
set -e
echo "play-check ($mode): the play command ended with $status after $(( $(date +%s) - start )) s"
grep -E '^(Demo|Playhost):' "$work/out" | tail -n 3
[ "$status" -eq 0 ] || fail "exit code $status"
grep -qx "Demo: every stage passed" "$work/out" || fail "the demo did not reach its last stage"
grep -qE "^Playhost: [0-9]+ frames, shutdown complete, exit code 0$" "$work/out" || fail "no complete shutdown"
! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported"
! grep -q "No property" "$work/out" "$work/err" || fail "a \"No property\" line: $(grep -h "No property" "$work/out" "$work/err" | head -n 1)"
if grep -qh "Failed to load" "$work/out" "$work/err"; then
  fail "a resource failed to load: $(grep -h "Failed to load" "$work/out" "$work/err" | head -n 3)"
fi
source "$root/scripts/demo-faults.sh"
faults="$(demo_faults "$work/out" "$work/err")"
[ -z "$faults" ] || fail "the game's data is damaged: $faults"
echo "play-check ($mode): passed"
