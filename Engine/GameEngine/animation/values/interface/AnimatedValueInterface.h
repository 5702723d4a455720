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

template <class T>
struct MetaTypeName<AnimatedValueInterface<T>> {
    static constexpr auto kText = MetaNameTemplate("class AnimatedValueInterface", MetaTypeName<T>::kText);
};
