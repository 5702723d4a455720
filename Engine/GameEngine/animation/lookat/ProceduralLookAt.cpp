/*
 * Binds a look-at to a playing chore and keeps its settings in step with two property sets. The
 * chore resource's properties drive the look-at itself through key callbacks, while the host
 * agent's properties drive a per-controller instance. AddToChoreInst ties this together: it finds
 * or makes the instance, pulls the current settings in, and only then makes the animated values
 * and hands them to the agent's chore instance. The rotation value is shared by all instances of
 * one look-at, whereas the axis mixer belongs to a single instance. FindHostRecord and
 * FindTargetAgent then resolve the joint to measure from and the agent to look at.
 */
#include "animation/lookat/ProceduralLookAt.h"

#include <cstddef>
#include <iterator>
#include <string_view>

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "engine/GameEngine.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// The defaults and the callbacks below share these symbols, so a key renamed here changes for
// both, but property sets already holding the old name would no longer be heard.
const Symbol kLookKeyUsePrivateNode("Use Private Node");
const Symbol kLookKeyTargetAgent("Target Agent");
const Symbol kLookKeyTargetNode("Target Agent Node");
const Symbol kLookKeyTargetOffset("Target Agent Node Offset");
const Symbol kLookKeyRotateHostNode("Rotate Host Node");
const Symbol kLookKeyAngleIncrement("Maximum Per Second Angle Increment");
const Symbol kLookKeyXAxisChore("X Axis Chore");
const Symbol kLookKeyYAxisChore("Y Axis Chore");
const Symbol kLookKeyHostNode("Host Agent Node");
const Symbol kLookKeyConstraints("Constraints");
const Symbol kLookKeyComputeStage("Compute Stage");
const Symbol kLookKeyDefaultHostNode("Default LookAt Host Node");
// Appended to the host joint's name: a host node "Head" gets the private node "Head:procedural
// look".
constexpr const char kPrivateNodeSuffix[] = ":procedural look";

// The length is 1 for each look-at, whatever its settings, so the object is not consulted.
int LookAtGetLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        *static_cast<float*>(pUserData) = 1.0f;
    return eMetaOp_Succeed;
}

// The look-at adds no control curves of its own.
int LookAtSetupChoreResource(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// Nothing derives from the look-at, so an object reached through its description is the
// complete object of that class.
void ResolveLookAt(void** ppObj, MetaClassDescription** ppClassDesc) {
    // Only the class is filled in; the object pointer stays as it is, since it already points at
    // the complete object.
    if (ppObj != nullptr && *ppObj != nullptr && ppClassDesc != nullptr)
        *ppClassDesc = GetTypeDescription<Procedural_LookAt>();
}

void DescribeProceduralLookAt(MetaClassDescription* desc) {
    using L = Procedural_LookAt;
    // The sizes match the thirteen add calls and three operations below. A further member needs a
    // larger array, because add moves through it without a bounds check.
    static MetaMemberRecord sMembers[13];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaResolvingLifecycle<L, &ResolveLookAt>::kTable;
    desc->mpExt = "look";
    desc->AddFlags(0x100000);
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &LookAtGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetupChoreResource, &LookAtSetupChoreResource);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AddToChoreInst, &L::MetaOperation_AddToChoreInst);
    // Every member is described for tools and scripts and none is stored.
    MetaMemberList members(desc);
    int32_t i = 0;
    auto add = [&](const char* name, int64_t offset, MetaClassDescription* type) {
        members.Add(sMembers[i++], name, offset, type, kMetaMember_NotSerialized);
    };
    add("mHostNode", KV_META_OFFSET_OF(L, mHostNode), GetTypeDescription<String>());
    add("mTargetAgent", KV_META_OFFSET_OF(L, mTargetAgent), GetTypeDescription<String>());
    add("mTargetNode", KV_META_OFFSET_OF(L, mTargetNode), GetTypeDescription<String>());
    add("mTargetOffset", KV_META_OFFSET_OF(L, mTargetOffset), GetTypeDescription<Vector3>());
    add("mbUsePrivateNode", KV_META_OFFSET_OF(L, mbUsePrivateNode), GetTypeDescription<bool>());
    add("mhXAxisChore", KV_META_OFFSET_OF(L, mhXAxisChore), GetTypeDescription<AnimOrChore>());
    add("mhYAxisChore", KV_META_OFFSET_OF(L, mhYAxisChore), GetTypeDescription<AnimOrChore>());
    add("mbRotateHostNode", KV_META_OFFSET_OF(L, mbRotateHostNode), GetTypeDescription<bool>());
    add("mLastLRAngle", KV_META_OFFSET_OF(L, mLastLRAngle), GetTypeDescription<float>());
    add("mLastUDAngle", KV_META_OFFSET_OF(L, mLastUDAngle), GetTypeDescription<float>());
    add("mLastLRWeight", KV_META_OFFSET_OF(L, mLastLRWeight), GetTypeDescription<float>());
    add("mLastUDWeight", KV_META_OFFSET_OF(L, mLastUDWeight), GetTypeDescription<float>());
    add("mLookAtComputeStage", KV_META_OFFSET_OF(L, mLookAtComputeStage),
        GetTypeDescription<L::EnumLookAtComputeStage>());
}

