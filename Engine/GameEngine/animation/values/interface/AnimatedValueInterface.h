#pragma once
// AnimatedValueInterface<T>: an animated value of one value type T. It adds no fields; it
// answers the description of T, and is the base of KeyframedValue<T> and of the procedural
// values of T. ComputeValue's record is a ComputedValue<T>.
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
};

struct LocationInfo;

// The location interface is a value class of its own: its description makes, builds and copies
// one (an empty name and no flags; a copy takes the name and the flags). It animates nothing.
template <>
class AnimatedValueInterface<LocationInfo> : public AnimationValueInterfaceBase {
public:
    using ValueType = LocationInfo;

    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<LocationInfo>(); }
    MetaClassDescription* GetDescription() const override {
        return GetHookedTypeDescription<AnimatedValueInterface<LocationInfo>>();
    }
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        (void)pOut;
        (void)controller;
        (void)time;
        (void)contribution;
    }
};

template <class T>
struct MetaTypeName<AnimatedValueInterface<T>> {
    static constexpr auto kText = MetaNameTemplate("class AnimatedValueInterface", MetaTypeName<T>::kText);
};
