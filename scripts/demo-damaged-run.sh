#!/usr/bin/env bash
# Plays damaged copies of the built demo, as a player meets them after a bad download or a full
# disk, and checks that each ends by itself within a time limit, with a non-zero exit code and
# one line naming the file at fault and why: the archive's header or first page changed, the
# archive cut short or deleted, a plain description script beside a damaged archive, a
# syntax error in each of the three start scripts (the description, project and boot scripts),
# a runtime error in the project script, and the walk animation or the sound stage's event bank
# of the archive damaged. Two damaged pages the start-up checks do not read (a page's start
# offset in the container's table changed, bytes inside a later page inverted) let the demo play
# on: the first read of the page prints a line naming the page, the archive and the resource,
# which the play checks count as a fault (scripts/demo-faults.sh). The "dialog idles" stage's
# dialog without its second idle's transition or its second wait fails that stage. The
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
source "$(dirname "${BASH_SOURCE[0]}")/demo-faults.sh"
# Sound renders into nothing: no sound device is needed.
export PLAYHOST_SOUND_DEVICE=loopback
# A damaged game must end by itself this soon (seconds): the limit catches a run that goes on
# instead of ending, and holds on a loaded machine (a case takes a second or two alone under the
# sanitizers, and was seen taking over 60 s beside other builds).
limit=90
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

# The "dialog idles" stage's dialog without its second idle's own transition, and without its
# second wait: the stage fails, with frames of 150 ms (the preferences "Headless Frame Rate" and
# "Demo Stages": only that stage and the two it needs).
for damage in "transition| time 0.5 style linear|crab_wave\.chore gave way 0\.[0-9]+ s into crab_shrug\.chore" \
              "second wait|^script idle_shrug_wait.*|the dialog ended before its second wait"; do
  IFS='|' read -r what cut message <<<"$damage"
  fresh_copy
  mkdir -p "$work/broken" "$XDG_DATA_HOME/Kelvane Games/Demo"
  sed -E "s/$cut//" "$sources/Data/demo_idle.dlog.txt" >"$work/broken/demo_idle.dlog.txt"
  rebuild_archive "$work/broken/demo_idle.dlog.txt"
  printf '%s\n' 'float Headless Frame Rate = 6.6667' 'string Demo Stages = scene, agents, dialog idles' >"$work/prefs.prop.txt"
  "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" >/dev/null || exit 1
  expect "the idle dialog's $what missing" "^ScriptError: demo stage 'dialog idles' failed: demo_idle\.lua:[0-9]+: $message" 1
done

# Plays the copy (on the headless device) until a line names a damaged page, then ends it: the
# line must name the page of Demo.kvarch and the resource read, and count as a play's fault.
expect_damaged_page() {
  local what="$1" pid faults=""
  VK_ICD_FILENAMES="$work/no-such-driver.json" timeout 600 "$program" "$work/Demo" >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
  for _ in $(seq 6000); do
    faults="$(demo_faults "$work/out" "$work/err")"
    [ -z "$faults" ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "--- $what"
  echo "$faults"
  [ -n "$faults" ] || { fail "$what: no line names the damaged page (a play check would pass)"; return; }
  echo "$faults" | grep -qE ": page [0-9]+ of Demo\.kvarch, reading [^ ]*[A-Za-z][^ ]*\.[A-Za-z0-9]+( |$)" ||
    fail "$what: the line does not name Demo.kvarch and the resource read"
}

# A page's start offset in the container's table (page N's at byte 12 + 8 N) moved by 4096: the
# page before it and the page itself no longer decompress to their size.
fresh_copy
python3 - "$archive" <<'EOF2'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(53)
    byte = f.read(1)[0]
    f.seek(53)
    f.write(bytes([byte ^ 16]))
EOF2
expect_damaged_page "a page's start offset changed"

# 64 bytes inverted in the middle of page 73's stored bytes.
fresh_copy
page_start=$(od -A n -t u8 -j $((12 + 8 * 73)) -N 8 "$archive" | tr -d ' ')
page_end=$(od -A n -t u8 -j $((12 + 8 * 74)) -N 8 "$archive" | tr -d ' ')
invert_bytes "$archive" $(((page_start + page_end) / 2 - 32)) 64
expect_damaged_page "64 bytes inside page 73 inverted"

# A capture of a frame the run never reaches (it quits after 2) fails the run.
fresh_copy
expect "a capture of a frame never reached" "^Playhost: frame 5 was not reached; nothing captured$" 1 \
  --frames 2 --capture-frame 5 "$work/never.png"
[ ! -e "$work/never.png" ] || fail "a capture of a frame never reached was written"

[ "$failures" -eq 0 ] || { echo "demo-damaged-run: $failures failures" >&2; exit 1; }
echo "demo-damaged-run: passed"
