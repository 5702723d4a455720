/*
 * Drives a runtime skeleton: one scene node per joint, posed from mixed animation values and
 * turned into skinning matrices. ApplyValue routes incoming values to the pose mixer, the root
 * mixer or an additional node's own mixer; Evaluate then poses the nodes from them, fully, for the
 * root alone, or by copying another agent's instance. A full evaluation runs in a fixed order:
 * parent agent, dependencies, pose, additional nodes, IK, skinning mark. Matrices are built only
 * when GetSkinningMatrices asks. Meshes request bones between BeginBoneRequests and
 * EndBoneRequests, and RefreshJointUsage narrows later poses to those joints.
 */
#include "animation/skeletal/SkeletonInstance.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "animation/skeletal/AnimationConstraintParameters.h"
#include "animation/skeletal/SkeletonMeshServices.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/containers/ContainerDescriptions.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/callbacks/MethodImpl.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "core/math/transforms/TransformLanes.h"

SklNodeData::SklNodeData() {
    mNode.ModifyRefCount(1);  // the record's own reference: outside releases never delete the node
}

// Copies only the animation state, the rest transform and the translation mapping. The node with
// its links, mFlags and mpParent stay this record's own, so an assignment does not move the record
// in the hierarchy.
SklNodeData& SklNodeData::operator=(const SklNodeData& other) {
    mAnimRot = other.mAnimRot;
    mAnimPos = other.mAnimPos;
    SetRestTransform(other.mRestXform);
    mTranslationScale = other.mTranslationScale;
    mTranslationCorrection = other.mTranslationCorrection;
    return *this;
}

SklNodeData::~SklNodeData() {
    mNode.RemoveAllObjData();
}

namespace {

Vector3 SklInstDivide(const Vector3& a, const Vector3& b) { return Vector3(a.x / b.x, a.y / b.y, a.z / b.z); }
Vector3 SklInstMultiply(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }

}  // namespace

// Fixes once how the record reads translations: the first caller picks the mode, and later calls
// only report whether they ask for the same one. After a homogeneous binding a non-homogeneous
// request returns false and changes nothing, which makes ApplyValue drop that value. A homogeneous
// binding keeps the scale and correction already in the record; the other mode takes `scale` and
// no correction.
bool SklNodeData::BindMode(bool homogeneous, const Vector3& scale) {
    const int32_t wanted = homogeneous ? kBoundHomogeneous : kBoundNonHomogeneous;
    if ((mFlags & (kBoundHomogeneous | kBoundNonHomogeneous)) != 0)
        return (mFlags & wanted) != 0;
    mFlags |= wanted;
    const Transform& local = mNode.GetLocalTransform();
    mAnimRot = local.mRot;
    if (!homogeneous) {
        mTranslationScale = scale;
        mTranslationCorrection = Quaternion();
    }
    // Inverts the end of Mix, which scales and then rotates by the correction, so the node's
    // present position becomes the start of the next blend. With scale 2, no correction and a
    // local translation of (4, 0, 0), mAnimPos becomes (2, 0, 0). Dividing before rotating back is
    // equivalent because InitNodeRecord pairs a correction only with a uniform scale.
    mAnimPos = mTranslationCorrection.Conjugate() * SklInstDivide(local.mTrans, mTranslationScale);
    return true;
}

// Passes an identity additive part, which Mix detects and skips.
void SklNodeData::Apply(const Transform& value, float translationWeight, float rotationWeight) {
    ApplyWithAdditive(value, Transform(), translationWeight, rotationWeight);
}

void SklNodeData::ApplyWithAdditive(const Transform& value, const Transform& additive, float translationWeight,
                                    float rotationWeight) {
    // A locked node keeps its transform (SetLocalTransform leaves it alone).
    Transform local;
    Mix(value, &additive, translationWeight, rotationWeight, local);
    mNode.SetLocalTransform(local);
}

// Blends from the remembered mAnimPos and mAnimRot towards `value`, remembers the outcome, then
// adds the additive part and maps the translation into the parent's space. From mAnimPos (0, 0, 0)
// towards (1, 0, 0) at weight 0.25, a first call reaches x = 0.25 and a second 0.4375, so repeated
// partial weights close in on the value.
void SklNodeData::Mix(const Transform& value, const Transform* additive, float translationWeight, float rotationWeight,
                      Transform& out) {
    Vector3 t = mAnimPos + (value.mTrans - mAnimPos) * translationWeight;
    Quaternion q = value.mRot;
    if (!(rotationWeight > 0.999999f)) {
        // Without kBlendFromAnimRot a partial rotation starts from the identity, so weight 0.5
        // gives half of the value's turn on each call instead of closing in on it.
        Quaternion from = (mFlags & kBlendFromAnimRot) != 0 ? mAnimRot : Quaternion();
        // q and -q are the same rotation. Flipping the start when the dot product is negative
        // makes the blend take the shorter arc.
        if (Quaternion::Dot(from, value.mRot) < 0.0f)
            from = Quaternion(-from.x, -from.y, -from.z, -from.w);
        const float u = rotationWeight;
        q = Quaternion(from.x + (value.mRot.x - from.x) * u, from.y + (value.mRot.y - from.y) * u,
                       from.z + (value.mRot.z - from.z) * u, from.w + (value.mRot.w - from.w) * u);
        // The linear blend leaves the unit sphere and has to be normalised. A result with almost
        // no length has no usable direction, so it becomes the identity instead of being divided
        // by nearly zero.
        const float length2 = q.LengthSquared();
        q = length2 < 1e-20f ? Quaternion() : Quaternion(q.x, q.y, q.z, q.w);
        if (length2 >= 1e-20f) {
            const float inv = 1.0f / std::sqrt(length2);
            q = Quaternion(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
        }
    }
    // A joint driven by IK still outputs the mix but keeps its remembered pose. The additive part
    // is applied after this point, so it is not remembered and cannot pile up from frame to frame.
    if ((mFlags & kDrivenByIK) == 0) {
        mAnimRot = q;
        mAnimPos = t;
    }
    // Most mixes carry no additive part: the identity would only add zeros and multiply by one.
    if (additive != nullptr) {
        const bool additiveMoves = additive->mTrans.x != 0.0f || additive->mTrans.y != 0.0f || additive->mTrans.z != 0.0f;
        const bool additiveTurns = additive->mRot.x != 0.0f || additive->mRot.y != 0.0f || additive->mRot.z != 0.0f ||
                                   additive->mRot.w != 1.0f;
        if (additiveMoves || additiveTurns) {
            // The additive offset is turned by the blended rotation, so t has to be updated before
            // q takes the additive turn.
            t = t + q * additive->mTrans;
            q = q * additive->mRot;
        }
    }
    out.mRot = q;
    // In lanes, the same bits as the scalar product: every mixed joint of every frame.
    out.mTrans = RotateVectorLanes(mTranslationCorrection, SklInstMultiply(t, mTranslationScale));
}

// Makes an instance for `skeleton` and, given both an agent and a parent, stores it as object data
// on the parent, where FindOnAgent looks when that parent is the agent's node. Rest data is
// derived first because Build copies the entries' rest transforms into the records.
SkeletonInstance* SkeletonInstance::Create(Agent* agent, Node* parent, Skeleton& skeleton) {
    SkeletonMeshServices_Install();  // meshes find and pose skeletons through them
    skeleton.DeriveRestData();
    if (skeleton.mGroupJoints.empty())
        skeleton.BuildGroupJoints();
    auto* instance = new SkeletonInstance();
    instance->mpAgent = agent;
    if (agent != nullptr) {
        // The callbacks are hooked up and then fired, so the corner switch, the widths and the
        // sharing agent start from the agent's current properties and not only from later changes.
        instance->ChangeKeyCallbacks(false);
        if (PropertySet* props = agent->GetAgentProperties())
            props->FireAllKeyCallbacks(instance);
    }
    instance->Build(skeleton, parent);
    if (agent != nullptr && parent != nullptr)
        parent->AddObjData(instance, Symbol());
    return instance;
}

// Attach routine of the skeleton module. It does nothing unless the agent has a node, inherits the
// module's set and names a skeleton that its handle can deliver. A node that already carries an
// instance is left alone, so a repeated call makes no second one.
void SkeletonInstance::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    const Handle<Skeleton>* file = props->GetKeyValue<Handle<Skeleton>>(Symbol("Skeleton File"));
    Skeleton* skeleton = file != nullptr ? file->GetObject() : nullptr;
    if (skeleton == nullptr || agent->GetNode()->GetObjData<SkeletonInstance>(Symbol()) != nullptr)
        return;
    SkeletonInstance* instance = Create(agent, agent->GetNode(), *skeleton);
    instance->mhSkeleton = *file;
}

// Default values of the module's keys. The last four are the keys ChangeKeyCallbacks listens to;
// "Skeleton File" has no callback there and is read by SetupAgent.
void SkeletonInstance::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>());
    set.SetKeyValue(Symbol("Skeleton Use Procedural Joint Corners"), false);
    set.SetKeyValue(Symbol("Skeleton Arm Width"), 0.25f);
    set.SetKeyValue(Symbol("Skeleton Leg Width"), 0.25f);
    set.SetKeyValue(Symbol("Render Share Skeleton With Agent"), String());
}

