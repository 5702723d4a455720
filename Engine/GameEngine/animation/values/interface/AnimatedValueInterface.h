#pragma once
// AnimatedValueInterface<T>: an animated value of one value type T. It adds no fields; it
// answers the description of T, and is the base of KeyframedValue<T> and of the procedural
// values of T. ComputeValue's record is a ComputedValue<T>.
//
// The interface is also a value class of its own: its description makes, builds and copies
// one (an empty name and no flags; a copy takes the name and the flags), as stored data may
// name it. Such a bare interface animates nothing.
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "core/text/MetaTypeName.h"
#include "core/base/TypeDescriptionHook.h"

template <class T>
class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    using ValueType = T;

    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<T>(); }
    MetaClassDescription* GetDescription() const override {
        return GetHookedTypeDescription<AnimatedValueInterface<T>>();
    }
    // A bare interface leaves the record as the caller prepared it.
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
};

template <class T>
struct MetaTypeName<AnimatedValueInterface<T>> {
    static constexpr auto kText = MetaNameTemplate("class AnimatedValueInterface", MetaTypeName<T>::kText);
};
