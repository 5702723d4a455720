/*
 * Gives animated values their fallback behaviour: no keys, no derivative, nothing taken in or
 * removed. The working parts are a type-checked way to compute a float and serialisation, which
 * asks the value for its own description and runs the operation found there.
 */
#include "animation/values/interface/AnimationValueInterfaceBase.h"

#include "containers/ComputedValue.h"
#include "containers/Set.h"
#include "core/console/ErrorMacros.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"

bool AnimationValueInterfaceBase::ComputeFloatValue(ComputedValue<float>* pOut, PlaybackController* controller,
                                                    float time, const float* contribution) {
    // Types are compared by description pointer, so a value of another type is turned away before
    // ComputeValue casts the record.
    if (pOut == nullptr || GetValueDescription() != GetHookedTypeDescription<float>())
        return false;
    ComputeValue(pOut, controller, time, contribution);
    return true;
}

void AnimationValueInterfaceBase::CollectValueNames(Set<Symbol>& names) {
    if ((mFlags & eHomogeneousPose) == 0)
        names.insert(mName);
}

int AnimationValueInterfaceBase::Serialize(AnimationValueSerializeContext& context, uint16_t) {
    MetaClassDescription* description = GetDescription();
    KV_FAIL_COND_V_MSG(description == nullptr, eMetaOp_Fail, "Animated value %s has no type description\n",
                       SymbolTable::NameOf(mName).c_str());
    KV_FAIL_COND_V_MSG(context.mpStream == nullptr, eMetaOp_Fail, "Animated value %s serialised without a stream\n",
                       SymbolTable::NameOf(mName).c_str());
    MetaOperation serialize = description->FindOperation(eMetaOperation_Serialize);
    // A class that registers no serialise operation is handled member by member from its
    // description.
    if (serialize == nullptr)
        serialize = &MetaOperation_Serialize;
    // GetObject supplies the complete object, which is what the description's member offsets are
    // counted from.
    return serialize(GetObject(), description, nullptr, context.mpStream);
}

void AnimationValueInterfaceBase::ComputeDerivativeValue(void*, PlaybackController*, float, const float*) {}

void AnimationValueInterfaceBase::AddValue(PlaybackController*, Ptr<AnimationValueInterfaceBase>& value,
                                           const HandleBase&, const float*) {
    // Ptr counts nothing, so this clears the caller's pointer without destroying the value.
    value = nullptr;
}

bool AnimationValueInterfaceBase::RemoveValues(PlaybackController*) {
    return false;
}

int AnimationValueInterfaceBase::GetKeys(float*, int*, void*) const {
    return 0;
}

MetaClassDescription* AnimationValueInterfaceBase::GetDescription() const {
    return GetHookedTypeDescription<AnimationValueInterfaceBase>();
}
