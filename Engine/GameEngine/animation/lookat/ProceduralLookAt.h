#pragma once
// Procedural_LookAt: a chore resource ("look") that turns one skeleton node of the agent
// playing it (the host) toward a node of another agent (the target). Every setting comes
// from the chore resource's property set, whose defaults are the module set
// "module_procedual_look_at.prop"; a stored look-at carries no data of its own.
//
// Played by a chore (operation 3), it keeps per-controller state (Procedural_LookAt_InstanceData)
// on the resource's controller, may insert a private node above the host joint, and hands a
// Procedural_LookAt_Value (the host node's rotation) and/or a Procedural_AnimatedLookAt_Value
// (two axis chores timed by the solve's weights) to the chore agent instance. Each frame the
// values call ComputeAngles, which runs once per frame and instance.
//
// Nodes are created and re-parented at attach only, never while a skeleton evaluates.
// Main thread only.
#include <cstdint>

#include "animation/procedural/AnimOrChore.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/EnumBase.h"

class Agent;
class Node;
class PropertySet;
class Procedural_LookAt_InstanceData;
class Procedural_LookAt_Value;
struct ChoreResourceContext;
struct SklNodeData;

// A weak-pointer target so that the state of a playing look-at never reaches a look-at gone
// before it (a cached resource purged while a chore still plays).
class Procedural_LookAt : public WeakPointerID {
public:
    // One angular window, in degrees (the doubled s of the offsets is the stored name). A new
    // window is the default one: 30 degrees either side, 35 up and 20 down.
    struct Constraint {
        float mMaxLeftRight = 30.0f;
        float mMinLeftRight = -30.0f;
        float mMaxUp = 35.0f;
        float mMinUp = -20.0f;
        float mLeftRightFixedOffsset = 0.0f;
        float mUpDownFixedOffsset = 0.0f;
    };
    enum ComputeStage : int32_t {
        eIdleLookAt = 0,        // the host joint composed from the rest chain
        eDialogChoreLookAt = 1, // the same with the walk animator's cached additive pose
        eFinalLookAt = 2,       // the host node's world transform
    };
    class EnumLookAtComputeStage : public EnumBase {
    public:
        constexpr EnumLookAtComputeStage() = default;
        constexpr explicit EnumLookAtComputeStage(int32_t value) : mVal(value) {}
        int32_t mVal = eDialogChoreLookAt;
    };
    // What one solve gives.
    struct Angles {
        float mLR = 0.0f;
        float mUD = 0.0f;
        float mLRWeight = 0.0f;
        float mUDWeight = 0.0f;
    };

    static constexpr const char* kModuleFile = "module_procedual_look_at.prop";

    Procedural_LookAt() = default;
    // Copies every setting; the copy has no value of its own (the source's stays the source's)
    // and follows no property set until it attaches.
    Procedural_LookAt(const Procedural_LookAt& other);
    Procedural_LookAt& operator=(const Procedural_LookAt&) = delete;
    // Removes the key callbacks and deletes the look-at value when it still lives.
    ~Procedural_LookAt() override;

    // The module default set: every key of the look-at with its default.
    static void CreateModuleProperties(PropertySet& set);

