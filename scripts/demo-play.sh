#!/usr/bin/env bash
# Plays the built demo game headless, as a player would start it, and checks it end to end. The
# first argument names the play (each is a CTest test of its own, so they run side by side):
#   vulkan          on the Vulkan device, offscreen (no display): the console lines that mark
#                   each stage in order, the save file in the user's folder, the sound it
#                   rendered, no script error and exit code 0. Then, from the cloud save it
#                   left, with the classic dialog system (a second project archive beside the
#                   demo's) through its classic dialog stage.
#   without-vulkan  without a Vulkan driver: one console line says so and the headless device
#                   draws; a second game plays in the same process.
#   failing-boot    a game whose boot script fails ends with a "ScriptError" line and a
#                   non-zero exit code.
#   stretched-frames  the stages the "dialog idles" stage needs and that stage, on the headless
#                   device, with every frame at least 150 ms long, then 250 ms: its checks do
#                   not depend on how long a frame takes.
# The user folders (HOME, XDG) and the instance lock live in a temporary folder of the play's own.
#
# The online stage talks to the web-service fakes (playhost_loopback_services) on 127.0.0.1, at
# ports the system picks; their address reaches the game as "Kelvane API URL" in the user's
# "prefs.prop".
#
#     demo-play.sh vulkan|without-vulkan|failing-boot <Playhost> <built demo folder>
#                  <playhost_encipher_script> <playhost_wav_check> <playhost_build_game_data>
#                  <playhost_loopback_services>
set -uo pipefail
play="$1"
program="$2"
demo="$3"
encipher="$4"
wavcheck="$5"
buildgamedata="$6"
services="$7"
case "$play" in
  vulkan | without-vulkan | failing-boot | stretched-frames) ;;
  *) echo "usage: demo-play.sh vulkan|without-vulkan|failing-boot|stretched-frames <Playhost> <demo> <tools>..." >&2; exit 2 ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
source "$(dirname "${BASH_SOURCE[0]}")/demo-faults.sh"
# no_faults <what>: the run read no damaged page of the game's archive.
no_faults() {
  local faults
  faults="$(demo_faults "$work/out" "$work/err")"
  [ -z "$faults" ] || fail "$1 read damaged game data: $faults"
}
services_pid=""
stop_services() { [ -z "$services_pid" ] || { kill -TERM "$services_pid" 2>/dev/null; wait "$services_pid"; services_pid=""; }; }
fail() { stop_services; echo "demo-play: $*" >&2; exit 1; }
trap 'stop_services; rm -rf "$work"' EXIT
# expect_demo_lines <failure message> <line>...: the run's "Demo: " lines are these, in order;
# otherwise their difference is shown and the run fails.
expect_demo_lines() {
  local message="$1" actual
  shift
  actual="$(grep -E '^Demo: ' "$work/out")"
  if [ "$actual" != "$(printf '%s\n' "$@")" ]; then
    diff <(printf '%s\n' "$@") <(echo "$actual")
    fail "$message"
  fi
}


# The full-screen size of every run (the user's "Fullscreen Size").
small_screen="640, 360"
# Starts the web-service fakes and writes their address into the user's preferences.
start_services() {
  rm -rf "$work/services"
  mkdir -p "$work/services" "$XDG_DATA_HOME/Kelvane Games/Demo"
  # Cloud content: a description (enciphered, as the engine runs them) and a note of its own.
  mkdir -p "$work/services/cloud_content"
  printf '%s\n' 'local set = CreateResourceLocationConfiguration("DemoCloudContent")' \
    'set.enableMode = "constant"' 'set.logicalDestination = "<>"' 'RegisterResourceLocationConfiguration(set)' \
    >"$work/services/cloud_description.lua"
  "$encipher" "$work/services/cloud_description.lua" "$work/services/cloud_content/_resources_DemoCloudContent.lua" ||
    fail "the cloud content's description could not be enciphered"
  printf 'Tide tables for Mistral Cove\n' >"$work/services/cloud_content/demo_cloud_note.txt"
  "$services" "$work/services" &
  services_pid=$!
  for _ in $(seq 600); do [ -s "$work/services/url" ] && break; sleep 0.1; done
  [ -s "$work/services/url" ] || fail "the web-service fakes did not start"
  printf 'string Kelvane API URL = %s\n' "$(cat "$work/services/url")" >"$work/services/prefs.prop.txt"
  # File sync: the fakes' base address, and the file set they serve as "harbour_charts".
  printf 'string Kelvane File Sync URL = %s/1/syncfs/\n' "$(cat "$work/services/url")" >>"$work/services/prefs.prop.txt"
  # Audience voting: the fakes' room server, for the demo's voting stage.
  printf 'string Demo Voting Room = %s\n' "$(cat "$work/services/room_port")" >>"$work/services/prefs.prop.txt"
  # Idle slots: the background slot's defaults, which the "animation scripts" stage edits.
  printf 'idleslot Idle Defaults: Background Slot = -998\n' >>"$work/services/prefs.prop.txt"
  # A small back buffer: lavapipe draws every frame on the CPU, and nothing here is compared.
  printf 'vector2 Fullscreen Size = %s\n' "$small_screen" >>"$work/services/prefs.prop.txt"
  # The demo's checks that a missing chore and animation are refused by name.
  printf 'bool Demo Checks Missing Resources = true\n' >>"$work/services/prefs.prop.txt"
  [ -z "${extra_prefs:-}" ] || printf '%s\n' "$extra_prefs" >>"$work/services/prefs.prop.txt"
  mkdir -p "$work/services/syncfs"
  printf 'string Chart = Mistral Cove soundings\n' >"$work/services/harbour_chart.prop.txt"
  "$buildgamedata" --files "$work/services/syncfs" "$work/services/harbour_chart.prop.txt" ||
    fail "the synchronised file set could not be written"
  "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/services/prefs.prop.txt" ||
    fail "the preferences could not be written"
}

