#!/usr/bin/env bash
# Plays damaged copies of the built demo, as a player meets them after a bad download or a full
# disk, and checks that each ends by itself within a time limit, with a non-zero exit code and
# one line naming the file at fault and why: the archive's header or first page changed, the
# archive cut short or deleted, a plain description script beside a damaged archive, a
# syntax error in each of the three start scripts (the description, project and boot scripts),
# a runtime error in the project script, and the walk animation or the sound stage's event bank
# of the archive damaged. The
# damaged copies are made here, from the built demo and the demo's sources, with the build's
# own tools (the scripts are enciphered, inside the archive or beside it). Then a capture of a
# frame the run never reaches fails the run.
#
#     demo-damaged-run.sh <Playhost> <built demo folder> <demo sources (Game/)>
#                         <list of the archive's inputs> <playhost_encipher_script>
#                         <playhost_build_game_data>
set -uo pipefail
program="$1"
demo="$2"
sources="$3"
inputs="$4"
encipher="$5"
buildgamedata="$6"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
# Sound renders into nothing: no sound device is needed.
export PLAYHOST_SOUND_DEVICE=loopback
# A damaged game must end this soon (seconds, under the sanitizers; a healthy start takes less).
limit=15
failures=0
fail() { echo "demo-damaged-run: $*" >&2; failures=$((failures + 1)); }

fresh_copy() { rm -rf "$work/Demo" "$XDG_DATA_HOME"; cp -r "$demo" "$work/Demo"; }

# Inverts `count` bytes of `file` from `offset` on.
invert_bytes() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, offset, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "r+b") as f:
    f.seek(offset)
    data = bytearray(f.read(count))
    f.seek(offset)
    f.write(bytes(b ^ 0xFF for b in data))
EOF
}

# Enciphers the demo's source script `name` (relative to the sources) with `text` appended.
broken_script() {
  local name="$1" text="$2" out="$work/broken/$(basename "$1")"
  mkdir -p "$work/broken"
  { cat "$sources/$name"; printf '\n%s\n' "$text"; } >"$work/broken/plain.lua"
  "$encipher" "$work/broken/plain.lua" "$out" || exit 1
  echo "$out"
}

# Builds the copy's archive from the demo's inputs, with the enciphered `replacement` in place
# of the input of the same name.
rebuild_archive() {
  local replacement="$1" name list=()
  name="$(basename "$replacement")"
  while IFS= read -r input; do
    [ -n "$input" ] || continue
    if [ "$(basename "$input")" = "$name" ]; then list+=("$replacement"); else list+=("$input"); fi
  done <"$inputs"
  "$buildgamedata" "$work/Demo/Demo.kvarch" "${list[@]}" >/dev/null || exit 1
}

# Plays the copy and checks its end: a non-zero exit (`code` when not empty) within the limit,
# and a line matching `line`. Playhost's options follow the three arguments.
expect() {
  local what="$1" line="$2" code="$3"; shift 3
  local start end status ms
  start=$(date +%s%N)
  timeout $((limit * 4)) "$program" "$@" "$work/Demo" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  echo "--- $what: exit $status after $ms ms"
  grep -hE "^(ScriptError|Playhost: (frame|the game))|Demo\.kvarch|_resources_Demo" "$work/out" "$work/err" | head -n 8
  [ "$status" -ne 0 ] || fail "$what: exit code 0"
  [ "$status" -ne 124 ] || fail "$what: still running after $((limit * 4)) s"
  [ -z "$code" ] || [ "$status" -eq "$code" ] || fail "$what: exit code $status, not $code"
  [ "$ms" -le $((limit * 1000)) ] || fail "$what: took $ms ms, more than $limit s"
  grep -qE "$line" "$work/out" "$work/err" || fail "$what: no line matching '$line'"
  # The archive is named by its name, never by a number standing for it.
  ! grep -qE "archive '?[0-9a-f]{8,}'?" "$work/out" "$work/err" || fail "$what: an archive named by a number"
}

archive="$work/Demo/Demo.kvarch"
unreadable="^ScriptError: the game-data archive .*/Demo\.kvarch cannot be read"

fresh_copy
invert_bytes "$archive" 0 4
expect "the archive's header changed" "$unreadable" 1

fresh_copy
# The first page follows the container's header ("KVCZ", page size, page count N, then 8 bytes
# for each page and 8 more: 20 + 8 N bytes); it holds the archive's own header and its index.
pages=$(od -A n -t u4 -j 8 -N 4 "$archive" | tr -d ' ')
invert_bytes "$archive" $((20 + 8 * pages + 16)) 4
expect "the archive's first page changed" "$unreadable" 1

