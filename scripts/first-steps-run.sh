#!/usr/bin/env bash
# Plays the example game of docs/making-a-game.md (built into <game folder>) headless, as a
# player starts it, and checks it end to end: exit code 0 after its last line, each of its steps'
# lines in order (through its dialog, its load and its new game), the save and the preferences
# it wrote in the user's folder, the one console line about the sign that has no font yet, and
# no script error, resource that failed to load or key read that is not there. Then plays its
# classic run (<classic folder>: the game with the classic dialog system) and checks its lines,
# and its sound, rendered through the loopback device: the classic voiced line, then the music
# and the ambience each halved half-way through (the music by the preference "Volume Music").
#     first-steps-run.sh <Playhost> <game folder> <classic folder> <playhost_wav_check>
set -uo pipefail
program="$1"
game="$2"
classic="$3"
wav_check="$4"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "first-steps-run: $*" >&2; echo "--- output"; cat "$work/out"; echo "--- errors"; tail -n 40 "$work/err"; exit 1; }

# Plays <folder> with fresh user folders; the output in $work/out and $work/err.
play() {
  rm -rf "$HOME" && mkdir -p "$HOME"
  timeout 600 "$program" "$1" >"$work/out" 2>"$work/err"
  status=$(playhost_run_status $? "$work/out" "$work/err")
  [ "$status" -eq 0 ] || fail "exit code $status"
}
# Fails unless the lines of the game (those starting with "FirstSteps: ") are the arguments.
expect_lines() {
  actual="$(grep '^FirstSteps: ' "$work/out" | grep -v '^FirstSteps: \(the chime rang\|no chime\)')"
  [ "$actual" == "$(printf '%s\n' "$@")" ] || fail "the game's lines are out of order or missing"
}
# What no play may print: a script error, a failed load, a key read or set that is not there.
expect_clean() {
  grep -qE "^Playhost: [0-9]+ frames, shutdown complete, exit code 0$" "$work/out" || fail "no complete shutdown"
  ! grep -q "No property" "$work/out" "$work/err" || fail "a script read a key that is not there"
  ! grep -q "^Property .* is not in " "$work/out" "$work/err" || fail "a script set a key that is not there"
  ! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported"
  ! grep -q "Failed to load" "$work/out" "$work/err" || fail "a resource failed to load"
}

play "$game"
expect_lines \
  "FirstSteps: the project script ran" \
  "FirstSteps: the rock stands at (1.5, 0, -1); a gull flies over the beach" \
  "FirstSteps: the crab walked through the tide pool: crab entered, crab left tide_pool" \
  "FirstSteps: the crab danced" \
  "FirstSteps: the sign reads: Welcome to the beach." \
  "FirstSteps: the graph dialog system runs: DlgIs20SystemEnabled() is true" \
  "FirstSteps: the crab said \"Hello, crab.\" on the caption; key 1 took \"Any shells today?\"; nodes Exchange, Choices, Exchange, Exit" \
  "FirstSteps: line 18878465 in english: The tide comes in at noon." \
  "FirstSteps: the crab said its voiced line, its mouth moved by the line's phoneme keys" \
  "FirstSteps: the crab carries limpet, periwinkle; the hermit still cockle, whelk" \
  "FirstSteps: the hermit danced the crab's chore, and its happiness went back to 0" \
  "FirstSteps: the tide turned after half a second; the dance's waiting thread waited through its fade-out and went on at its kill" \
  "FirstSteps: the spray spawned about ten drops in a second, about five alive at once; the plain emitter at most one; stopped, the spray spawned none" \
  "FirstSteps: the rock pool opened beside the beach (its starfish has 5 arms) and closed again" \
  "FirstSteps: the preference FirstSteps Shells Found is 2" \
  "FirstSteps: saved as first_steps_slot and loading it" \
  "FirstSteps: after the load the crab stands where the save found it, half-way back, and walks no further; the gull is gone" \
  "FirstSteps: the crab still carries limpet, periwinkle; the preference FirstSteps Shells Found is still 2" \
  "FirstSteps: the beach's ambience played; its music played on into the tide flats" \
  "FirstSteps: starting a new game" \
  "FirstSteps: after the new game no scene is open and the game's state is empty; the preference is still 2" \
  "FirstSteps: done"
grep -qE "^FirstSteps: (the chime rang|no chime: the machine has no sound output)$" "$work/out" || fail "no line of the chime"
[ -f "$XDG_DATA_HOME/Kelvane Games/FirstSteps/first_steps_slot.bundle" ] || fail "no save in the user's folder"
[ -f "$XDG_DATA_HOME/Kelvane Games/FirstSteps/prefs.prop" ] || fail "no preferences in the user's folder"
[ "$(grep -c "^Text: the text agent 'sign' has text but no font that loads" "$work/out")" -eq 1 ] ||
  fail "the sign without a font is not named exactly once"
expect_clean

PLAYHOST_SOUND_DEVICE=loopback PLAYHOST_SOUND_WAV="$work/classic.wav" play "$classic"
expect_lines \
  "FirstSteps: the project script ran" \
  "FirstSteps: the classic dialog system runs: DlgIs20SystemEnabled() is false; the database is english" \
  "FirstSteps: the crab's chat offered Ask about shells / Say goodbye | Say thanks | Ask about shells / Say goodbye" \
  "FirstSteps: the crab's chat said CRAB: Hello, crab. | PLAYER: Any shells today? | CRAB: Two, by the rock. | PLAYER: Thanks! | PLAYER: Goodbye, crab." \
  "FirstSteps: the crab said its classic voiced line, its mouth moved by the line's phoneme keys" \
  "FirstSteps: the music and the ambience played at full and then at half, each on a bus of its own" \
  "FirstSteps: done"
expect_clean
! grep -q "No actor-agent mapper" "$work/out" "$work/err" || fail "a line's speaker was looked up without the agent map"
# The voiced line's 600 Hz voice, then the 330 Hz music and the 220 Hz ambience, each 6 dB lower
# after its first second (each lasts at least its two seconds of game time).
"$wav_check" "$work/classic.wav" 600:0.8 330:2:-6:+ 220:2:-6:+ >"$work/wav" 2>&1 ||
  { cat "$work/wav"; fail "the classic run's sound is not the voiced line, then the music and the ambience halved"; }
echo "first-steps-run: passed"
