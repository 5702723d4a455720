#pragma once
// The shadow state a point or spot light keeps across frames: the sorted keys of the static
// and dynamic casters its cached shadow maps hold, the unions of those casters' flags and the
// persistent static shadow texture. The cached shadow maps fill it; this file holds the
// lookups and the invalidation.
#include <cstdint>

#include "containers/DCArray.h"

class K3RenderResource;

class LightShadowState {
public:
    LightShadowState() = default;
    LightShadowState(const LightShadowState&) = delete;
    LightShadowState& operator=(const LightShadowState&) = delete;
    // Hands the static shadow texture to the deferred release.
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
    K3RenderResource* mpStaticShadowTexture = nullptr;  // owned
};
