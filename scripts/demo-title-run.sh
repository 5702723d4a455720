#!/usr/bin/env bash
# Runs the built demo on the Vulkan device with frame captures (our test hooks) of its title
# stage and compares them with their references: frames 10 (fully shown) and 40 (the sprite's
# second cell) by engine frame (--capture-frame), and the title's fade in and its hide frame by
# frame by the overlay's own passes (--capture-overlay), which do not move when the engine
# frame the title starts on does: demo-title-in-1 to -4 (from black to whole) and
# demo-title-out-1 to -8 (to black, back to the game, and the game without the title).
# Then the harbour, drawn at two technique levels set from the user's preferences ("Demo
# Quality Level" 3 gives level 3, 4 gives level 2): the third frame after the line "Demo:
# harbour drawn" (--capture-frame-after, whose frame does not move with the stages before it),
# compared with demo-harbour-low and demo-harbour-medium2; and the particles of the stage
# "particles drawn" at level 3, compared with demo-particles, and in the same run the cursor over
# the crab (stage "cursor"), compared with cursor-over-agent.
# Usage: demo-title-run.sh <Playhost> <built demo folder> <playhost_image_compare>
#        <reference folder> <output folder> <playhost_build_game_data>
set -uo pipefail
program="$1"
demo="$2"
compare="$3"
references="$4"
output="$5"
buildgamedata="$6"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "demo-title-run: $*" >&2; exit 1; }

cp -r "$demo" "$work/Demo"
mkdir -p "$output"
frames=(10 40)
names=()
captures=()
for frame in "${frames[@]}"; do
  captures+=(--capture-frame "$frame" "$work/demo-title-$frame.png")
  names+=("$frame")
done
for pass in 1 2 3 4; do
  captures+=(--capture-overlay in "$pass" "$work/demo-title-in-$pass.png")
  names+=("in-$pass")
done
for pass in 1 2 3 4 5 6 7 8; do
  captures+=(--capture-overlay out "$pass" "$work/demo-title-out-$pass.png")
  names+=("out-$pass")
done
timeout 120 "$program" --frames 90 "${captures[@]}" "$work/Demo" >"$work/out" 2>"$work/err"
status=$?
grep -E '^(Demo|Playhost):' "$work/out"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "Playhost exited with $status"; }
for name in "${names[@]}"; do
  grep -q "Playhost: frame captured to '$work/demo-title-$name.png'" "$work/out" || fail "no capture of frame $name"
  [ ! -e "$work/demo-title-$name.png.tmp" ] || fail "a temporary capture file was left"
  "$compare" "$references" "$output" "demo-title-$name" "$work/demo-title-$name.png" ||
    fail "frame $name differs from its reference"
done
echo "demo-title-run: frames ${names[*]} match their references"

# The harbour at technique levels 3 and 2, each in a game folder and user folder of its own.
for level in "3 low" "4 medium2"; do
  set -- $level
  quality="$1"
  name="demo-harbour-$2"
  rm -rf "$work/Demo" "$XDG_DATA_HOME"
  cp -r "$demo" "$work/Demo"
  mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
  printf 'int Demo Quality Level = %s\n' "$quality" >"$work/prefs.prop.txt"
  "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" >/dev/null ||
    fail "the preferences could not be written"
  timeout 120 "$program" --frames 150 --capture-frame-after "Demo: harbour drawn" 3 "$work/$name.png" "$work/Demo" \
    >"$work/out" 2>"$work/err"
  status=$?
  grep -E '^(Demo: (quality|harbour)|Playhost: frame)' "$work/out"
  [ "$status" -eq 0 ] || { tail -20 "$work/err"; fail "Playhost exited with $status drawing $name"; }
  grep -qx "Demo: quality level $quality" "$work/out" || fail "the quality level $quality was not set"
  grep -q "Playhost: frame captured to '$work/$name.png'" "$work/out" || fail "no capture of $name"
  "$compare" "$references" "$output" "$name" "$work/$name.png" || fail "$name differs from its reference"
done
echo "demo-title-run: demo-harbour-low and demo-harbour-medium2 match their references"

# The particles: the third frame after the line "Demo: particles drawn" at technique level 3,
# twelve half-transparent cells of the title's sprite sheet before the lighthouse (blended
# over it and over the sky), compared with demo-particles.
rm -rf "$work/Demo" "$XDG_DATA_HOME"
cp -r "$demo" "$work/Demo"
mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
printf 'int Demo Quality Level = 3\n' >"$work/prefs.prop.txt"
"$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" >/dev/null ||
  fail "the preferences could not be written"
timeout 120 "$program" --frames 270 --capture-frame-after "Demo: particles drawn" 3 "$work/demo-particles.png" \
  --capture-frame-after "Demo: cursor over the crab" 3 "$work/cursor-over-agent.png" \
  "$work/Demo" >"$work/out" 2>"$work/err"
status=$?
grep -E '^(Demo: particles|Playhost: frame)' "$work/out"
[ "$status" -eq 0 ] || { tail -20 "$work/err"; fail "Playhost exited with $status drawing demo-particles"; }
grep -q "Playhost: frame captured to '$work/demo-particles.png'" "$work/out" || fail "no capture of demo-particles"
"$compare" "$references" "$output" "demo-particles" "$work/demo-particles.png" || fail "demo-particles differs from its reference"
echo "demo-title-run: demo-particles matches its reference"
# The cursor of the same run: the third frame after "Demo: cursor over the crab", the demo's
# arrow turned amber by the crab's rollover cursor set, compared with cursor-over-agent.
grep -q "Playhost: frame captured to '$work/cursor-over-agent.png'" "$work/out" || fail "no capture of cursor-over-agent"
"$compare" "$references" "$output" "cursor-over-agent" "$work/cursor-over-agent.png" ||
  fail "cursor-over-agent differs from its reference"
echo "demo-title-run: cursor-over-agent matches its reference"