# The demo on the Vulkan device, with the web-service fakes and sound through the loopback device.
play_on_vulkan() {
  # The game folder is copied: the program writes nothing into the build tree.
  cp -r "$demo" "$work/Demo"
  # Sound renders through the loopback device into a WAV file in the user's folder.
  render="$HOME/demo-render.wav"
  start_services
  # A demo that never quits (a load that keeps booting the game afresh) fails here, not in CI's timeout.
  PLAYHOST_SOUND_DEVICE=loopback PLAYHOST_SOUND_WAV="$render" timeout 900 "$program" "$work/Demo" >"$work/out" 2>"$work/err"
  status=$?
  status=$(playhost_run_status "$status" "$work/out" "$work/err")
  stop_services
  echo "--- standard output (Demo lines)"; grep -E '^(Demo|Playhost):' "$work/out"
  echo "--- standard error"; cat "$work/err"
  [ "$status" -eq 0 ] || fail "Playhost exited with $status"
  ! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported"
  grep -qE "^Playhost: [0-9]+ frames, shutdown complete, exit code 0$" "$work/out" || fail "no complete shutdown"
  no_faults "the play on the Vulkan device"
  # Every area's start-up work found its step: a lost step would silently skip it.
  ! grep -qE "(no step '.*' to add to|step '.*' is full)" "$work/out" "$work/err" || fail "start-up work was not added to its step"
  # Console lines name the resources the engine knows by name, not by their numbers.
  ! grep -qE "(Failed to load|Unloading) [0-9]{6,}" "$work/out" "$work/err" || fail "a resource was named by its number"
  # Stored data names types by name: no two registered descriptions may share one.
  ! grep -q "Two type descriptions share the name" "$work/out" "$work/err" || fail "two type descriptions share a name"

  expected=(
    "Demo: resources described"
    "Demo: project script ran"
    "Demo: boot"
    "Demo: title shown"
    "Demo: title gone"
    "Demo: scene harbour open, agents gate harbour harbour_ambient harbour_cam harbour_env harbour_key harbour_listener harbour_music harbour_reverb harbour_screen harbour_sign harbour_subtitle harbour_sun harbour_surf lighthouse quay"
    "Demo: harbour lights: 4 light agents (key, ambient, environment, probe volume)"
    "Demo: agent crab created and found, legs 8, mood callbacks happy sleepy"
    "Demo: agent gull destroyed, callback for gull"
    "Demo: actor crab plays agent crab (actor CRAB, model crab.d3dmesh)"
    "Demo: renderables lighthouse crab"
    "Demo: harbour drawn"
    "Demo: harbour shadows scheduled"
    "Demo: particles drawn"
    "Demo: cursor over the crab"
    "Demo: cursor rollover text: The crab"
    "Demo: full view with deferred shadows"
    "Demo: full view at level 0"
    "Demo: post effects on"
    "Demo: viewport inset shown"
    "Demo: harbour lamps lit"
    "Demo: scene shadows cast"
    "Demo: lamp tile hidden"
    "Demo: marked-up text shown"
    "Demo: caption shown"
    "Demo: subtitle held half typed"
    "Demo: movie started"
    "Demo: movie finished"
    "Demo: cursor moved to (0.75, 0.25)"
    "Demo: the cursor moved onto the crab finds the crab"
    "Demo: crab rollover text: A harbour crab"
    "Demo: board text measured: one line"
    "Demo: rollover text shown"
    "Demo: texture swapped"
    "Demo: glow and the quality level switched and put back"
    "Demo: lighthouse checks hidden"
    "Demo: lighthouse texture hidden and shown, light group assigned"
    "Demo: crab drawn at level 0"
    "Demo: crab skinned on the CPU"
    "Demo: harbour key light shadows"
    "Demo: water scrolled an eighth"
    "Demo: water scrolled a quarter"
    "Demo: scrolling water: harbour_water_scroll.chore moved the crests by 0.125 then 0.25 of the texture"
    "Demo: threads done: one waited 5 frames, one slept 0.25 s"
    "Demo: time scale 25 is clamped to 10, back to 1; the frame clock runs"
    "Demo: key A reached DemoOnKeyA through demo_keys.imap"
    "Demo: RandomSeed 5 draws 3 2 1 4 4 1"
    "Demo: symbol AAAAAAAAAAE= has CRC 1; hex ff is 255"
    "Demo: a property-callback pass resumed WaitForCallbacks"
    "Demo: sound: a tone and an event played and stopped"
    "Demo: sound: the event played again by its GUID"
    "Demo: ambience: the harbour's surf paused with its scene and resumed"
    "Demo: 3d sound: the lighthouse's bell rang on the camera's right"
    "Demo: line 2101249 in english: Welcome to the harbour."
    "Demo: line 2101249 in french: Bienvenue au port."
    "Demo: language back to english"
    "Demo: classic line 101 in English (english): Mind the gulls."
    "Demo: classic line 101 in French (french): Attention aux mouettes."
    "Demo: classic request 1 not started under the graph dialog system"
    "Demo: dialog node Start begins in demo_talk.dlog"
    "Demo: dialog node Text begins in demo_talk.dlog"
    "Demo: dialog node Marker begins in demo_talk.dlog"
    "Demo: dialog node Text begins in demo_talk.dlog"
    "Demo: dialog 1 ended"
    "Demo: dialog node Start begins in demo_choose.dlog"
    "Demo: choice offered: To the ship."
    "Demo: choice offered: To the lighthouse."
    "Demo: dialog node Exchange begins in demo_choose.dlog"
    "Demo: subtitle of dialog 2 created: To the lighthouse. (CRAB, agent crab)"
    "Demo: subtitle of dialog 2 destroyed"
    "Demo: dialog 2 ended"
    "Demo: the crab's lip sync took the line's phoneme keys while it spoke"
    "Demo: voice played and waited for"
    "Demo: picked light, count 2"
    "Demo: dialog node Start begins in demo_graph.dlog"
    "Demo: graph node Conditional begins in demo_graph.dlog"
    "Demo: graph node Sequence begins in demo_graph.dlog"
    "Demo: graph node Wait begins in demo_graph.dlog"
    "Demo: graph node Jump begins in demo_graph.dlog"
    "Demo: dialog node Start begins in demo_side.dlog"
    "Demo: graph node Parallel begins in demo_graph.dlog"
    "Demo: dialog node Text begins in demo_graph.dlog"
    "Demo: dialog 5 ended"
    "Demo: graph dialog: tide high, sequence first, side dialog called, parallel ab"
    "Demo: tour dialog paused: registered, held at its start"
    "Demo: dialog node Start begins in demo_tour.dlog"
    "Demo: dialog node Exchange begins in demo_tour.dlog"
    "Demo: dialog node Text begins in demo_tour.dlog"
    "Demo: dialog 6 ended"
    "Demo: tour dialog resumed and ended"
    "Demo: tour chain: Start > Exchange > Text"
    "Demo: tour lines: Welcome aboard. / Click click. / Mind the ropes.; speakers CRAB GUIDE; mood calm"
    "Demo: camera harbour_cam active, field of view 50, 1 camera changes heard"
    "Demo: vector (6, 0, 8), quaternion (0.0000, 0.7071, 0.0000, 0.7071), yaw delta 1.5708"
    "Demo: the crab's shells: cockle whelk limpet periwinkle; table.find gives 2, table.getn 4"
    "Demo: crab moved to (1, 0, 2), facing (1, 0, 0); pebble attached 1 ahead"
    "Demo: key Tide created as int32, callback heard 3, the callback removed"
    "Demo: walk-box area: crate selectable, a ray enters its box at 0.50; the quay closed around it with a margin of 0.8, reopened without it but for the margin's cells"
    "Demo: event log demo_choices holds 3 choices, 2 of them 3"
    "Demo: event log cut back to 1 choice before Left"
    "Demo: the web service says: Ahoy from the loopback harbour"
    "Demo: a missing page answers 404"
    "Demo: JSON round trip kept Mistral Cove, 2 boats, tide 3"
    "Demo: event log demo_harbour uploaded as elog_demo_harbour"
    "Demo: file sync: harbour_charts holds harbour_chart.prop (130 bytes), chart Mistral Cove soundings"
    "Demo: file sync: harbour_charts refreshed again, its manifest unchanged"
    "Demo: cloud: signed in as demo_player"
    "Demo: cloud: demo_cloud.bundle synchronised into demo_saves, its manifest written"
    "Demo: cloud: the deleted save came back from the cloud whole and loads"
    "Demo: cloud: demo_content downloaded; demo_cloud_note.txt loads by name once mounted, set DemoCloudContent on"
    "Demo: audience vote: Ann Bo Cy joined the room"
    "Demo: audience vote on tide: choice 1 has 2 votes, choice 2 has 1, of 3"
    "Demo: audience vote: the room closed"
    "Demo: demo_crab.prop loaded while the thread waited"
    "Demo: dialogs in <>: demo_accents.dlog demo_choose.dlog demo_graph.dlog demo_idle.dlog demo_intro.dlog demo_side.dlog demo_sign.dlog demo_talk.dlog demo_tour.dlog demo_voice.dlog demo_wait.dlog"
    "Demo: bundle demo_extra.bundle holds demo_note.prop"
    "Demo: demo_crab.prop member mPropVersion read by name"
    "Demo: particles: a burst emitter spawned 20 at once, then 0; 20 alive"
    "Demo: particles: the burst's 20 fell to 0 within 2 s of game time and never rose"
    "Demo: particle trail: steps of 1 and 2 spawned 2 and 8; 10 alive"
    "Demo: chore crab_scuttle.chore played, length 2 s, speeds 1 2 3 at 0.5 1 1.5 s"
    "Demo: walk: the idle crab_idle.anm plays; the walk cycle rose to 1 while the crab moved and fell to 0 after"
    "Demo: footsteps: leg_l leg_r leg_l leg_r came down on harbour_quay.wbox, one step sound each"
    "Demo: path: PathAgentToAndWait walked the crab on harbour_quay.wbox to (1.50, -0.50), its walk cycle contributing; 0 of the path left"
    "Demo: path: thrown in 1 s under gravity, crab rose near 1.2 and landed on its arc within 0.1 s of (-0.5, 0.0, 1.5), as its done-moving callback told"
    "Demo: picking: crate_near at the centre, both crates under it nearest first; crate_far on screen behind it; corner 1 (-0.5, 0.5, 0.5); crate_near unselectable, crate_far picked"
    "Demo: platform: global value visits 3, achievement DEMO_HARBOUR unlock logged without a store client, stat crabs nil, registry tide 1.5, text box answered nil"
    "Demo: subtitle raised while line 101 played: Mind the gulls. (1 s), then gone"
    "Demo: subtitle drawn on harbour_subtitle"
    "Demo: subtitle on harbour_subtitle has the comments: points"
    "Demo: LangAdvanceCurrentLine ended line 101 before its second"
    "Demo: skeleton: crab.skl on the crab, claw_l at rest 0.20 above it; crab_pinch.chore raised it to 0.40 0.30 0.20 at 1 0.5 0 s"
    "Demo: reach: crab_reach.chore brought claw_l within 0.01 of a marker 0.5 from the body, and within 0.01 of the line toward one 1.0 away"
    "Demo: locomotion: crab.bgm walked the crab forward at 1.08 and turned it at 0.87 rad/s; at speed 0 it stopped"
    "Demo: mover: crab_hop.chore placed the crab at x 2.0 1.5 2.5 at 1 0.5 1.5 s, as crab_hop.anm keys it"
    "Demo: navigation camera: crab_cam orbits the crab 1 along z, settled at (3, 0, 3) facing its LookHere node 1.5 above it after the crab moved 2"
    "Demo: trigger: crab entered gate"
    "Demo: trigger: crab exited gate"
    "Demo: trigger: crab entered gate"
    "Demo: trigger: crab exited gate"
    "Demo: look-at: crab_look.chore turned the crab's body 26.6 degrees toward the lighthouse within its window of 60, then faded back to rest"
    "Demo: style idles: crab_sway.anm replaced crab_rest.anm on the crab's first layer within its 0.5 s fade; a blank stopped it"
    "Demo: animation: crab_sway.anm played at priority 7 and waited for 2 s; crab_scuttle.chore of agent crab lasts 2 s, its attachment turned 90 degrees; background idle slot priority -998 set to 50 and back, linear fade out; actor CRAB is agent crab and back; look-at node found"
    "Demo: lua entry: demo_tide.anm's ComputeValue drove the crab's Demo Tide with the animation's time, every frame"
    "Demo: short walk: with a Max Path Length of 1 the hermit stopped after 1.0 m, 1.4 m short of the point"
    "Demo: after effects: the hermit marked selectable by its key, cleared by RenderSetAgentSelectableAE, then destroyed"
    "Demo: torn page: @demo_torn_page.lua:3: unexpected symbol near '='"
    "Demo: sound preload: harbour_preload named the event folders event:/Demo and event:/Harbour, then was destroyed"
    "Demo: dialog node Start begins in demo_idle.dlog"
    "Demo: dialog node Text begins in demo_idle.dlog"
    "Demo: dialog 7 ended"
    "Demo: dialog idles: demo_idle.dlog raised the crab's claw to 0.40 with crab_wave.chore in idle slot 2, held it there for the first half of a 0.5 s transition to crab_shrug.chore's 0.30 (crab_claws.tmap), and its end faded the slot's idle out in 0.25 s"
    "Demo: eyes: with the active camera left of the crab, crab_eyes.chore turned its head 3.9 degrees toward it, a tenth of the eyes' 40"
    "Demo: dialog node Start begins in demo_voice.dlog"
    "Demo: dialog node Exchange begins in demo_voice.dlog"
    "Demo: dialog 8 ended"
    "Demo: voiced line: the crab spoke demo_voice.vox (Speex) with its lip sync moving its mouth"
    "Demo: harbour effects preloaded"
    "Demo: render texture shown"
    "Demo: pre-shader colour shown"
    "Demo: light probes sampled"
    "Demo: scene fog drawn"
    "Demo: environment fog drawn"
    "Demo: compressed chore: crab_mood.chore keyed the crab (mood, speed, height) calm 2.0 1.20, cross 2.7 1.32, calm 3.4 1.04, cross 2.5 1.40 at 0.5 1.2 1.9 1 s, the right claw raised 0.14 then 0.25"
    "Demo: chore edits: crab_mood.chore's crab keyed on the lighthouse, 0.000 from where it stood"
    "Demo: particle rope drawn"
    "Demo: particle rope: the kill plane of its group, moved past the rope, took all 8 particles"
    "Demo: puppet constraints: demo_puppet_fold.chore puts the head 0.5 from the neck and bends the elbow 150 degrees; the joint constraints hold the head's bone at 0.2 and the elbow within 90"
    "Demo: lamp shadow cast"
    "Demo: cinematic rig lit"
    "Demo: lamp shadows deferred"
    "Demo: solo item notes: Staging: The guide waves from the quay's end / Voice: Warm, unhurried"
    "Demo: style idle transition: crab_sway.anm came in under crab_idle_trans.chore's curves (both idles between 0.2 and 0.8 half way), crab_rest.anm left at the end marker"
    "Demo: buoy pair drawn by its far mesh"
    "Demo: clip filter: crab_clip.chore played its master cut crab_clip_stretch, whose filter kept crab_stretch.anm (the crab 1.40 then 1.32 high at 1 and 1.2 s) and left out crab_mood.anm (the crab stayed calm)"
    "Demo: relative root motion: crab_glide.chore glided the crab about half a metre in the second it played, crab_glide.anm's keys taken as a speed of 0.5 a second"
    "Demo: time scale: at the harbour's time scale 0.5 the crab's idle crab_idle.anm and walk cycle crab_walk.anm moved at half their speed at 1, per second of frame time"
    "Demo: dialog node Start begins in demo_wait.dlog"
    "Demo: graph node Wait begins in demo_wait.dlog"
    "Demo: dialog 9 ended"
    "Demo: time scale: the graph dialog's 0.5 s wait held while the harbour's time stood still and ended once it ran"
    "Demo: accented text shown"
    "Demo: accented text: \"Le café à côté du phare : crème brûlée, thé glacé\" drawn marked up, 49 letters in 58 bytes"
    "Demo: held keys: A, the left mouse button, Escape, the Windows key and 255 (no key) read up"
    "Demo: game saved as demo_slot with 7 coins"
    "Demo: state changed to 99 coins; loading demo_slot"
    "Demo: boot after loading demo_slot"
    "Demo: load restored the saved state: 7 coins"
    "Demo: graph node Conditional begins in demo_graph.dlog"
    "Demo: graph node Sequence begins in demo_graph.dlog"
    "Demo: graph node Wait begins in demo_graph.dlog"
    "Demo: graph node Jump begins in demo_graph.dlog"
    "Demo: graph node Parallel begins in demo_graph.dlog"
    "Demo: graph dialog after the load: tide low, sequence second, side dialog called, parallel ab"
    "Demo: music: the harbour's theme played on into the pier"
    "Demo: subtitle sequences: line 104 began one in the harbour and none ended it; on the pier line 102 began and ended one of its own"
    "Demo: every stage passed"
    "Demo: quitting"
    "Demo: shutdown callback ran"
  )
  expect_demo_lines "the stages' lines are out of order or missing" "${expected[@]}"
  # The post effects stage's full views ran: the frame build names what each drew.
  grep -qxF "Render: full view of 'harbour' at technique level 1: glow, tone map, final composite" "$work/out" ||
    fail "the harbour's full view drew no glow and tone-mapped composite"
  grep -qF "Render: deferred shadows of 'harbour'" "$work/out" || fail "the harbour's full view drew no deferred shadows"
  grep -qF "Render: local light shadows of 'harbour' at technique level 2: 2 shadowed lights, 2 maps drawn" "$work/out" ||
    fail "the harbour's lamps drew no shadow maps"
  # With its lighting tile hidden, the lamp below it is no longer a shadowed light; the spot is.
  grep -qF "Render: local light shadows of 'harbour' at technique level 2: 1 shadowed light," "$work/out" ||
    fail "the hidden lighting tile did not switch its lamp off"
  # The harbour's sun scheduled a shadow entry per caster (lighthouse and crab) while it was on.
  grep -qx "Shadows: 2 shadow entries scheduled for the first scene" "$work/out" ||
    fail "the harbour's sun scheduled no shadow entry for each of its two casters"
  # The evening sun's three cascades each scheduled a shadow entry.
  grep -qx "Shadows: 3 shadow entries scheduled for the first scene" "$work/out" ||
    fail "the scene shadows light scheduled no entry for each of its three cascades"
  # The event log the online stage uploaded reached the bulkresource fake.
  grep -qx "elog_demo_harbour" "$work/services/uploads" || fail "the fakes received no elog_demo_harbour upload"
  # The file sync's first manifest request was answered whole, the second as not modified.
  [ "$(tr '\n' ' ' <"$work/services/syncfs-statuses")" = "200 304 " ] ||
    fail "the file-sync manifest requests were not answered 200 then 304: $(cat "$work/services/syncfs-statuses")"
  # The cloud sync stage: two sessions of Sync and Commit, one upload whose bytes matched the
  # MD5 its Sync named, and the save and the location's manifest in the user's folder; then the
  # cloud content stage's session (Sync and Commit, downloads only).
  [ "$(cat "$work/services/cloudsync-log")" = "$(printf 'Sync Commit Sync Commit Sync Commit\nchecked uploads 1\nbad uploads 0')" ] ||
    fail "the cloud sync fake heard otherwise: $(cat "$work/services/cloudsync-log")"
  [ -s "$XDG_DATA_HOME/Kelvane Games/Demo/demo_cloud.bundle" ] || fail "no cloud save in the user's folder"
  [ -s "$XDG_DATA_HOME/Kelvane Games/Demo/demo_saves.mft" ] || fail "no cloud manifest in the user's folder"
  save="$XDG_DATA_HOME/Kelvane Games/Demo/demo_slot.bundle"
  [ -s "$save" ] || fail "no save file at $save"

  # The sound stage's tone (sound data, 440 Hz) for a second and a half, a step 6 dB down in it
  # (the sfx bus halved through the "audio_buses" agent's key; wherever late frames put the step,
  # the check finds it), and event (660 Hz) for half a second, twice (by its name, then by its
  # GUID), each sound started after the last one's channel ended; the harbour's ambience (165 Hz) for 0.6 s,
  # silent while the harbour's time stands still, and 0.6 s again when it runs; the lighthouse's
  # bell (880 Hz) for half a second, louder on the right, where the lighthouse stands; the voice
  # of the graph dialog line the crab speaks in the "dialog choices" stage (740 Hz) for the 1.2 s
  # its exchange's chore plays it while its subtitle shows, then again for the 2 s of the voice
  # play that the stage waits for; the crab chore's sound element (330 Hz), started as the
  # chore's time enters its window at 0.5 s and heard to the chore's end at 2 s; the crab's
  # footsteps (1100 Hz, 0.15 s), one for each foot-down the "footsteps" stage prints; the voice
  # of classic line 101 (550 Hz) for the second its chore plays it while its subtitle shows; the
  # Speex-coded voice of the "voiced line" stage (600 Hz) for the 1.2 s of its chore; then
  # after the load the harbour's music (247 Hz) without a gap, however short, across the change to
  # the pier, which asks for the same music; with silence before, between and after them.
  steps=()
  for _ in $(grep -E '^Demo: footsteps: ' "$work/out" | sed -E 's/^Demo: footsteps: (.*) came down.*/\1/'); do
    steps+=(1100:0.15)
  done
  # The tones the script times by game time (its Sleeps, a chore's window) last at least their time:
  # on a loaded machine frames come late, game time falls behind the audio's real time, and they
  # last longer; the sounds' own lengths (the voice play, the footsteps) are checked both ways.
  "$wavcheck" "$render" 440:1.5:-6:+ 660:0.5:+ 660:0.5:+ 165:0.6:+ 165:0.6:+ 880:0.5:R:+ 740:1.2:+ 740:2.0 330:1.5:+ \
    "${steps[@]}" 550:1.0:+ 600:1.2:+ 247:1.2:+:whole ||
      fail "the sound stages' render is not as played"

  grep -qE "^GPU: drawing on the Vulkan device \(.*\), offscreen$" "$work/out" || fail "the demo did not draw on the Vulkan device"
}

