/*
 * Supplies the functions through which a mesh mixes its animated texture values while knowing them
 * only as untyped pointers. A mixer is made from the type of a first value, is then fed values
 * with their controllers, and is asked for a blended float, string or bool. Values leave with
 * their controller, and deleting the mixer ends its use. Each function casts back to the type that
 * MeshTextureMakeMixer returned, so no other kind of pointer may be passed as a mixer.
 */
#include "animation/chores/MeshTextureAnimationHooks.h"

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/mesh/RenderObject_Mesh.h"

namespace {

using ValueHolder = Ptr<AnimationValueInterfaceBase>;

// Asks the value's own type to make a matching animated value and returns its mixer interface. The
// value itself is not added; that is the work of MeshTextureAddValue. The result is null when
// there is no value, no type or no mixer to be had.
void* MeshTextureMakeMixer(void* value) {
    AnimationValueInterfaceBase* held = static_cast<ValueHolder*>(value)->Get();
    MetaClassDescription* type = held != nullptr ? held->GetValueDescription() : nullptr;
    MakeAnimatedValueData make;
    if (type == nullptr ||
        Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make) != eMetaOp_Succeed ||
        make.mpResult == nullptr)
        return nullptr;
    AnimationMixerBase* mixer = make.mpResult->QueryMixer();
    if (mixer == nullptr) {
        // The object made is not a mixer and nobody else has been given it, so it is freed here.
        delete make.mpResult;
        return nullptr;
    }
    // `held` cannot be null at this point, because a null value gives a null type and has already
    // returned.
    mixer->mName = held->mName;
    // The implicit conversion to void* starts from AnimationMixerBase*, the type the other hooks
    // cast back to.
    return mixer;
}

void MeshTextureAddValue(void* mixer, void* controller, void* value) {
    static_cast<AnimationMixerBase*>(mixer)->AddValue(static_cast<PlaybackController*>(controller),
                                                      *static_cast<ValueHolder*>(value), HandleBase(),
                                                      kFullContributionScale);
}

// A mixer of values of another type than the channel's gives nothing (no contribution).
bool MeshTextureMixes(AnimationMixerBase* mixer, MetaClassDescription* type) {
    return mixer->GetValueDescription() == type;
}

void MeshTextureMixFloat(void* mixer, float* pValue, float* pContribution, float* pAdditive) {
    auto* mix = static_cast<AnimationMixerBase*>(mixer);
    ComputedValue<float> result;
    // On a type mismatch `result` keeps its initial state, and the outputs are still written from
    // it.
    if (MeshTextureMixes(mix, GetTypeDescription<float>()))
        mix->ComputeValue(&result, nullptr, 0.0f, kFullContributionScale);
    *pValue = result.mValue;
    *pContribution = result.mContribution;
    *pAdditive = result.mAdditiveValue;  // zero unless an additive value mixed in
}

void MeshTextureMixString(void* mixer, String* pValue) {
    auto* mix = static_cast<AnimationMixerBase*>(mixer);
    pValue->clear();
    if (!MeshTextureMixes(mix, GetTypeDescription<String>()))
        return;
    ComputedValue<String> result;
    mix->ComputeValue(&result, nullptr, 0.0f, kFullContributionScale);
    if (result.mContribution >= 0.5f)
        *pValue = result.mValue;
}

void MeshTextureMixBool(void* mixer, bool* pValue, float* pContribution) {
    auto* mix = static_cast<AnimationMixerBase*>(mixer);
    ComputedValue<bool> result;
    if (MeshTextureMixes(mix, GetTypeDescription<bool>()))
        mix->ComputeValue(&result, nullptr, 0.0f, kFullContributionScale);
    *pValue = result.mValue;
    *pContribution = result.mContribution;
}

void MeshTextureRemoveController(void* mixer, void* controller) {
    static_cast<AnimationMixerBase*>(mixer)->RemoveValues(static_cast<PlaybackController*>(controller));
}

// The mixer pointer is dead after this call and must not reach another hook.
void MeshTextureDeleteMixer(void* mixer) {
    delete static_cast<AnimationMixerBase*>(mixer);
}

}  // namespace

void Animation_InstallMeshTextureAnimationHooks() {
    RenderObject_Mesh::TextureAnimationHooks hooks;
    hooks.mpMakeMixer = &MeshTextureMakeMixer;
    hooks.mpAddValue = &MeshTextureAddValue;
    hooks.mpMixFloat = &MeshTextureMixFloat;
    hooks.mpMixString = &MeshTextureMixString;
    hooks.mpMixBool = &MeshTextureMixBool;
    hooks.mpRemoveController = &MeshTextureRemoveController;
    hooks.mpDeleteMixer = &MeshTextureDeleteMixer;
    RenderObject_Mesh::SetTextureAnimationHooks(hooks);
}
