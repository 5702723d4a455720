/*
 * Decides from caster counts, key counts and coverage which maps of a light are drawn again. A
 * static change also zeroes the dynamic key count, so cached dynamic casters then count as
 * changed, while animation alone may wait some frames.
 */
#include "render/lighting/cached/ShadowMapRefresh.h"

namespace {

// Whether an animated dynamic set is due after `skipped` stale frames at `coverage`.
bool AnimatedRefreshDue(float coverage, uint32_t skipped) {
    // At coverage 0.35 a skipped count of 0 or 1 waits and 2 is due, giving a redraw every third
    // frame. At 0.2 or less it takes 4 skipped frames.
    return coverage > 0.6f || (coverage > 0.4f && skipped >= 1) || (coverage > 0.3f && skipped >= 2) ||
           (coverage > 0.2f && skipped >= 3) || skipped > 3;
}

}  // namespace

ShadowMapRefresh DecideShadowMapRefresh(const ShadowMapRefreshInput& input) {
    ShadowMapRefresh out;
    out.mSkipped = input.mSkipped;
    uint32_t dynamicKeys = input.mDynamicKeys;
    bool animated = input.mbHasState && input.mbAnimated;
    if (input.mbHasState && (input.mNewStatic > 0 || input.mCachedStatic != input.mStaticKeys)) {
        // The reset empties the dynamic list and its flags too.
        out.mbResetState = true;
        out.mbDrawStatic = input.mNewStatic + input.mCachedStatic > 0;
        out.mbRendered = true;
        dynamicKeys = 0;
        animated = false;
    }
    const bool changed = input.mNewDynamic > 0 || (input.mbHasState && input.mCachedDynamic != dynamicKeys);
    if (changed || (animated && AnimatedRefreshDue(input.mCoverage, input.mSkipped))) {
        out.mbDynamicChosen = true;
        out.mbDrawDynamic = input.mNewDynamic + (input.mbHasState ? input.mCachedDynamic : 0) > 0;
        out.mbRendered = true;
    } else if (animated) {
        ++out.mSkipped;
    }
    if (out.mbRendered && input.mbHasState)
        out.mSkipped = 0;
    return out;
}
