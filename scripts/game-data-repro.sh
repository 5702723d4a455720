#!/usr/bin/env bash
# Builds the demo's game data twice from the same inputs and checks that the two builds, and
# the build's own, are alike byte for byte: the game-data archive ("Demo.kvarch") and the
# enciphered description script. A difference names the file and the first differing byte.
# A build that fails to load a classic language record (a chore or dialog binding one while no
# language database is current) fails too.
#
#     game-data-repro.sh <playhost_build_game_data> <playhost_encipher_script> <built demo folder>
#                        <description script> <archive input>...
set -uo pipefail
buildgamedata="$1"
encipher="$2"
demo="$3"
description="$4"
shift 4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "game-data-repro: $*" >&2; exit 1; }

for run in 1 2; do
  mkdir -p "$work/$run"
  "$buildgamedata" "$work/$run/Demo.kvarch" "$@" >"$work/$run.log" 2>&1 || { cat "$work/$run.log"; fail "build $run failed"; }
  "$encipher" "$description" "$work/$run/$(basename "$description")" || fail "enciphering $run failed"
  if grep -E "Failed to load ([0-9]+|[^ ]+\.langres)$" "$work/$run.log"; then
    fail "build $run failed to load a language record"
  fi
done
for file in Demo.kvarch "$(basename "$description")"; do
  cmp "$work/1/$file" "$work/2/$file" || fail "two builds of $file differ"
  cmp "$work/1/$file" "$demo/$file" || fail "$file differs from the build's own"
done
echo "game-data-repro: the archive ($(stat -c %s "$work/1/Demo.kvarch") bytes) and the description script are alike"
