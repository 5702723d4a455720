#!/usr/bin/env bash
# The game-data tool builds the same archive from its inputs in any order: a chore that names a
# dialog's line ("type": "lang"), the dialog that holds the line and a language database, given
# with the chore first (as a shell's `Data/*` gives them), in the middle and last. Each build
# succeeds and the three archives are alike byte for byte.
#
#     game-data-input-order.sh <playhost_build_game_data>
set -uo pipefail
buildgamedata="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "game-data-input-order: $*" >&2; exit 1; }

cat >"$work/hello.chore.json" <<'EOF'
{
  "length": 1.0,
  "resources": [
    { "name": "talk_hello.lang",
      "type": "lang",
      "length": 1.0,
      "blocks": [ { "start": 0.0, "end": 1.0 } ] }
  ],
  "agents": [ { "name": "crab", "resources": ["talk_hello.lang"] } ]
}
EOF
printf '%s\n' 'project 1' 'database 9' 'folder Main' 'chain Talk' 'node Start talk_begin' \
  'exchange hello_line hello.chore' 'say 1' 'node Exit talk_exit' 'line 1 english = Hello.' \
  'linename 1 = talk_hello.lang' >"$work/talk.dlog.txt"
printf '%s\n' 'project 1' 'database 4' 'line 1' 'name shore_line' 'text english = Ahoy.' >"$work/shore.landb.txt"

orders=(
  "hello.chore.json shore.landb.txt talk.dlog.txt"
  "shore.landb.txt hello.chore.json talk.dlog.txt"
  "talk.dlog.txt shore.landb.txt hello.chore.json"
)
for i in "${!orders[@]}"; do
  args=()
  for input in ${orders[$i]}; do args+=("$work/$input"); done
  "$buildgamedata" "$work/$i.kvarch" "${args[@]}" >"$work/$i.log" 2>&1 ||
    { cat "$work/$i.log"; fail "${orders[$i]}: the build failed"; }
  ! grep -q "Failed to load" "$work/$i.log" || { cat "$work/$i.log"; fail "${orders[$i]}: a resource failed to load"; }
done
for i in 1 2; do
  cmp "$work/0.kvarch" "$work/$i.kvarch" || fail "'${orders[0]}' and '${orders[$i]}' built different archives"
done
echo "game-data-input-order: ${#orders[@]} orders built the same archive ($(stat -c %s "$work/0.kvarch") bytes)"