fresh_copy
truncate -s $(($(stat -c %s "$archive") / 2)) "$archive"
expect "the archive cut short" "$unreadable" 1

fresh_copy
rm "$archive"
expect "the archive deleted" "^ScriptError: the game-data archive .*/Demo\.kvarch cannot be found" 1

fresh_copy
cp "$sources/_resources_Demo.lua" "$work/Demo/_resources_Demo.lua"
invert_bytes "$archive" 0 4
expect "a plain description script beside a damaged archive" \
  "^ScriptError: the description script .*/_resources_Demo\.lua failed \(Unencrypted: .*_resources_Demo\.lua\)" 1

fresh_copy
cp "$(broken_script _resources_Demo.lua 'local = 1')" "$work/Demo/_resources_Demo.lua"
expect "a syntax error in the description script" \
  "^ScriptError: the description script .*/_resources_Demo\.lua failed \(.*_resources_Demo\.lua:[0-9]+: " 1

fresh_copy
rebuild_archive "$(broken_script Scripts/_project.lua 'local = 1')"
expect "a syntax error in the project script" "^ScriptError: the start script _project\.lua failed \(@?_project\.lua:[0-9]+: " 1

fresh_copy
rebuild_archive "$(broken_script Scripts/_project.lua 'local nothing = nil nothing.field = 1')"
expect "a runtime error in the project script" "^ScriptError: the start script _project\.lua failed \(@?_project\.lua:[0-9]+: " 1

fresh_copy
rebuild_archive "$(broken_script Scripts/_boot.lua 'local = 1')"
expect "a syntax error in the boot script" "^ScriptError: the start script _boot\.lua failed \(@?_boot\.lua:[0-9]+: " 1

# The crab's walk cycle replaced by bytes that are no animation: the demo's first stage loads
# what its later waits come from, so the run ends at once, naming it, instead of waiting for
# the walk stages later.
fresh_copy
mkdir -p "$work/broken"
printf 'not an animation' >"$work/broken/crab_walk.anm"
walk_source="$(grep -m1 '/crab_walk\.anm\.json$' "$inputs")"
list=()
while IFS= read -r input; do
  [ -n "$input" ] || continue
  if [ "$input" = "$walk_source" ]; then list+=("$work/broken/crab_walk.anm"); else list+=("$input"); fi
done <"$inputs"
"$buildgamedata" "$work/Demo/Demo.kvarch" "${list[@]}" >/dev/null || exit 1
expect "a walk animation damaged" "^ScriptError: demo stage 'game data' failed: .*the engine cannot load crab_walk\.anm" 1

# The sound stage's event bank cut short: the bank resource only finds the file, the audio
# thread reads it and reports the failure back: the demo's first stage asks for the bank up
# front, and the title's wait ends the run naming it instead of the sound stage's.
fresh_copy
mkdir -p "$work/broken"
bank_source="$(grep -m1 '/demo_sound\.bank\.txt$' "$inputs")"
"$buildgamedata" --bank "$work/broken/demo_sound.bank" "$bank_source" >/dev/null || exit 1
truncate -s $(($(stat -c %s "$work/broken/demo_sound.bank") / 2)) "$work/broken/demo_sound.bank"
list=()
while IFS= read -r input; do
  [ -n "$input" ] || continue
  if [ "$input" = "$bank_source" ]; then list+=("$work/broken/demo_sound.bank"); else list+=("$input"); fi
done <"$inputs"
"$buildgamedata" "$work/Demo/Demo.kvarch" "${list[@]}" >/dev/null || exit 1
expect "a sound bank damaged" "^ScriptError: demo stage 'title gone' failed: .*the engine cannot load demo_sound\.bank" 1
grep -q "Sound: the event bank demo_sound\.bank cannot be loaded" "$work/out" "$work/err" ||
  fail "a sound bank damaged: no line naming the bank the audio thread could not load"

# A capture of a frame the run never reaches (it quits after 2) fails the run.
fresh_copy
expect "a capture of a frame never reached" "^Playhost: frame 5 was not reached; nothing captured$" 1 \
  --frames 2 --capture-frame 5 "$work/never.png"
[ ! -e "$work/never.png" ] || fail "a capture of a frame never reached was written"

[ "$failures" -eq 0 ] || { echo "demo-damaged-run: $failures failures" >&2; exit 1; }
echo "demo-damaged-run: passed"
