#pragma once
// The inverse-kinematics chore modules: chore-resource objects that drive an agent's skeleton
// by inverse kinematics. Played by a chore (operation 3, AddToChoreInst), a module binds itself
// to the agent's skeleton instance, builds its IK values (IKAnimatedValue, one per driven
// joint) into its own animation, hands that animation to the agent like any other and
// registers with the instance (SkeletonInstance::AddIKModule), which marks the driven joints
// and releases the module when the resource's controller stops.
//
//   InverseKinematicsBase     the skeleton instance, the controller and the resource's
//                             property set the module is bound to, and its animation
//   InverseKinematicsDerived  a chain solver of the instance's IK skeleton and the controller
//                             time it last saw (InverseKinematics, InverseKinematicsAttach)
//   IKAnimatedValue           one joint's solved transform under a weight
//
// The chain modules get a cyclic-coordinate-descent solver from the particle IK skeleton
// (IKCcdChainSolver); after each full pose the skeleton instance runs them: ComputeTarget,
// the solve, StoreResults (ResetWeights while the controller is inactive), so a solved joint's
// value takes weight 1 from then on. The particle module (ParticleInverseKinematics) switches
// on the particle skeleton's constraints instead. Attached on the main thread; run inside
// the instance's evaluation.
#include <cstdint>
#include <vector>

#include "animation/Animation.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/transforms/Transform.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"

class ChoreAgentInst;
class IKChainSolver;
class PropertySet;
class SkeletonInstance;
struct ChoreResourceContext;
struct SklNodeData;

class InverseKinematicsBase {
public:
    InverseKinematicsBase() = default;
    // A copy is unbound: it takes nothing of the source's binding or values.
    InverseKinematicsBase(const InverseKinematicsBase&) : InverseKinematicsBase() {}
    InverseKinematicsBase& operator=(const InverseKinematicsBase&) = delete;
    // The instance removes every module of the controller first; then the binding goes.
    virtual ~InverseKinematicsBase();

    // Lets go of the resource properties' callbacks, the instance and the controller.
    virtual void Release();
    // Hands the module's target to its chain solver (per frame, when a driver asks).
    virtual void ComputeTarget() = 0;
    // Copies solved joints into the IK values.
    virtual void StoreResults() = 0;
    // Weight 0 on every IK value.
    virtual void ResetWeights();
    // Reads the module's keys and builds its values for `agentInst`.
    virtual void OnAttach(ChoreAgentInst* agentInst) = 0;

    virtual PlaybackController* GetController() const { return mpController.Get(); }
    // The module's chain solver, or null (the particle module has none).
    virtual IKChainSolver* GetChainSolver() const { return nullptr; }
    // Sets SklNodeData::kDrivenByIK on the records named by the module's values.
    virtual void MarkJoints(SkeletonInstance& instance);
    // The module's own description; a description of a base resolves a module through it.
    virtual MetaClassDescription* GetMetaClassDescription() const;

    // Operation 3: binds the module to the agent's skeleton instance (nothing without one),
    // attaches it, hands its animation to the agent and registers it with the instance.
    // Answers 1 in every case.
    static int MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                            void* pUserData);
    // The part of operation 3 before the binding (the chain modules clear their values first).
    virtual void PrepareForChoreInst() {}
    int AddToChoreInst(ChoreResourceContext& context);

    // A solved translation back in `record`'s animation space: divided by its translation
    // scale, turned back by its translation correction.
    static Vector3 ToAnimationSpace(const SklNodeData& record, const Vector3& translation);

    SkeletonInstance* GetSkeletonInstance() const;
    PropertySet* GetResourceProperties() const { return mpResourceProperties; }

    Animation mAnimation;

protected:
    // Empties the module's animation for a new binding. The values go to weight 0 and are kept
    // until the module goes: the agent an earlier play handed them to may still be mixing them.
    void RetireValues();
    WeakPtr<SkeletonInstance> mpSkeletonInstance;
    Ptr<PlaybackController> mpController;
    PropertySet* mpResourceProperties = nullptr;  // the chore resource's; it outlives the binding
    std::vector<AnimationValueInterfaceBase*> mRetiredValues;  // owned
};

// The resolve entry of the module descriptions: the complete module and its own description.
void InverseKinematicsResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc);

// The standard lifecycle of a module class, with that resolve entry.
template <class T>
struct InverseKinematicsLifecycle {
    using Standard = MetaStandardLifecycle<T>;
    static constexpr MetaLifecycleTable kTable{&Standard::Create,        &Standard::Delete,
                                               &Standard::Construct,     &Standard::CopyConstruct,
                                               &Standard::Destroy,       &InverseKinematicsResolveConcrete};
};

// What a chain solver of an IK skeleton is asked to do.
class IKChainSolver {
public:
    virtual ~IKChainSolver() = default;
    virtual void SetTarget(const Transform& target) = 0;
    virtual void Reset() = 0;
    // One solve toward the last target over `instance`'s joints (nothing by default).
    virtual void Solve(SkeletonInstance& instance) { (void)instance; }
};

class InverseKinematicsDerived : public InverseKinematicsBase {
public:
    InverseKinematicsDerived() = default;
    InverseKinematicsDerived(const InverseKinematicsDerived& other) : InverseKinematicsBase(other) {}
    ~InverseKinematicsDerived() override;

    // Restarts the solver when the controller's time went back since the last target.
    void ComputeTarget() override;
    // Values of joints the IK skeleton solved take the solved transform at weight 1.
    void StoreResults() override;
    void PrepareForChoreInst() override;
    IKChainSolver* GetChainSolver() const override { return mpChainSolver; }
    MetaClassDescription* GetMetaClassDescription() const override;

    IKChainSolver* mpChainSolver = nullptr;  // owned
    float mLastTime = 0.0f;

protected:
    // Appends an IK value (kind 3, flag 0x200) for each of the first `length` joints from
    // `target` up the hierarchy.
    void BuildValues(const Symbol& target, int32_t length);
    // Replaces the chain solver (the old one deleted).
    void SetChainSolver(IKChainSolver* solver);
};

// One joint's IK result: the transform under a weight (0 until solved: it then contributes
// nothing and holds nothing back).
class IKAnimatedValue : public AnimationValueInterfaceBase {
public:
    explicit IKAnimatedValue(InverseKinematicsBase* owner) : mpOwner(owner) {}
    AnimationValueInterfaceBase* Clone() const override { return new IKAnimatedValue(*this); }
    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override { return nullptr; }
    // A ComputedValue<Transform>: the transform, both contributions the weight (times the
    // given contribution) and the additive mix 1 - weight; answers nothing.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;

    InverseKinematicsBase* mpOwner;
    Transform mValue;
    float mWeight = 0.0f;
};

KV_META_CLASS_NAME(InverseKinematicsBase)
KV_META_CLASS_NAME(InverseKinematicsDerived)
KV_META_DECLARE_TYPE(InverseKinematicsBase)
KV_META_DECLARE_TYPE(InverseKinematicsDerived)