SkeletonInstance* SkeletonInstance::FindOnAgent(const Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<SkeletonInstance>(Symbol()) : nullptr;
}

// Goes through FindNodeRecord, so asking for a joint can run a full evaluation before its node is
// returned. An agent without an instance and an unknown joint both give null.
Node* SkeletonInstance::FindAgentJointNode(Agent& agent, const Symbol& joint) {
    SkeletonInstance* instance = FindOnAgent(&agent);
    SklNodeData* record = instance != nullptr ? instance->FindNodeRecord(joint) : nullptr;
    return record != nullptr ? &record->mNode : nullptr;
}

void Animation_InstallSkeletonModule() {
    AgentModuleAttach::SetRoutine(SkeletonInstance::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &SkeletonInstance::SetupAgent);
    Agent::SetJointNodeLookup(&SkeletonInstance::FindAgentJointNode);
    Animation_InstallAnimationConstraintsModule();
}

// Adds or removes the four property callbacks. Each callback is made anew and first used to take
// away an equal one, so a repeated add does not leave two. When removing, it served only for that
// comparison and is deleted; when adding, it is handed to the property set.
void SkeletonInstance::ChangeKeyCallbacks(bool remove) {
    PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using This = SkeletonInstance;
    auto change = [&](const char* key, FunctionBase* callback) {
        props->RemoveKeyCallback(Symbol(key), callback);
        if (remove)
            delete callback;
        else
            props->AddKeyCallback(Symbol(key), callback);
    };
    change("Skeleton Use Procedural Joint Corners", new TypedMethodCallback<This, bool, bool>(this, &This::SetProceduralJointCorners));
    change("Skeleton Arm Width", new TypedMethodCallback<This, float, float>(this, &This::SetArmWidth));
    change("Skeleton Leg Width", new TypedMethodCallback<This, float, float>(this, &This::SetLegWidth));
    change("Render Share Skeleton With Agent", new TypedMethodCallback<This, String>(this, &This::SetShareSkeletonAgent));
}

// The property callbacks go first, so that a key change can no longer reach the instance while its
// parts are being destroyed. The root node is detached last, after the joint records that hang
// below it are gone.
SkeletonInstance::~SkeletonInstance() {
    ChangeKeyCallbacks(true);
    delete mpActiveSkeleton;
    ReleaseSkinningMatrices();
    mAdditionalNodes.clear();
    delete mpPoseMixer;
    delete mpRootPoseMixer;
    // A controller can outlive this instance, so the stop callbacks that point here are taken off
    // before its module is released.
    for (InverseKinematicsBase* module : mIKModules) {
        if (PlaybackController* controller = module->GetController())
            controller->mStopCallbacks.RemoveCallbacksForObject(this);
        module->Release();
    }
    mIKModules.clear();
    mpIKSkeleton.reset();
    mNodes.ClearElements();
    if (mpRootNode != nullptr)
        mpRootNode->Detach(false, true);
}

// Creates the root node and one record per skeleton entry, in the same order, so entry i and
// mNodes[i] are the same joint; ApplyValue and ApplyPose rely on that. The instance keeps a
// pointer to `skeleton`, not a copy. A null parent leaves the root node unattached.
void SkeletonInstance::Build(const Skeleton& skeleton, Node* parent) {
    ReleaseSkinningMatrices();  // sized for the joints of before
    mSkinningDue = SkinningDue::kNone;
    mpSkeleton = &skeleton;
    mpRootNode = Node::Create();
    mpRootNode->SetName(Symbol("Skeleton Instance"));
    if (parent != nullptr) {
        mpRootNode->SetAgent(parent->GetAgent());
        mpRootNode->AttachTo(parent, false, true);
    }
    const int32_t count = skeleton.mEntries.GetSize();
    // The array gets its full size before any record is linked: InitNodeRecord stores addresses of
    // its elements, and growing it later could move them.
    mNodes.SetSize(count);
    for (int32_t i = 0; i < count; ++i) {
        mNodes[i].mNode.SetAgent(parent != nullptr ? parent->GetAgent() : nullptr);
        mNodes[i].mNode.SetFlags(Node::kPosedJoint);  // ApplyPose places joints parents first
        // Assigning the flags clears an earlier BindMode choice, so the first value applied after
        // a build decides the mode again.
        mNodes[i].mFlags = SklNodeData::kBlendFromAnimRot;
        InitNodeRecord(i, skeleton.mEntries[i]);
    }
}

// Puts the joint in its skeleton pose, links it below its parent and sets the mapping between
// animation space and local translation that BindMode and Mix use.
void SkeletonInstance::InitNodeRecord(int32_t index, const Skeleton::Entry& entry) {
    SklNodeData& record = mNodes[index];
    record.mNode.SetName(entry.mJointName);
    record.mNode.SetLocalTransform(Transform(entry.mLocalQuat, entry.mLocalPos));  // not when locked
    record.SetRestTransform(entry.mRestXform);
    // A joint with a real bone length keeps its translation in units of that length: a local
    // position of (0.5, 0, 0) with length 0.5 and no correction gives mAnimPos (1, 0, 0). For
    // lengths of 1e-6 or less the later division would blow up, so scale 1 is used.
    if (entry.mBoneLength > 1e-6f) {
        record.mTranslationScale = Vector3(entry.mBoneLength, entry.mBoneLength, entry.mBoneLength);
        record.mTranslationCorrection = entry.mTranslationCorrection;
    } else {
        record.mTranslationScale = Vector3(1.0f, 1.0f, 1.0f);
        record.mTranslationCorrection = Quaternion();
    }
    record.mAnimRot = entry.mLocalQuat;
    record.mAnimPos = record.mTranslationCorrection.Conjugate() * SklInstDivide(entry.mLocalPos, record.mTranslationScale);
    // Parents come before their joints (checked when the skeleton loads).
    const int32_t parent = entry.mParentIndex;
    // A parent index that is negative or not below the joint's own hangs the joint from the
    // instance's root node. A non-null mpParent therefore points at an earlier record, and the
    // links cannot form a ring.
    if (parent >= 0 && parent < index) {
        record.mNode.AttachTo(&mNodes[parent].mNode, false, true);
        record.mpParent = &mNodes[parent];
    } else {
        record.mNode.AttachTo(mpRootNode.Get(), false, true);
        record.mpParent = nullptr;
    }
}

SklNodeData* SkeletonInstance::FindNode(const Symbol& joint) {
    const int32_t index = FindNodeIndex(joint);
    return index >= 0 ? &mNodes[index] : nullptr;
}

// Linear search by node name: the first match wins, and -1 means the skeleton has no such joint.
int32_t SkeletonInstance::FindNodeIndex(const Symbol& joint) const {
    for (int32_t i = 0; i < mNodes.GetSize(); ++i)
        if (mNodes[i].mNode.GetName() == joint)
            return i;
    return -1;
}

// Searches the skeleton's joints and the additional nodes, in the order `additionalFirst` picks,
// which matters only when both know the name. A record that is found is first brought up to a full
// evaluation of this frame; an unknown name returns null and evaluates nothing.
SklNodeData* SkeletonInstance::FindNodeRecord(const Symbol& joint, bool additionalFirst) {
    AdditionalNode* additional = additionalFirst ? FindAdditionalNode(joint, false) : nullptr;
    SklNodeData* record = additional != nullptr ? &additional->mData : FindNode(joint);
    if (record == nullptr && !additionalFirst)
        if ((additional = FindAdditionalNode(joint, false)) != nullptr)
            record = &additional->mData;
    if (record != nullptr)
        UpdateIfNeeded(false, false);
    return record;
}

SkeletonInstance::AdditionalNode::~AdditionalNode() {
    delete mpMixer;
    // Nothing may keep pointing at the node: what hangs from it stays where it is in the world.
    mData.mNode.DetachChildren(false);
    mData.mNode.Detach(false, true);
}

// Returns the additional node of that name, or null when there is none and `create` is false. A
// new node gets the agent and the name here but no parent; its mixer is made by ApplyValue with
// the first value that arrives for it.
SkeletonInstance::AdditionalNode* SkeletonInstance::FindAdditionalNode(const Symbol& name, bool create) {
    for (const std::unique_ptr<AdditionalNode>& node : mAdditionalNodes)
        if (node->mData.mNode.GetName() == name)
            return node.get();
    if (!create)
        return nullptr;
    auto* node = new AdditionalNode();
    node->mData.mNode.SetAgent(mpAgent.Get());
    node->mData.mNode.SetName(name);
    mAdditionalNodes.emplace_back(node);
    return node;
}

// Orders the additional nodes so that an ancestor comes before its descendants. With [hand, arm],
// where hand hangs from arm, hand lies within arm, so arm is moved to the front and the list
// becomes [arm, hand]. The search restarts after each move and ends with the first pass that moves
// nothing.
void SkeletonInstance::SortAdditionalNodes() {
    // Whether `node` is `root` or lies below it.
    const auto within = [](const Node* node, const Node* root) {
        // The depth limit ends the walk even if the parent links formed a ring.
        for (int depth = 0; node != nullptr && depth < 4096; node = node->GetParent(), ++depth)
            if (node == root)
                return true;
        return false;
    };
    const size_t count = mAdditionalNodes.size();
    // Each move puts an ancestor in front of its descendants: bounded by the pairs.
    for (size_t moves = 0; moves <= count * count; ++moves) {
        bool moved = false;
        for (size_t n = 1; n < count && !moved; ++n) {
            for (size_t p = 0; p < n; ++p) {
                if (!within(&mAdditionalNodes[p]->mData.mNode, &mAdditionalNodes[n]->mData.mNode))
                    continue;
                std::unique_ptr<AdditionalNode> node = std::move(mAdditionalNodes[n]);
                mAdditionalNodes.erase(mAdditionalNodes.begin() + static_cast<std::ptrdiff_t>(n));
                mAdditionalNodes.insert(mAdditionalNodes.begin(), std::move(node));
                moved = true;
                break;
            }
        }
        if (!moved)
            return;
    }
}