play_without_vulkan() {
  # Without a Vulkan driver (a driver manifest that does not exist) the headless device draws.
  # This run also plays a second game in the same process (the preference "Demo Second Game"):
  # after the last stage a new game boots, plays the harbour, the crab and its script-computed
  # tide again (the tide's entry re-made for the new game), and quits.
  # The default sound output is asked for where there is none (OpenAL Soft on ALSA only, ALSA
  # without a configuration): one console line says so, and neither library's own messages reach
  # the player's console.
  cp -r "$demo" "$work/Demo"
  extra_prefs="bool Demo Second Game = true" start_services
  env -u VK_DRIVER_FILES -u ALSOFT_LOGLEVEL VK_ICD_FILENAMES="$work/no-such-driver.json" PLAYHOST_SOUND_DEVICE=default \
    ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH="$work/no-alsa.conf" \
    timeout 900 "$program" "$work/Demo" >"$work/out" 2>"$work/err"
  status=$?
  status=$(playhost_run_status "$status" "$work/out" "$work/err")
  stop_services
  echo "--- without a Vulkan driver or a sound output"; grep -E '^(GPU|Sound|Playhost):' "$work/out"; cat "$work/err"
  [ "$status" -eq 0 ] || fail "Playhost without a Vulkan driver exited with $status"
  [ "$(grep -c '^GPU: ' "$work/out")" -eq 1 ] || fail "not one GPU line without a Vulkan driver"
  grep -qE "^GPU: no Vulkan device \(.+\); drawing on the headless device$" "$work/out" || fail "no fallback line"
  grep -q "^Demo: quitting" "$work/out" || fail "the demo did not play on the headless device"
  ! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported in the run of two games"
  no_faults "the run of two games"
  grep -q "^Demo: boot of the second game$" "$work/out" || fail "no second game"
  [ "$(grep -c '^Demo: lua entry: ' "$work/out")" -eq 2 ] || fail "the second game did not compute the tide again"
  [ "$(sed -n '/^Demo: boot of the second game$/,$p' "$work/out" | grep -c '^Demo: every stage passed$')" -eq 1 ] ||
    fail "the second game's stages did not all pass"
  [ "$(grep -c '^Sound: no output device; sound runs without output$' "$work/out")" -eq 1 ] ||
    fail "not one line saying that sound has no output"
  ! grep -qE "^(ALSA lib|AL lib)" "$work/out" "$work/err" || fail "OpenAL Soft's or ALSA's own messages reached the console"
  # Console lines name the resources the engine knows by name, not by their numbers.
  ! grep -qE "(Failed to load|Unloading) [0-9]{6,}" "$work/out" "$work/err" || fail "a resource was named by its number"
}