    // Operation 3 (user data: ChoreResourceContext): attaches to the host; answers 1.
    static int MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData);
    int AddToChoreInst(ChoreResourceContext& context);

    // "Host Agent Node": names the host node, the private node and the look-at value.
    void SetHostNode(const String& name);
    // Inserts the private node between the host joint and its parent (attach time only).
    void InsertPrivateNode(Procedural_LookAt_InstanceData& instance);
    // The host node record: the private node (private mode) or the host joint; null without
    // a skeleton or joint. Never creates or moves a node.
    SklNodeData* FindHostRecord(Procedural_LookAt_InstanceData& instance) const;
    // The target agent ("cam": the host scene's active camera's agent), or null.
    Agent* FindTargetAgent(Procedural_LookAt_InstanceData& instance) const;

    // The solve (once per frame and instance; later calls of the frame answer the same).
    bool ComputeAngles(Procedural_LookAt_InstanceData& instance, Angles& out);
    // The local transform turning the host; identity when the solve fails.
    Transform ComputeLookAtTransform(Procedural_LookAt_InstanceData& instance);
    // The aim point in the host frame by the compute stage (current variant, host not rotated).
    bool ComputeHostFrame(SklNodeData* record, Procedural_LookAt_InstanceData& instance, const Vector3& aim,
                          Vector3& out);
    // The host joint's world transform composed up its parents (stages 0 and 1).
    bool ComposeRestChain(Procedural_LookAt_InstanceData& instance, Transform& out);
    bool ComposeSnapshotChain(Procedural_LookAt_InstanceData& instance, Transform& out);

    Procedural_LookAt_Value* GetLookAtValue() const;
    // An instance data of this look-at ends: with the last one the look-at lets go of the
    // resource's property set (a chore resource may go before a cached look-at) and its keys.
    void OnInstanceReleased();
    int32_t GetInstanceCount() const { return mInstanceCount; }
    PropertySet* GetResourceProperties() const { return mpResourceProps; }

    // Key handlers of the resource properties.
    void SetUsePrivateNode(bool on) { mbUsePrivateNode = on; }
    void SetTargetAgent(const String& name) { mTargetAgent = name; }
    void SetTargetNode(const String& name) { mTargetNode = name; }
    void SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
    void SetRotateHostNode(bool on) { mbRotateHostNode = on; }
    void SetXAxisChore(const AnimOrChore& chore) { mhXAxisChore = chore; }
    void SetYAxisChore(const AnimOrChore& chore) { mhYAxisChore = chore; }
    void SetConstraints(const DCArray<Constraint>& constraints) { mConstraints = constraints; }
    void SetComputeStage(const EnumLookAtComputeStage& stage) { mLookAtComputeStage = stage; }
    // Only the constraint of that index takes part in the solve (scripts force one inside a
    // playing chore); -1, or an index no constraint has, uses them all. Not stored.
    void SetForcedConstraint(int32_t index) { mForcedConstraint = index; }
    int32_t GetForcedConstraint() const { return mForcedConstraint; }

    PropertySet* mpResourceProps = nullptr;  // the chore resource's; it outlives the look-at's use
    String mHostNode;
    Symbol mHostNodeSymbol;
    Symbol mPrivateNodeSymbol;
    String mTargetAgent;
    String mTargetNode;
    bool mbUsePrivateNode = true;
    Vector3 mTargetOffset;
    DCArray<Constraint> mConstraints;
    AnimOrChore mhXAxisChore;
    AnimOrChore mhYAxisChore;
    bool mbRotateHostNode = true;
    float mLastLRAngle = 0.0f;
    float mLastUDAngle = 0.0f;
    float mLastLRWeight = 0.0f;
    float mLastUDWeight = 0.0f;
    EnumLookAtComputeStage mLookAtComputeStage;
    WeakPtr<Procedural_LookAt_Value> mpLookAtValue;

private:
    int32_t mInstanceCount = 0;  // live instance data made by this look-at
    int32_t mForcedConstraint = -1;
    void WatchResourceProperties(PropertySet* props);
    bool SolveAngles(Procedural_LookAt_InstanceData& instance, Angles& out);
    // The aim point in world space, or false without a target.
    bool FindAimPoint(Procedural_LookAt_InstanceData& instance, Vector3& out) const;
    // The chain of (length of mJointChain + 1) local transforms composed to a world transform.
    bool ComposeChain(Procedural_LookAt_InstanceData& instance, bool withCachedPose, Transform& out);
};

// The two angle/weight pairs of the solve from a direction in the host frame, by the rules of
// the current (limits and rate) or legacy variant. Exposed for tests and benchmarks.
struct LookAtSolveInput {
    Vector3 mDirection;
    const Procedural_LookAt::Constraint* mpConstraints = nullptr;
    int32_t mConstraintCount = 0;
    bool mbCurrentVariant = false;
    bool mbRateLimited = false;
    float mStep = 0.0f;  // with mbRateLimited: the most degrees an angle moves this frame
    float mLastLR = 0.0f;
    float mLastUD = 0.0f;
};
Procedural_LookAt::Angles SolveLookAtAngles(const LookAtSolveInput& input);

KV_META_CLASS_NAME(Procedural_LookAt)
KV_META_STRUCT_NAME(Procedural_LookAt::Constraint)
KV_META_CLASS_NAME(Procedural_LookAt::EnumLookAtComputeStage)
KV_META_DECLARE_TYPE(Procedural_LookAt)
KV_META_DECLARE_TYPE(Procedural_LookAt::Constraint)
KV_META_DECLARE_TYPE(Procedural_LookAt::EnumLookAtComputeStage)
