#!/usr/bin/env bash
# Builds every example of docs/game-data-sources.md with the game-data tool: each fenced block
# that follows a line "<!-- builds <file> -->" is written under that name and built into a
# folder of its own (`--files`). Fails on a block the tool refuses, on a marker without its
# block, and when the page has no example at all.
#     source-formats-check.sh <playhost_build_game_data> <page>
set -uo pipefail
tool="$1"
page="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out"
# Splits the page's examples into $work/src; prints the file names, one a line.
names="$(python3 - "$page" "$work/src" <<'PY'
import os, re, sys
page, out = sys.argv[1], sys.argv[2]
lines = open(page, encoding="utf-8").read().split("\n")
i = 0
while i < len(lines):
    m = re.match(r"^<!-- builds (\S+) -->$", lines[i])
    i += 1
    if not m:
        continue
    if i >= len(lines) or not lines[i].startswith("```"):
        sys.exit("source-formats-check: '%s' has no block after its marker" % m.group(1))
    body = []
    i += 1
    while i < len(lines) and lines[i] != "```":
        body.append(lines[i])
        i += 1
    with open(os.path.join(out, m.group(1)), "w", encoding="utf-8") as f:
        f.write("\n".join(body) + "\n")
    print(m.group(1))
PY
)" || exit 1
[ -n "$names" ] || { echo "source-formats-check: $page has no example"; exit 1; }
status=0
while read -r name; do
  mkdir -p "$work/out/$name"
  if ! (cd "$work/src" && "$tool" --files "$work/out/$name" "$name") >"$work/log" 2>&1; then
    echo "source-formats-check: the tool refused $name:"; cat "$work/log"; status=1
  elif [ -z "$(ls -A "$work/out/$name" 2>/dev/null)" ]; then
    echo "source-formats-check: $name built nothing"; status=1
  else
    echo "source-formats-check: $name builds $(ls "$work/out/$name" | tr '\n' ' ')"
  fi
done <<<"$names"
exit "$status"
