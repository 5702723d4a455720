// The walk animator's companions: the look-at target agent, the shadow agent, the look-at
// target node on the skeleton, and the pose cache the look-at borrows.
#include <cstring>

#include <lua.hpp>

#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

// A transient, visible companion of `agent` named `name` at `offset` on the agent, its
// properties inheriting `props`; null when the scene already has one of that name (or none).
Ptr<Agent> CreateCompanion(Agent& agent, const String& name, const Handle<PropertySet>& props, const Vector3& offset) {
    Scene* scene = agent.GetScene();
    // The name test keeps a repeated call harmless: setting the same property again finds the
    // earlier companion and gets null back, so no second agent appears and the one in the scene
    // keeps the properties it was made with.
    if (scene == nullptr || Agent::FindAgentInScene(Symbol(name), scene, false) != nullptr)
        return Ptr<Agent>();
    Ptr<Agent> companion = scene->AgentCreate(name, props, offset, Quaternion(), true, false, Map<String, String>());
    // If either side has no node, the companion is still returned, just not attached to the agent.
    if (companion != nullptr && companion->GetNode() != nullptr && agent.GetNode() != nullptr)
        companion->GetNode()->AttachTo(agent.GetNode(), false, true);
    return companion;
}

// The object is asked for only once the handle has an info record. Both setters store their handle
// before this test, so a handle that doesn't load is still remembered but makes no companion.
bool Loads(Handle<PropertySet>& handle) {
    return handle.GetHandleObjectInfo() != nullptr && handle.GetObject() != nullptr;
}

// A project that makes its own look-at targets: with the preference "Project Generates
// Procedural Look At Targets" on and a global function "GenerateLookAtTargets", that function
// is called with the agent and the property set (as a script thread) instead. True when it was.
bool ProjectMakesLookAtTargets(Agent& agent, const Handle<PropertySet>& props) {
    lua_State* L = ScriptManager::GetState();
    // The state is tested before the function lookup, and any failed condition answers false,
    // which sends the caller on to the built-in companion.
    if (!WalkAnimator::GetProjectGeneratesLookAtTargets() || L == nullptr ||
        !ScriptManager::IsGlobalFunction("GenerateLookAtTargets"))
        return false;
    int function = 0;
    if (!ScriptManager::PushGlobalFunction(L, "GenerateLookAtTargets", &function))
        return false;
    // The arguments go on the stack after the function, agent first and property set second; that
    // is the order in which the script receives them.
    agent.PushScriptObject(L);
    ScriptManager::PushHandle(L, props);
    ScriptManager::CallFunction(L, function);
    // True means the call was made, not that the script produced a target; the caller creates
    // nothing of its own after it.
    return true;
}

}  // namespace

void WalkAnimator::SetEyeLookAtProperties(Handle<PropertySet> handle) {
    mhEyeLookAtProperties = handle;
    if (mpAgent == nullptr || !Loads(handle) || ProjectMakesLookAtTargets(*mpAgent, handle))
        return;
    PropertySet* props = mpAgent->GetAgentProperties();
    // The position comes from the agent's own set, not from the companion's. The conditional below
    // yields a copy, so the companion's creation doesn't depend on this pointer staying valid.
    const Vector3* position = props != nullptr ? props->GetKeyValue<Vector3>(Symbol("Eye Look-At Position"), true) : nullptr;
    CreateCompanion(*mpAgent, String("obj_lookAt") + mpAgent->GetName(), handle, position != nullptr ? *position : Vector3());
}

void WalkAnimator::SetShadowProperties(Handle<PropertySet> handle) {
    mhShadowProperties = handle;
    if (mpAgent == nullptr || !Loads(handle))
        return;
    // Unlike the eye position, the offset is read from the companion's set, which Loads has just
    // shown to be non-null.
    const Vector3* offset = handle.GetObject()->GetKeyValue<Vector3>(Symbol("Shadow Offset"), true);
    // An agent named "Guard" gets "Guard_shadow". FindShadowAgent builds the same name to find it
    // again, so the suffix must stay equal in both places.
    Ptr<Agent> shadow = CreateCompanion(*mpAgent, mpAgent->GetName() + String("_shadow"), handle,
                                        offset != nullptr ? *offset : Vector3(0.0f, 0.001f, 0.0f));
    // The shadow is null when one already existed, so visibility is copied only at creation; later
    // changes aren't carried over here.
    PropertySet* shadowProps = shadow != nullptr ? shadow->GetAgentProperties() : nullptr;
    PropertySet* props = mpAgent->GetAgentProperties();
    if (shadowProps == nullptr || props == nullptr)
        return;
    if (const bool* visible = props->GetKeyValue<bool>(Symbol("Runtime: Visible"), true))
        shadowProps->SetKeyValue(Symbol("Runtime: Visible"), *visible);
}

Ptr<Agent> WalkAnimator::FindShadowAgent() const {
    if (mpAgent == nullptr)
        return Ptr<Agent>();
    return Agent::FindAgentInScene(Symbol(mpAgent->GetName() + String("_shadow")), mpAgent->GetScene(), false);
}

// The position is stored first, so it is remembered even when there is no skeleton instance to
// apply it to.
void WalkAnimator::SetLookAtTargetNodePosition(const Vector3& position) {
    mLookAtTargetNodePosition = position;
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(mpAgent.Get());
    if (instance == nullptr || mpAgent->GetNode() == nullptr)
        return;
    PropertySet* props = mpAgent->GetAgentProperties();
    const String* name = props != nullptr ? props->GetKeyValue<String>(Symbol("Look-at Target Node Name"), true) : nullptr;
    SkeletonInstance::AdditionalNode* target =
        instance->FindAdditionalNode(Symbol(name != nullptr ? *name : String("LookHere")), true);
    Node& node = target->mData.mNode;
    // Only the translation is replaced; the node keeps its local rotation.
    Transform local = node.GetLocalTransform();
    local.mTrans = position;
    node.SetLocalTransform(local);  // a locked node keeps its place
    // Attaches only when the parent differs, so repeated calls just move the node.
    if (node.GetParent() != mpAgent->GetNode())
        node.AttachTo(mpAgent->GetNode(), false, true);
}

