#pragma once
// The lights of a particle bucket below full feature level: its key's light group, as the
// bucket's LightGroupInstance, written into parameter block 5 ("BufferLights") of the
// bucket's own parameter buffer with the identity matrix (the particles' lights in world
// space). Main thread, between the frames' particle jobs.
//
// The block, in the program's names: up to four point-like lights (point, point and gobo
// shadows, simple point, lightmap specular), component i of each row light i: their positions
// (sLightPositionX/Y/Z), colours (sLightColorR/G/B) and falloffs (sLightMinDistance and
// sLightInvDeltaDistance, 1 / (max - min), 0 for a range that is not positive); the local
// ambient lights summed into the flat term sSHParam0; the first directional light (plain,
// shadowed or scene-shadowed) as sLight0Color with its direction in
// sLightPrimaryShadowDirection. Colours are the lights' effective colours.
#include <cstdint>

class LightGroupInstance;
class Scene;

namespace particlelights {

constexpr uint32_t kBlockWords = 240;
constexpr int32_t kMaxPointLights = 4;

// Takes the instance's lights from its scene group: the group is looked up by the instance's
// name in `scene` when the instance has none yet (never made here), then every turned-on
// light of it becomes an entry (static lights apart from the others) with its intensity, and
// its world transform is brought up to date. False, the entries emptied, without a group.
bool Refresh(LightGroupInstance& instance, Scene* scene);

// Writes the block of the instance's entries into `block` (kBlockWords floats, zeroed first).
void WriteBlock(const LightGroupInstance& instance, float* block);

}  // namespace particlelights
