/*
 * Gives two chore modules the target their joint chain is solved toward: one takes it from the
 * pose of a target animation, the other from a node of an agent. Playing a module leads to
 * OnAttach, which pulls the settings out of the resource properties through key callbacks and then
 * calls BuildChain to make the IK values and the solver. From then on ComputeTarget hands the
 * solver the current target, and the base class copies the solved joints back. OnAttach relies on
 * the skeleton instance being bound already. The describe functions connect both classes to the
 * reflection system, through which the length and attach operations are reached.
 */
#include "animation/skeletal/InverseKinematics.h"

#include "animation/Skeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

const Symbol kIKTargetNodeKey("Target Node");
const Symbol kIKChainLengthKey("Chain Length");
const Symbol kIKMatchRotationKey("Match Rotation");
const Symbol kIKAttachAgentKey("Attach Agent");
const Symbol kIKAttachNodeKey("Attach Node");
// A reserved name: FindAttachNode compares both the agent and the node with it before any lookup,
// so an agent or node really called "default" cannot be picked by name.
const Symbol kIKDefaultName("default");

// The caller passes a float through pUserData. A target animation 2.5 long answers 2.5; the null
// test covers a handle that has no animation.
int InverseKinematicsGetLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* module = static_cast<InverseKinematics*>(pObj);
    const Animation* target = module->mhTargetAnimation.GetObject();
    *static_cast<float*>(pUserData) = target != nullptr ? target->mLength : 1.0f;
    return eMetaOp_Succeed;
}

int InverseKinematicsAttachGetLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = 1.0f;
    return eMetaOp_Succeed;
}

void DescribeInverseKinematics(MetaClassDescription* desc) {
    // Static, so the records outlast this call. The array sizes match the entries added below (two
    // members, three operations) and have to grow with them.
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &InverseKinematicsLifecycle<InverseKinematics>::kTable;
    desc->mpExt = "ik";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &InverseKinematicsGetLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AddToChoreInst, &InverseKinematicsBase::MetaOperation_AddToChoreInst);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_InverseKinematicsDerived",
                MetaBaseClassOffset<InverseKinematics, InverseKinematicsDerived>(),
                GetTypeDescription<InverseKinematicsDerived>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mhTargetAnimation", KV_META_OFFSET_OF(InverseKinematics, mhTargetAnimation),
                GetTypeDescription<HandleLock<Animation>>());
}

// Registers no serialize operation and no member beyond the base class: the target joint, agent,
// node and chain length come from the resource properties at attach time.
void DescribeInverseKinematicsAttach(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &InverseKinematicsLifecycle<InverseKinematicsAttach>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &InverseKinematicsAttachGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_AddToChoreInst, &InverseKinematicsBase::MetaOperation_AddToChoreInst);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_InverseKinematicsDerived",
                MetaBaseClassOffset<InverseKinematicsAttach, InverseKinematicsDerived>(),
                GetTypeDescription<InverseKinematicsDerived>(), kMetaMember_BaseClass);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<InverseKinematics>::Get() {
    return MetaBuildDescription<InverseKinematics>(&DescribeInverseKinematics);
}

MetaClassDescription* MetaTypeDescriptor<InverseKinematicsAttach>::Get() {
    return MetaBuildDescription<InverseKinematicsAttach>(&DescribeInverseKinematicsAttach);
}

// ---- InverseKinematics ----

MetaClassDescription* InverseKinematics::GetMetaClassDescription() const { return GetTypeDescription<InverseKinematics>(); }

MetaClassDescription* InverseKinematicsAttach::GetMetaClassDescription() const {
    return GetTypeDescription<InverseKinematicsAttach>();
}

// Copies the settings alone. The base copy starts unbound, and the chain items and solver are left
// out because they point into the source's instance; the copy gets its own when it is attached.
InverseKinematics::InverseKinematics(const InverseKinematics& other)
    : InverseKinematicsDerived(other), mhTargetAnimation(other.mhTargetAnimation), mTargetJoint(other.mTargetJoint),
      mChainLength(other.mChainLength), mbMatchRotation(other.mbMatchRotation) {}

