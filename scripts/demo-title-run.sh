#!/usr/bin/env bash
# Runs the built demo on the Vulkan device with frame captures (our test hooks) of its title
# stage and compares them with their references: frames 10 (fully shown) and 40 (the sprite's
# second cell) by engine frame (--capture-frame), and the title's fade in and its hide frame by
# frame by the overlay's own passes (--capture-overlay), which do not move when the engine
# frame the title starts on does: demo-title-in-1 to -4 (from black to whole) and
# demo-title-out-1 to -8 (to black, back to the game, and the game without the title).
# Then the harbour, drawn at two technique levels set from the user's preferences ("Demo
# Quality Level" 3 gives level 3, 4 gives level 2): the third frame after the line "Demo:
# harbour drawn" (--capture-frame-after, whose frame does not move with the stages before it),
# compared with demo-harbour-low and demo-harbour-medium2 (the level-3 run also captures the
# third frame after "Demo: full view with deferred shadows", the harbour's full view at level 3
# with the key light's deferred shadows, as demo-harbour-deferred, and after "Demo: post effects
# on", the harbour's full view at level 1 with its post effects, as demo-harbour-post, the
# viewport inset of the stage "viewport inset", after "Demo: viewport inset shown", as
# demo-viewport-inset, the quay's shadowed point and spot lights at level 2 of the stage
# "harbour lamps", after "Demo: harbour lamps lit", as demo-harbour-lamps, the cascades of a
# "Directional scene shadows" light of the stage "scene shadows", after "Demo: scene shadows
# cast", as demo-scene-shadows, the quay's lamp switched off with its hidden lighting tile while
# the spotlight shines, after "Demo: lamp tile hidden", as demo-lamp-tile, the sign's line with
# style markup and an image, after "Demo: marked-up text shown", as demo-marked-up-text, its
# French caption in accented letters after "Demo: accented text shown", as demo-accented-text, the particles of the stage "particles drawn" as demo-particles,
# and the captions stage's frames after "Demo: caption shown" and "Demo: subtitle held half
# typed", demo-caption and demo-subtitle, and the cursor over the crab of the stage "cursor"
# as demo-cursor-over-agent, and the last frame of the harbour screen's movie after "Demo: movie
# finished" as demo-movie, and the stage "renderer scripts": the subtitle board's text in its
# rollover colour with the cursor moved away, after "Demo: rollover text shown", as
# demo-rollover-text, and the lighthouse with its checks swapped for the title's picture, after
# "Demo: texture swapped", as demo-texture-swap, and the lighthouse without its checked
# material after "Demo: lighthouse checks hidden", as demo-texture-hidden, and the crab close up
# at technique level 0, posed by the GPU skinning pass, after "Demo: crab drawn at level 0", as
# demo-crab-level0, and the same crab skinned on the CPU by jobs, after "Demo: crab skinned on
# the CPU", as demo-crab-cpu (which must match demo-crab-level0's reference too), and the harbour key light's cascaded shadows of the lighthouse and the crab
# on the quay at technique level 0, after "Demo: harbour key light shadows", as
# demo-harbour-evsm, and the harbour's water of the stage "scrolling water", its crests moved by a
# chore's "Move U" an eighth and then a quarter of their texture along, after "Demo: water scrolled
# an eighth" and "Demo: water scrolled a quarter", as demo-water-scroll-1 and -2,
# and the crab's shadow from the quay's lamp alone at level 2, after "Demo: lamp
# shadow cast", as demo-lamp-shadow, and the crab and the quay lit by a cinematic light rig at
# level 0 with the rig's shadow, after "Demo: cinematic rig lit", as demo-cinematic-rig; the level-2 run the harbour's sun casting the
# lighthouse's and the crab's shadows as demo-harbour-shadows).
# Usage: demo-title-run.sh <Playhost> <built demo folder> <playhost_image_compare>
#        <reference folder> <output folder> <playhost_build_game_data>
set -uo pipefail
program="$1"
demo="$2"
compare="$3"
references="$4"
output="$5"
buildgamedata="$6"
source "$(dirname "${BASH_SOURCE[0]}")/temp-user-folders.sh"
fail() { echo "demo-title-run: $*" >&2; exit 1; }
# A run that its time limit ended (exit 124 from `timeout`) says how far it came: its frame
# count is not printed then, so the last "Demo:" line stands for the stage reached.
limit_reached() {
  [ "$1" -eq 124 ] || return 0
  fail "$2 ended at its $3 s limit; the demo had reached: $(grep -E '^Demo: ' "$work/out" | tail -n 1)"
}