// Poses the additional nodes in list order from their own mixers. A node that has received no
// value has no mixer and keeps its transform.
void SkeletonInstance::ApplyAdditionalNodes() {
    for (const std::unique_ptr<AdditionalNode>& node : mAdditionalNodes) {
        if (node->mpMixer == nullptr)
            continue;
        ComputedValue<Transform> mixed;
        node->mpMixer->ComputeValue(&mixed, nullptr, 0.0f, kFullContributionScale);
        // Translation and rotation carry separate weights, so a value can move a node without
        // turning it.
        node->mData.ApplyWithAdditive(mixed.mValue, mixed.mAdditiveValue, mixed.mContribution,
                                      mixed.mRotationContribution);
    }
}

using SkeletonInstanceIKStop = MethodOptimizedImpl<SkeletonInstance, void (*)(PlaybackController*)>;

// Registers a module and marks its joints as driven by IK. No reference is added here, yet
// RemoveIKModules and the destructor call Release on the modules they find, so the caller must not
// release a module it leaves in the list.
void SkeletonInstance::AddIKModule(InverseKinematicsBase* module) {
    if (module == nullptr)
        return;
    mIKModules.push_back(module);
    module->MarkJoints(*this);
    // One callback per controller, however many of its modules there are.
    SkeletonInstanceIKStop probe(this, &SkeletonInstance::OnIKControllerStopped);
    // The probe on the stack is only compared with the callbacks already there. The one handed to
    // the controller has to be a heap object, since it outlives this call.
    PlaybackController* controller = module->GetController();
    if (controller != nullptr && !controller->mStopCallbacks.HasCallback(&probe))
        controller->mStopCallbacks.AddCallback(new SkeletonInstanceIKStop(this, &SkeletonInstance::OnIKControllerStopped));
}

void SkeletonInstance::OnIKControllerStopped(PlaybackController* controller) {
    RemoveIKModules(controller);
}

// Removes and releases the modules that belong to `controller`. A null controller matches the
// modules without one, and then there is no stop callback to take away.
void SkeletonInstance::RemoveIKModules(PlaybackController* controller) {
    bool removed = false;
    // The index advances only when nothing was erased, because the next module slides into the
    // freed place.
    for (size_t i = 0; i < mIKModules.size();) {
        InverseKinematicsBase* module = mIKModules[i];
        if (module->GetController() != controller) {
            ++i;
            continue;
        }
        mIKModules.erase(mIKModules.begin() + static_cast<std::ptrdiff_t>(i));
        module->Release();
        removed = true;
    }
    if (!removed)
        return;
    if (controller != nullptr) {
        // When the controller's stop runs this, the callback removed is the one running.
        SkeletonInstanceIKStop probe(this, &SkeletonInstance::OnIKControllerStopped);
        controller->mStopCallbacks.RemoveCallback(&probe);
    }
    RemarkIKJoints();
}

// Takes out a single module without calling Release on it, in contrast to RemoveIKModules. A
// module that is not in the list changes nothing.
void SkeletonInstance::RemoveIKModule(InverseKinematicsBase* module) {
    const auto found = std::find(mIKModules.begin(), mIKModules.end(), module);
    if (found == mIKModules.end())
        return;
    mIKModules.erase(found);
    // The controller's stop callback goes with its last module here: nothing else would take
    // it away before this instance goes.
    PlaybackController* controller = module->GetController();
    const auto sameController = [controller](InverseKinematicsBase* other) {
        return other->GetController() == controller;
    };
    if (controller != nullptr && std::none_of(mIKModules.begin(), mIKModules.end(), sameController)) {
        SkeletonInstanceIKStop probe(this, &SkeletonInstance::OnIKControllerStopped);
        controller->mStopCallbacks.RemoveCallback(&probe);
    }
    RemarkIKJoints();
}

// Clears the IK mark on the whole skeleton and lets the remaining modules set it again. Clearing
// just the removed module's joints would also free a joint that another module still drives. With
// no module left, the IK skeleton goes too.
void SkeletonInstance::RemarkIKJoints() {
    for (int32_t i = 0; i < mNodes.GetSize(); ++i)
        mNodes[i].mFlags &= ~SklNodeData::kDrivenByIK;
    for (InverseKinematicsBase* module : mIKModules)
        module->MarkJoints(*this);
    if (mIKModules.empty())
        mpIKSkeleton.reset();
}

// The particle IK skeleton is made on first request and shared by later callers until
// RemarkIKJoints finds no module left.
IKSkeleton* SkeletonInstance::GetOrCreateIKSkeleton() {
    if (mpIKSkeleton == nullptr)
        mpIKSkeleton = std::make_unique<ParticleIKSkeleton>();
    return mpIKSkeleton.get();
}

// Refreshes the rest transforms, flags and translation mapping from `skeleton`, matching joints by
// name, so its entries need not be in this instance's order. Entries without a record are skipped.
void SkeletonInstance::ResetHomogeneousInfo(Skeleton& skeleton) {
    skeleton.DeriveRestData();
    for (int32_t i = 0; i < skeleton.mEntries.GetSize(); ++i) {
        const Skeleton::Entry& entry = skeleton.mEntries[i];
        SklNodeData* record = FindNode(entry.mJointName);
        if (record == nullptr)
            continue;
        record->SetRestTransform(entry.mRestXform);
        // Assigned, not merged: the bound-mode, blend and IK bits all become what the entry holds.
        record->mFlags = static_cast<int32_t>(entry.mFlags.mFlags);
        const bool scaled = entry.mBoneLength > 1e-6f;
        record->mTranslationScale = scaled ? Vector3(entry.mBoneLength, entry.mBoneLength, entry.mBoneLength) : Vector3(1, 1, 1);
        record->mTranslationCorrection = scaled ? entry.mTranslationCorrection : Quaternion();
    }
}

// Hands an animation value to the mixer responsible for it. A mixer that accepts the value sets
// `value` to null, and that is how success is recognised; otherwise the value is released here and
// false is returned. Either way the caller holds nothing afterwards.
bool SkeletonInstance::ApplyValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value,
                                  const HandleBase& transitionMap) {
    AnimationValueInterfaceBase* incoming = value.Get();
    const Skeleton* skeleton = mpSkeleton;
    // Reads the raw pointer first, because the caller's pointer is cleared before the value is
    // released.
    auto drop = [&]() {
        AnimationValueInterfaceBase* held = value.Get();
        value = nullptr;
        ReleaseOwnedValue(held);
        return false;
    };
    if (incoming == nullptr || skeleton == nullptr)
        return drop();
    const int kind = incoming->GetType();
    // A whole pose is homogeneous except for the joints whose names it collects here. One joint
    // already bound to the other mode is enough to drop the entire pose.
    if (kind == eValueKind_SkeletonPose) {
        Set<Symbol> nonHomogeneous;
        incoming->CollectValueNames(nonHomogeneous);
        for (int32_t i = 0; i < mNodes.GetSize() && i < skeleton->mEntries.GetSize(); ++i) {
            const bool homogeneous = !nonHomogeneous.contains(mNodes[i].mNode.GetName());
            if (!mNodes[i].BindMode(homogeneous, skeleton->mEntries[i].mAnimTranslationScale))
                return drop();
        }
    } else if (kind == eValueKind_LookAt || kind == eValueKind_RootClone) {
        // These kinds address one joint by name. Either has to agree with the joint's mode; after
        // that a root clone goes to the root mixer, which EvaluateRoot reads, and a look-at value
        // goes on to the pose mixer, which ApplyPose reads.
        const int32_t index = skeleton->FindEntryIndex(incoming->mName);
        const bool homogeneous = (incoming->mFlags & eHomogeneousPose) != 0;
        if (index < 0 || index >= mNodes.GetSize()) {
            // Not a joint: the additional node of that name mixes it on its own.
            AdditionalNode* node = FindAdditionalNode(incoming->mName, false);
            if (node == nullptr || !node->mData.BindMode(homogeneous, Vector3(1.0f, 1.0f, 1.0f)))
                return drop();
            if (node->mpMixer == nullptr) {
                // The mixer is made to fit the value's own type. If the object made has no mixer
                // interface, it is deleted and the value dropped.
                AnimationValueInterfaceBase* made = MakeMixerForType(incoming->GetValueDescription(), incoming->mName, 0);
                node->mpMixer = made != nullptr ? made->QueryMixer() : nullptr;
                if (node->mpMixer == nullptr) {
                    delete made;
                    return drop();
                }
            }
            node->mpMixer->AddValue(controller, value, transitionMap, kFullContributionScale);
            return value == nullptr ? true : drop();
        }
        if (!mNodes[index].BindMode(homogeneous, skeleton->mEntries[index].mAnimTranslationScale))
            return drop();
        if (kind == eValueKind_RootClone) {
            if (mpRootPoseMixer == nullptr) {
                mpRootPoseMixer = new AnimationMixer<Transform>();
                mpRootPoseMixer->mName = Symbol("RootNodeSkeletonPose");
            }
            mpRootPoseMixer->AddValue(controller, value, transitionMap, kFullContributionScale);
            return value == nullptr ? true : drop();
        }
    } else {
        return drop();
    }
    // The pose mixer is made with the first value that needs it; until then ApplyPose returns
    // early and the joints keep the pose Build gave them.
    if (mpPoseMixer == nullptr) {
        mpPoseMixer = new AnimationMixer<SkeletonPose>();
        mpPoseMixer->mName = Symbol("SkeletonPose");
    }
    mpPoseMixer->AddValue(controller, value, transitionMap, kFullContributionScale);
    if (value != nullptr)
        return drop();
    return true;
}

