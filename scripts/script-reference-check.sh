#!/usr/bin/env bash
# The script function reference (docs/script-reference/) is whole and up to date: every
# registered function has its entry beside its binding, every entry names a registered function
# of the script name lists, and the pages are what scripts/script-reference.py writes from them.
# Then the check itself, on a small tree of its own: a registration without an entry, an entry
# whose call names another function, a block above no registration and a stale page are refused.
#     script-reference-check.sh <repository root>
set -uo pipefail
root="$1"
tool="$root/scripts/script-reference.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "script-reference-check: $*" >&2; exit 1; }

python3 "$tool" "$root" --check || fail "the reference and the bindings differ"

# A tree of two bindings beside the real name lists: ContainerClear has its entry, the others not.
mkdir -p "$work/Engine/GameEngine/script/names" "$work/Engine/GameEngine/script_api"
cp "$root"/Engine/GameEngine/script/names/Script*Names.cpp "$work/Engine/GameEngine/script/names/"
cat >"$work/Engine/GameEngine/script_api/Bindings.cpp" <<'EOF'
/// ContainerClear(container: container) -> nothing
/// Removes every element.
/// Bad: a value that is not a container is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerClear", luaContainerClear);
/// ContainerGetElement(container: container) -> any
/// An entry whose call names another function than the line below registers.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerGetNumElements", luaContainerGetNumElements);
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerSetElement", luaContainerSetElement);
/// A block above no registration.

int luaSomething();
EOF
out="$(python3 "$tool" "$work" --check 2>&1)" && fail "a tree with faulty entries passed"
for expected in \
  "Bindings.cpp:7: the entry's call names ContainerGetElement, but the line below registers ContainerGetNumElements" \
  "Bindings.cpp:8: ContainerSetElement is registered but has no entry" \
  "Bindings.cpp:10: a '///' block that is not right above a registration" \
  "ActivateSystemHUD is in the script name lists but registered nowhere"; do
  grep -qF "$expected" <<<"$out" || fail "not refused: '$expected' in: $out"
done

# Pages that are no longer what the entries say are refused. The check only reads the sources:
# the tree links to them instead of copying them (18 MB of sources, needless work that is slow
# on a disk other builds keep busy).
mkdir -p "$work/full/Engine" "$work/full/docs"
ln -s "$(cd "$root" && pwd)/Engine/GameEngine" "$work/full/Engine/GameEngine"
cp -r "$root/docs/script-reference" "$work/full/docs/"
echo "changed by hand" >>"$work/full/docs/script-reference/README.md"
out="$(python3 "$tool" "$work/full" --check 2>&1)" && fail "a stale page passed"
grep -qF "docs/script-reference is not up to date (README.md)" <<<"$out" || fail "the stale page is not named: $out"
echo "script-reference-check: passed"
