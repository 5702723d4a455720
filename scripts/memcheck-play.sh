#!/usr/bin/env bash
# Plays the demo under Valgrind's memcheck, headless on the Vulkan device (lavapipe) at
# 640x360, for a number of frames, and prints every error memcheck reports in the engine's own
# frames: invalid reads and writes, jumps and moves that depend on uninitialised bytes, bad
# frees. Errors entirely inside the driver or the system's libraries are counted, not shown.
# Uses the Release build of the play command (build/release; built here when missing). The
# engine heap takes its blocks from the system allocator here (mimalloc is kept out), so that
# memcheck sees each block's bounds. Slow: memcheck runs the program, lavapipe's drawing
# included, some fifty times slower. Not part of CI; run it after changing the GPU layer.
#
#   bash scripts/memcheck-play.sh [frames, default 240]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
frames="${1:-240}"
build="$root/build/release"
if [ ! -x "$build/Engine/GameEngine/Playhost" ] || [ ! -d "$build/Demo" ]; then
  bash "$root/scripts/setup.sh"
  deps="${PLAYHOST_DEPS:-$root/.deps}"
  cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DPLAYHOST_TESTS=OFF -DPLAYHOST_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j 3 --target Playhost demo_game playhost_build_game_data
fi
command -v valgrind >/dev/null || { echo "memcheck-play: valgrind is not installed (apt-get install valgrind)"; exit 1; }
source "$root/scripts/temp-user-folders.sh"
cp -r "$build/Demo" "$work/Demo"
# The user's preferences: the small back buffer.
mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
printf 'vector2 Fullscreen Size = 640, 360\n' >"$work/prefs.prop.txt"
"$build/Engine/Tools/playhost_build_game_data" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" >/dev/null
# A library of mimalloc's name without its functions: the engine heap falls back to malloc.
mkdir -p "$work/lib"
printf 'void playhost_memcheck_no_mimalloc(void) {}\n' | cc -shared -fPIC -x c - -o "$work/lib/libmimalloc.so.2"
export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json | head -n 1)}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
log="$work/memcheck.log"
status=0
# lavapipe compiles shaders into memory at run time: memcheck must see code written there.
LD_LIBRARY_PATH="$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" PLAYHOST_SOUND_DEVICE=loopback \
  PLAYHOST_SOUND_WAV="$HOME/render.wav" \
  valgrind --tool=memcheck --smc-check=all-non-file --error-limit=no --num-callers=40 --track-origins=yes \
  --log-file="$log" "$build/Engine/GameEngine/Playhost" --frames "$frames" "$work/Demo" >"$work/out" 2>&1 || status=$?
grep -E '^Playhost: ' "$work/out" || true
checked=0
python3 - "$log" "$build/Engine/GameEngine/Playhost" <<'EOF' || checked=$?
import re, sys
log, program = sys.argv[1], sys.argv[2]
blocks, current = [], []
for line in open(log, errors="replace"):
    text = re.sub(r"^==\d+== ?", "", line.rstrip("\n"))
    if text == "":
        if current:
            blocks.append(current)
        current = []
    else:
        current.append(text)
if current:
    blocks.append(current)
kinds = ("Invalid read", "Invalid write", "Invalid free", "Mismatched free", "Conditional jump",
         "Use of uninitialised", "Syscall param", "Source and destination overlap")
errors = [b for b in blocks if b[0].startswith(kinds)]
def in_engine(block):
    return any(("(in " + program + ")") in l or re.search(r"\((?:\./)?Engine/[^:]+:\d+\)", l) for l in block)
engine = [b for b in errors if in_engine(b)]
summary = [l for b in blocks for l in b if l.startswith("ERROR SUMMARY")]
print("memcheck: %d error(s) in all, %d with engine frames" % (len(errors), len(engine)))
for b in engine:
    print("\n".join("  " + l for l in b))
    print()
if summary:
    print("memcheck: " + summary[-1])
sys.exit(1 if engine else 0)
EOF
[ "$status" -eq 0 ] || { echo "memcheck-play: Playhost exited with $status"; exit 1; }
# A play that ended before its frames (a start that failed, a copy that found the lock taken)
# checked nothing.
grep -qE "^Playhost: $frames frames, shutdown complete, exit code 0$" "$work/out" ||
  { echo "memcheck-play: Playhost did not play its $frames frames to a complete shutdown"; tail -n 5 "$work/out"; exit 1; }
exit "$checked"
