#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Playhost optimised together with the demo game (from
# Game/ into build/release/Demo) and plays the demo. Extra arguments go to Playhost (before
# the game folder, e.g. --frames N). Exits with the program's exit code: 0 when the demo ran
# to its end. PLAYHOST_PLAY_BUILD_ONLY=1 builds and plays nothing (CI builds before it plays).
# PLAYHOST_JOBS=N limits the build's parallel jobs (all cores by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/release"
# Unity batches: each area's files are compiled 32 at a time, which makes a first build of the
# optimised program a fraction of its time one file at a time. Optimised at -O2 (CMake's Release
# default is -O3, whose extra inlining and vectorising cost compile time the demo does not need).
cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF -DPLAYHOST_UNITY=ON -DPLAYHOST_UNITY_BATCH_SIZE=32 >/dev/null
cmake --build "$build" -j "${PLAYHOST_JOBS:-$(nproc)}" --target Playhost demo_game
if [ "${PLAYHOST_PLAY_BUILD_ONLY:-0}" = 1 ]; then exit 0; fi
exec "$build/Engine/GameEngine/Playhost" "$@" "$build/Demo"
