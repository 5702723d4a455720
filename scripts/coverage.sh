#!/usr/bin/env bash
# A developer's tool, not part of the test command: which functions of the engine a play of the
# demo reaches. Builds Playhost, the demo and the programs its test runs need with GCC's
# coverage counters (unoptimised, in build/coverage), plays the demo the way the play command
# does (default preferences, no web services, user folders in a temporary folder) and then the
# way the test suite does (scripts/demo-play.sh: with the web-service fakes, without a Vulkan
# driver, under the classic dialog system), and writes what ran:
#
#     build/coverage/report/functions.tsv   file, line, calls, function (every function of Engine/)
#     build/coverage/report/files.tsv       file, functions reached, functions in all
#     build/coverage/report/unreached.txt   the functions that never ran, by file
#
#     bash scripts/coverage.sh [--play-only | --tests-only] [extra Playhost arguments...]
#
# It has no threshold, but a report of plays that did not run whole measures too little: it fails
# (exit code 1, the report written all the same) when the first play does not reach the demo's
# end ("Demo: every stage passed" and exit code 0) or does not end within 1800 s
# (`PLAYHOST_COVERAGE_PLAY_LIMIT=<seconds>` sets another limit), or a play of the
# test suite fails (each bounded by scripts/demo-play.sh). Each play
# has its user folders and its instance lock (XDG_RUNTIME_DIR) in a folder of its own, so another
# Playhost running on the machine cannot end it at its start. `PLAYHOST_SETUP=0` skips the set-up
# of a machine that already has it; `PLAYHOST_JOBS=N` limits the build's parallel jobs (all cores
# by default).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="both"
case "${1:-}" in
  --play-only) runs="play"; shift ;;
  --tests-only) runs="tests"; shift ;;
esac
if [ "${PLAYHOST_SETUP:-1}" != "0" ]; then bash "$root/scripts/setup.sh" || exit 1; fi
deps="${PLAYHOST_DEPS:-$root/.deps}"
build="$root/build/coverage"
report="$build/report"

# Unoptimised, so that every function keeps its own counters; no unity batches, so that each
# counter file belongs to one source file; the tests are configured only for the web-service
# fakes that the suite's demo runs talk to.
cmake -S "$root" -B "$build" -G Ninja -DPLAYHOST_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0 --coverage" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0 --coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DPLAYHOST_TESTS=ON -DPLAYHOST_BENCHMARKS=OFF \
  -DPLAYHOST_UNITY=OFF >/dev/null || exit 1
cmake --build "$build" -j "${PLAYHOST_JOBS:-$(nproc)}" --target Playhost demo_game playhost_encipher_script playhost_wav_check \
  playhost_build_game_data playhost_loopback_services || exit 1
program="$build/Engine/GameEngine/Playhost"
demo="$build/Demo"

# Counters from an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete

lavapipe_icd="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -n 1)"
export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$lavapipe_icd}"
failed=()
if [ "$runs" != "tests" ]; then
  # As the play command plays it: the default preferences of a new user, headless unless a
  # display is set; the instance lock in the play's own runtime folder.
  home="$(mktemp -d)"
  mkdir -p "$home/run"
  echo "coverage: playing the demo as the play command does"
  # A demo that never ends (a stage that waits forever) fails here instead of hanging the
  # command: the limit of scripts/play-check.sh's play at the same preferences. A program whose
  # shutdown hangs too (a wait for the GPU that never ends) is killed a minute after.
  play_limit="${PLAYHOST_COVERAGE_PLAY_LIMIT:-1800}"
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/run" timeout -k 60 "$play_limit" "$program" "$@" "$demo" >"$build/play.log" 2>&1
  status=$?
  echo "coverage: the play ended with exit code $status (its console: $build/play.log)"
  rm -rf "$home"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    failed+=("the play did not end within $play_limit s and was stopped (its last lines: $(tail -n 2 "$build/play.log" | tr '\n' ' '))")
  elif [ "$status" -ne 0 ] || ! grep -qx "Demo: every stage passed" "$build/play.log"; then
    failed+=("the play did not reach the demo's end (no \"Demo: every stage passed\" and exit code 0 in $build/play.log; its last lines: $(tail -n 2 "$build/play.log" | tr '\n' ' '))")
  fi
