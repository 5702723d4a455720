#pragma once
// The shadow state a point or spot light keeps across frames: the sorted keys of the static
// and dynamic casters its cached shadow maps hold, the unions of those casters' flags and the
// persistent static shadow texture, and the tile of the shadow cache its dynamic map lives in
// (given back to the cache when the state goes). The cached shadow maps fill it; this file
// holds the lookups and the invalidation.
#include <cstdint>

#include "containers/DCArray.h"
#include "render/lighting/cache/EnvLightShadowCache.h"

class K3RenderResource;

class LightShadowState {
public:
    LightShadowState() = default;
    LightShadowState(const LightShadowState&) = delete;
    LightShadowState& operator=(const LightShadowState&) = delete;
    // Hands the static shadow texture to the deferred release and the tile back to the cache.
    ~LightShadowState();

    // Binary searches of the sorted key lists.
    bool ContainsStaticKey(uint64_t key) const;
    bool ContainsDynamicKey(uint64_t key) const;

    // Empties the dynamic keys and their flag union; with `full` also the static keys and
    // their union, and the static shadow texture goes to the deferred release.
    void Invalidate(bool full);

    DCArray<uint64_t> mStaticKeys;   // sorted
    DCArray<uint64_t> mDynamicKeys;  // sorted
    uint32_t mStaticFlags = 0;
    uint32_t mDynamicFlags = 0;
    static constexpr uint32_t kFlagAnimatedCaster = 0x40000;  // in a flag union
    uint32_t mSkippedFrames = 0;  // frames the dynamic map was left stale while animated
    K3RenderResource* mpStaticShadowTexture = nullptr;  // owned

    // The frame's shadow slot, kept from frame to frame so that the light set-up can tell lit
    // objects when it changes: the dynamic map's tile in the shadow cache, the cache layer it
    // lies in (255 none), the filter width and resolution in texels, bit 0 of the flags while
    // the light holds a slot this frame and bit 1 while it draws with its tile's map.
    static constexpr uint8_t kNoResolutionClass = 255;
    static constexpr uint32_t kFlagHasSlot = 0x1;
    static constexpr uint32_t kFlagShadowed = 0x2;  // lit objects were last told it casts a shadow
    // The tile is new to the light and may still hold another light's map: its slice is
    // cleared before the light's map is read.
    static constexpr uint32_t kFlagFreshTile = 0x4;
    ShadowCacheEntry mRegion;
    uint8_t mDynamicLayer = kNoResolutionClass;  // the cache layer of its slot, 255 none
    uint16_t mResolution = 0;
    float mFilter = 0.0f;
    uint32_t mSlotFlags = 0;

    // A slot this frame with a tile of the cache.
    bool HasUsableSlot() const { return (mSlotFlags & kFlagHasSlot) != 0 && mRegion.HasTile(); }
};