// Copies a pose into a buffer this object owns. The first usable pose fixes the cache's skeleton;
// later poses are mapped onto it bone by bone if theirs differs. A pose without skeleton or values
// returns early and leaves the previous cache and its valid flag as they were.
void WalkAnimator::CachePose(const SkeletonPoseBuffer& pose) {
    const Skeleton* skeleton = pose.mpSkeleton;
    if (skeleton == nullptr || pose.mValue.mpData == nullptr)
        return;
    if (mpPoseCache == nullptr) {
        // A subset pose is cached on its full source skeleton, so later poses with other bones of
        // that skeleton still have a slot.
        const Skeleton* whole = skeleton->mpSourceSkeleton != nullptr ? skeleton->mpSourceSkeleton : skeleton;
        mpPoseCacheSkeleton.reset(new Skeleton(*whole));
        const int32_t slots = SkeletonPose::SlotCount(mpPoseCacheSkeleton->mEntries.GetSize());
        const size_t values = static_cast<size_t>(slots / 4) * SkeletonPose::kGroupFloats;
        // One block holds four runs: values, additive values, bone contributions, additive
        // contributions. With 8 slots that is 2 groups, so 2 * 2 * kGroupFloats + 16 floats.
        mPoseCacheStorage.assign(values * 2 + static_cast<size_t>(slots) * 2, 0.0f);
        mpPoseCache = new SkeletonPoseBuffer();
        mpPoseCache->Init(mpPoseCacheSkeleton.get());
        // These pointers lead into the vector, so it must not be resized while the buffer is in
        // use.
        mpPoseCache->mValue.mpData = mPoseCacheStorage.data();
        mpPoseCache->mAdditiveValue.mpData = mPoseCacheStorage.data() + values;
        mpPoseCache->mpBoneContributions = mPoseCacheStorage.data() + values * 2;
        mpPoseCache->mpAdditiveContributions = mpPoseCache->mpBoneContributions + slots;
    }
    const Skeleton& cache = *mpPoseCacheSkeleton;
    const bool additive = pose.mAdditiveValue.mpData != nullptr;
    // The raw copy needs the same bone count as well as the same serial number, because its length
    // is computed from the cache's count and is read from the pose's arrays.
    if (skeleton->GetSerialNumber() == cache.GetSerialNumber() &&
        skeleton->mEntries.GetSize() == cache.mEntries.GetSize()) {
        const size_t floats = static_cast<size_t>(SkeletonPose::SlotCount(cache.mEntries.GetSize()) / 4) *
                              SkeletonPose::kGroupFloats;
        std::memcpy(mpPoseCache->mValue.mpData, pose.mValue.mpData, floats * sizeof(float));
        // Without an additive part the slots are reset, or values from an earlier pose would
        // remain in the reused buffer.
        if (additive)
            std::memcpy(mpPoseCache->mAdditiveValue.mpData, pose.mAdditiveValue.mpData, floats * sizeof(float));
        else
            for (int32_t j = 0; j < cache.mEntries.GetSize(); ++j)
                SkeletonPose::SetBoneTransform(mpPoseCache->mAdditiveValue.mpData, j, Transform());
        mbPoseCacheValid = true;
        return;
    }
    // Another skeleton: a subset of the cache's by its source indices, any other by joint names.
    const bool subset = skeleton->mpSourceSkeleton != nullptr && !skeleton->mSourceIndices.empty() &&
                        skeleton->mpSourceSkeleton->GetSerialNumber() == cache.GetSerialNumber();
    // The zero quaternion is no rotation at all, which keeps a missing bone distinct from one at
    // identity.
    const Transform zero(Quaternion(0.0f, 0.0f, 0.0f, 0.0f), Vector3());
    // Walks the subset's bones in step with j, which requires ascending source indices. With {0,
    // 2, 5}, j = 0, 2 and 5 take bones 0, 1 and 2, while j = 1, 3 and 4 stay at -1.
    int32_t i = 0;
    for (int32_t j = 0; j < cache.mEntries.GetSize(); ++j) {
        int32_t from = -1;
        if (subset) {
            if (i < skeleton->mEntries.GetSize() && i < static_cast<int32_t>(skeleton->mSourceIndices.size()) &&
                skeleton->mSourceIndices[static_cast<size_t>(i)] == j)
                from = i++;
        } else {
            from = skeleton->FindEntryIndex(cache.mEntries[j].mJointName);
        }
        if (from < 0) {
            SkeletonPose::SetBoneTransform(mpPoseCache->mValue.mpData, j, zero);
            SkeletonPose::SetBoneTransform(mpPoseCache->mAdditiveValue.mpData, j, Transform());
            continue;
        }
        mpPoseCache->SetBone(j, pose.GetBone(from));
        SkeletonPose::SetBoneTransform(mpPoseCache->mAdditiveValue.mpData, j,
                                       additive ? SkeletonPose::GetBoneTransform(pose.mAdditiveValue.mpData, from)
                                                : Transform());
    }
    // Set only after every bone is written, since GetCachedPose hands out the buffer on this flag.
    // Invalidating clears just the flag, so the next call reuses the storage.
    mbPoseCacheValid = true;
}