// The value types (Symbol, int, bool) are the ones the callbacks in OnAttach take, and the values
// equal the member initializers, so a module without a property set behaves the same.
void InverseKinematics::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kIKTargetNodeKey, Symbol("root"));
    set.SetKeyValue(kIKChainLengthKey, 1);
    set.SetKeyValue(kIKMatchRotationKey, false);
}

// The base destructor calls its own Release by qualified name, so the override below is not
// reached from there and the items are dropped here.
InverseKinematics::~InverseKinematics() {
    mChainItems.clear();
}

// The items hold raw pointers to the instance's node records and the target animation's values, so
// they must not outlive the binding that the base call ends.
void InverseKinematics::Release() {
    mChainItems.clear();
    InverseKinematicsDerived::Release();
}

// The order matters: the callbacks are registered first, firing them then runs the setters with
// the current property values, and BuildChain reads the members last. A key that changes later
// updates its member only; the chain keeps its old joints and length until the next attach.
void InverseKinematics::OnAttach(ChoreAgentInst*) {
    if (PropertySet* props = mpResourceProperties) {
        using This = InverseKinematics;
        props->AddKeyCallback(kIKTargetNodeKey, new TypedMethodCallback<This, Symbol>(this, &This::SetTargetJoint));
        props->AddKeyCallback(kIKChainLengthKey, new TypedMethodCallback<This, int, int>(this, &This::SetChainLength));
        props->AddKeyCallback(kIKMatchRotationKey,
                              new TypedMethodCallback<This, bool, bool>(this, &This::SetMatchRotation));
        props->FireAllKeyCallbacks(this);
    }
    BuildChain();
}

// Items are made for the target joint and all its ancestors, whatever the chain length, because
// ChainTarget needs the whole path to compose a pose. For hand, arm, spine, root and a length of 2
// there are four items but IK values for hand and arm alone. Without an instance or a target
// animation no solver is made, and ComputeTarget then sets no target.
void InverseKinematics::BuildChain() {
    mChainItems.clear();
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    const Animation* target = mhTargetAnimation.GetObject();
    if (instance == nullptr || target == nullptr)
        return;
    const Skeleton* skeleton = instance->GetSkeleton();
    IKSkeleton* ik = instance->GetOrCreateIKSkeleton();
    int32_t i = 0;
    for (SklNodeData* record = instance->FindNode(mTargetJoint); record != nullptr; record = record->mpParent, ++i) {
        const Symbol& name = record->mNode.GetName();
        IKChainItem item;
        item.mpTargetValue = target->FindAnimatedValue(name, GetTypeDescription<Transform>(), eValueKind_LookAt, 0);
        item.mpRecord = record;
        // A joint the skeleton has no entry for keeps the item's default rest values.
        const int32_t entry = skeleton != nullptr ? skeleton->FindEntryIndex(name) : -1;
        if (entry >= 0) {
            item.mRestRotation = skeleton->mEntries[entry].mLocalQuat;
            item.mRestTranslation = skeleton->mEntries[entry].mLocalPos;
        }
        mChainItems.push_back(item);
    }
    BuildValues(mTargetJoint, mChainLength);
    SetChainSolver(ik->CreateChainSolver(&mTargetJoint, mChainLength, mbMatchRotation));
}

// Composes local transforms from the top of the hierarchy down. The items are stored from the
// target joint up, hence the reverse iteration.
Transform InverseKinematics::ChainTarget() const {
    Transform acc;
    const float time = mpController != nullptr ? mpController->GetTime() : 0.0f;
    for (auto item = mChainItems.rbegin(); item != mChainItems.rend(); ++item) {
        Transform local(item->mRestRotation, item->mRestTranslation);
        if (item->mpTargetValue != nullptr && item->mpRecord != nullptr) {
            local = WalkAnimator::EvaluateTransformValue(item->mpTargetValue, mpController.Get(), time);
            // An animated translation is adapted to this skeleton: scaled per component, then
            // turned by the correction. With scale (2, 1, 1), (1, 2, 3) becomes (2, 2, 3) before
            // the turn. Rest translations are used as they are.
            const Vector3& scale = item->mpRecord->mTranslationScale;
            local.mTrans = item->mpRecord->mTranslationCorrection *
                           Vector3(local.mTrans.x * scale.x, local.mTrans.y * scale.y, local.mTrans.z * scale.z);
        }
        // The translation has to be added before the rotation is updated, since it is given in the
        // parent's frame. With a parent at (0, 1, 0) turned 180 degrees about y, a local (1, 0, 0)
        // lands at (-1, 1, 0).
        acc.mTrans = acc.mTrans + acc.mRot * local.mTrans;
        acc.mRot = acc.mRot * local.mRot;
    }
    return acc;
}