// Takes the controller's values out of the places ApplyValue can put them: the root mixer, the
// pose mixer and the additional nodes' mixers.
void SkeletonInstance::RemoveControllerValues(PlaybackController* controller) {
    if (mpRootPoseMixer != nullptr)
        mpRootPoseMixer->RemoveValues(controller);
    if (mpPoseMixer != nullptr)
        mpPoseMixer->RemoveValues(controller);
    for (const std::unique_ptr<AdditionalNode>& node : mAdditionalNodes)
        if (node->mpMixer != nullptr)
            node->mpMixer->RemoveValues(controller);
}

// Finds the instance this one copies its pose from, or null when it poses itself. If A names B and
// B names C, A gets null and evaluates its own values; naming itself gives null as well.
SkeletonInstance* SkeletonInstance::GetSharedInstance() const {
    if (mShareSkeletonAgent.IsEmpty())
        return nullptr;
    SkeletonInstance* shared = FindOnAgent(Agent::FindAgent(mShareSkeletonAgent).Get());
    // No chains: an instance that shares in turn is not shared from.
    if (shared == nullptr || shared == this || !shared->mShareSkeletonAgent.IsEmpty())
        return nullptr;
    return shared;
}

const Handle<Skeleton>& SkeletonInstance::GetSkeletonHandle() const {
    if (const SkeletonInstance* shared = GetSharedInstance())
        return shared->mhSkeleton;
    return mhSkeleton;
}

// A sharing instance copies joints and leaves its own mixers unread. It records the kind of
// evaluation here because the copy bypasses EvaluateRoot and EvaluateFull, which otherwise do so.
void SkeletonInstance::Evaluate(bool rootOnly) {
    if (SkeletonInstance* shared = GetSharedInstance()) {
        mbLastEvaluationFull = !rootOnly;
        CopyFromShared(*shared, rootOnly);
        return;
    }
    rootOnly ? EvaluateRoot() : EvaluateFull();
}

// Lets RefreshJointUsage run at most once per frame number. That pass clears the touched marks, so
// a second run in the same frame would drop requesters that had no chance to ask again.
void SkeletonInstance::RefreshJointUsageForFrame(int32_t frame) {
    if (mJointUsageFrame == frame)
        return;
    mJointUsageFrame = frame;
    RefreshJointUsage();
}

void SkeletonInstance::BeginFrame() {
    RefreshJointUsageForFrame(EngineFrameCounters::GetFrameNumber());
}

// Repeats the kind of evaluation done last, once per frame: an instance last posed by its root
// alone stays with the root until someone asks for a full pose.
void SkeletonInstance::Update() {
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    if (mLastEvaluatedFrame == frame)
        return;
    Evaluate(!mbLastEvaluationFull);
    mLastEvaluatedFrame = frame;
}

// Evaluates only when the frame's result does not cover the request. After a root-only evaluation
// a full request still runs, while after a full one a root request returns at once; `force` runs
// in any case.
void SkeletonInstance::UpdateIfNeeded(bool rootOnly, bool force) {
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    if (mLastEvaluatedFrame == frame && !force && (rootOnly || mbLastEvaluationFull))
        return;
    Evaluate(rootOnly);
    mLastEvaluatedFrame = frame;
}

// Mixes the pose into a scratch buffer, turns it into one local transform per joint, and then
// places the joints. With an active subset only its joints are mixed, and the others keep their
// local transforms.
void SkeletonInstance::ApplyPose() {
    if (mpSkeleton == nullptr || mpPoseMixer == nullptr)
        return;
    const Skeleton& pose = mpActiveSkeleton != nullptr ? *mpActiveSkeleton : *mpSkeleton;
    const int32_t count = pose.mEntries.GetSize();
    ScratchMark mark;
    SkeletonPoseBuffer buffer;
    buffer.Init(&pose);
    if (!buffer.AllocateAll(mark))
        return;
    mpPoseMixer->ComputeValue(&buffer, nullptr, 0.0f, kFullContributionScale);
    if ((mpPoseMixer->mFlags & eNeedsRefresh) != 0)
        mpPoseMixer->Refresh();
    const bool additive = (mpPoseMixer->mFlags & eAdditive) != 0;
    const int32_t joints = mNodes.GetSize();
    // Maps each joint to its index in the mixed pose, with -1 for joints outside it. A subset with
    // source indices [0, 3] of a four-joint skeleton gives [0, -1, -1, 1].
    mPoseSlots.assign(size_t(joints), -1);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = mpActiveSkeleton != nullptr ? mpActiveSkeleton->mSourceIndices[i] : i;
        if (k >= 0 && k < joints)
            mPoseSlots[size_t(k)] = i;
    }
    // The mixed local transforms are made first and placed after: read at once after their
    // element-wise writes, they would wait for those writes on every joint.
    thread_local std::vector<Transform> locals;
    // The vector is kept per thread, so its storage is reused from one call to the next.
    locals.resize(size_t(joints));
    for (int32_t k = 0; k < joints; ++k) {
        const int32_t i = mPoseSlots[size_t(k)];
        if (i < 0) {
            locals[size_t(k)] = mNodes[k].mNode.GetLocalTransform();
            continue;
        }
        const float w = buffer.mpBoneContributions[i];
#if defined(__SSE2__)
        if (!additive && w > 0.999999f) {
            // Mix's case of most joints of most frames (the rotation taken whole, no additive
            // part) in lanes: Mix's operations per lane, in its order, so the same bits.
            using namespace TransformLanes;
            SklNodeData& record = mNodes[k];
            // The pose holds bones in groups of four, with each component of the four side by
            // side. Bone 6 is in group 1, lane 2: its x is at float 2 of that group, its y at 6,
            // its z at 10, and its rotation starts at 14.
            const float* lane = buffer.mValue.mpData + (i / 4) * SkeletonPose::kGroupFloats + (i % 4);
            const __m128 rotation = _mm_setr_ps(lane[12], lane[16], lane[20], lane[24]);
            const __m128 from = LoadVector(record.mAnimPos);
            const __m128 moved = _mm_add_ps(
                from, _mm_mul_ps(_mm_sub_ps(_mm_setr_ps(lane[0], lane[4], lane[8], 0.0f), from), _mm_set1_ps(w)));
            // As in Mix, a joint driven by IK keeps its remembered pose while the mixed result is
            // still written out.
            if ((record.mFlags & SklNodeData::kDrivenByIK) == 0) {
                // Writes four floats starting at x, so the quaternion's x, y, z and w must lie
                // next to each other in that order.
                _mm_storeu_ps(&record.mAnimRot.x, rotation);
                record.mAnimPos = StoreVector(moved);
            }
            Transform& local = locals[size_t(k)];
            _mm_storeu_ps(&local.mRot.x, rotation);
            local.mTrans = StoreVector(Rotate(LoadQuaternion(record.mTranslationCorrection),
                                              _mm_mul_ps(moved, LoadVector(record.mTranslationScale))));
            continue;
        }
#endif
        if (additive) {
            const Transform extra = SkeletonPose::GetBoneTransform(buffer.mAdditiveValue.mpData, i);
            mNodes[k].Mix(buffer.GetBone(i), &extra, w, w, locals[size_t(k)]);
        } else {
            mNodes[k].Mix(buffer.GetBone(i), nullptr, w, w, locals[size_t(k)]);
        }
    }
    // Parents come before their joints: each joint's world transform is made once from its
    // parent's, instead of every write invalidating the joints below it. Joints outside the
    // pose keep their local transforms and follow their parents.
    for (int32_t k = 0; k < joints; ++k)
        mNodes[k].mNode.SetPosedLocalTransform(locals[size_t(k)]);
}

// Walks from this agent's node to the node it hangs from and takes that node's agent. A parent
// without an agent, or belonging to this same agent, gives null.
SkeletonInstance* SkeletonInstance::FindParentInstance() const {
    Node* agentNode = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    Node* parent = agentNode != nullptr ? agentNode->GetParent() : nullptr;
    Agent* owner = parent != nullptr ? parent->GetAgent() : nullptr;
    if (owner == nullptr || owner == mpAgent.Get())
        return nullptr;
    SkeletonInstance* instance = FindOnAgent(owner);
    return instance != this ? instance : nullptr;
}

