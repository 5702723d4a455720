#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Playhost optimised and runs it on the demo game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=Release \
  -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Playhost
exec "$build/Engine/GameEngine/Playhost" "$root/Game" "$@"
