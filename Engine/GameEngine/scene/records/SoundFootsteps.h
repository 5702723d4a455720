#pragma once
// The footstep materials that walk-box triangles carry (meta/EnumBase.h wrapper): "Default" 1,
// "Carpet" 2, "Concrete" 3, "Concrete (Wet)" 4, "Dirt" 5, "Grass" 6, "Grass (Tall)" 7,
// "Gravel" 8, "Leaves" 9, "Linoleum" 10, "Metal (Thick)" 11, "Metal (Thin)" 12, "Mud" 13,
// "Puddle" 14, "Sand" 15, "Snow" 16, "Tile (Hard)" 17, "Wood" 18. There is no value 0.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

namespace SoundFootsteps {

class EnumMaterial : public EnumBase {
public:
    static constexpr int32_t kDefault = 1;
    // By value: the order of maps keyed by material.
    constexpr bool operator<(const EnumMaterial& other) const { return mVal < other.mVal; }

    int32_t mVal = kDefault;
};

}  // namespace SoundFootsteps

KV_META_CLASS_NAME(SoundFootsteps::EnumMaterial)
KV_META_DECLARE_TYPE(SoundFootsteps::EnumMaterial)