// Runs the complete pose chain. Each step reads the nodes the previous one wrote: additional nodes
// may hang from posed joints, IK works on the animated pose, and skinning is marked due only when
// the joints are final.
void SkeletonInstance::EvaluateFull() {
    if (mbEvaluating)
        return;  // an attachment loop: the pose evaluated so far stands
    // Set before the parent and the dependencies are visited, since either may ask for this
    // instance again and would otherwise recurse without end.
    mbEvaluating = true;
    mbLastEvaluationFull = true;
    // The agent this one hangs from poses its joints first, so an agent attached to a joint
    // is placed by that joint's pose of this frame. It is evaluated fully: a root-only pose
    // would leave the joint where the last full evaluation put it.
    if (SkeletonInstance* parent = FindParentInstance())
        parent->UpdateIfNeeded(false, false);
    EvaluateDependencies();
    ApplyPose();
    ApplyAdditionalNodes();
    // The animated pose is in the nodes: the IK skeleton reads, solves and writes them back.
    if (mpIKSkeleton != nullptr && mbUseAnimationConstraints) {
        // A particle skeleton has to take in the freshly animated joints before its update;
        // without this it would solve from an earlier pose.
        if (auto* particles = dynamic_cast<ParticleIKSkeleton*>(mpIKSkeleton.get()))
            particles->ReadJointTransforms();
        mpIKSkeleton->Update(this);
    }
    RunChainModules();
    MarkSkinningDue(false);
    mbEvaluating = false;
}

// Runs the modules that have a chain solver of their own, in the order they were added. A later
// module therefore sees the joints as the earlier ones left them.
void SkeletonInstance::RunChainModules() {
    if (mIKModules.empty() || mpIKSkeleton == nullptr)
        return;
    // A copy: a module's step may end its controller and remove modules.
    const std::vector<InverseKinematicsBase*> modules = mIKModules;
    for (InverseKinematicsBase* module : modules) {
        IKChainSolver* solver = module->GetChainSolver();
        if (solver == nullptr)
            continue;  // the particle module is solved by the IK skeleton's own update
        // A module whose controller is missing or inactive does not touch the joints; its weights
        // are reset instead.
        PlaybackController* controller = module->GetController();
        if (controller == nullptr || !controller->IsActive()) {
            module->ResetWeights();
            continue;
        }
        // The order matters: the solver works towards the target computed here, and StoreResults
        // reads back what it solved.
        module->ComputeTarget();
        solver->Solve(*this);
        module->StoreResults();
    }
}

// Ignores null and a dependency already listed, so a single RemoveDependency undoes any number of
// adds.
void SkeletonInstance::AddDependency(AnimationDependency* dependency) {
    if (dependency != nullptr && std::find(mDependencies.begin(), mDependencies.end(), dependency) == mDependencies.end())
        mDependencies.push_back(dependency);
}

void SkeletonInstance::RemoveDependency(AnimationDependency* dependency) {
    mDependencies.erase(std::remove(mDependencies.begin(), mDependencies.end(), dependency), mDependencies.end());
}

// Brings the agents this pose depends on up to a full evaluation before ApplyPose reads its
// mixers. An agent that is gone, has no instance or is this one is skipped.
void SkeletonInstance::EvaluateDependencies() {
    // A copy: an evaluation below may add or remove dependencies of this instance.
    const std::vector<AnimationDependency*> dependencies = mDependencies;
    for (AnimationDependency* dependency : dependencies) {
        Ptr<Agent> agent = dependency->GetDependentAgent();
        SkeletonInstance* other = FindOnAgent(agent.Get());
        if (other != nullptr && other != this)
            other->UpdateIfNeeded(false, false);  // a cycle stops at the instance evaluating
    }
}

// Cheap variant that poses joint 0 from the root mixer and the additional nodes. Other joints keep
// their local transforms and simply follow the root; dependencies and IK are not run.
void SkeletonInstance::EvaluateRoot() {
    if (mbEvaluating)
        return;
    mbEvaluating = true;
    mbLastEvaluationFull = false;
    // The parent is updated in the kind it last used, so a root-only child does not force a full
    // pose on it.
    if (SkeletonInstance* parent = FindParentInstance())
        parent->UpdateIfNeeded(!parent->mbLastEvaluationFull, false);
    if (mpRootPoseMixer != nullptr && mNodes.GetSize() > 0) {
        ComputedValue<Transform> root;
        mpRootPoseMixer->ComputeValue(&root, nullptr, 0.0f, kFullContributionScale);
        mNodes[0].ApplyWithAdditive(root.mValue, root.mAdditiveValue, root.mContribution, root.mRotationContribution);
    }
    ApplyAdditionalNodes();
    MarkSkinningDue(true);
    mbEvaluating = false;
}

// Frees the matrices only if this instance allocated them. A borrowed pointer is just forgotten,
// because its source still owns the memory.
void SkeletonInstance::ReleaseSkinningMatrices() {
    if (mbOwnsSkinningMatrices && mpSkinningMatrices != nullptr)
        EngineHeap::Free(mpSkinningMatrices);
    mpSkinningMatrices = nullptr;
    mbOwnsSkinningMatrices = false;
    mpMatrixSource = nullptr;
}

// Records that matrices are out of date without building them. kAll outranks kRoot: a full
// evaluation followed by a root-only one leaves kAll, because the matrices of the other joints
// were never built. Without matrices of its own the instance needs all of them, so a root-only
// request is raised to full.
void SkeletonInstance::MarkSkinningDue(bool rootOnly) {
    if (!mbOwnsSkinningMatrices) {
        // Posed by itself: borrowed matrices are dropped (not freed) for its own.
        mpSkinningMatrices = nullptr;
        mpMatrixSource = nullptr;
        rootOnly = false;
    }
    if (!rootOnly)
        mSkinningDue = SkinningDue::kAll;
    else if (mSkinningDue == SkinningDue::kNone)
        mSkinningDue = SkinningDue::kRoot;  // a full build still due stays due
}

// Builds on demand, so several evaluations between two calls cost a single build. The result may
// be null, for example when nothing has been evaluated yet; a borrowed pointer is fetched again
// from its source on each call.
Matrix4* SkeletonInstance::GetSkinningMatrices() {
    if (!mbOwnsSkinningMatrices && mpSkinningMatrices != nullptr && !mpMatrixSource)
        mpSkinningMatrices = nullptr;  // the instance they were borrowed from is gone
    if (!mbOwnsSkinningMatrices && mpMatrixSource) {
        // Borrowed: the source builds what its own evaluations left due.
        mpSkinningMatrices = mpMatrixSource->GetSkinningMatrices();
        return mpSkinningMatrices;
    }
    if (mSkinningDue != SkinningDue::kNone) {
        BuildSkinningMatrices(mSkinningDue == SkinningDue::kRoot);
        mSkinningDue = SkinningDue::kNone;
    }
    return mpSkinningMatrices;
}

// Copies local transforms from the shared instance and borrows its matrices instead of building
// the same ones again. In root-only mode just joint 0 is copied.
void SkeletonInstance::CopyFromShared(SkeletonInstance& source, bool rootOnly) {
    const bool sameSkeleton = source.mpSkeleton == mpSkeleton;
    const int32_t count = rootOnly ? std::min<int32_t>(1, mNodes.GetSize()) : mNodes.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        // Equal skeletons share their joint order, so the index can be used directly; otherwise
        // joints are matched by name, and those the source lacks keep their transform.
        const int32_t j = rootOnly || sameSkeleton ? i : source.FindNodeIndex(mNodes[i].mNode.GetName());
        if (j < 0 || j >= source.mNodes.GetSize())
            continue;
        mNodes[i].mNode.SetLocalTransform(source.mNodes[j].mNode.GetLocalTransform());
    }
    // Still borrowing from this source: GetSkinningMatrices asks it for current matrices, so there
    // is nothing to set up again.
    if (!mbOwnsSkinningMatrices && mpMatrixSource.Get() == &source)
        return;
    ReleaseSkinningMatrices();
    mSkinningDue = SkinningDue::kNone;
    // Matrices of another joint count would be read past their end. The source's are built
    // when first asked for (GetSkinningMatrices).
    if (source.mNodes.GetSize() == mNodes.GetSize() && (source.mpSkinningMatrices != nullptr ||
                                                         source.mSkinningDue != SkinningDue::kNone)) {
        // The pointer may still be null here when the source's build is only due. Setting
        // mpMatrixSource is what makes GetSkinningMatrices fetch the real one.
        mpSkinningMatrices = source.mpSkinningMatrices;
        mpMatrixSource = &source;
    }
}

