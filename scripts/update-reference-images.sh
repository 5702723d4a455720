#!/usr/bin/env bash
# Rewrites the reference images of the pixel tests (Engine/Tests/render/reference/) from what
# the Vulkan device draws now on Mesa's software driver. Look at every changed image by eye
# (git diff --stat, an image viewer) before committing it.
#   bash scripts/update-reference-images.sh [gtest filter, default every reference image]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PLAYHOST_BUILD:-$root/build/test}"
filter="${1:-VulkanReferenceImages.*}"
[ -f "$build/build.ninja" ] || { echo "update-reference-images: configure $build first (see docs/building-and-testing.md)" >&2; exit 1; }
ninja -C "$build" -j3 tests_gpu tests_render Playhost playhost_image_compare demo_game
lavapipe_icd="$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -n 1)"
VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$lavapipe_icd}" LP_NUM_THREADS=2 PLAYHOST_UPDATE_REFERENCE_IMAGES=1 \
  "$build/Engine/Tests/tests_gpu" --gtest_filter="$filter"
# The renderer's frames: render states, effects, the frame graph, screen and debug drawing (the
# text frames use the demo's generated font, so a FreeType or font update changes both), and the
# skinned mesh, whose reference is written from its CPU pose, which the GPU pose must match.
VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$lavapipe_icd}" LP_NUM_THREADS=2 PLAYHOST_UPDATE_REFERENCE_IMAGES=1 \
  "$build/Engine/Tests/tests_render" \
  --gtest_filter="${PLAYHOST_RENDER_FILTER:-RenderStateFrames.*:EffectFrames.*:FrameGraphFrames.*:ScreenDrawFrames.*:MeshSkinnedFrame.*:MeshLitLevelsFrames.*}"
# The demo's captured frames: its title, and the harbour at technique levels 3 and 2.
VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-$lavapipe_icd}" LP_NUM_THREADS=2 PLAYHOST_UPDATE_REFERENCE_IMAGES=1 \
  ctest --test-dir "$build" -R '^Playhost\.DrawsTheDemo$' --output-on-failure
git -C "$root" status --short Engine/Tests/render/reference/