void DescribeLookAtConstraint(MetaClassDescription* desc) {
    using C = Procedural_LookAt::Constraint;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<C>::kTable;
    // Unlike the look-at's own members, these are added without kMetaMember_NotSerialized.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mMaxLeftRight", KV_META_OFFSET_OF(C, mMaxLeftRight), GetTypeDescription<float>());
    members.Add(sMembers[1], "mMinLeftRight", KV_META_OFFSET_OF(C, mMinLeftRight), GetTypeDescription<float>());
    members.Add(sMembers[2], "mMaxUp", KV_META_OFFSET_OF(C, mMaxUp), GetTypeDescription<float>());
    members.Add(sMembers[3], "mMinUp", KV_META_OFFSET_OF(C, mMinUp), GetTypeDescription<float>());
    members.Add(sMembers[4], "mLeftRightFixedOffsset", KV_META_OFFSET_OF(C, mLeftRightFixedOffsset),
                GetTypeDescription<float>());
    members.Add(sMembers[5], "mUpDownFixedOffsset", KV_META_OFFSET_OF(C, mUpDownFixedOffsset),
                GetTypeDescription<float>());
}

// Parallel lists: entry i of one names entry i of the other. The assertion compares only their
// lengths, so a new stage must go at the same place in both.
constexpr const char* kComputeStageNames[] = {"Idle Look At", "Dialog Chore Look At", "Final Look At"};
constexpr int32_t kComputeStageNumbers[] = {0, 1, 2};
static_assert(std::size(kComputeStageNames) == std::size(kComputeStageNumbers));

void DescribeLookAtComputeStage(MetaClassDescription* desc) {
    using E = Procedural_LookAt::EnumLookAtComputeStage;
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[std::size(kComputeStageNumbers)];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<E>::kTable, offsetof(E, mVal),
                            MetaBaseClassOffset<E, EnumBase>(), sValues, kComputeStageNames, kComputeStageNumbers,
                            int32_t(std::size(kComputeStageNumbers)));
}

// T is the type the key is stored with and A the form the setter takes it in, such as String and
// const String&. Both are spelled out at the call because the two may differ.
template <class T, class A>
void WatchLookAtKey(PropertySet& props, const Symbol& key, Procedural_LookAt* lookAt, void (Procedural_LookAt::*method)(A)) {
    // The callback keeps a plain pointer to the look-at and is not remembered here. It is taken
    // off again by naming the object, through RemoveCallbackFromKeys.
    props.AddKeyCallback(key, new TypedMethodCallback<Procedural_LookAt, T, A>(lookAt, method));
}

