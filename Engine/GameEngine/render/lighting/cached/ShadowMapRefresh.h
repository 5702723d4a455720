#pragma once
// What a cached light shadow map draws this frame. A light keeps its casters' keys in two
// sorted lists, static and dynamic, beside the maps they drew. The static map is drawn again
// when a static caster comes or goes, which also resets the light's state and so forces the
// dynamic map; the dynamic map when a dynamic caster comes or goes and, while an animated
// caster is among them, at a rate that falls with the light's screen coverage: every frame
// above 60 %, every second above 40 %, every third above 30 %, every fourth above 20 %, every
// fifth otherwise. A light whose casters stay put draws nothing; its map stays in the cache.
#include <cstdint>

// The light's casters this frame (the counts of its collected lists) and its kept state.
struct ShadowMapRefreshInput {
    bool mbHasState = false;
    uint32_t mNewStatic = 0, mCachedStatic = 0;
    uint32_t mNewDynamic = 0, mCachedDynamic = 0;
    uint32_t mStaticKeys = 0, mDynamicKeys = 0;  // the lengths of the state's key lists
    bool mbAnimated = false;                      // an animated caster is in the dynamic set
    float mCoverage = 0.0f;                       // the light's largest screen coverage, 0 to 1
    uint32_t mSkipped = 0;                        // frames the dynamic map was left stale
};

struct ShadowMapRefresh {
    bool mbResetState = false;     // both key lists, both flag unions and the static texture go
    bool mbDrawStatic = false;     // the static map is drawn (it has casters)
    bool mbDynamicChosen = false;  // the dynamic map is redrawn: its keys start afresh
    bool mbDrawDynamic = false;    // ... and it has casters to draw
    bool mbRendered = false;       // some map of the light counts as rendered this frame
    uint32_t mSkipped = 0;         // the state's new stale-frame count
};

ShadowMapRefresh DecideShadowMapRefresh(const ShadowMapRefreshInput& input);

// Only a light that moves or changes (mobility 1 or 2) keeps its static map in a texture of
// its own; a static light's static map lives for the frame that converts it.
inline bool KeepsStaticShadowTexture(int32_t mobility) { return mobility != 0; }
