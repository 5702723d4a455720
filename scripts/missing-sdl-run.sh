#!/usr/bin/env bash
# Starts Playhost with a display named (so the window layer needs SDL2) while the library
# found first on the library path under SDL2's name is unusable: not a library at all, then a
# library without SDL's functions. Each start must end cleanly, with exit code 1 and a message
# that names libSDL2-2.0.so.0, never a crash. The user folders and the instance lock live in a
# temporary folder.
#
#     missing-sdl-run.sh <Playhost> <game folder>
set -uo pipefail
program="$1"
game="$2"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "missing-sdl-run: $*" >&2; exit 1; }
libs="$work/lib"
mkdir -p "$libs"

check() {
  DISPLAY=:99 LD_LIBRARY_PATH="$libs" "$program" --frames 1 "$game" >"$work/out" 2>"$work/err"
  local status=$?
  echo "--- $1"; cat "$work/err"
  [ "$status" -eq 1 ] || fail "$1: exit code $status, not 1"
  grep -q "^Playhost: the window system cannot start (libSDL2-2.0.so.0 " "$work/err" ||
    fail "$1: no message naming libSDL2-2.0.so.0"
}

echo "not a library" >"$libs/libSDL2-2.0.so.0"
check "not a library"
rm "$libs/libSDL2-2.0.so.0"
# Any real library the program links will do; libdeflate has none of SDL's functions.
standin="$(ldd "$program" | awk '$1 == "libdeflate.so.0" { print $3 }')"
[ -f "$standin" ] || fail "no libdeflate.so.0 to stand in for SDL2"
ln -s "$standin" "$libs/libSDL2-2.0.so.0"
check "a library without SDL's functions"
echo "missing-sdl-run: passed"
