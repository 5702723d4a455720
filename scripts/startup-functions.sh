#!/usr/bin/env bash
# Writes cmake/startup-functions.txt: the program's own functions that a start runs, sorted by name
# (so that the list changes only where the set does: the order they first run in varies from run to
# run with the threads, and measured no better). The program's link (playhost_fast_start) places
# them side by side at the head of its code, so that a start faults in a few hundred pages of code instead of most of them. The runs
# are those the start-up benchmarks time, each under Valgrind's callgrind, which sees every
# function called: `--help`; one frame of the tests' idle game without sound output and with the
# default output; the demo to its title's first frame on the Vulkan device (lavapipe), when
# lavapipe is installed. Needs valgrind and the Release benchmark build (scripts/bench.sh makes it).
# Run it after changing what the start runs and commit the list; names the program no longer has
# are skipped by the link, new functions are only placed elsewhere.
#
#   bash scripts/startup-functions.sh [build folder, default build/bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
program="$(realpath "$build/Engine/GameEngine/Playhost")"
idle_game="$build/Engine/Benchmarks/StartupGame"
demo="$build/Demo"
out="$root/cmake/startup-functions.txt"
command -v valgrind >/dev/null || { echo "startup-functions: valgrind is not installed (apt-get install valgrind)"; exit 1; }
for needed in "$program" "$idle_game" "$demo"; do
  [ -e "$needed" ] || { echo "startup-functions: $needed is missing (build it with scripts/bench.sh)"; exit 1; }
done
source "$root/scripts/temp-user-folders.sh"
export PLAYHOST_GPU=headless

# callgrind <name> <PLAYHOST_SOUND_DEVICE> <arguments...>: one run's profile in $work/<name>.out,
# after a run of its own as the benchmarks make one: a player's later starts find the preferences
# (and the shader caches) the first one made. A run of a game must end in a complete shutdown: one
# that stopped at its start profiled too little.
callgrind() {
  local name="$1" sound="$2"
  shift 2
  PLAYHOST_SOUND_DEVICE="$sound" "$program" "$@" >/dev/null 2>&1 || true
  PLAYHOST_SOUND_DEVICE="$sound" valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/$name.out" "$program" "$@" >"$work/$name.log" 2>"$work/$name.err" ||
    { echo "startup-functions: the run '$name' failed (valgrind's output: $work/$name.err)"; cat "$work/$name.err"; exit 1; }
  if [ "$name" != help ] && ! grep -qE "^Playhost: [0-9]+ frames, shutdown complete, exit code 0$" "$work/$name.log"; then
    echo "startup-functions: the run '$name' did not shut down completely:"; tail -n 5 "$work/$name.log"; exit 1
  fi
}
callgrind help none --help
callgrind idle none --frames 1 "$idle_game"
callgrind idle-sound default --frames 1 "$idle_game"
profiles=("$work/help.out" "$work/idle.out" "$work/idle-sound.out")
icd="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -1 || true)"
if [ -n "$icd" ]; then
  VK_ICD_FILENAMES="$icd" PLAYHOST_GPU=vulkan XDG_CACHE_HOME="$work/cache" callgrind title none \
    --capture-overlay in 1 "$work/title.png" --quit-after-captures "$demo"
  profiles+=("$work/title.out")
else
  echo "startup-functions: lavapipe is not installed; the demo's title run is left out"
fi

# Callgrind names a function once, as "fn=(id) name" or "cfn=(id) name", and by "(id)" after; the
# object it belongs to likewise ("ob=" / "cob="). A function counts when it ran in the program's
# own object; compiler clones keep their suffixes (".constprop.0"), which are symbol names too.
python3 - "$program" "${profiles[@]}" >"$out.new" <<'EOF'
import re, sys
program = sys.argv[1]
seen, order = set(), []
for path in sys.argv[2:]:
    objects, functions, current = {}, {}, None
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                objects[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                current = objects.get(m.group(2))
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m:
            continue
        if m.group(3):
            functions[m.group(2)] = m.group(3).split("'")[0]
        name = functions.get(m.group(2))
        if m.group(1) == "fn" and current == program and name and re.fullmatch(r"[\w.$]+", name) \
                and not name.startswith("0x") and name not in seen:
            seen.add(name)
            order.append(name)
print("\n".join(order))
EOF
LC_ALL=C sort -u -o "$out.new" "$out.new"
mv "$out.new" "$out"
echo "startup-functions: $(wc -l <"$out") functions written to $out"