fi
if [ "$runs" != "play" ]; then
  echo "coverage: playing the demo as the test suite does (scripts/demo-play.sh)"
  tools="$build/Engine/Tools"
  status=0
  for play in vulkan without-vulkan failing-boot; do
    bash "$root/scripts/demo-play.sh" "$play" "$program" "$demo" "$tools/playhost_encipher_script" \
      "$tools/playhost_wav_check" "$tools/playhost_build_game_data" "$build/Engine/Tests/playhost_loopback_services" ||
      status=$?
  done >"$build/tests-play.log" 2>&1
  echo "coverage: the test plays ended with exit code $status (their console: $build/tests-play.log)"
  [ "$status" -eq 0 ] || failed+=("a play of the test suite failed (see $build/tests-play.log)")
fi

rm -rf "$report"
mkdir -p "$report/gcov"
echo "coverage: reading the counters"
python3 - "$root" "$build" "$report" <<'EOF'
import gzip, json, os, subprocess, sys
from collections import defaultdict
root, build, report = sys.argv[1:4]
engine = os.path.join(root, "Engine") + os.sep
# The engine's own objects: the areas, the backends and the program (not tests or tools).
objects = []
for folder, _, files in os.walk(os.path.join(build, "Engine")):
    if os.sep + "Tests" + os.sep in folder + os.sep or os.sep + "Tools" + os.sep in folder + os.sep:
        continue
    objects += [os.path.join(folder, f) for f in files if f.endswith(".gcno")]
functions = {}
work = os.path.join(report, "gcov")
for i in range(0, len(objects), 200):
    batch = objects[i:i + 200]
    subprocess.run(["gcov", "--json-format", "--preserve-paths"] + batch, cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in os.listdir(work):
        with gzip.open(os.path.join(work, name), "rt") as f:
            data = json.load(f)
        os.remove(os.path.join(work, name))
        for entry in data.get("files", []):
            path = os.path.normpath(os.path.join(data.get("current_working_directory", ""), entry["file"]))
            if not os.path.exists(path) and "Engine/" in entry["file"]:
                # A compiler cache with a base folder records sources relative to the build
                # folder's own: the tree's Engine/ is the one meant.
                path = os.path.join(root, entry["file"][entry["file"].index("Engine/"):])
            if not path.startswith(engine) or "/Tests/" in path or "/Tools/" in path:
                continue
            rel = os.path.relpath(path, root)
            for fn in entry.get("functions", []):
                key = (rel, fn["start_line"], fn.get("demangled_name", fn["name"]))
                functions[key] = max(functions.get(key, 0), fn["execution_count"])
by_file = defaultdict(lambda: [0, 0])
with open(os.path.join(report, "functions.tsv"), "w") as out:
    out.write("file\tline\tcalls\tfunction\n")
    for (rel, line, name), calls in sorted(functions.items()):
        out.write(f"{rel}\t{line}\t{calls}\t{name}\n")
        by_file[rel][1] += 1
        if calls > 0:
            by_file[rel][0] += 1
with open(os.path.join(report, "files.tsv"), "w") as out:
    out.write("file\treached\tfunctions\n")
    for rel, (reached, total) in sorted(by_file.items()):
        out.write(f"{rel}\t{reached}\t{total}\n")
with open(os.path.join(report, "unreached.txt"), "w") as out:
    current = None
    for (rel, line, name), calls in sorted(functions.items()):
        if calls == 0:
            if rel != current:
                out.write(f"\n{rel}\n")
                current = rel
            out.write(f"  {line}: {name}\n")
reached = sum(1 for c in functions.values() if c > 0)
print(f"coverage: {reached} of {len(functions)} functions of Engine/ ran, in {len(by_file)} files; "
      f"report in {report}")
EOF
rmdir "$report/gcov" 2>/dev/null
if [ "${#failed[@]}" -gt 0 ]; then
  for why in "${failed[@]}"; do echo "coverage: failed: $why"; done
  exit 1
fi
exit 0