namespace {

// The joints whose skinning follows a procedurally placed corner: the corner sits on the bone
// from the joint's parent P to the partner joint B, offset along it by the bend at B. The
// partners are the elbows ("Elbow_R", "Elbow_L") and knees ("Knee_L", "Knee_R").
struct SkeletonInstanceCorner {
    Symbol mJoint;
    Symbol mPartner;
    bool mbArm;
};
constexpr SkeletonInstanceCorner kSkeletonInstanceCorners[] = {
    {Symbol(0x1D45E11F35E594Eull), Symbol(0xE6CE74948C2C505Aull), true},
    {Symbol(0x5704259F877493AEull), Symbol(0xE6CE74948C2C505Aull), true},
    {Symbol(0x395D4FF622AC84E6ull), Symbol(0xDE4765735DDE8DF2ull), true},
    {Symbol(0x6F8D347856864E06ull), Symbol(0xDE4765735DDE8DF2ull), true},
    {Symbol(0x74266FA67C502D6ull), Symbol(0xA86A43E612EFC4ABull), false},
    {Symbol(0x255695DDF374DB46ull), Symbol(0xA86A43E612EFC4ABull), false},
    {Symbol(0x1DDF843A228606EEull), Symbol(0x90E35201C31D1903ull), false},
    {Symbol(0x3FCB771DB637DF7Eull), Symbol(0x90E35201C31D1903ull), false},
};

// Returns a vector of almost no length unchanged, so that coinciding joints do not lead to a
// division by zero.
Vector3 SkeletonInstanceUnit(const Vector3& v) {
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? v : v * (1.0f / std::sqrt(squared));
}

}  // namespace

namespace {

// Matrix4::SetRotationTranslation(q, t) in place: its expressions, in its order, each element
// written once (the identity it starts from stays in what it does not write).
inline void SetSkinningMatrix(Matrix4& out, const float q[4], const float t[3]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    out.m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out.m[0][1] = 2.0f * x * y + 2.0f * w * z;
    out.m[0][2] = 2.0f * x * z - 2.0f * w * y;
    out.m[1][0] = 2.0f * x * y - 2.0f * w * z;
    out.m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out.m[1][2] = 2.0f * y * z + 2.0f * w * x;
    out.m[2][0] = 2.0f * x * z + 2.0f * w * y;
    out.m[2][1] = 2.0f * y * z - 2.0f * w * x;
    out.m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    out.m[3][0] = 0.0f + t[0];  // SetIdentity's 0 plus t, as the += does (-0 becomes +0)
    out.m[3][1] = 0.0f + t[1];
    out.m[3][2] = 0.0f + t[2];
}

#if defined(__SSE2__)
// Four joints at once, one joint a lane, each component in a register of its own: the
// operations TransformLanes' Multiply and Rotate and SetSkinningMatrix do for one component,
// in their order, so each joint's matrix has the bits of one built alone.
struct SkinningJointLanes {
    __m128 x, y, z, w;
};

// Four quaternions (or vectors, w then 0) of consecutive records, one a lane.
inline SkinningJointLanes SkinLoad(__m128 a, __m128 b, __m128 c, __m128 d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c, d};
}

// Multiply(a, b): ((a.w b + a.(x, y, z, -x) b.(w, w, w, x)) + a.(y, z, x, -y) b.(z, x, y, y))
// - a.(z, x, y, z) b.(y, z, x, z), lane by lane.
inline SkinningJointLanes SkinMultiply(const SkinningJointLanes& a, const SkinningJointLanes& b) {
    // -0.0f has only its sign bit set, so the xor negates a lane and leaves its other bits alone.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const auto row = [](__m128 p0, __m128 q0, __m128 p1, __m128 q1, __m128 p2, __m128 q2, __m128 p3, __m128 q3) {
        return _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, q0), _mm_mul_ps(p1, q1)), _mm_mul_ps(p2, q2)),
                          _mm_mul_ps(p3, q3));
    };
    return {row(a.w, b.x, a.x, b.w, a.y, b.z, a.z, b.y), row(a.w, b.y, a.y, b.w, a.z, b.x, a.x, b.z),
            row(a.w, b.z, a.z, b.w, a.x, b.y, a.y, b.x),
            row(a.w, b.w, _mm_xor_ps(a.x, sign), b.x, _mm_xor_ps(a.y, sign), b.y, a.z, b.z)};
}

// base + Rotate(q, v): t = 2 (axis x v); base + ((v + t w) + axis x t).
inline SkinningJointLanes SkinRotateAdd(const SkinningJointLanes& base, const SkinningJointLanes& q, const SkinningJointLanes& v) {
    // Uses the cross-product form of a quaternion rotation, which needs no matrix but holds only
    // for unit quaternions. The fourth lane set is passed through from `base` and carries no
    // result.
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 tx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(q.y, v.z), _mm_mul_ps(q.z, v.y)), two);
    const __m128 ty = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(q.z, v.x), _mm_mul_ps(q.x, v.z)), two);
    const __m128 tz = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(q.x, v.y), _mm_mul_ps(q.y, v.x)), two);
    const __m128 rx = _mm_add_ps(_mm_add_ps(v.x, _mm_mul_ps(tx, q.w)), _mm_sub_ps(_mm_mul_ps(q.y, tz), _mm_mul_ps(q.z, ty)));
    const __m128 ry = _mm_add_ps(_mm_add_ps(v.y, _mm_mul_ps(ty, q.w)), _mm_sub_ps(_mm_mul_ps(q.z, tx), _mm_mul_ps(q.x, tz)));
    const __m128 rz = _mm_add_ps(_mm_add_ps(v.z, _mm_mul_ps(tz, q.w)), _mm_sub_ps(_mm_mul_ps(q.x, ty), _mm_mul_ps(q.y, tx)));
    return {_mm_add_ps(base.x, rx), _mm_add_ps(base.y, ry), _mm_add_ps(base.z, rz), base.w};
}

// SetSkinningMatrix for four joints: the rows made a joint each by transposing.
inline void SetSkinningMatrices(Matrix4* out, const SkinningJointLanes& q, const SkinningJointLanes& t) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 x2 = _mm_mul_ps(two, q.x), y2 = _mm_mul_ps(two, q.y), z2 = _mm_mul_ps(two, q.z), w2 = _mm_mul_ps(two, q.w);
    __m128 r0[4] = {_mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(y2, q.y)), _mm_mul_ps(z2, q.z)),
                    _mm_add_ps(_mm_mul_ps(x2, q.y), _mm_mul_ps(w2, q.z)),
                    _mm_sub_ps(_mm_mul_ps(x2, q.z), _mm_mul_ps(w2, q.y)), zero};
    __m128 r1[4] = {_mm_sub_ps(_mm_mul_ps(x2, q.y), _mm_mul_ps(w2, q.z)),
                    _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x2, q.x)), _mm_mul_ps(z2, q.z)),
                    _mm_add_ps(_mm_mul_ps(y2, q.z), _mm_mul_ps(w2, q.x)), zero};
    __m128 r2[4] = {_mm_add_ps(_mm_mul_ps(x2, q.z), _mm_mul_ps(w2, q.y)),
                    _mm_sub_ps(_mm_mul_ps(y2, q.z), _mm_mul_ps(w2, q.x)),
                    _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x2, q.x)), _mm_mul_ps(y2, q.y)), zero};
    __m128 r3[4] = {_mm_add_ps(zero, t.x), _mm_add_ps(zero, t.y), _mm_add_ps(zero, t.z), one};
    // Before the transpose r0[k] holds element k of the first row for four joints; after it r0[j]
    // holds the whole first row of joint j, ready to be stored at once.
    _MM_TRANSPOSE4_PS(r0[0], r0[1], r0[2], r0[3]);
    _MM_TRANSPOSE4_PS(r1[0], r1[1], r1[2], r1[3]);
    _MM_TRANSPOSE4_PS(r2[0], r2[1], r2[2], r2[3]);
    _MM_TRANSPOSE4_PS(r3[0], r3[1], r3[2], r3[3]);
    for (int j = 0; j < 4; ++j) {
        // The target is raw heap memory, so a matrix is constructed in place before its rows are
        // overwritten.
        Matrix4& m = *new (&out[j]) Matrix4();
        _mm_storeu_ps(m.m[0], r0[j]);
        _mm_storeu_ps(m.m[1], r1[j]);
        _mm_storeu_ps(m.m[2], r2[j]);
        _mm_storeu_ps(m.m[3], r3[j]);
    }
}
#endif

}  // namespace

