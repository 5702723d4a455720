#!/usr/bin/env bash
# Starts Playhost full screen, with no preference file, on an X server of its own whose one
# screen is 1280 x 720, and checks that the back buffer takes the display's size rather than
# the built-in 1920 x 1080 (which only a start without a display keeps). Skipped (exit code
# 77) where xvfb-run is not installed. The user folders and the instance lock live in a
# temporary folder.
#
#     display-size-run.sh <Playhost> <playhost_encipher_script>
set -uo pipefail
program="$1"
encipher="$2"
command -v xvfb-run >/dev/null || { echo "display-size-run: no xvfb-run, skipped"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "display-size-run: $*" >&2; exit 1; }
game="$work/game"
mkdir -p "$game" "$work/src"
cat >"$work/src/_resources_Game.lua" <<'LUA'
local set = CreateResourceLocationConfiguration("Game")
set.enableMode = "constant"
set.logicalDestination = "<>"
RegisterResourceLocationConfiguration(set)
LUA
echo 'print("project ran")' >"$work/src/_project.lua"
cat >"$work/src/_boot.lua" <<'LUA'
local size = RenderGetDeviceResolution()
print(string.format("device resolution %d x %d", size.x, size.y))
LUA
for script in _resources_Game.lua _project.lua _boot.lua; do
  "$encipher" "$work/src/$script" "$game/$script" || exit 1
done
# Under the address sanitizer the leak check stays off: SDL's X11 driver and the session bus
# library it loads keep buffers they never free, and are unloaded before the check, so their
# leaks cannot be told from the program's (the headless runs keep the check).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
timeout -k 5 240 xvfb-run -a -s "-screen 0 1280x720x24" "$program" --frames 3 "$game" >"$work/out" 2>"$work/err"
status=$?
echo "--- standard output"; cat "$work/out"
echo "--- standard error"; cat "$work/err"
[ "$status" -eq 0 ] || fail "Playhost exited with $status"
grep -q "^device resolution 1280 x 720$" "$work/out" || fail "the full-screen back buffer is not the display's size"
echo "display-size-run: passed"