# Runs in the folders of the play on the Vulkan device, after it.
play_classic_dialogs() {
  # The classic dialog system: the demo again with a second project archive beside its own
  # (Game/Classic: at a higher priority, a project script that leaves the graph system off and a
  # "dialog_system_info.prop" naming the classic system), where the boot runs the classic stage.
  classic_src="$(dirname "${BASH_SOURCE[0]}")/../Game/Classic"
  # The cloud sync stage's save and its location's manifest stay in the user's folder for the next
  # start, as a player's would: the manager reads the manifest back at start-up.
  rm -rf "$work/kept"
  mkdir -p "$work/kept"
  cp "$XDG_DATA_HOME/Kelvane Games/Demo/demo_saves.mft" "$XDG_DATA_HOME/Kelvane Games/Demo/demo_cloud.bundle" "$work/kept/" ||
    fail "no cloud save and manifest to keep for the classic run"
  rm -rf "$work/Demo" "$XDG_DATA_HOME" "$work/classic"
  cp -r "$demo" "$work/Demo"
  mkdir -p "$work/classic"
  "$encipher" "$classic_src/_resources_DemoClassic.lua" "$work/Demo/_resources_DemoClassic.lua" || fail "no classic description"
  "$encipher" "$classic_src/_project.lua" "$work/classic/_project.lua" || fail "no classic project script"
  "$buildgamedata" "$work/Demo/DemoClassic.kvarch" "$work/classic/_project.lua" "$classic_src/dialog_system_info.prop.txt" \
    "$classic_src/project_auto_acting.prop.txt" ||
    fail "the classic archive could not be built"
  mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
  cp "$work/kept/demo_saves.mft" "$work/kept/demo_cloud.bundle" "$XDG_DATA_HOME/Kelvane Games/Demo/"
  printf 'vector2 Fullscreen Size = %s\n' "$small_screen" >"$work/classic/prefs.prop.txt"
  "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/classic/prefs.prop.txt" ||
    fail "the preferences could not be written"
  timeout 600 "$program" "$work/Demo" >"$work/out" 2>"$work/err"
  status=$?
  status=$(playhost_run_status "$status" "$work/out" "$work/err")
  echo "--- with classic dialogs"; grep -E '^(Demo|Playhost):' "$work/out"; cat "$work/err"
  [ "$status" -eq 0 ] || fail "Playhost with classic dialogs exited with $status"
  ! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported with classic dialogs"
  expected_classic=(
    "Demo: resources described"
    "Demo: project script ran, classic dialogs"
    "Demo: boot with classic dialogs"
    "Demo: classic dialogs of demo_quay.dlg: Quay; solo items: Farewell"
    "Demo: classic dialog 2 begins"
    "Demo: classic exchange begins in dialog 2"
    "Demo: classic dialog 1 begins"
    "Demo: classic exchange begins in dialog 1"
    "Demo: classic line of dialog 2: Morning! The ferry is late again."
    "Demo: classic line of dialog 1: Safe travels."
    "Demo: classic dialog 1 ends"
    "Demo: classic choices in dialog 2: Ask about the gulls / Ask about the ferry"
    "Demo: classic choices with director's comments: Ask about the gulls [curious] / Ask about the {frown}ferry"
    "Demo: classic exchange begins in dialog 2"
    "Demo: classic choice picked: Gulls"
    "Demo: classic line of dialog 2: What about the gulls?"
    "Demo: classic exchange begins in dialog 2"
    "Demo: classic line of dialog 2: Mind the gulls."
    "Demo: classic choices in dialog 2: Say goodbye"
    "Demo: classic choices with director's comments: Say goodbye [waves]"
    "Demo: classic exchange begins in dialog 2"
    "Demo: classic choice picked: Goodbye"
    "Demo: classic line of dialog 2: Goodbye!"
    "Demo: classic exchange begins in dialog 2"
    "Demo: classic line of dialog 2: Safe travels."
    "Demo: classic dialog 2 ends"
    "Demo: classic dialog: 6 lines, the last Safe travels."
    "Demo: classic dialog's acting: the crab's Calm idle, started while the dialog ran, faded out at its end; its style keys cleared, its style idles off"
    "Demo: classic rule: the item Goodbye, offered while the crab has 8 legs, left its Mood pleased as it ended"
    "Demo: classic dialog state: 6 sets kept"
    "Demo: cloud manifest: demo_saves restored at start from demo_saves.mft, demo_cloud.bundle on disk"
    "Demo: every stage passed"
    "Demo: quitting"
    "Demo: shutdown callback ran"
  )
  expect_demo_lines "the classic dialog run's lines are out of order or missing" "${expected_classic[@]}"
}