// The solver is null when BuildChain returned early; the base call still records the controller's
// time.
void InverseKinematics::ComputeTarget() {
    if (mpChainSolver != nullptr)
        mpChainSolver->SetTarget(ChainTarget());
    InverseKinematicsDerived::ComputeTarget();
}

// ---- InverseKinematicsAttach ----

InverseKinematicsAttach::InverseKinematicsAttach(const InverseKinematicsAttach& other)
    : InverseKinematicsDerived(other), mTargetJoint(other.mTargetJoint), mAttachAgent(other.mAttachAgent),
      mAttachNode(other.mAttachNode), mChainLength(other.mChainLength) {}

void InverseKinematicsAttach::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kIKTargetNodeKey, Symbol("root"));
    set.SetKeyValue(kIKChainLengthKey, 1);
    set.SetKeyValue(kIKAttachAgentKey, kIKDefaultName);
    set.SetKeyValue(kIKAttachNodeKey, kIKDefaultName);
}

// Works as in InverseKinematics: firing the callbacks fills the four settings before BuildChain
// uses the joint and the length. The agent and node names are not resolved here but at each
// ComputeTarget.
void InverseKinematicsAttach::OnAttach(ChoreAgentInst*) {
    if (PropertySet* props = mpResourceProperties) {
        using This = InverseKinematicsAttach;
        props->AddKeyCallback(kIKTargetNodeKey, new TypedMethodCallback<This, Symbol>(this, &This::SetTargetJoint));
        props->AddKeyCallback(kIKChainLengthKey, new TypedMethodCallback<This, int, int>(this, &This::SetChainLength));
        props->AddKeyCallback(kIKAttachAgentKey, new TypedMethodCallback<This, Symbol>(this, &This::SetAttachAgent));
        props->AddKeyCallback(kIKAttachNodeKey, new TypedMethodCallback<This, Symbol>(this, &This::SetAttachNode));
        props->FireAllKeyCallbacks(this);
    }
    BuildChain();
}

void InverseKinematicsAttach::BuildChain() {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    if (instance == nullptr)
        return;
    BuildValues(mTargetJoint, mChainLength);
    // No target animation is involved, so there are no chain items to build; the last argument
    // turns rotation matching off.
    SetChainSolver(instance->GetOrCreateIKSkeleton()->CreateChainSolver(&mTargetJoint, mChainLength, false));
}

// Looked up afresh at each call and not cached, so a changed setting or an agent that has appeared
// or gone since takes effect at the next target. The returned pointer is not owned.
Node* InverseKinematicsAttach::FindAttachNode() const {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    Ptr<Agent> agent = mAttachAgent == kIKDefaultName ? Ptr<Agent>(instance != nullptr ? instance->mpAgent.Get() : nullptr)
                                                    : Agent::FindAgent(mAttachAgent);
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    if (mAttachNode == kIKDefaultName)
        return agent->GetNode();
    // Skeleton joints come first: a joint hides another node of the same name under the agent's
    // node.
    if (Node* joint = agent->FindJointNode(mAttachNode))
        return joint;
    return agent->GetNode()->FindNode(mAttachNode);
}

// When the attach node or the root node cannot be found, SetTarget is not called and the solver
// keeps the target it had.
void InverseKinematicsAttach::ComputeTarget() {
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    Node* attach = FindAttachNode();
    if (instance != nullptr && attach != nullptr && instance->mpRootNode != nullptr && mpChainSolver != nullptr) {
        // Both global transforms are brought up to date before they are read, so the quotient does
        // not mix old and new positions. With an unturned root at (2, 0, 0) and the node at (5, 0,
        // 0), the target is at (3, 0, 0).
        instance->mpRootNode->CalcGlobalTransform();
        attach->CalcGlobalTransform();
        mpChainSolver->SetTarget(attach->GetWorldTransform() / instance->mpRootNode->GetWorldTransform());
    }
    InverseKinematicsDerived::ComputeTarget();
}
