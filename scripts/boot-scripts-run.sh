#!/usr/bin/env bash
# Runs Playhost on a temporary game folder whose scripts are enciphered with the build's data
# key, and checks that the program's real start-up runs them in order: the description files
# "_res*.lua" (by file name, across folders), then "_project.lua", then "_boot.lua" in the
# first frame, with `print` on standard output and `error` on standard error. The user
# folders (HOME, XDG) and the instance lock live in the temporary folder too.
#
#     boot-scripts-run.sh <Playhost> <playhost_encipher_script>
set -uo pipefail
program="$1"
encipher="$2"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"

# A quote and a blank in the folder name: it reaches the description scripts as a plain string.
game="$work/Game \"One\""
mkdir -p "$game/Tools" "$work/src/Tools"

cat >"$work/src/_resources_Game.lua" <<'EOF'
print("description " .. _currentFile .. " in " .. _currentDirectory)
local set = CreateResourceLocationConfiguration("Game")
set.enableMode = "constant"
set.logicalDestination = "<>"
RegisterResourceLocationConfiguration(set)
EOF
# Runs first: its name sorts before the game folder's description, though its folder is deeper.
cat >"$work/src/Tools/_resources_EditorTools.lua" <<'EOF'
print("description " .. _currentFile)
EOF
cat >"$work/src/_project.lua" <<'EOF'
print("project ran")
projectGlobal = "kept"
error("project reports an error and goes on")
print("project went on")
EOF
# The first frame runs the boot script in a fresh state: the project's globals are gone.
cat >"$work/src/_boot.lua" <<'EOF'
print("boot ran, project global " .. tostring(projectGlobal))
dofile("helper.lua")
print("boot " .. Helper())
-- A failing post-update function runs every frame and prints nothing of its failure.
SetDoPostUpdateScriptCall(true)
function EnginePostUpdate() print("post-update ran") local missing = nil; missing.field = 1 end
error("boot reports an error")
EOF
cat >"$work/src/helper.lua" <<'EOF'
function Helper() return "called the helper" end
EOF
for script in _resources_Game.lua Tools/_resources_EditorTools.lua _project.lua _boot.lua helper.lua; do
  "$encipher" "$work/src/$script" "$game/$script" || exit 1
done

"$program" --frames 3 "$game" >"$work/out" 2>"$work/err"
status=$?
echo "--- standard output"; cat "$work/out"
echo "--- standard error"; cat "$work/err"
fail() { echo "boot-scripts-run: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "Playhost exited with $status"
grep -q "3 frames, shutdown complete, exit code 0" "$work/out" || fail "no complete shutdown"

expected=(
  "description _resources_EditorTools.lua"
  "description _resources_Game.lua in $game/"
  "project ran"
  "project went on"
  "boot ran, project global nil"
  "boot called the helper"
)
actual="$(grep -E '^(description|project|boot)' "$work/out")"
[ "$actual" == "$(printf '%s\n' "${expected[@]}")" ] || fail "script output out of order or missing"
grep -qx "project reports an error and goes on" "$work/err" || fail "the project's error is not on standard error"
grep -qx "boot reports an error" "$work/err" || fail "the boot script's error is not on standard error"
[ "$(grep -cx "post-update ran" "$work/out")" -ge 2 ] || fail "the post-update function did not run every frame"
! grep -q "EnginePostUpdate\|attempt to index" "$work/out" "$work/err" || fail "the post-update function's failure is printed"

# Plain (not enciphered) scripts are refused: the console says so for every description file,
# with what to run, and the game, which has none of its locations, does not start (exit code 1).
rm -rf "$game"/* && cp -r "$work/src/." "$game/"
timeout 180 "$program" --frames 3 "$game" >"$work/out" 2>"$work/err"
status=$?
cat "$work/err"
[ "$status" -eq 1 ] || fail "plain scripts: exit code $status, not 1"
grep -qxF "ScriptError: the description script $game/_resources_Game.lua failed (Unencrypted: $game/_resources_Game.lua)" \
  "$work/err" || fail "a plain description file is not reported"
grep -qF "ScriptError: the description script $game/Tools/_resources_EditorTools.lua failed" "$work/err" ||
  fail "the second plain description file is not reported"
# What to do about it, for each: the tool that enciphers a script and how to run it. The start
# stops there: nothing follows from the missing locations (the default font).
for description in _resources_Game.lua Tools/_resources_EditorTools.lua; do
  grep -qF "Playhost: $game/$description is plain Lua, and the engine runs only scripts enciphered with the build's data key: encipher it with the build's tool, playhost_encipher_script <source.lua> $game/$description" \
    "$work/out" || fail "the plain $description does not say how to encipher it"
done
! grep -q "default.font" "$work/out" "$work/err" || fail "plain scripts: the default font is reported after the failed start"
! grep -q "_boot.lua" "$work/err" || fail "the boot script was looked for after the start failed"

# Without a project or a boot script the game cannot run: one line names the missing file.
for missing in _project.lua _boot.lua; do
  rm -rf "$game"/*
  for script in _resources_Game.lua _project.lua _boot.lua helper.lua; do
    [ "$script" = "$missing" ] || "$encipher" "$work/src/$script" "$game/$script" || exit 1
  done
  timeout 180 "$program" "$game" >"$work/out" 2>"$work/err"
  status=$?
  echo "--- without $missing"; cat "$work/err"
  [ "$status" -eq 1 ] || fail "without $missing: exit code $status, not 1"
  grep -qxF "ScriptError: the start script $missing failed (Couldn't read file: $missing); the game quits" "$work/err" ||
    fail "without $missing: no line naming it"
done
# A game folder without a description script is no game.
rm -rf "$game"/*
timeout 180 "$program" "$game" >"$work/out" 2>"$work/err"
status=$?
echo "--- without a description script"; grep "^Playhost: the game" "$work/out"
[ "$status" -eq 1 ] || fail "without a description script: exit code $status, not 1"
grep -qF "Playhost: the game folder '$game' holds no description script (_res*.lua); the game cannot start" "$work/out" ||
  fail "without a description script: no line saying so"
grep -qF "A game folder holds a description script such as \"_resources_<Game>.lua\", enciphered with the build's playhost_encipher_script" \
  "$work/out" || fail "without a description script: no line saying what a game folder holds"
! grep -q "default.font" "$work/out" "$work/err" || fail "without a description script: the default font is reported"
echo "boot-scripts-run: passed"