cp -r "$demo" "$work/Demo"
mkdir -p "$output"
frames=(10 40)
names=()
captures=()
for frame in "${frames[@]}"; do
  captures+=(--capture-frame "$frame" "$work/demo-title-$frame.png")
  names+=("$frame")
done
for pass in 1 2 3 4; do
  captures+=(--capture-overlay in "$pass" "$work/demo-title-in-$pass.png")
  names+=("in-$pass")
done
for pass in 1 2 3 4 5 6 7 8; do
  captures+=(--capture-overlay out "$pass" "$work/demo-title-out-$pass.png")
  names+=("out-$pass")
done
# Every run draws a 960x540 back buffer (the user's "Fullscreen Size"): lavapipe draws on the
# CPU, and a quarter of the full-HD pixels keeps the runs short.
screen='vector2 Fullscreen Size = 960, 540'
write_prefs() {
  rm -rf "$XDG_DATA_HOME"
  mkdir -p "$XDG_DATA_HOME/Kelvane Games/Demo"
  printf '%s\n' "$screen" "$@" >"$work/prefs.prop.txt"
  "$buildgamedata" --files "$XDG_DATA_HOME/Kelvane Games/Demo" "$work/prefs.prop.txt" >/dev/null ||
    fail "the preferences could not be written"
}
write_prefs
timeout 600 "$program" --frames 90 "${captures[@]}" "$work/Demo" >"$work/out" 2>"$work/err"
status=$?
limit_reached "$status" "the title's capture play" 600
status=$(playhost_run_status "$status" "$work/out" "$work/err")
grep -E '^(Demo|Playhost):' "$work/out"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "Playhost exited with $status"; }
for name in "${names[@]}"; do
  grep -q "Playhost: frame captured to '$work/demo-title-$name.png'" "$work/out" || fail "no capture of frame $name"
  [ ! -e "$work/demo-title-$name.png.tmp" ] || fail "a temporary capture file was left"
  "$compare" "$references" "$output" "demo-title-$name" "$work/demo-title-$name.png" ||
    fail "frame $name differs from its reference"
done
echo "demo-title-run: frames ${names[*]} match their references"

