/*
 * Answers whether a caster is in a light's cached shadow maps, and empties that cache. Dynamic
 * contents go on each invalidation, static ones only on a full one, which the destructor runs
 * before giving back its tile.
 */
#include "render/lighting/LightShadowState.h"

#include <algorithm>

#include "render/core/K3RenderResource.h"

namespace {

bool SortedContains(const DCArray<uint64_t>& keys, uint64_t key) {
    const uint64_t* found = std::lower_bound(keys.begin(), keys.end(), key);
    return found != keys.end() && *found == key;
}

}  // namespace

LightShadowState::~LightShadowState() {
    Invalidate(true);
    EnvLightShadowCache::Get().FreeTile(mRegion);
}

bool LightShadowState::ContainsStaticKey(uint64_t key) const {
    return SortedContains(mStaticKeys, key);
}

bool LightShadowState::ContainsDynamicKey(uint64_t key) const {
    return SortedContains(mDynamicKeys, key);
}

void LightShadowState::Invalidate(bool full) {
    mDynamicKeys.Truncate(0);
    mDynamicFlags = 0;
    if (!full)
        return;
    mStaticKeys.Truncate(0);
    mStaticFlags = 0;
    if (mpStaticShadowTexture != nullptr)
        K3RenderResource::Destroy(mpStaticShadowTexture);
    // Cleared so that a later full invalidation, such as the destructor's, does not destroy the
    // texture twice.
    mpStaticShadowTexture = nullptr;
}