template <class T, class A>
void WatchInstanceKey(PropertySet& props, const Symbol& key, Procedural_LookAt_InstanceData* instance,
                      void (Procedural_LookAt_InstanceData::*method)(A)) {
    // Also a plain pointer, so an instance's callbacks have to be off the agent's set before the
    // instance goes.
    props.AddKeyCallback(key, new TypedMethodCallback<Procedural_LookAt_InstanceData, T, A>(instance, method));
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt>::Get() {
    return MetaBuildDescription<Procedural_LookAt>(&DescribeProceduralLookAt);
}

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt::Constraint>::Get() {
    return MetaBuildDescription<Procedural_LookAt::Constraint>(&DescribeLookAtConstraint);
}

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt::EnumLookAtComputeStage>::Get() {
    return MetaBuildDescription<Procedural_LookAt::EnumLookAtComputeStage>(&DescribeLookAtComputeStage);
}

// ---- Lifetime ----------------------------------------------------------------------------------

Procedural_LookAt::Procedural_LookAt(const Procedural_LookAt& other)
    : WeakPointerID(other), mHostNode(other.mHostNode), mHostNodeSymbol(other.mHostNodeSymbol), mPrivateNodeSymbol(other.mPrivateNodeSymbol),
      mTargetAgent(other.mTargetAgent), mTargetNode(other.mTargetNode), mbUsePrivateNode(other.mbUsePrivateNode),
      mTargetOffset(other.mTargetOffset), mConstraints(other.mConstraints), mhXAxisChore(other.mhXAxisChore),
      mhYAxisChore(other.mhYAxisChore), mbRotateHostNode(other.mbRotateHostNode), mLastLRAngle(other.mLastLRAngle),
      mLastUDAngle(other.mLastUDAngle), mLastLRWeight(other.mLastLRWeight), mLastUDWeight(other.mLastUDWeight),
      mLookAtComputeStage(other.mLookAtComputeStage) {}

Procedural_LookAt::~Procedural_LookAt() {
    // Callbacks left in the set would call into a destroyed look-at at the next key change.
    if (mpResourceProps != nullptr)
        mpResourceProps->RemoveCallbackFromKeys(this, Symbol());
    mpResourceProps = nullptr;
    // AddToChoreInst clears the value's eOwnedByHolder flag, so the look-at itself deletes it. The
    // weak pointer reads null if the value is already gone, which rules out a second delete.
    if (Procedural_LookAt_Value* value = mpLookAtValue.Get()) {
        mpLookAtValue = nullptr;
        delete value;
    }
}

Procedural_LookAt_Value* Procedural_LookAt::GetLookAtValue() const {
    // Null until the first attach that rotates the host node.
    return mpLookAtValue.Get();
}

void Procedural_LookAt::OnInstanceReleased() {
    // Balances the count raised for each instance made in AddToChoreInst. With two controllers
    // playing, the first release leaves 1 and the settings stay live; the second reaches 0 and
    // stops the watching. The first test keeps a surplus call from taking the count below zero.
    if (mInstanceCount > 0 && --mInstanceCount == 0)
        WatchResourceProperties(nullptr);
}

// ---- Module defaults ---------------------------------------------------------------------------

void Procedural_LookAt::CreateModuleProperties(PropertySet& set) {
    // Each default is stored with exactly the type its callback in WatchResourceProperties is
    // registered for. That is why "LookHere" is wrapped in a String and the stage in its enum
    // class rather than left as a literal or a number.
    set.SetKeyValue(kLookKeyTargetAgent, String());
    set.SetKeyValue(kLookKeyTargetNode, String("LookHere"));
    set.SetKeyValue(kLookKeyTargetOffset, Vector3());
    set.SetKeyValue(kLookKeyUsePrivateNode, true);
    set.SetKeyValue(kLookKeyRotateHostNode, true);
    set.SetKeyValue(kLookKeyAngleIncrement, 300.0f);
    set.SetKeyValue(kLookKeyXAxisChore, AnimOrChore());
    set.SetKeyValue(kLookKeyYAxisChore, AnimOrChore());
    set.SetKeyValue(kLookKeyComputeStage, EnumLookAtComputeStage(eDialogChoreLookAt));
    DCArray<Constraint> constraints;
    constraints.AddElement();  // the default window
    set.SetKeyValue(kLookKeyConstraints, constraints);
    String host;
    // The preference is read once, when the defaults are built; without a preference set or the
    // key, the name stays empty.
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        if (const String* configured = prefs->GetKeyValue<String>(kLookKeyDefaultHostNode))
            host = *configured;
    set.SetKeyValue(kLookKeyHostNode, host);
}

// ---- Settings ----------------------------------------------------------------------------------

void Procedural_LookAt::SetHostNode(const String& name) {
    // Runs as the "Host Agent Node" callback and again when AddToChoreInst has just made the
    // value. Both derived symbols must change together with the name, since joint lookups go by
    // the symbols and not by the string.
    mHostNode = name;
    mHostNodeSymbol = Symbol(name.c_str());
    mPrivateNodeSymbol = Symbol((name + kPrivateNodeSuffix).c_str());
    Procedural_LookAt_Value* value = mpLookAtValue.Get();
    // The names are up to date by now; only the binding of an existing value is left to do.
    if (!mbRotateHostNode || value == nullptr)
        return;
    if (mbUsePrivateNode) {
        // The value is matched by the private node's name, so the host bone plays no part in this
        // mode and is cleared.
        value->mName = mPrivateNodeSymbol;
        value->mBoneName = Symbol();
        value->SetType(eValueKind_LookAt);
        value->mFlags &= ~eHomogeneousPose;
    } else {
        // The whole pose is addressed by one common name, and the bone to turn inside it is given
        // separately.
        value->mName = Symbol("SkeletonPose");
        value->mBoneName = mHostNodeSymbol;
        value->SetType(eValueKind_SkeletonPose);
        value->mFlags |= eHomogeneousPose;
        // The cached index belonged to the former bone. Putting the serial back to its initial
        // value makes the next evaluation look the new bone up, even though the skeleton is the
        // same.
        value->mCachedSkeletonSerial = 0;
    }
}

void Procedural_LookAt::WatchResourceProperties(PropertySet* props) {
    // Attaching the same resource again must not register a second set of callbacks, or each
    // change would run the setters twice.
    if (mpResourceProps == props)
        return;
    // The look-at follows one set at a time, so it leaves the old one before joining the new.
    // Passing null only leaves.
    if (mpResourceProps != nullptr)
        mpResourceProps->RemoveCallbackFromKeys(this, Symbol());
    mpResourceProps = props;
    if (props == nullptr)
        return;
    using L = Procedural_LookAt;
    // Registering does not bring in the values the keys already hold; AddToChoreInst fires the
    // callbacks for that once its instance is ready.
    WatchLookAtKey<bool, bool>(*props, kLookKeyUsePrivateNode, this, &L::SetUsePrivateNode);
    WatchLookAtKey<String, const String&>(*props, kLookKeyTargetAgent, this, &L::SetTargetAgent);
    WatchLookAtKey<String, const String&>(*props, kLookKeyTargetNode, this, &L::SetTargetNode);
    WatchLookAtKey<Vector3, const Vector3&>(*props, kLookKeyTargetOffset, this, &L::SetTargetOffset);
    WatchLookAtKey<bool, bool>(*props, kLookKeyRotateHostNode, this, &L::SetRotateHostNode);
    WatchLookAtKey<AnimOrChore, const AnimOrChore&>(*props, kLookKeyXAxisChore, this, &L::SetXAxisChore);
    WatchLookAtKey<AnimOrChore, const AnimOrChore&>(*props, kLookKeyYAxisChore, this, &L::SetYAxisChore);
    WatchLookAtKey<String, const String&>(*props, kLookKeyHostNode, this, &L::SetHostNode);
    WatchLookAtKey<DCArray<Constraint>, const DCArray<Constraint>&>(*props, kLookKeyConstraints, this,
                                                                    &L::SetConstraints);
    WatchLookAtKey<EnumLookAtComputeStage, const EnumLookAtComputeStage&>(*props, kLookKeyComputeStage, this,
                                                                          &L::SetComputeStage);
}

// ---- Attaching ---------------------------------------------------------------------------------

int Procedural_LookAt::MetaOperation_AddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                    void* pUserData) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (pObj != nullptr && context != nullptr)
        static_cast<Procedural_LookAt*>(pObj)->AddToChoreInst(*context);
    return eMetaOp_Succeed;
}

