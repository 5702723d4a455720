#!/usr/bin/env bash
# The guide docs/making-a-game.md quotes its example game (Game/Examples/FirstSteps/): every
# snippet must be the example's own text and every marked region of the example quoted
# (guide-snippets-check.py). Then the check itself: a copy of the guide whose snippet drifted
# by one line, and one with a code block taken from nowhere, are refused.
#     guide-snippets-check.sh <repository root>
set -uo pipefail
root="$1"
check="$root/scripts/guide-snippets-check.py"
guide="docs/making-a-game.md"
example="Game/Examples/FirstSteps"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "guide-snippets-check: $*" >&2; exit 1; }

python3 "$check" "$root" "$root/$guide" "$example" || fail "the guide and its example differ"

# A snippet changed in the guide only (the example's boot script starts its thread elsewhere).
sed 's/^ThreadStart(FirstSteps.Play)$/ThreadStart(FirstSteps.Start)/' "$root/$guide" >"$work/drifted.md"
! cmp -s "$root/$guide" "$work/drifted.md" || fail "the drifted copy is no different"
out="$(python3 "$check" "$root" "$work/drifted.md" "$example")" && fail "a drifted snippet passed"
grep -q "the snippet 'boot' differs from $example/Scripts/_boot.lua" <<<"$out" || fail "the drift is not named: $out"

# A code block without the line that says where it comes from.
{ cat "$root/$guide"; printf '\n```lua\nEngineQuit(0)\n```\n'; } >"$work/unmarked.md"
out="$(python3 "$check" "$root" "$work/unmarked.md" "$example")" && fail "a code block from nowhere passed"
grep -q "a code block without a '<!-- from <path>: <name> -->' line above it" <<<"$out" ||
  fail "the unmarked block is not named: $out"
echo "guide-snippets-check: passed"
