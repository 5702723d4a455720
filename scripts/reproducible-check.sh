#!/usr/bin/env bash
# Checks that a program's bytes do not depend on the folder it was built in: two clones of the
# committed tree at paths of different lengths each build the shader translator
# (playhost_shader_translator: the Vulkan and window back ends, the shared precompiled header
# and a generated source, 25 units) in Release as the play command configures it, without
# ccache (a hit would hand the second build the first one's object), and the two programs
# must be identical. On a difference it lists the absolute paths left in them. A few minutes
# of CPU time: not part of every CI run; run it after changing compile flags or generated
# sources.
#
#   bash scripts/reproducible-check.sh [jobs, default 3] [target, default playhost_shader_translator]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
jobs="${1:-3}"
target="${2:-playhost_shader_translator}"
work="$(mktemp -d "${TMPDIR:-/tmp}/playhost-repro.XXXXXX")"
trap 'rm -rf "$work"' EXIT
clones=("$work/a/playhost" "$work/second-clone/somewhere/deeper/playhost")
programs=()
for clone in "${clones[@]}"; do
  git clone --quiet --shared "$root" "$clone"
  CCACHE_DISABLE=1 cmake -S "$clone" -B "$clone/build/release" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF >/dev/null
  CCACHE_DISABLE=1 cmake --build "$clone/build/release" -j "$jobs" --target "$target" >"$clone/build.log" 2>&1 || {
    tail -n 40 "$clone/build.log"
    echo "reproducible: the build in $clone failed"
    exit 1
  }
  programs+=("$(find "$clone/build/release" -type f -name "$target" -perm -u+x | head -n 1)")
done
if cmp -s "${programs[0]}" "${programs[1]}"; then
  echo "reproducible: $target is identical when built in two folders ($(stat -c %s "${programs[0]}") bytes)"
  exit 0
fi
echo "reproducible: $target differs between the two folders; absolute paths in it:"
for i in 0 1; do
  strings -a "${programs[$i]}" | grep -F -e "${clones[$i]}" -e "$deps" | sort -u | head -n 20 | sed 's/^/  /'
done
exit 1
