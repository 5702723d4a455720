#!/usr/bin/env bash
# A line is found by its number alone, composed from its project and database numbers: the
# game-data tool refuses a second source with lines under a pair another source's lines hold
# (naming both), and builds sources whose pairs differ or whose dialog has no lines.
#
#     game-data-line-numbers.sh <playhost_build_game_data>
set -uo pipefail
buildgamedata="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "game-data-line-numbers: $*" >&2; exit 1; }

# dialog <file> <project> <database> <with a line: 1|0>
dialog() {
  { printf 'project %s\ndatabase %s\nfolder Main\nchain Talk\nnode Start talk_begin\n' "$2" "$3"
    [ "$4" = 1 ] && printf 'node Text talk_line\ntext talk_line 1\nline 1 english = Ahoy from %s.\n' "$1"
    printf 'node Exit talk_exit\n'; } >"$work/$1"
}
printf 'project 1\ndatabase 4\nline 1\nname shared_line\ntext english = Ahoy.\n' >"$work/harbour.landb.txt"
dialog a.dlog.txt 1 9 1
dialog b.dlog.txt 1 9 1
dialog c.dlog.txt 1 10 1
dialog d.dlog.txt 2 9 1
dialog e.dlog.txt 1 9 0
dialog f.dlog.txt 1 4 1

# case: <inputs> | <expected stderr line, empty when the build succeeds>
cases=(
  "a.dlog.txt b.dlog.txt|$work/b.dlog.txt: project 1 database 9 already holds the lines of $work/a.dlog.txt"
  "harbour.landb.txt f.dlog.txt|$work/f.dlog.txt: project 1 database 4 already holds the lines of $work/harbour.landb.txt"
  "f.dlog.txt harbour.landb.txt|$work/harbour.landb.txt: project 1 database 4 already holds the lines of $work/f.dlog.txt"
  "a.dlog.txt c.dlog.txt d.dlog.txt e.dlog.txt harbour.landb.txt|"
)
for entry in "${cases[@]}"; do
  inputs="${entry%%|*}"
  expected="${entry#*|}"
  rm -rf "$work/out"
  mkdir -p "$work/out"
  args=()
  for input in $inputs; do args+=("$work/$input"); done
  "$buildgamedata" --files "$work/out" "${args[@]}" >"$work/log" 2>&1
  status=$?
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] || { cat "$work/log"; fail "$inputs: the build failed"; }
    [ "$(ls "$work/out" | wc -l)" -eq 5 ] || fail "$inputs: built $(ls "$work/out" | tr '\n' ' ')"
  else
    [ "$status" -ne 0 ] || fail "$inputs: the build succeeded"
    grep -qxF "$expected" "$work/log" || { cat "$work/log"; fail "$inputs: no line '$expected'"; }
  fi
done
echo "game-data-line-numbers: all cases as expected"
