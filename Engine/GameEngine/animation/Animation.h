#pragma once
// An animation ("anm"): named animated values over a length of time. This file holds the
// stored form; playing and mixing animations joins it here.
//
// Stored layout, in member order: mVersion (int32), mFlags (Flags), mName (Symbol), mLength
// (float), mAdditiveMask (float), mValues (DCArray<Ptr<AnimationValueInterfaceBase>>, member
// flag 0x1: the values are written by the animation's own data, not the member pass),
// mToolProps (ToolProps, member flags 0x2020).
#include <cstdint>

#include "animation/values/AnimationValueInterfaceBase.h"
#include "containers/DCArray.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "resource/ToolProps.h"

class Animation {
public:
    Animation() = default;
    Animation(const Animation&) = default;
    virtual ~Animation() = default;

    int32_t mVersion = 0;
    Flags mFlags;
    Symbol mName;
    float mLength = 0.0f;
    float mAdditiveMask = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;
    ToolProps mToolProps;
};

KV_META_CLASS_NAME(Animation)
KV_META_DECLARE_TYPE(Animation)