// Computes a world transform for a corner joint and returns false for a joint that has none, in
// which case the caller uses the joint's own transform. The bend is measured between the bone into
// the partner (d1) and the bone out of it (d2).
bool SkeletonInstance::CornerTransform(int32_t index, Transform& out) const {
    const Node& node = mNodes[index].mNode;
    const SkeletonInstanceCorner* corner = nullptr;
    for (const SkeletonInstanceCorner& candidate : kSkeletonInstanceCorners)
        if (candidate.mJoint == node.GetName())
            corner = &candidate;
    Node* parent = corner != nullptr ? node.GetParent() : nullptr;
    Node* partner = parent != nullptr ? parent->FindNode(corner->mPartner) : nullptr;
    Node* child = partner != nullptr ? partner->GetFirstChild() : nullptr;
    if (child == nullptr)
        return false;  // not a corner, or its partner or the partner's child is missing
    // The three world transforms are brought up to date first, because the positions read below
    // must belong to the same pose.
    parent->CalcGlobalTransform();
    partner->CalcGlobalTransform();
    child->CalcGlobalTransform();
    const Transform& p = parent->GetWorldTransform();
    const Transform& b = partner->GetWorldTransform();
    const Vector3 d1 = SkeletonInstanceUnit(b.mTrans - p.mTrans);
    const Vector3 d2 = SkeletonInstanceUnit(child->GetWorldTransform().mTrans - b.mTrans);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const float c = std::clamp(Vector3::Dot(d1, d2), -1.0f, 1.0f);
    const uint64_t joint = node.GetName().GetCRC();
    // The offset grows with the bend and is zero for a straight limb. At a right angle c = 0, the
    // half angle is 45 degrees and its tangent 1, so an arm width of 0.25 gives 0.125.
    float offset = std::tan(std::acos(c) * 0.5f) * (corner->mbArm ? mArmWidth : mLegWidth) * 0.5f;
    Quaternion rotation = p.mRot;
    if (corner->mbArm) {
        // The sign tells to which side of the partner's y axis the arm bends, and so which corner
        // is on the inside.
        const float side = Vector3::Dot(Vector3::Cross(d1, d2), b.mRot * Vector3(0.0f, 1.0f, 0.0f));
        // The two corners that share a partner end up with opposite signs. With side = 1, joint
        // 0x1D45E11F35E594E has s false and keeps its offset, while 0x5704259F877493AE also has s
        // false but is compared with true and is negated.
        const bool s = joint == 0x395D4FF622AC84E6ull || joint == 0x6F8D347856864E06ull ? side > 0.0f : side < 0.0f;
        if (s != (joint == 0x5704259F877493AEull || joint == 0x6F8D347856864E06ull))
            offset = -offset;
    } else if (joint == 0x255695DDF374DB46ull || joint == 0x1DDF843A228606EEull) {
        // In each leg pair one corner goes to the other side of the partner and is also turned by
        // half a turn about its own y axis; a half turn has a quaternion w of cos(90 degrees),
        // which is about 0.
        offset = -offset;
        Quaternion halfTurn(0.0f, 1.0f, 0.0f, std::cos(3.14159265f * 0.5f));
        halfTurn.Normalize();
        rotation = rotation * halfTurn;
    }
    out = Transform(rotation, b.mTrans + d1 * offset);
    return true;
}

// Fills one matrix per joint, taking a vertex from the rest pose to the posed joint in the agent's
// space. With the agent at x = 10, a joint at x = 12, a rest inverse of x = -2 and no rotations,
// the result is 12 - 10 - 2 = 0: a joint at rest does not move its vertices.
void SkeletonInstance::BuildSkinningMatrices(bool rootOnly) {
    const int32_t count = mNodes.GetSize();
    if (count == 0)
        return;
    if (!mbOwnsSkinningMatrices) {
        mpSkinningMatrices = nullptr;  // a borrowed pointer is dropped, not freed
        mpMatrixSource = nullptr;
        mpSkinningMatrices = static_cast<Matrix4*>(EngineHeap::Alloc(sizeof(Matrix4) * size_t(count), 16));
        if (mpSkinningMatrices == nullptr)
            return;
        mbOwnsSkinningMatrices = true;
        rootOnly = false;  // fresh matrices are filled whole
    }
    // The node above the instance's root stands for the agent's space; an unattached instance uses
    // the identity, so its matrices are in world space.
    const Transform agent = mpRootNode != nullptr && mpRootNode->GetParent() != nullptr
                                ? mpRootNode->GetParent()->GetWorldTransform()
                                : Transform();
    const Transform toAgent = agent.Inverse();
#if defined(__SSE2__)
    using namespace TransformLanes;
    const __m128 agentRot = LoadQuaternion(toAgent.mRot);
    const __m128 agentTrans = LoadVector(toAgent.mTrans);
#endif
    // A root-only build skips corner placement.
    const bool corners = mbProceduralJointCorners && !rootOnly;
    SklNodeData* records = &mNodes[0];
    int32_t i = 0;
#if defined(__SSE2__)
    // Four joints at a time where no corner is placed; the rest one by one below.
    const SkinningJointLanes agentRotLanes = {_mm_set1_ps(toAgent.mRot.x), _mm_set1_ps(toAgent.mRot.y),
                                     _mm_set1_ps(toAgent.mRot.z), _mm_set1_ps(toAgent.mRot.w)};
    const SkinningJointLanes agentTransLanes = {_mm_set1_ps(toAgent.mTrans.x), _mm_set1_ps(toAgent.mTrans.y),
                                       _mm_set1_ps(toAgent.mTrans.z), _mm_setzero_ps()};
    // The loop stops while fewer than four joints remain: with 10 joints it fills matrices 0 to 7
    // and the scalar loop does 8 and 9. With corners switched on it does not run at all, since a
    // corner replaces the transform of a single joint.
    for (; !corners && !rootOnly && i + 4 <= count; i += 4) {
        const Transform* placed[4];
        for (int j = 0; j < 4; ++j)
            placed[j] = &records[i + j].mNode.GetWorldTransform();
        const auto rotations = [](const Transform* a, const Transform* b, const Transform* c, const Transform* d) {
            return SkinLoad(LoadQuaternion(a->mRot), LoadQuaternion(b->mRot), LoadQuaternion(c->mRot), LoadQuaternion(d->mRot));
        };
        const auto translations = [](const Transform* a, const Transform* b, const Transform* c, const Transform* d) {
            return SkinLoad(LoadVector(a->mTrans), LoadVector(b->mTrans), LoadVector(c->mTrans), LoadVector(d->mTrans));
        };
        const Transform* rest[4] = {&records[i].mRestInverse, &records[i + 1].mRestInverse, &records[i + 2].mRestInverse,
                                    &records[i + 3].mRestInverse};
        // The translation needs the combined agent and joint rotation before the rest rotation is
        // multiplied in, so rot is kept and skinRot is computed separately.
        const SkinningJointLanes rot = SkinMultiply(agentRotLanes, rotations(placed[0], placed[1], placed[2], placed[3]));
        const SkinningJointLanes trans = SkinRotateAdd(agentTransLanes, agentRotLanes, translations(placed[0], placed[1], placed[2], placed[3]));
        const SkinningJointLanes skinTrans = SkinRotateAdd(trans, rot, translations(rest[0], rest[1], rest[2], rest[3]));
        const SkinningJointLanes skinRot = SkinMultiply(rot, rotations(rest[0], rest[1], rest[2], rest[3]));
        SetSkinningMatrices(&mpSkinningMatrices[i], skinRot, skinTrans);
    }
#endif
    // In root-only mode just matrix 0 is rewritten and the others stay from the last full build.
    for (; i < (rootOnly ? 1 : count); ++i) {
        SklNodeData& record = records[i];
        // Declared outside the condition because `placed` may refer to it until the end of the
        // iteration.
        Transform corner;
        const bool cornered = corners && CornerTransform(i, corner);
        const Transform& placed = cornered ? corner : record.mNode.GetWorldTransform();
        // toAgent * placed * rest inverse.
#if defined(__SSE2__)
        // ComposeTransformLanes twice with the product between them kept in registers: the
        // same lanes, the same bits (the translation's fourth lane is never read back).
        const __m128 rot = Multiply(agentRot, LoadQuaternion(placed.mRot));
        const __m128 trans = _mm_add_ps(agentTrans, Rotate(agentRot, LoadVector(placed.mTrans)));
        const __m128 skinTrans = _mm_add_ps(trans, Rotate(rot, LoadVector(record.mRestInverse.mTrans)));
        const __m128 skinRot = Multiply(rot, LoadQuaternion(record.mRestInverse.mRot));
        // _mm_store_ps requires 16-byte alignment.
        alignas(16) float q[4];
        alignas(16) float t[4];
        _mm_store_ps(q, skinRot);
        _mm_store_ps(t, skinTrans);
#else
        const Transform skin = ComposeTransformLanes(ComposeTransformLanes(toAgent, placed), record.mRestInverse);
        const float q[4] = {skin.mRot.x, skin.mRot.y, skin.mRot.z, skin.mRot.w};
        const float t[3] = {skin.mTrans.x, skin.mTrans.y, skin.mTrans.z};
#endif
        SetSkinningMatrix(*new (&mpSkinningMatrices[i]) Matrix4(), q, t);
    }
}

// Sets how many joint rows a requester has; a null key means the default usage. The touched mark
// is set even when the count is unchanged, because it is what keeps the requester alive through
// the next RefreshJointUsage. A negative count only touches.
void SkeletonInstance::SetJointSetCount(const void* key, int32_t count) {
    JointUsage& usage = key == nullptr ? mDefaultJointUsage : mJointUsage[key];
    usage.mbTouched = true;
    if (count < 0 || count == usage.mSetCount)
        return;
    usage.mSets.resize(static_cast<size_t>(count));
    usage.mSetCount = count;
    mbJointUsageDirty = true;
}

// Replaces the joint names of one row. The version stands in for the content: an equal version
// returns without comparing names, so changed names must come with a new version.
void SkeletonInstance::SetJointSet(const void* key, int32_t row, int32_t version, const DCArray<Symbol>& names) {
    JointUsage& usage = key == nullptr ? mDefaultJointUsage : mJointUsage[key];
    if (row < 0 || row >= usage.mSetCount)
        return;
    JointSet& set = usage.mSets[static_cast<size_t>(row)];
    if (set.mVersion == version)
        return;
    set.mVersion = version;
    set.mNames.ClearElements();
    for (int32_t i = 0; i < names.GetSize(); ++i)
        set.mNames.AddElement(names[i]);
    mbJointUsageDirty = true;
    // Joints outside the active subset are noted for EvaluateNewJoints. mQueuedJoints remembers
    // what was already noted since the set was last rebuilt, so a second mesh asking for the same
    // joint does not queue it again.
    for (int32_t i = 0; i < names.GetSize(); ++i) {
        if (mActiveJoints.contains(names[i]))
            continue;
        if (mQueuedJoints.insert(names[i]).second)
            mNewJoints.insert(names[i]);
    }
}