int Procedural_LookAt::AddToChoreInst(ChoreResourceContext& context) {
    // The resource supplies the settings and the controller carries the instance, so without
    // either there is nothing to attach to. The operation still counts as a success.
    if (context.mpResource == nullptr || context.mpController == nullptr)
        return eMetaOp_Succeed;
    // Also sets mpResourceProps, which is used further down without a null test.
    WatchResourceProperties(&context.mpResource->mResourceProperties);
    Agent* agent = context.mpAgentInst != nullptr ? context.mpAgentInst->GetAgent() : nullptr;
    PlaybackController* controller = context.mpController;
    // There is one instance per controller. A second attach under the same controller reuses it,
    // and the count goes up only when one is made.
    Procedural_LookAt_InstanceData* instance = Procedural_LookAt_InstanceData::Find(controller);
    if (instance == nullptr) {
        instance = controller->AddObjData(new Procedural_LookAt_InstanceData(), Symbol());
        instance->mpLookAt = this;
        ++mInstanceCount;
    }
    // The host is taken once and kept while it lives; the weak pointer reads null when that agent
    // is gone, and the next attach can then supply another.
    if (instance->mpHostAgent.Get() == nullptr && agent != nullptr) {
        instance->mpHostAgent = agent;
        instance->JoinDependencies(SkeletonInstance::FindOnAgent(agent));
    }
    // Refreshed at each attach, as a reused instance may now serve a different chore instance or
    // resource.
    instance->mpChoreInst = context.mpAgentInst != nullptr ? context.mpAgentInst->GetChoreInst() : nullptr;
    instance->mpChoreResource = context.mpResource;
    instance->mpController = controller;
    // The agent's keys are watched once per agent. When the instance moves to another agent, its
    // callbacks leave the old set first, so that the old agent's changes no longer reach it.
    if (agent != nullptr && agent->GetAgentProperties() != nullptr && instance->mpWatchedAgent.Get() != agent) {
        PropertySet& keys = *agent->GetAgentProperties();
        if (Agent* previous = instance->mpWatchedAgent.Get(); previous != nullptr && previous->GetAgentProperties())
            previous->GetAgentProperties()->RemoveCallbackFromKeys(instance, Symbol());
        using I = Procedural_LookAt_InstanceData;
        WatchInstanceKey<bool, bool>(keys, kSymLookAtActive, instance, &I::SetActive);
        WatchInstanceKey<float, float>(keys, kSymLookAtBufferAngle, instance, &I::SetBufferAngle);
        WatchInstanceKey<float, float>(keys, kSymLookAtFadeTime, instance, &I::SetFadeTime);
        instance->mpWatchedAgent = agent;
        // Callbacks otherwise run only on a change, so this loads the current active state, buffer
        // angle and fade time into the instance.
        keys.FireAllKeyCallbacks(instance);
    }
    // Must come before the tests below, which read mbRotateHostNode, mbUsePrivateNode, the host
    // name and the axis chores. On a first attach they would otherwise still hold their initial
    // values.
    mpResourceProps->FireAllKeyCallbacks(this);

    if (mbRotateHostNode) {
        // The private node has to be in the skeleton before a value that goes by its name is
        // handed over.
        if (mbUsePrivateNode)
            InsertPrivateNode(*instance);
        Procedural_LookAt_Value* value = mpLookAtValue.Get();
        // One value serves each attach of this look-at; later attaches hand over the same object.
        if (value == nullptr) {
            value = new Procedural_LookAt_Value(this);
            mpLookAtValue = value;
            // When the callbacks fired above, the value did not exist and SetHostNode could set
            // only the names. Calling it again with the same name gives the new value its name,
            // type and pose flag.
            SetHostNode(mHostNode);
            // Holders must not delete a value that several attaches may share; the look-at's
            // destructor does it.
            value->mFlags &= ~eOwnedByHolder;
            value->mFlags |= eBehaviour1;
        }
        if (context.mpAgentInst != nullptr)
            context.mpAgentInst->AddAnimatedValue(context, value);
    }
    // One valid axis chore is enough. This is independent of the rotation above, so a look-at can
    // do both, either or neither.
    if (mhXAxisChore.IsValid() || mhYAxisChore.IsValid()) {
        Procedural_AnimatedLookAt_Value* animated = instance->mpAnimatedValue.Get();
        // Kept by the instance and not by the look-at, because its two axis controllers are
        // children of this instance's controller.
        if (animated == nullptr) {
            animated = new Procedural_AnimatedLookAt_Value(this, *instance);
            instance->mpAnimatedValue = animated;
            animated->mName = Symbol("SkeletonPose");
            animated->SetType(eValueKind_SkeletonPose);
            animated->mFlags |= eHomogeneousPose | eBehaviour1;
            animated->mFlags &= ~eOwnedByHolder;
        }
        if (context.mpAgentInst != nullptr)
            context.mpAgentInst->AddAnimatedValue(context, animated);
    }

    // The joint chain from the host joint up to the root.
    instance->mJointChain.clear();
    // The chain is rebuilt at each attach, as the host node may have been renamed, and stays empty
    // without a skeleton or a matching joint.
    SkeletonInstance* skeleton = instance->mpHostSkeleton.Get();
    const Skeleton* shape = skeleton != nullptr ? skeleton->GetSkeleton() : nullptr;
    if (shape != nullptr) {
        SklNodeData* record = skeleton->FindNode(mHostNodeSymbol);
        int32_t index = shape->FindEntryIndex(mHostNodeSymbol);
        // The index and the record climb in step and the walk ends when either runs out. A joint 7
        // with parent 3 under root 0 gives 7, 3, 0. The guard ends the walk after 4096 steps
        // should the parent links form a loop.
        for (int32_t guard = 0; record != nullptr && index != -1 && guard < 4096; ++guard) {
            instance->mJointChain.push_back(index);
            index = shape->GetParentIndex(index);
            record = record->mpParent;
        }
    }
    return eMetaOp_Succeed;
}

