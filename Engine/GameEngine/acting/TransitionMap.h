#pragma once
// A transition map ("tmap"): per animation group, a curve that reshapes blend values over the
// range 0 to 1. Mixers give each group the priority of its ResourceGroupInfo in
// "anim_group_properties.prop" when a map is bound; when several groups apply to one pose
// element, the one of highest priority decides.
//
// Stored form: mTransitionRemappers only (a map of group name to info, each info only its
// curve); the run-time priority is not stored, so a loaded map holds 0 everywhere.
#include <cstdint>

#include "animation/values/KeyframedValue.h"
#include "containers/Map.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// A remapping curve from input 0..1 to output; new ones run from (0, 0) as a knot to (1, 1)
// as a smooth key.
class TransitionRemapper {
public:
    TransitionRemapper();
    TransitionRemapper(const TransitionRemapper& other) : mRemapKeys(other.mRemapKeys) {}
    TransitionRemapper& operator=(const TransitionRemapper& other);

    // The curve at `input`, its additive part included.
    float Remap(float input) const;

    KeyframedValue<float> mRemapKeys;
};

class TransitionMap {
public:
    struct TransitionMapInfo {
        int32_t mRuntimePriority = 0;  // filled when a mixer entry binds the map
        TransitionRemapper mRemapper;
    };

    Map<String, TransitionMapInfo> mTransitionRemappers;
};

KV_META_CLASS_NAME(TransitionRemapper)
KV_META_CLASS_NAME(TransitionMap)
KV_META_STRUCT_NAME(TransitionMap::TransitionMapInfo)
KV_META_DECLARE_TYPE(TransitionRemapper)
KV_META_DECLARE_TYPE(TransitionMap)
KV_META_DECLARE_TYPE(TransitionMap::TransitionMapInfo)

// Lets the animation mixers reach the groups of transition maps.
void Acting_RegisterTypeOperations();
// Fills the style guide's and the transition map's rows of the handle-mixer registration;
// before that runs.
void Acting_ProvideAnimatedValueTypes();
