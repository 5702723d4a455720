#pragma once
// The animated values a playing look-at hands to its host:
//
//   Procedural_LookAt_Value          the solve's rotation, either as the private node's
//                                    Transform (kind 3, named after the private node) or as
//                                    the host bone of the skeleton pose (kind 8, "SkeletonPose")
//   Procedural_AnimatedLookAt_Value  a skeleton-pose mixer playing the X and Y axis chores
//                                    under two child controllers, their times set from the
//                                    solve's weights
//
// Both fade with the instance's "Look-at Active" state. A value whose host agent is gone
// behaves as fully off. They are evaluated inside the host's skeleton evaluation and never
// create or re-parent nodes.
#include <cstdint>

#include "animation/SkeletonPose.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/values/interface/AnimatedValueInterface.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/transforms/Transform.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"

class AnimOrChore;
class ChoreAgentInst;
class Procedural_LookAt;
class Procedural_LookAt_InstanceData;

class Procedural_LookAt_Value : public AnimatedValueInterface<Transform>, public WeakPointerID {
public:
    // A value made through its description has no look-at: it evaluates as fully off.
    Procedural_LookAt_Value() : mpOwner(nullptr) {}
    explicit Procedural_LookAt_Value(Procedural_LookAt* owner) : mpOwner(owner) {}
    Procedural_LookAt_Value(const Procedural_LookAt_Value&) = default;

    AnimationValueInterfaceBase* Clone() const override { return nullptr; }
    // Transform's description in private mode (kind 3), SkeletonPose's in pose mode.
    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    // A ComputedValue<Transform> in private mode, a SkeletonPoseBuffer in pose mode.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;

    // Operation 74: nothing is stored.
    static int MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberRecord*, void*);

    Procedural_LookAt* mpOwner;
    Symbol mBoneName;
    int32_t mCachedSkeletonSerial = 0;
    int32_t mCachedBoneIndex = -1;

private:
    // The output record follows the kind the value was bound with, not the owner's "Use
    // Private Node", which may change while the value stays bound as it was.
    bool IsPoseMode() const { return GetType() == eValueKind_SkeletonPose; }
    void WriteFullyOff(void* pOut, const float* contribution);
    // The host bone's index in the output's skeleton (cached per skeleton serial).
    int32_t FindBoneIndex(const SkeletonPoseBuffer& pose);
};

class Procedural_AnimatedLookAt_Value : public AnimationMixer<SkeletonPose>, public WeakPointerID {
public:
    enum Axis : int32_t { eAxisX = 0, eAxisY = 1 };

    // Made through its description: no look-at and no axis, it plays nothing.
    Procedural_AnimatedLookAt_Value() : mpLookAt(nullptr) {}
    Procedural_AnimatedLookAt_Value(Procedural_LookAt* lookAt, Procedural_LookAt_InstanceData& instance);
    // A copy keeps the look-at and plays nothing of its own: the mixer part takes none of the
    // source's entries (they are owned), and the axis controllers stay the source's alone, as a
    // copy that finished them when it went would stop the source's axis chores.
    Procedural_AnimatedLookAt_Value(const Procedural_AnimatedLookAt_Value& other)
        : AnimationMixer<SkeletonPose>(other), WeakPointerID(), mpLookAt(other.mpLookAt) {}
    Procedural_AnimatedLookAt_Value& operator=(const Procedural_AnimatedLookAt_Value&) = delete;
    // Finishes and releases both axis controllers.
    ~Procedural_AnimatedLookAt_Value() override;

    AnimationValueInterfaceBase* Clone() const override { return nullptr; }
    MetaClassDescription* GetDescription() const override;
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* weights) override;

    // A child controller of the look-at's controller for `chore`, or null when unavailable.
    static Ptr<PlaybackController> CreateAxisController(Procedural_LookAt_InstanceData& instance, const AnimOrChore& chore);
    // Plays `chore` (an animation or a chore) into this mixer under `controller`.
    void BindAxisChore(Procedural_LookAt_InstanceData& instance, const AnimOrChore& chore, PlaybackController* controller,
                       Axis axis);
    void OnAxisControllerStopped(PlaybackController* controller);

    PlaybackController* GetAxisController(Axis axis) const {
        return axis == eAxisX ? mpXController.Get() : mpYController.Get();
    }

    Procedural_LookAt* mpLookAt;
    Ptr<PlaybackController> mpXController;
    Ptr<PlaybackController> mpYController;
    ChoreAgentInst* mpXChoreAgentInst = nullptr;
    ChoreAgentInst* mpYChoreAgentInst = nullptr;

private:
    // Moves an axis to the fraction `t` of its length.
    void SetAxisTime(Axis axis, float t);
};

// After a value has written its pose: with the current solve and compute stage "Idle Look
// At", the host walk animator caches the pose when the controller is mixing into the additive
// output, else drops its cache.
void LookAt_CachePoseStep(Procedural_LookAt* lookAt, Procedural_LookAt_InstanceData& instance,
                          PlaybackController* controller, const SkeletonPoseBuffer* pose);

KV_META_CLASS_NAME(Procedural_LookAt_Value)
KV_META_CLASS_NAME(Procedural_AnimatedLookAt_Value)
KV_META_DECLARE_TYPE(Procedural_LookAt_Value)
KV_META_DECLARE_TYPE(Procedural_AnimatedLookAt_Value)