void Procedural_LookAt::InsertPrivateNode(Procedural_LookAt_InstanceData& instance) {
    Agent* host = instance.mpHostAgent.Get();
    SkeletonInstance* skeleton = host != nullptr ? SkeletonInstance::FindOnAgent(host) : nullptr;
    // Nothing has been changed up to here or at the next return, so a host that cannot take the
    // node keeps its joints as they were.
    if (skeleton == nullptr || mHostNodeSymbol == Symbol() || skeleton->GetSkeleton() == nullptr)
        return;
    const int32_t index = skeleton->GetSkeleton()->FindEntryIndex(mHostNodeSymbol);
    SklNodeData* joint = skeleton->FindNode(mHostNodeSymbol);
    if (index < 0 || joint == nullptr)
        return;
    // The true argument makes the node if it is missing, and a repeated attach finds the one made
    // before.
    SkeletonInstance::AdditionalNode* privateNode = skeleton->FindAdditionalNode(mPrivateNodeSymbol, true);
    privateNode->mData.mFlags &= ~SklNodeData::kBlendFromAnimRot;
    Node& node = privateNode->mData.mNode;
    // A node with a parent is already in place. Going on would read the host joint's parent, which
    // is now this very node, and make the node its own parent.
    if (node.GetParent() != nullptr)
        return;
    Ptr<Node> parent(joint->mNode.GetParent());  // held while the links change
    // Puts the node between the joint and its parent: parent > joint becomes parent > private node
    // > joint. Turning the private node then carries the joint along, while the joint keeps its
    // own animated local rotation.
    node.SetParent(parent.Get());
    joint->mNode.SetParent(&node);
    // The node belongs to the host joint's resource groups, so a chore's group weights reach
    // the value that turns it as they reach the joint.
    privateNode->mValues = skeleton->GetSkeleton()->mEntries[index].mResourceGroupMembership;
    skeleton->SortAdditionalNodes();
}

