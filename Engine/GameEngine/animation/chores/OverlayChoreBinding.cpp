/*
 * Lets overlay objects be driven by a chore through two functions installed into
 * K3OverlayInstance, one giving the chore's length and one binding an object. Binding looks up the
 * agent named like the object and wraps each overlay value of its control animation in a
 * ChoreOverlayValue. Later evaluations go through that wrapper, which computes the typed value and
 * flattens it into floats.
 */
#include "animation/chores/OverlayChoreBinding.h"

#include <memory>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "containers/ComputedValue.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "render/overlay/K3OverlayInstance.h"
#include "resource/handles/HandleObjectInfo.h"

namespace {

// An animated value of the chore evaluated for an overlay slot: `T` is the slot's value type.
template <class T>
class ChoreOverlayValue : public K3OverlayValue {
public:
    explicit ChoreOverlayValue(AnimationValueInterfaceBase* value) : mpValue(value) {}
    void Evaluate(float time, K3OverlayValueResult* pResult) override {
        ComputedValue<T> out;
        const float weight = 1.0f;
        // A single full weight is passed by address, so it has to stay alive for the length of the
        // call.
        mpValue->ComputeValue(&out, nullptr, time, &weight);
        Store(out.mValue, pResult->mValue);
        Store(out.mAdditiveValue, pResult->mAdditive);
        pResult->mContribution = out.mContribution;
    }

private:
    // The overload is chosen by T and writes one, three or four floats; the remaining floats of
    // the destination are left as they were.
    static void Store(float v, float* to) { to[0] = v; }
    static void Store(bool v, float* to) { to[0] = v ? 1.0f : 0.0f; }
    static void Store(const Vector3& v, float* to) {
        to[0] = v.x;
        to[1] = v.y;
        to[2] = v.z;
    }
    static void Store(const Color& v, float* to) {
        to[0] = v.r;
        to[1] = v.g;
        to[2] = v.b;
        to[3] = v.a;
    }

    AnimationValueInterfaceBase* mpValue;  // the chore's; the instance keeps the chore locked
};

// Null when the handle has no object info or the info has no object. The cast is unchecked, so the
// handle must be one to a chore.
Chore* LoadedChore(const HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    return info != nullptr ? static_cast<Chore*>(info->GetHandleObject()) : nullptr;
}

// On failure *pLength is left unwritten, so the caller must look at the result first.
bool GetChoreLength(const HandleBase& handle, float* pLength) {
    const Chore* chore = LoadedChore(handle);
    if (chore == nullptr)
        return false;
    *pLength = chore->mLength;
    return true;
}

void BindOverlayObject(const HandleBase& handle, K3OverlayObject& object) {
    Chore* chore = LoadedChore(handle);
    // Each lookup falls back to -1 or an empty pointer when the one before it failed, so a single
    // test at the end covers a missing chore, agent or resource.
    const int index = chore != nullptr ? chore->FindAgent(object.mName) : -1;
    const Ptr<ChoreAgent> agent = index >= 0 ? chore->GetAgent(index) : Ptr<ChoreAgent>();
    const Ptr<ChoreResource> resource = agent ? agent->GetAgentResource() : Ptr<ChoreResource>();
    if (!resource)
        return;
    Animation& animation = resource->GetControlAnimation();
    for (int32_t kind = 0; kind < eOverlayValue_Count; ++kind) {
        AnimationValueInterfaceBase* value = animation.FindOverlayValue(kind);
        // A slot without a value in the animation is not touched.
        if (value == nullptr)
            continue;
        // The wrapper's T must match the type of the value found for that slot; slots not named
        // here are read as float.
        switch (kind) {
            case eOverlayValue_Position:
                object.mValues[kind] = std::make_unique<ChoreOverlayValue<Vector3>>(value);
                break;
            case eOverlayValue_Color:
                object.mValues[kind] = std::make_unique<ChoreOverlayValue<Color>>(value);
                break;
            case eOverlayValue_Visible:
                object.mValues[kind] = std::make_unique<ChoreOverlayValue<bool>>(value);
                break;
            default:
                object.mValues[kind] = std::make_unique<ChoreOverlayValue<float>>(value);
                break;
        }
    }
}

}  // namespace

void Chore_InstallOverlayBinding() {
    K3OverlayChoreBinding binding;
    binding.mpGetLength = &GetChoreLength;
    binding.mpBindObject = &BindOverlayObject;
    K3OverlayInstance::SetChoreBinding(binding);
}
