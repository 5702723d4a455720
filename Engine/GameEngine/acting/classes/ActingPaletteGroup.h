#pragma once
// A palette group: one idle set of a palette class. The idle that loops while the group is
// active, the talking idle and mumble-mouth animation published with it, its weight in a
// random choice and how the cross-fade into it runs. Its identifier comes from its class.
//
// Stored layout (the member walk), in this order:
//   Baseclass_UID::Owner, mName, mIdle, mTalkingIdle, mMumbleMouth, mWeight, mTransitionIn,
//   mTransitionOut, mTransitions, mIdleTransitionTimeOverride, mhIdleTransitionMap,
//   mIdleTransitionKind, mRandomAutoMin, mRandomAutoMax
// A transition: mTransition, mTransitionIn, mCenterOffset, mPreDelay, mPostDelay, mFadeTime.
#include <cstdint>

#include "acting/TransitionMap.h"
#include "animation/procedural/AnimOrChore.h"
#include "containers/List.h"
#include "core/text/String.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/types/UID.h"
#include "resource/handles/Handle.h"

class ActingPaletteGroup : public UID::Owner {
public:
    enum IdleTransition : int32_t { eTransitionLinear = 1, eTransitionEaseInOut = 2, eTransitionUnused = 3 };

    class EnumIdleTransition : public EnumBase {
    public:
        int32_t mVal = eTransitionLinear;
    };

    class ActingPaletteTransition {
    public:
        AnimOrChore mTransitionIn;
        String mTransition;
        float mCenterOffset = 0.0f;
        float mPreDelay = 0.2f;
        float mPostDelay = 0.2f;
        float mFadeTime = 0.4f;
    };

    ActingPaletteGroup() = default;
    ActingPaletteGroup(const ActingPaletteGroup&) = default;
    ActingPaletteGroup& operator=(const ActingPaletteGroup&) = default;
    ~ActingPaletteGroup() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    virtual void* GetMostDerivedObject() { return this; }

    String mName = "New Palette Group";
    AnimOrChore mIdle;
    AnimOrChore mTalkingIdle;
    AnimOrChore mMumbleMouth;
    float mWeight = 1.0f;
    // Seconds of the cross-fade into the idle; negative: the default time.
    float mIdleTransitionTimeOverride = -1.0f;
    Handle<TransitionMap> mhIdleTransitionMap;
    EnumIdleTransition mIdleTransitionKind;
    List<ActingPaletteTransition> mTransitions;
    AnimOrChore mTransitionIn;
    AnimOrChore mTransitionOut;
    float mRandomAutoMin = 0.0f;
    float mRandomAutoMax = 0.0f;
};

inline void PtrModifyRefCount(ActingPaletteGroup*, int) {}

KV_META_CLASS_NAME(ActingPaletteGroup)
KV_META_CLASS_NAME(ActingPaletteGroup::EnumIdleTransition)
KV_META_CLASS_NAME(ActingPaletteGroup::ActingPaletteTransition)
KV_META_DECLARE_TYPE(ActingPaletteGroup)
KV_META_DECLARE_TYPE(ActingPaletteGroup::EnumIdleTransition)
KV_META_DECLARE_TYPE(ActingPaletteGroup::ActingPaletteTransition)
