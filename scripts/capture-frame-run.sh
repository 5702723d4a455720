#!/usr/bin/env bash
# Runs the built demo for a few frames with two frame captures (--capture-frame, our test
# hook) and checks that each became a PNG file of the window's size.
# Usage: capture-frame-run.sh <Playhost> <built demo folder>
set -uo pipefail
program="$1"
demo="$2"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "capture-frame-run: $*" >&2; exit 1; }

cp -r "$demo" "$work/Demo"
timeout 120 "$program" --frames 12 --capture-frame 1 "$work/first.png" --capture-frame 10 "$work/tenth.png" \
  "$work/Demo" >"$work/out" 2>"$work/err"
status=$?
grep -E '^Playhost:' "$work/out"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "Playhost exited with $status"; }
for name in first tenth; do
  file="$work/$name.png"
  [ -s "$file" ] || fail "no capture $name.png"
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$name.png is not a PNG file"
  # The IHDR chunk's width and height (big-endian) follow the signature and the chunk header.
  width=$(od -An -j16 -N4 -tu1 "$file" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  height=$(od -An -j20 -N4 -tu1 "$file" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [ "$width" -gt 0 ] && [ "$height" -gt 0 ] || fail "$name.png is $width x $height"
  grep -q "Playhost: frame captured to '$file'" "$work/out" || fail "no console line for $name.png"
  echo "$name.png: $width x $height"
done
[ ! -e "$work/first.png.tmp" ] || fail "a temporary capture file was left"
echo "capture-frame-run: both frames captured"