play_failing_boot() {
  # A boot script that raises: reported as a script error, and the program exits non-zero.
  broken="$work/Broken"
  mkdir -p "$broken" "$work/src"
  printf 'local set = CreateResourceLocationConfiguration("Broken")\nset.enableMode = "constant"\nset.logicalDestination = "<>"\nRegisterResourceLocationConfiguration(set)\n' \
    >"$work/src/_resources_Broken.lua"
  printf -- '-- nothing to set up\n' >"$work/src/_project.lua"
  printf 'print("Broken: boot")\nlocal nothing = nil\nnothing.field = 1\n' >"$work/src/_boot.lua"
  for script in _resources_Broken.lua _project.lua _boot.lua; do
    "$encipher" "$work/src/$script" "$broken/$script" || exit 1
  done
  timeout 240 "$program" "$broken" >"$work/out" 2>"$work/err"
  status=$?
  status=$(playhost_run_status "$status" "$work/out" "$work/err")
  echo "--- a failing boot script"; grep -E '^(Broken|Playhost):' "$work/out"; cat "$work/err"
  [ "$status" -ne 0 ] || fail "a failing boot script exited with 0"
  grep -q "^Broken: boot" "$work/out" || fail "the broken boot script did not run"
  grep -q "^ScriptError: the start script _boot.lua failed (_boot.lua:3: " "$work/err" || fail "no script error reported"
  [ "$status" -eq 1 ] || fail "a failing boot script exited with $status, not 1"
}

