#!/usr/bin/env bash
# Runs the built demo on the Vulkan device with frame captures (--capture-frame, our test hook)
# at frames 1, 10 and 40 of its title stage and compares them with the references
# demo-title-1 (the fade-in), demo-title-10 (fully shown) and demo-title-40 (the sprite's second
# cell).
# Usage: demo-title-run.sh <Playhost> <built demo folder> <playhost_image_compare>
#        <reference folder> <output folder>
set -uo pipefail
program="$1"
demo="$2"
compare="$3"
references="$4"
output="$5"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "demo-title-run: $*" >&2; exit 1; }

cp -r "$demo" "$work/Demo"
mkdir -p "$output"
frames=(1 10 40)
captures=()
for frame in "${frames[@]}"; do captures+=(--capture-frame "$frame" "$work/demo-title-$frame.png"); done
timeout 120 "$program" --frames 42 "${captures[@]}" "$work/Demo" >"$work/out" 2>"$work/err"
status=$?
grep -E '^(Demo|Playhost):' "$work/out"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "Playhost exited with $status"; }
for frame in "${frames[@]}"; do
  grep -q "Playhost: frame captured to '$work/demo-title-$frame.png'" "$work/out" || fail "no capture of frame $frame"
  [ ! -e "$work/demo-title-$frame.png.tmp" ] || fail "a temporary capture file was left"
  "$compare" "$references" "$output" "demo-title-$frame" "$work/demo-title-$frame.png" ||
    fail "frame $frame differs from its reference"
done
echo "demo-title-run: frames ${frames[*]} match their references"
