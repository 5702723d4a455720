/*
 * Gives camera agents a NavCam, an animation with two outputs, the "absoluteNode" transform and
 * the field of view, played by a looping controller of its own. SetupAgent, run as the module's
 * attach routine, puts the NavCam on the agent's node; SetAgent then makes the controller,
 * subscribes a setter to each "NavCam - ..." property and fires them once to load the current
 * values. UpdateAll goes through the shared list of cameras, and UpdateActive lets only those in
 * use reach Update. Orbit offsets wait until both orbit limits are known, and a pending reset
 * lasts until the next active update.
 */
#include "animation/navigation/NavCam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "engine/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "containers/LinkedList.h"
#include "core/console/ConsoleBase.h"
#include "core/text/TextConstants.h"
#include "core/time/FrameTimer.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Camera.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"
#include "core/text/SymbolTable.h"

namespace {

// Cameras link themselves in through the default constructor and leave in the destructor. Copies
// don't join, so UpdateAll and ResetAll don't reach them.
LinkedList<NavCam>& NavCams() {
    static LinkedList<NavCam> sList;
    return sList;
}

constexpr int32_t kTransformValueFlag = 0x80000;
constexpr int32_t kFOVValueFlag = 0x100000;
constexpr int32_t kInternalPriority = -1000;

// The keys in module order, with their callbacks.
const char kKeyMode[] = "NavCam - Mode";
const char kKeyHome[] = "NavCam - Home Position";
const char kKeyTriggerH[] = "NavCam - Trigger Horizontal Percentage";
const char kKeyTriggerV[] = "NavCam - Trigger Vertical Percentage";
const char kKeyTarget[] = "NavCam - Target Agent";
const char kKeyTargetNode[] = "NavCam - Target Agent Node";
const char kKeyTargetOffset[] = "NavCam - Target Offset";
const char kKeyOrbitOffset[] = "NavCam - Orbit Offset";
const char kKeyOrbitMin[] = "NavCam - Orbit Min";
const char kKeyOrbitMax[] = "NavCam - Orbit Max";
const char kKeyAnimation[] = "NavCam - Animation";
const char kKeyAnimationTime[] = "NavCam - Animation Time";
const char kKeyAnimationMin[] = "NavCam - Animation Min Time";
const char kKeyAnimationMax[] = "NavCam - Animation Max Time";
const char kKeyDampen[] = "NavCam - Dampen";
const char kKeyLocked[] = "NavCam - Locked";
const char kKeyInteresting[] = "NavCam - Interesting Agents";
const char kKeyResetOnActivate[] = "NavCam - Reset on Activate";
const char kKeyOrbitRelative[] = "NavCam - Orbit Relative";
const char kKeyConversationAgent[] = "NavCam - Dynamic Conversation Reference Agent";
const char kKeyConversationDistance[] = "NavCam - Dynamic Conversation Distance";
const char kKeyAlwaysActive[] = "NavCam - Always Active";

// The stored members, in their order; the agent reference is never stored.
void DescribeNavCam(MetaClassDescription* desc) {
    // Needs one record for each add call below, 17 at present; another member needs a larger
    // array, or the index runs past its end.
    static MetaMemberRecord sMembers[17];
    desc->mpLifecycle = &MetaStandardLifecycle<NavCam>::kTable;
    MetaMemberList members(desc);
    int32_t i = 0;
    auto add = [&](const char* name, int64_t offset, MetaClassDescription* type) {
        members.Add(sMembers[i++], name, offset, type);
    };
    add("mpAgent", KV_META_OFFSET_OF(NavCam, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    add("mMode", KV_META_OFFSET_OF(NavCam, mMode), GetTypeDescription<NavCam::EnumMode>());
    add("mHomePos", KV_META_OFFSET_OF(NavCam, mHomePos), GetTypeDescription<Vector3>());
    add("mpTarget", KV_META_OFFSET_OF(NavCam, mpTarget), GetTypeDescription<WeakPtr<Agent>>());
    add("mTargetOffset", KV_META_OFFSET_OF(NavCam, mTargetOffset), GetTypeDescription<Vector3>());
    add("mbMoving", KV_META_OFFSET_OF(NavCam, mbMoving), GetTypeDescription<bool>());
    add("mhNavCamAnim", KV_META_OFFSET_OF(NavCam, mhNavCamAnim), GetTypeDescription<AnimOrChore>());
    add("mAnimationTime", KV_META_OFFSET_OF(NavCam, mAnimationTime), GetTypeDescription<float>());
    add("mHorizontalTriggerPercentage", KV_META_OFFSET_OF(NavCam, mHorizontalTriggerPercentage),
        GetTypeDescription<float>());
    add("mVerticalTriggerPercentage", KV_META_OFFSET_OF(NavCam, mVerticalTriggerPercentage),
        GetTypeDescription<float>());
    add("mDampenValue", KV_META_OFFSET_OF(NavCam, mDampenValue), GetTypeDescription<float>());
    add("mOrbitPos", KV_META_OFFSET_OF(NavCam, mOrbitPos), GetTypeDescription<Polar>());
    add("mOrbitMax", KV_META_OFFSET_OF(NavCam, mOrbitMax), GetTypeDescription<Polar>());
    add("mOrbitMin", KV_META_OFFSET_OF(NavCam, mOrbitMin), GetTypeDescription<Polar>());
    add("mMinMoveAmount", KV_META_OFFSET_OF(NavCam, mMinMoveAmount), GetTypeDescription<float>());
    add("mMinRotateAmount", KV_META_OFFSET_OF(NavCam, mMinRotateAmount), GetTypeDescription<float>());
    add("mbOrbitRelative", KV_META_OFFSET_OF(NavCam, mbOrbitRelative), GetTypeDescription<bool>());
}

constexpr const char* kModeNames[] = {"eNone",           "eLookAt",         "eOrbit",
                                      "eAnimation_Track", "eAnimation_Time", "eAnimation_Pos_ProceduralLookAt",
                                      "eScenePosition",   "eDynamicConversationCamera"};
// Paired with kModeNames by position, so eLookAt is 2. The assertion compares only the lengths: a
// swapped pair would compile and give modes the wrong names.
constexpr int32_t kModeNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8};
static_assert(std::size(kModeNames) == std::size(kModeNumbers));

void DescribeMode(MetaClassDescription* desc) {
    using Mode = NavCam::EnumMode;
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[std::size(kModeNumbers)];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<Mode>::kTable, offsetof(Mode, mVal),
                            MetaBaseClassOffset<Mode, EnumBase>(), sValues, kModeNames, kModeNumbers,
                            int32_t(std::size(kModeNumbers)));
}

void DescribeWeakAgent(MetaClassDescription* desc) {
    // Set on the type rather than on the member, so it applies wherever WeakPtr<Agent> is
    // described, mpTarget included.
    desc->AddFlags(kMetaClass_NotSerialized);
}

// T is the type stored under the key and A the form in which the setter takes it, such as Vector3
// and const Vector3&. The camera is bound into the callback, so callbacks must be removed before
// the camera goes; ClearAgent does that.
template <class T, class A>
void Watch(PropertySet& props, const char* key, NavCam* camera, void (NavCam::*method)(A)) {
    props.AddKeyCallback(Symbol(key), new TypedMethodCallback<NavCam, T, A>(camera, method));
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<NavCam>::Get() {
    return MetaBuildDescription<NavCam>(&DescribeNavCam);
}

MetaClassDescription* MetaTypeDescriptor<NavCam::EnumMode>::Get() {
    return MetaBuildDescription<NavCam::EnumMode>(&DescribeMode);
}

MetaClassDescription* MetaTypeDescriptor<WeakPtr<Agent>>::Get() {
    return MetaBuildDescription<WeakPtr<Agent>>(&DescribeWeakAgent);
}

MetaClassDescription* NavCam::GetDescription() const {
    return GetTypeDescription<NavCam>();
}

NavCam::NavCam() {
    // Starting values only. The known flags are not set with them, so SetOrbitOffset holds offsets
    // back instead of clamping them to this single point.
    mOrbitMax = Polar(1.0f, 0.0f, 0.0f);
    mOrbitMin = Polar(1.0f, 0.0f, 0.0f);
    // Comes before the camera is listed, so whatever finds it through the list sees valid output
    // pointers.
    MakeOutputValues();
    NavCams().Append(this);
    mbListed = true;
}

// The copy refers to the same agent, controller and navigation animation as its source, but it is
// neither listed nor subscribed to the agent's properties.
NavCam::NavCam(const NavCam& other)
    : Animation(other),
      mpAgent(other.mpAgent),
      mMode(other.mMode),
      mHomePos(other.mHomePos),
      mbTargetResolved(other.mbTargetResolved),
      mTargetAgentName(other.mTargetAgentName),
      mTargetNodeName(other.mTargetNodeName),
      mpTarget(other.mpTarget),
      mTargetOffset(other.mTargetOffset),
      mpCamera(other.mpCamera),
      mpController(other.mpController),
      mInterestingAgents(other.mInterestingAgents),
      mbAlwaysActive(other.mbAlwaysActive),
      mbResetOnActivate(other.mbResetOnActivate),
      mbResetPending(other.mbResetPending),
      mbMoving(other.mbMoving),
      mhNavCamAnim(other.mhNavCamAnim),
      mpNavAnimation(other.mpNavAnimation),
      mAnimationTime(other.mAnimationTime),
      mAnimationMinTime(other.mAnimationMinTime),
      mAnimationMaxTime(other.mAnimationMaxTime),
      mpAnimTransformValue(other.mpAnimTransformValue),
      mpAnimFOVValue(other.mpAnimFOVValue),
      mHorizontalTriggerPercentage(other.mHorizontalTriggerPercentage),
      mVerticalTriggerPercentage(other.mVerticalTriggerPercentage),
      mDampenValue(other.mDampenValue),
      mbLocked(other.mbLocked),
      mMinMoveAmount(other.mMinMoveAmount),
      mMinRotateAmount(other.mMinRotateAmount),
      mOrbitPos(other.mOrbitPos),
      mOrbitMax(other.mOrbitMax),
      mOrbitMin(other.mOrbitMin),
      mbOrbitRelative(other.mbOrbitRelative),
      mDynamicConversationAgent(other.mDynamicConversationAgent),
      mDynamicConversationDistance(other.mDynamicConversationDistance),
      mOrbitLimitFlags(other.mOrbitLimitFlags),
      mPendingOrbitPos(other.mPendingOrbitPos),
      mpChoreAgentInst(other.mpChoreAgentInst) {
    // The copied value list holds clones of the two outputs, first the transform.
    if (mValues.GetSize() >= 2) {
        // Relies on the order in which MakeOutputValues adds the outputs. Copying the source's
        // pointers instead would have the copy write into the source's values. A value of another
        // type gives null.
        mpTransformValue = dynamic_cast<SingleValue<Transform>*>(mValues[0].Get());
        mpFOVValue = dynamic_cast<SingleContributionValue<float>*>(mValues[1].Get());
    }
}

NavCam::~NavCam() {
    // An unlisted copy skips the teardown, since finishing the shared controller would end the
    // source's playback. The animation goes first because a chore instance was created with the
    // controller that ClearAgent finishes.
    if (mbListed) {
        SetAnimation(AnimOrChore());
        ClearAgent();
        NavCams().Remove(this);
    }
}

// The value list holds the counted references; mpTransformValue and mpFOVValue are plain shortcuts
// into it and are valid as long as the entries stay.
void NavCam::MakeOutputValues() {
    auto* transform = new SingleValue<Transform>();
    transform->mName = Symbol("absoluteNode");
    transform->SetType(eValueKind_PathMover);
    transform->mFlags |= kTransformValueFlag;
    auto* fov = new SingleContributionValue<float>();
    fov->mName = Symbol("Field of View");
    fov->SetType(eValueKind_Property);
    fov->mFlags |= kFOVValueFlag;
    // With no contribution, the field of view output leaves the camera's own value alone until
    // SetAnimation finds a track for it.
    fov->mContributionScale = 0.0f;
    mValues.AddElement(Ptr<AnimationValueInterfaceBase>(transform));
    mValues.AddElement(Ptr<AnimationValueInterfaceBase>(fov));
    mpTransformValue = transform;
    mpFOVValue = fov;
}

void NavCam::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    // The agent must inherit from both this module's set and the camera module's set; otherwise
    // nothing is added to its node.
    if (props == nullptr || node == nullptr || !props->HasParent(moduleSet, true))
        return;
    const Handle<PropertySet> cameraSet = GameEngine::GetModulePropertySet(kModuleCameraProp.c_str());
    if (!props->HasParent(cameraSet, true))
        return;
    if (Mover::Find(node) == nullptr) {
        auto* mover = new Mover();
        if (node->AddObjData(mover, Symbol()) == nullptr)
            delete mover;
    }
    AnimationManager::GetOrCreate(node);
    auto* camera = new NavCam();
    // The node takes the camera before SetAgent runs, so a refused one can be deleted with no
    // controller or property callbacks to undo.
    if (node->AddObjData(camera, Symbol()) == nullptr) {
        delete camera;
        return;
    }
    camera->SetAgent(agent);
}

// Can be called with no agent set. The callbacks are removed while mpAgent still leads to the
// properties, so the pointer is cleared after that.
void NavCam::ClearAgent() {
    // Forgets that the limits are known, so an offset for the next agent waits for that agent's
    // own limits.
    mOrbitLimitFlags = 0;
    if (mpController) {
        mpController->Finish();
        mpController = nullptr;
    }
    if (mpAgent != nullptr)
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
    mpCamera = nullptr;
}

void NavCam::SetAgent(Agent* agent) {
    ClearAgent();
    if (agent == nullptr)
        return;
    mpAgent = agent;
    Node* node = agent->GetNode();
    mpCamera = node != nullptr ? node->GetObjData<Camera>(Symbol()) : nullptr;

    // The length of 1 is provisional: SetAnimation replaces it with that of the navigation
    // animation. The controller starts inactive, so applying the camera below doesn't by itself
    // make it play.
    mpController = new PlaybackController();
    mpController->SetName(Symbol(agent->GetName() + " - Internal NavCam controller"));
    mpController->SetPriority(kInternalPriority);
    mpController->SetLength(1.0f);
    mpController->SetLooping(true);
    mpController->Deactivate();

    // Seeds the output with the agent's present place, so it doesn't begin at a default transform.
    if (node != nullptr)
        mpTransformValue->mValue = node->GetWorldTransform();
    if (mpAnimFOVValue != nullptr && mpCamera != nullptr)
        mpFOVValue->mValue = mpCamera->mHFOV * mpCamera->mHFOVScale;

    if (PropertySet* props = agent->GetAgentProperties()) {
        // The mode key gets two callbacks because it may hold either the enum type or a plain
        // integer.
        Watch<EnumMode, const EnumMode&>(*props, kKeyMode, this, &NavCam::SetModeValue);
        Watch<int32_t, int32_t>(*props, kKeyMode, this, &NavCam::SetMode);
        Watch<Vector3, const Vector3&>(*props, kKeyHome, this, &NavCam::SetHomePosition);
        Watch<float, float>(*props, kKeyTriggerH, this, &NavCam::SetHorizontalTriggerPercentage);
        Watch<float, float>(*props, kKeyTriggerV, this, &NavCam::SetVerticalTriggerPercentage);
        Watch<String, const String&>(*props, kKeyTarget, this, &NavCam::SetTargetAgentName);
        Watch<String, const String&>(*props, kKeyTargetNode, this, &NavCam::SetTargetNodeName);
        Watch<Vector3, const Vector3&>(*props, kKeyTargetOffset, this, &NavCam::SetTargetOffset);
        Watch<Polar, const Polar&>(*props, kKeyOrbitOffset, this, &NavCam::SetOrbitOffset);
        Watch<Polar, const Polar&>(*props, kKeyOrbitMin, this, &NavCam::SetOrbitMin);
        Watch<Polar, const Polar&>(*props, kKeyOrbitMax, this, &NavCam::SetOrbitMax);
        Watch<AnimOrChore, const AnimOrChore&>(*props, kKeyAnimation, this, &NavCam::SetAnimation);
        Watch<float, float>(*props, kKeyAnimationTime, this, &NavCam::SetAnimationTime);
        Watch<float, float>(*props, kKeyAnimationMin, this, &NavCam::SetAnimationMinTime);
        Watch<float, float>(*props, kKeyAnimationMax, this, &NavCam::SetAnimationMaxTime);
        Watch<float, float>(*props, kKeyDampen, this, &NavCam::SetDampen);
        Watch<bool, bool>(*props, kKeyLocked, this, &NavCam::SetLocked);
        Watch<DCArray<String>, const DCArray<String>&>(*props, kKeyInteresting, this, &NavCam::SetInterestingAgents);
        Watch<bool, bool>(*props, kKeyResetOnActivate, this, &NavCam::SetResetOnActivate);
        Watch<bool, bool>(*props, kKeyOrbitRelative, this, &NavCam::SetOrbitRelative);
        Watch<String, const String&>(*props, kKeyConversationAgent, this, &NavCam::SetDynamicConversationAgent);
        Watch<float, float>(*props, kKeyConversationDistance, this, &NavCam::SetDynamicConversationDistance);
        Watch<bool, bool>(*props, kKeyAlwaysActive, this, &NavCam::SetAlwaysActive);
        // Loads the current values through the setters. The controller has to exist by now:
        // SetAnimation sets its length, and SetAnimationTime clamps to that length and sets its
        // time.
        props->FireAllKeyCallbacks(this);
    }

    if (node != nullptr) {
        AnimationManager* manager = AnimationManager::GetOrCreate(node);
        if (manager != nullptr) {
            // The manager gets its agent before the animation is applied, so it has one when it
            // begins to use the controller.
            manager->SetAgent(Ptr<Agent>(agent));
            manager->ApplyAnimation(mpController, this, eApplyAll, HandleBase());
        }
    }
}

void NavCam::SetAnimation(const AnimOrChore& animation) {
    // These pointers can lead into the chore instance released below, so they are cleared before
    // it goes.
    mpNavAnimation = nullptr;
    mpAnimTransformValue = nullptr;
    mpAnimFOVValue = nullptr;
    mpChoreAgentInst.reset();
    mpFOVValue->mContributionScale = 0.0f;
    mhNavCamAnim.Clear();
    mhNavCamAnim = animation;
    // An empty reference ends here, with the old path gone and the field of view output silent.
    // The destructor uses this to drop the animation.
    if (!mhNavCamAnim.IsValid())
        return;
    mhNavCamAnim.Lock();
    if (Animation* path = mhNavCamAnim.GetAnimation()) {
        mpNavAnimation = path;
    } else if (Chore* chore = mhNavCamAnim.GetChore()) {
        // Tries the chore agent named like the camera's agent, then "default", then the first one.
        // A camera "cam" in a chore with only "A" and "B" gets "A"; a chore without agents gives
        // no animation.
        int index = mpAgent != nullptr ? chore->FindAgent(Symbol(mpAgent->GetName())) : -1;
        if (index < 0)
            index = chore->FindAgent(Symbol("default"));
        if (index < 0 && chore->GetNumAgents() > 0)
            index = 0;
        if (index >= 0) {
            // The instance owns the animation that mpNavAnimation then points to, so it is kept in
            // a member for as long as the path is in use.
            mpChoreAgentInst.reset(
                ChoreAgentInst::Create(*chore, chore->GetAgent(index), mpAgent.Get(), mpController.Get(), nullptr));
            mpNavAnimation = &mpChoreAgentInst->GetAnimation();
        }
    }
    if (mpNavAnimation != nullptr) {
        // SetAnimationTime clamps to this length, so a time set before the animation is limited by
        // the earlier length: 3.0 against the provisional 1 becomes 1.0.
        if (mpController)
            mpController->SetLength(mpNavAnimation->mLength);
        mpAnimTransformValue =
            mpNavAnimation->FindAnimatedValue(Symbol("absoluteNode"), GetTypeDescription<Transform>(), 0, 0);
        mpAnimFOVValue = mpNavAnimation->FindAnimatedValue(Symbol("Field of View"), GetTypeDescription<float>(), 0, 0);
        // Only reported, not refused: the animation stays set and its field of view track is still
        // used.
        if (mpAnimTransformValue == nullptr)
            ConsolePrintf("NavCam: the path %s has no \"absoluteNode\" transform\n",
                          SymbolTable::NameOf(mhNavCamAnim.GetObjectName()).c_str());
        // The output starts from the camera's effective field of view before it gains full weight,
        // so it doesn't jump from an old value.
        if (mpAnimFOVValue != nullptr) {
            if (mpCamera != nullptr)
                mpFOVValue->mValue = mpCamera->mHFOV * mpCamera->mHFOVScale;
            mpFOVValue->mContributionScale = 1.0f;
        }
    }
    mbMoving = true;
}

void NavCam::SetOrbitOffset(const Polar& offset) {
    // Both limits must have arrived, in either order. Until then the newest offset replaces any
    // earlier one, and UpdateActive applies it later.
    if ((mOrbitLimitFlags & (kOrbitMinKnown | kOrbitMaxKnown)) != (kOrbitMinKnown | kOrbitMaxKnown)) {
        mPendingOrbitPos = offset;
        return;
    }
    // Each component is clamped by itself, and the upper limit wins if the two are crossed. With
    // the default limits a radius of 0 becomes 0.0001.
    const auto clamp = [](float value, float lo, float hi) { return std::min(std::max(value, lo), hi); };
    mOrbitPos = Polar(clamp(offset.mR, mOrbitMin.mR, mOrbitMax.mR), clamp(offset.mTheta, mOrbitMin.mTheta, mOrbitMax.mTheta),
                      clamp(offset.mPhi, mOrbitMin.mPhi, mOrbitMax.mPhi));
    // Also set when the offset came directly, so UpdateActive doesn't overwrite it with an older
    // pending one.
    mOrbitLimitFlags |= kOrbitPendingApplied;
}

// Changing a limit doesn't clamp mOrbitPos again; the new range takes effect at the next
// SetOrbitOffset.
void NavCam::SetOrbitMin(const Polar& value) {
    mOrbitMin = value;
    mOrbitLimitFlags |= kOrbitMinKnown;
}

void NavCam::SetOrbitMax(const Polar& value) {
    mOrbitMax = value;
    mOrbitLimitFlags |= kOrbitMaxKnown;
}

void NavCam::SetTargetAgentName(const String& name) {
    mTargetAgentName = name;
    // Marks the target for a fresh lookup instead of searching here. The agent and node names can
    // then change one after the other without a lookup on a half-changed pair.
    mbTargetResolved = false;
}

void NavCam::SetTargetNodeName(const String& name) {
    mTargetNodeName = name;
    mbTargetResolved = false;
}

void NavCam::SetAnimationTime(float time) {
    // Without a controller the length is 0, so the stored time is 0 as well. On a path of 3
    // seconds, 5 becomes 3 and -1 becomes 0.
    const float length = mpController ? mpController->GetLength() : 0.0f;
    mAnimationTime = std::min(std::max(time, 0.0f), length);
    if (mpController)
        mpController->SetTime(mAnimationTime);
}

void NavCam::SetResetOnActivate(bool reset) {
    mbResetOnActivate = reset;
    // Switching the option on also asks for a reset now, and switching it off cancels one that is
    // waiting.
    mbResetPending = reset;
}

// Prefers the camera on the agent's own node and otherwise uses the active camera of the target's
// scene. With neither it answers null, and UpdateActive does nothing.
Camera* NavCam::GetCamera() const {
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    if (Camera* own = node != nullptr ? node->GetObjData<Camera>(Symbol()) : nullptr)
        return own;
    Agent* target = mpTarget.Get();
    Scene* scene = target != nullptr ? target->GetScene() : nullptr;
    return scene != nullptr ? scene->GetActiveCamera() : nullptr;
}

// A reset is carried out at once, without UpdateActive's test for the active camera and without
// applying a pending orbit offset.
void NavCam::Settle(bool reset) {
    mbResetPending = reset;
    if (reset)
        Update(FrameTimer::Get().GetFrameTime());
}

void NavCam::UpdateAll(float seconds) {
    // A snapshot: an update runs agents' animation updates, which may end cameras.
    std::vector<NavCam*> cameras;
    for (NavCam* camera = NavCams().GetFirst(); camera != nullptr; camera = camera->mpNext)
        cameras.push_back(camera);
    for (NavCam* camera : cameras) {
        // Compares addresses only, so a camera deleted by an earlier update isn't dereferenced.
        // Cameras made during the walk are not in the snapshot and wait for the next call.
        bool live = false;
        for (NavCam* c = NavCams().GetFirst(); c != nullptr && !live; c = c->mpNext)
            live = c == camera;
        if (live)
            camera->UpdateActive(seconds);
    }
}

void NavCam::UpdateActive(float seconds) {
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    // Unless it is set to be always active, a camera runs only while it is its scene's active one.
    // Otherwise its controller is switched off and, if so configured, a reset is left waiting for
    // its return.
    if (!mbAlwaysActive) {
        Agent* owner = camera->GetAgent();
        Scene* scene = owner != nullptr ? owner->GetScene() : nullptr;
        if (scene == nullptr || scene->GetActiveCamera() != camera) {
            if (mpController)
                mpController->Deactivate();
            if (mbResetOnActivate)
                mbResetPending = true;
            return;
        }
    }
    // Handles an offset that came before its limits. It has to precede Update, which would
    // otherwise work with the old orbit position; the applied flag keeps it from being repeated
    // each frame.
    if ((mOrbitLimitFlags & kOrbitPendingApplied) == 0 &&
        (mOrbitLimitFlags & (kOrbitMinKnown | kOrbitMaxKnown)) == (kOrbitMinKnown | kOrbitMaxKnown))
        SetOrbitOffset(mPendingOrbitPos);
    Update(seconds);
    // Cleared after the update, so Update still sees the request and it counts for a single active
    // frame.
    mbResetPending = false;
}

void NavCam::ResetAll() {
    for (NavCam* camera = NavCams().GetFirst(); camera != nullptr; camera = camera->mpNext)
        camera->mbResetPending = true;
    // Raises the frame delay to at least 1 without shortening a longer one: 0 becomes 1, and 3
    // stays 3.
    GameEngine::SetFrameDelay(std::max(GameEngine::GetFrameDelay(), 1));
}

NavCam* NavCam::GetFirst() {
    return NavCams().GetFirst();
}

int32_t NavCam::GetCount() {
    return NavCams().GetCount();
}

// Finds the camera under the name SetupAgent stored it by. A null agent or an agent without a node
// gives null.
NavCam* NavCam::FindOnAgent(const Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<NavCam>(Symbol()) : nullptr;
}

// Angles are in radians: theta turns about the y axis starting from +z, and phi lifts towards +y.
// With radius 2, angles of 0 give (0, 0, 2), theta of pi/2 gives (2, 0, 0) and phi of pi/2 gives
// (0, 2, 0), apart from rounding.
Vector3 NavCam::PolarToCartesian(const Polar& polar) {
    const float horizontal = polar.mR * std::cos(polar.mPhi);
    return Vector3(horizontal * std::sin(polar.mTheta), polar.mR * std::sin(polar.mPhi),
                   horizontal * std::cos(polar.mTheta));
}

// Each value has the type that SetAgent subscribes for under the same key, so a type changed here
// has to be changed there too.
void NavCam::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(Symbol(kKeyMode), EnumMode(eLookAt));
    set.SetKeyValue(Symbol(kKeyHome), Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(Symbol(kKeyTriggerH), 0.4f);
    set.SetKeyValue(Symbol(kKeyTriggerV), 0.4f);
    set.SetKeyValue(Symbol(kKeyTarget), String());
    set.SetKeyValue(Symbol(kKeyTargetNode), String("LookHere"));
    set.SetKeyValue(Symbol(kKeyTargetOffset), Vector3(0.0f, 0.0f, 0.5f));
    set.SetKeyValue(Symbol(kKeyOrbitOffset), Polar(1.0f, 0.0f, 0.0f));
    // The small positive radius keeps a default orbit from collapsing onto its centre, while the
    // wide angle limits leave ordinary angles unclamped.
    set.SetKeyValue(Symbol(kKeyOrbitMin), Polar(0.0001f, -99999.0f, -99999.0f));
    set.SetKeyValue(Symbol(kKeyOrbitMax), Polar(9999.0f, 99999.0f, 99999.0f));
    set.SetKeyValue(Symbol(kKeyAnimation), AnimOrChore());
    set.SetKeyValue(Symbol(kKeyAnimationTime), 0.0f);
    set.SetKeyValue(Symbol(kKeyAnimationMin), 0.0f);
    set.SetKeyValue(Symbol(kKeyAnimationMax), 1000.0f);
    set.SetKeyValue(Symbol(kKeyDampen), 5.0f);
    set.SetKeyValue(Symbol(kKeyLocked), false);
    set.SetKeyValue(Symbol(kKeyInteresting), DCArray<String>());
    // Being true by default, this leaves a reset pending as soon as SetAgent loads the properties,
    // so a new camera starts with one.
    set.SetKeyValue(Symbol(kKeyResetOnActivate), true);
    set.SetKeyValue(Symbol(kKeyOrbitRelative), false);
    set.SetKeyValue(Symbol(kKeyConversationAgent), String("cam_nav"));
    set.SetKeyValue(Symbol(kKeyConversationDistance), 2.0f);
    set.SetKeyValue(Symbol(kKeyAlwaysActive), false);
}

void NavCam::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, kModuleNavCamProp, &defaults);
}

void Animation_InstallNavCamModule() {
    // The routine may be given agents that don't use the module; SetupAgent checks their property
    // parents itself.
    AgentModuleAttach::SetRoutine(kModuleNavCamProp.c_str(), AgentModuleAttachStep::eRoutine_Attach, &NavCam::SetupAgent);
}
