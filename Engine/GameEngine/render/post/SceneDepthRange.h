#pragma once
// Each scene's depth range on the GPU: the buffer the level-0 depth reduction writes the
// nearest and farthest linear depth of the scene's full view into, and the cascades and light
// clustering read in the same frame. One per scene, made on first use; a buffer no frame asked
// for in a while is released, and all of them go with the renderer's post-effect targets.
// Main thread.
#include <cstdint>

class Scene;
struct GFXPlatformBuffer;

namespace SceneDepthRange {

// Frames a scene's buffer is kept after the last frame that asked for it (more than the
// frames the device may still have in flight).
constexpr uint32_t kKeepFrames = 8;

// The buffer of `scene` for frame `frameNumber`: four floats, readable and writable by
// shaders; null without a device or a scene.
GFXPlatformBuffer* Get(const Scene* scene, uint32_t frameNumber);
// The buffer `scene` already has, or null.
GFXPlatformBuffer* Find(const Scene* scene);
// Releases every buffer (the renderer's shutdown, tests).
void ReleaseAll();
int32_t GetCount();

}  // namespace SceneDepthRange
