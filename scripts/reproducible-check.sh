#!/usr/bin/env bash
# Checks that what the build makes does not depend on the folder it was built in: two clones
# of the committed tree at paths of different lengths each build, in Release as the play
# command configures it and without ccache (a hit would hand the second build the first one's
# object), the shader translator (playhost_shader_translator: the Vulkan and window back ends,
# the shared precompiled header and a generated source, 25 units, linked) and the objects of
# two engine sources whose error messages name their file (__FILE__). Program and objects must
# be identical; on a difference the absolute paths left in them are listed. About a minute and
# a half on three cores: not part of every CI run; run it after changing compile flags or
# generated sources. PLAYHOST_REPRO_REV checks another commit (default HEAD).
#
#   bash scripts/reproducible-check.sh [jobs, default 3]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
jobs="${1:-3}"
rev="${PLAYHOST_REPRO_REV:-HEAD}"
program="Engine/GameEngine/playhost_shader_translator"
objects=(Engine/GameEngine/CMakeFiles/core.dir/core/jobs/DeferredCallQueue.cpp.o
         Engine/GameEngine/CMakeFiles/resource.dir/resource/handles/Handle.cpp.o)
work="$(mktemp -d "${TMPDIR:-/tmp}/playhost-repro.XXXXXX")"
trap 'rm -rf "$work"' EXIT
clones=("$work/a/playhost" "$work/second-clone/somewhere/deeper/playhost")
for clone in "${clones[@]}"; do
  git clone --quiet --shared --no-checkout "$root" "$clone"
  git -C "$clone" checkout --quiet "$(git -C "$root" rev-parse "$rev")"
  CCACHE_DISABLE=1 cmake -S "$clone" -B "$clone/build/release" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF >/dev/null
  CCACHE_DISABLE=1 ninja -C "$clone/build/release" -j "$jobs" "$program" "${objects[@]}" >"$clone/build.log" 2>&1 || {
    tail -n 40 "$clone/build.log"
    echo "reproducible: the build in $clone failed"
    exit 1
  }
done
differ=0
for file in "$program" "${objects[@]}"; do
  a="${clones[0]}/build/release/$file"
  b="${clones[1]}/build/release/$file"
  if cmp -s "$a" "$b"; then
    echo "reproducible: $(basename "$file") is identical in both folders ($(stat -c %s "$a") bytes)"
    continue
  fi
  differ=1
  echo "reproducible: $(basename "$file") differs between the two folders; absolute paths in it:"
  for f in "$a" "$b"; do
    strings -a "$f" | grep -F -e "$work" -e "$deps" | sort -u | head -n 10 | sed 's/^/  /'
  done
done
exit "$differ"