play_stretched_frames() {
  # A run without a display paces its frames at "Headless Frame Rate": at 6.6667 frames a second
  # each frame lasts 150 ms or more, at 4 frames a second 250 ms or more (the frame clock counts
  # at most 0.1 s of either; a dialog's wait of its own time counts all of it). The preference
  # "Demo Stages" plays only the stages named.
  local rate ms start
  for rate in "6.6667 150" "4 250"; do
    set -- $rate
    ms="$2"
    rm -rf "$work/Demo" "$XDG_DATA_HOME"
    cp -r "$demo" "$work/Demo"
    mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
    printf '%s\n' "vector2 Fullscreen Size = $small_screen" "float Headless Frame Rate = $1" \
      'string Demo Stages = scene, agents, dialog idles' >"$work/prefs.prop.txt"
    "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" ||
      fail "the preferences could not be written"
    start=$(date +%s)
    env -u VK_DRIVER_FILES VK_ICD_FILENAMES="$work/no-such-driver.json" PLAYHOST_SOUND_DEVICE=loopback \
      timeout 600 "$program" "$work/Demo" >"$work/out" 2>"$work/err"
    status=$?
    status=$(playhost_run_status "$status" "$work/out" "$work/err")
    echo "--- frames of $ms ms: $(( $(date +%s) - start )) s"
    grep -hE '^(Demo|Playhost|ScriptError)' "$work/out" "$work/err"
    [ "$status" -eq 0 ] || { tail -n 20 "$work/err"; fail "Playhost with frames of $ms ms exited with $status"; }
    ! grep -q "ScriptError" "$work/out" "$work/err" || fail "a script error was reported with frames of $ms ms"
    grep -qx "Demo: only the stages scene, agents, dialog idles" "$work/out" || fail "the stages were not chosen"
    grep -q "^Demo: dialog idles: " "$work/out" || fail "the dialog idles stage did not pass with frames of $ms ms"
    grep -qx "Demo: every stage passed" "$work/out" || fail "the chosen stages did not all pass with frames of $ms ms"
    no_faults "the play with frames of $ms ms"
  done
}

case "$play" in
  vulkan) play_on_vulkan; play_classic_dialogs ;;
  without-vulkan) play_without_vulkan ;;
  failing-boot) play_failing_boot ;;
  stretched-frames) play_stretched_frames ;;
esac
echo "demo-play ($play): passed"