SklNodeData* Procedural_LookAt::FindHostRecord(Procedural_LookAt_InstanceData& instance) const {
    // Returns the record whose node the look-at turns: the private node in private mode, else the
    // host joint itself.
    SkeletonInstance* skeleton = instance.mpHostSkeleton.Get();
    if (skeleton == nullptr)
        return nullptr;
    if (mbRotateHostNode && mbUsePrivateNode) {
        // The node was made at attach; one missing now (a host node renamed since) is not made
        // here, inside an evaluation: the solve then measures from the agent's node.
        SkeletonInstance::AdditionalNode* node = skeleton->FindAdditionalNode(mPrivateNodeSymbol, false);
        // A node found but not linked to a parent counts as missing, since its world transform
        // would not follow the skeleton.
        return node != nullptr && node->mData.mNode.GetParent() != nullptr ? &node->mData : nullptr;
    }
    // Also null when no joint has the host's name.
    return skeleton->FindNode(mHostNodeSymbol);
}

Agent* Procedural_LookAt::FindTargetAgent(Procedural_LookAt_InstanceData& instance) const {
    // Works on a copy, because the remapped name holds for this chore instance only and
    // mTargetAgent may serve others.
    String name = mTargetAgent;
    if (instance.mpChoreInst != nullptr)
        name = instance.mpChoreInst->RemapAgentName(name, true);
    Agent* host = instance.mpHostAgent.Get();
    Scene* scene = host != nullptr ? host->GetScene() : nullptr;
    // Tested after the remapping, so a name remapped to "cam" also selects the camera. It is the
    // active camera of the host's own scene, and null if the host, scene or camera is gone.
    if (std::string_view(name.c_str()) == "cam") {
        Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
        return camera != nullptr ? camera->GetAgent() : nullptr;
    }
    if (name.empty())
        return nullptr;
    // The caller gets a plain pointer that does not keep the agent alive, so it should be looked
    // up afresh rather than stored.
    return Agent::FindAgentInScene(Symbol(name.c_str()), scene, true).Get();
}