// Drops requesters that did not ask since the last run, then rebuilds the active subset if the
// joints needed have changed. The default usage is not subject to this expiry and keeps its rows.
void SkeletonInstance::RefreshJointUsage() {
    for (auto it = mJointUsage.begin(); it != mJointUsage.end();) {
        if (!it->second.mbTouched) {
            it = mJointUsage.erase(it);
            mbJointUsageDirty = true;
        } else {
            it->second.mbTouched = false;
            ++it;
        }
    }
    // A requester's usage is keyed by the address of its entry in mBoneRequesters, so the entry
    // goes once the usage under that address is gone.
    for (auto it = mBoneRequesters.begin(); it != mBoneRequesters.end();)
        it = mJointUsage.contains(&it->second) ? std::next(it) : mBoneRequesters.erase(it);
    if (!mbJointUsageDirty || mpSkeleton == nullptr)
        return;
    mQueuedJoints.clear();
    Set<Symbol> needed;
    // The root is always needed, so the subset is not empty even when no mesh asks for a bone.
    needed.insert(Symbol("Root"));
    auto collect = [&needed](const JointUsage& usage) {
        for (const JointSet& set : usage.mSets)
            for (int32_t i = 0; i < set.mNames.GetSize(); ++i)
                needed.insert(set.mNames[i]);
    };
    collect(mDefaultJointUsage);
    for (const auto& [key, usage] : mJointUsage)
        collect(usage);
    mpSkeleton->CloseJointSet(needed);
    // A dirty mark does not mean a different set: two meshes can swap rows and still need the same
    // joints, and then the subset is kept.
    const bool same = needed.GetTree() == mActiveJoints.GetTree();
    if (!same || (mpActiveSkeleton == nullptr && mActiveJoints.empty())) {
        delete mpActiveSkeleton;
        mpActiveSkeleton = Skeleton::CreateSubset(*mpSkeleton, needed);
        mActiveJoints = needed;
        // The new subset covers the requested joints, so there is nothing left to pose separately.
        mNewJoints.clear();
    }
    mbJointUsageDirty = false;
}

// Poses joints requested after this frame's pose was made. Without an active subset the whole
// skeleton is posed anyway, so nothing is missing.
void SkeletonInstance::EvaluateNewJoints() {
    if (mpActiveSkeleton == nullptr || mNewJoints.empty() || mpSkeleton == nullptr)
        return;
    if (GetSharedInstance() != nullptr) {
        mNewJoints.clear();  // the pose is copied from the shared instance, whole
        return;
    }
    // The set is closed over the skeleton first and then stripped of the active joints, which
    // leaves only joints the last pose did not cover.
    Set<Symbol> missing = mNewJoints;
    mpSkeleton->CloseJointSet(missing);
    for (const Symbol& name : mActiveJoints)
        missing.erase(name);
    if (!missing.empty()) {
        // A full evaluation over the missing joints alone, the active subset restored after.
        std::unique_ptr<Skeleton> subset(Skeleton::CreateSubset(*mpSkeleton, missing));
        // The subset stands in for the active one only during this evaluation. It is destroyed at
        // the end of the block, so the old pointer has to be put back before that.
        Skeleton* active = std::exchange(mpActiveSkeleton, subset.get());
        EvaluateFull();
        mpActiveSkeleton = active;
        // Joints that CloseJointSet added are marked as queued too; a later row naming one of them
        // does not trigger another evaluation.
        for (const Symbol& name : missing)
            mQueuedJoints.insert(name);
    }
    mNewJoints.clear();
}

// Adds the instance's own skeleton handle to the set in `pUserData`, which must be a
// HandleObjectInfoSet. A handle without an info adds nothing, and the operation still succeeds.
int SkeletonInstance::MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                       void* pUserData) {
    const auto& instance = *static_cast<const SkeletonInstance*>(pObj);
    if (HandleObjectInfo* info = instance.mhSkeleton.GetHandleObjectInfo())
        static_cast<HandleObjectInfoSet*>(pUserData)->insert(info);
    return eMetaOp_Succeed;
}

// Nothing is loaded here; the operation just reports success.
int SkeletonInstance::MetaOperation_Preload(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<SklNodeData>::Get() {
    return MetaBuildDescription<SklNodeData>([](MetaClassDescription* desc) {
        static MetaMemberRecord sNode;
        desc->mpLifecycle = &MetaStandardLifecycle<SklNodeData>::kTable;
        MetaMemberList members(desc);
        members.Add(sNode, "mNode", KV_META_OFFSET_OF(SklNodeData, mNode), GetTypeDescription<Node>());
    });
}

// Describes the agent, the skeleton handle and the joint records. Mixers, IK modules and skinning
// state are runtime data and are not listed as members.
MetaClassDescription* MetaTypeDescriptor<SkeletonInstance>::Get() {
    using T = SkeletonInstance;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;  // deletes through the virtual destructor
        MetaAddOperation(desc, ops[0], eMetaOperation_Preload, &T::MetaOperation_Preload);
        MetaAddOperation(desc, ops[1], eMetaOperation_CollectObjectInfos, &T::MetaOperation_CollectObjectInfos);
        MetaMemberList l(desc);
        l.Add(m[0], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
        l.Add(m[1], "mhSkeleton", KV_META_OFFSET_OF(T, mhSkeleton), GetTypeDescription<HandleLock<Skeleton>>());
        l.Add(m[2], "mNodes", KV_META_OFFSET_OF(T, mNodes), GetTypeDescription<DCArray<SklNodeData>>());
    });
}

// ---- Bone requests -----------------------------------------------------------------------

void SkeletonInstance::BeginBoneRequests(const Symbol& requester, int32_t meshCount) {
    int32_t& entry = mBoneRequesters[requester];
    entry = std::max(meshCount, 0);
    SetJointSetCount(&entry, entry);
}

// Stores the bones one mesh needs at its current level of detail, using the level as the row's
// version. A negative level or a null list becomes -1 with no names, which withdraws the mesh's
// earlier bones.
void SkeletonInstance::RequestLODBones(const Symbol& requester, int32_t meshIndex, int32_t lod,
                                       const DCArray<Symbol>* bones) {
    auto requesterEntry = mBoneRequesters.find(requester);
    if (requesterEntry == mBoneRequesters.end())
        return;
    const void* key = &requesterEntry->second;
    auto usage = mJointUsage.find(key);
    if (usage == mJointUsage.end() || meshIndex < 0 || meshIndex >= usage->second.mSetCount)
        return;
    if (lod < 0 || bones == nullptr)
        lod = -1;
    // If level 2 was requested before and is requested again, the row is left as it is; a change
    // to level 1 replaces it. This assumes that a level's bone list stays the same.
    if (usage->second.mSets[size_t(meshIndex)].mVersion == lod)
        return;  // the level drawn last frame: its bones are in the row already
    DCArray<Symbol> names;
    if (lod >= 0)
        for (const Symbol& bone : *bones)
            if (FindNodeIndex(bone) >= 0)
                names.AddElement(bone);  // a bone the skeleton lacks asks for nothing
    SetJointSet(key, meshIndex, lod, names);
}

void SkeletonInstance::EndBoneRequests() {
    // The mesh is about to draw: joints it needs that the last pose left out are posed now.
    EvaluateNewJoints();
}

// Looks the requester up in two steps, name to entry and entry address to usage, without creating
// either.
const SkeletonInstance::JointUsage* SkeletonInstance::FindRequesterUsage(const Symbol& requester) const {
    auto entry = mBoneRequesters.find(requester);
    if (entry == mBoneRequesters.end())
        return nullptr;
    auto usage = mJointUsage.find(&entry->second);
    return usage != mJointUsage.end() ? &usage->second : nullptr;
}

// Tells whether a row names this joint. While no one has made a request and no subset exists,
// every valid joint counts as requested, because the whole skeleton is posed. Joints that were
// added only by CloseJointSet are not reported.
bool SkeletonInstance::IsBoneRequested(int32_t joint) const {
    if (joint < 0 || joint >= mNodes.GetSize())
        return false;
    if (mBoneRequesters.empty() && mDefaultJointUsage.mSetCount == 0 && mpActiveSkeleton == nullptr)
        return true;
    const Symbol name = mNodes[joint].mNode.GetName();
    auto names = [&name](const JointUsage& usage) {
        for (const JointSet& set : usage.mSets)
            for (const Symbol& each : set.mNames)
                if (each == name)
                    return true;
        return false;
    };
    if (names(mDefaultJointUsage))
        return true;
    for (const auto& [key, usage] : mJointUsage)
        if (names(usage))
            return true;
    return false;
}

// Reads the level back from the row's version. -1 covers an unknown requester, a mesh index out of
// range and a mesh whose bones were withdrawn.
int32_t SkeletonInstance::GetRequestedLOD(const Symbol& requester, int32_t meshIndex) const {
    const JointUsage* usage = FindRequesterUsage(requester);
    if (usage == nullptr || meshIndex < 0 || meshIndex >= usage->mSetCount)
        return -1;
    return usage->mSets[size_t(meshIndex)].mVersion;
}