# The harbour at technique levels 3 and 2, each in a game folder and user folder of its own.
for level in "3 low" "4 medium2"; do
  set -- $level
  quality="$1"
  name="demo-harbour-$2"
  rm -rf "$work/Demo"
  cp -r "$demo" "$work/Demo"
  write_prefs "int Demo Quality Level = $quality"
  # The level-3 run also captures the particles stage (twelve half-transparent cells of the
  # title's sprite sheet before the lighthouse), the post effects stage, which draws the
  # harbour at level 1, and the captions stage after it: the dialog text caption half revealed and the subtitle
  # board half typed, each the third frame after its line.
  extra=()
  [ "$quality" != 3 ] || extra=(--capture-frame-after "Demo: particles drawn" 3 "$work/demo-particles.png"
                                --capture-frame-after "Demo: cursor over the crab" 3 "$work/demo-cursor-over-agent.png"
                                --capture-frame-after "Demo: full view with deferred shadows" 3 "$work/demo-harbour-deferred.png"
                                --capture-frame-after "Demo: post effects on" 3 "$work/demo-harbour-post.png"
                                --capture-frame-after "Demo: viewport inset shown" 3 "$work/demo-viewport-inset.png"
                                --capture-frame-after "Demo: harbour lamps lit" 3 "$work/demo-harbour-lamps.png"
                                --capture-frame-after "Demo: lamp shadows deferred" 3 "$work/demo-lamp-shadow-deferred.png"
                                --capture-frame-after "Demo: scene shadows cast" 3 "$work/demo-scene-shadows.png"
                                --capture-frame-after "Demo: lamp tile hidden" 3 "$work/demo-lamp-tile.png"
                                --capture-frame-after "Demo: marked-up text shown" 3 "$work/demo-marked-up-text.png"
                                --capture-frame-after "Demo: caption shown" 3 "$work/demo-caption.png"
                                --capture-frame-after "Demo: subtitle held half typed" 3 "$work/demo-subtitle.png"
                                --capture-frame-after "Demo: movie finished" 3 "$work/demo-movie.png"
                                --capture-frame-after "Demo: rollover text shown" 3 "$work/demo-rollover-text.png"
                                --capture-frame-after "Demo: texture swapped" 3 "$work/demo-texture-swap.png"
                                --capture-frame-after "Demo: lighthouse checks hidden" 3 "$work/demo-texture-hidden.png"
                                --capture-frame-after "Demo: crab drawn at level 0" 3 "$work/demo-crab-level0.png"
                                --capture-frame-after "Demo: crab skinned on the CPU" 3 "$work/demo-crab-cpu.png"
                                --capture-frame-after "Demo: harbour key light shadows" 3 "$work/demo-harbour-evsm.png"
                                --capture-frame-after "Demo: water scrolled an eighth" 3 "$work/demo-water-scroll-1.png"
                                --capture-frame-after "Demo: water scrolled a quarter" 3 "$work/demo-water-scroll-2.png"
                                --capture-frame-after "Demo: lamp shadow cast" 3 "$work/demo-lamp-shadow.png"
                                --capture-frame-after "Demo: cinematic rig lit" 3 "$work/demo-cinematic-rig.png")
  # The materials' stages: the harbour after its effects were preloaded, the monitor's render texture, the buoy's
  # pre-shader, two blocks lit by the harbour's light probes, four blocks in the scene's fog (demo-fog-scene) and in
  # the harbour environment's height fog (demo-fog-environment), and the far one of a render object's two buoys
  # (drawn because the object's bound merges both meshes'), and the sign's French caption in accented letters.
  [ "$quality" != 3 ] || extra+=(--capture-frame-after "Demo: harbour effects preloaded" 3 "$work/demo-effect-preload.png"
                                 --capture-frame-after "Demo: render texture shown" 3 "$work/demo-render-texture.png"
                                 --capture-frame-after "Demo: pre-shader colour shown" 3 "$work/demo-pre-shader.png"
                                 --capture-frame-after "Demo: light probes sampled" 3 "$work/demo-light-probes.png"
                                 --capture-frame-after "Demo: scene fog drawn" 3 "$work/demo-fog-scene.png"
                                 --capture-frame-after "Demo: environment fog drawn" 3 "$work/demo-fog-environment.png"
                                 --capture-frame-after "Demo: buoy pair drawn by its far mesh" 3 "$work/demo-buoy-pair.png"
                                 --capture-frame-after "Demo: accented text shown" 3 "$work/demo-accented-text.png")
  # The level-2 run also captures the harbour's sun casting the lighthouse's and the crab's
  # shadows on the quay (the "harbour shadows" stage).
  [ "$quality" != 4 ] || extra=(--capture-frame-after "Demo: harbour shadows scheduled" 3 "$work/demo-harbour-shadows.png")
  # Each run ends once its last capture is written (the stages run in real time, so a frame
  # count would depend on the machine's frame rate); 3000 frames is the limit should one never
  # come. The time limit only catches a hang: a sanitized run starved of CPU time (two cores
  # shared with the rest of the suite) took more than 300 s to reach its last capture.
  timeout 600 "$program" --frames 3000 --quit-after-captures --capture-frame-after "Demo: harbour drawn" 3 "$work/$name.png" "${extra[@]}" \
    "$work/Demo" >"$work/out" 2>"$work/err"
  status=$?
  limit_reached "$status" "the capture play of $name" 600
  status=$(playhost_run_status "$status" "$work/out" "$work/err")
  grep -E '^(Demo: (quality|harbour|post|full view|viewport|scene shadows|lamp tile|marked-up|particles|caption|subtitle|movie|rollover|texture|lighthouse|crab drawn|crab skinned|water scrolled)|Playhost: frame|Shadows:|Render:)' "$work/out"
  [ "$status" -eq 0 ] || { tail -20 "$work/err"; fail "Playhost exited with $status drawing $name"; }
  grep -qx "Demo: quality level $quality" "$work/out" || fail "the quality level $quality was not set"
  [ "$quality" != 3 ] || grep -qxF 'Preloading 10 in pack "harbour.k3fxpreloadpack" at time 0.000000 and priority CRITICAL' "$work/out" ||
    fail "the harbour's effect preload pack was not replayed"
  grep -q "Playhost: frame captured to '$work/$name.png'" "$work/out" || fail "no capture of $name"
  "$compare" "$references" "$output" "$name" "$work/$name.png" || fail "$name differs from its reference"
  if [ "$quality" = 3 ]; then
    grep -qx "Demo: post effects on" "$work/out" || fail "the post effects stage did not run"
    # The frame build says what the harbour's full views drew: the deferred shadows at level 3
    # (the key light's cascades, then the two lamps' light volumes),
    # the depth reduction at level 0, the glow and the tone-mapped composite at level 1.
    for line in "Render: deferred shadows of 'harbour' in 1 view: 3 cascades, 0 local lights" \
                "Render: deferred shadows of 'harbour' in 1 view: 3 cascades, 2 local lights" \
                "Render: full view of 'harbour' at technique level 3: glow, tone map, final composite" \
                "Render: full view of 'harbour' at technique level 0: depth reduction, glow, depth of field, tone map, final composite" \
                "Render: full view of 'harbour' at technique level 1: glow, tone map, final composite"; do
      grep -qxF "$line" "$work/out" || fail "no console line '$line'"
    done
  fi
  for capture in "${extra[@]}"; do
    case "$capture" in
      *.png)
        capname="$(basename "$capture" .png)"
        grep -q "Playhost: frame captured to '$capture'" "$work/out" || fail "no capture of $capname"
        "$compare" "$references" "$output" "$capname" "$capture" || fail "$capname differs from its reference"
        ;;
    esac
  done
  # The crab skinned on the CPU poses as the GPU's pass does: within the tolerance of its
  # capture's reference (left alone when references are being re-taken).
  if [ "$quality" = 3 ] && [ -z "${PLAYHOST_UPDATE_REFERENCE_IMAGES:-}" ]; then
    "$compare" "$references" "$output/cpu-against-gpu" demo-crab-level0 "$work/demo-crab-cpu.png" ||
      fail "the crab skinned on the CPU differs from the one skinned on the GPU"
  fi
done
echo "demo-title-run: demo-harbour-low and demo-harbour-medium2 match their references"
echo "demo-title-run: demo-particles, demo-cursor-over-agent, demo-harbour-deferred, demo-harbour-post,"
echo "  demo-viewport-inset, demo-harbour-lamps, demo-lamp-shadow-deferred, demo-scene-shadows, demo-lamp-tile,"
echo "  demo-marked-up-text, demo-caption, demo-subtitle, demo-movie,"
echo "  demo-rollover-text, demo-texture-swap, demo-texture-hidden, demo-crab-level0, demo-crab-cpu, demo-harbour-evsm,"
echo "  demo-water-scroll-1, demo-water-scroll-2, demo-lamp-shadow, demo-cinematic-rig and"
echo "  demo-harbour-shadows match their references"
echo "demo-title-run: demo-effect-preload, demo-render-texture, demo-pre-shader, demo-light-probes, demo-fog-scene,"
echo "  demo-fog-environment, demo-buoy-pair and"
echo "  demo-accented-text match their references"
