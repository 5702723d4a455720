/*
 * Ties walk animation settings to agents and keeps the animators in a process-wide linked list.
 * When an agent's properties inherit the module's set, SetupAgent puts one animator on the agent's
 * node, and SetAgent binds property keys to setters and fires them once to load the current
 * values. From then on a changed property reaches the animator through its setter, while a frame
 * step walks the list and updates each animator. Priorities and two preference flags are shared by
 * all animators. Construction links an animator and destruction unlinks it, finishes its
 * controllers and removes its callbacks.
 */
#include "animation/walking/WalkAnimator.h"

#include "core/text/KeySymbols.h"

#include "animation/lookat/ProceduralLookAt.h"
#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "meta/containers/SetDescription.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

// The eye priority is one above the forward priority, here and in UsePrioritiesVer2.
// ResetPriorities returns to this pair.
constexpr int32_t kStartForwardPriority = -599;
constexpr int32_t kStartEyePriority = -598;

// The process-wide list and settings.
WalkAnimator* spHead = nullptr;
// Head and tail are both null when the list is empty and both point to the same animator when it
// holds one.
WalkAnimator* spTail = nullptr;
int32_t sCount = 0;
// Bits 0 and 1 are set together by UseCurrentPriorities and UsePrioritiesVer2 and cleared together
// by ResetPriorities. Zero means that neither was called since start-up or the last reset.
uint32_t sPriorityFlags = 0;
int32_t sForwardPriority = kStartForwardPriority;
int32_t sEyePriority = kStartEyePriority;
bool sbNoMoverDataInIdles = false;

// The symbol is built on the first call instead of during global construction, and
// WatchPreferences then reads, removes and adds under the same key.
const Symbol& NoMoverDataKey() {
    static const Symbol sKey("No Mover Data in Idles");
    return sKey;
}

// A named function has one fixed address, which is what lets WatchPreferences remove an earlier
// registration before it adds a new one.
void OnNoMoverDataChanged(bool on) {
    WalkAnimator::SetNoMoverDataInIdles(on);
}

bool sbProjectLookAtTargets = false;

void OnProjectLookAtTargetsChanged(bool on) {
    WalkAnimator::SetProjectGeneratesLookAtTargets(on);
}

// Pairs a property key with a maker function. The maker is called once per animator, because the
// callback it returns is bound to that one object.
struct WalkKeyBinding {
    const char* mpKey;
    FunctionBase* (*mpMake)(WalkAnimator* animator);
};

// The lambda captures nothing, so it converts to the plain function pointer in WalkKeyBinding. The
// key has to equal the text used in CreateModuleProps, or the setter would listen to a property
// that the module never supplies.
#define KV_WALK_KEY(key, setter) \
    {key, [](WalkAnimator* animator) { return MakeTypedMethodCallback(animator, &WalkAnimator::setter); }}

// Registration order.
const WalkKeyBinding kWalkKeys[] = {
    KV_WALK_KEY("Walk Animation - Forward", SetForwardAnimation),
    KV_WALK_KEY("Idle Scale Range", SetIdleScaleRange),
    KV_WALK_KEY("Idle Force Start", SetIdleForceStart),
    KV_WALK_KEY("Eye Look-At Properties", SetEyeLookAtProperties),
    KV_WALK_KEY("Shadow Properties", SetShadowProperties),
    KV_WALK_KEY("Idle Agent Remap", SetIdleAgentRemap),
    KV_WALK_KEY("Walk Animation - Animation Set", SetAnimationSet),
    KV_WALK_KEY("Walk Animation - Idle", SetIdleAnimation),
    KV_WALK_KEY("Walk Animation - Idle Face", SetIdleFaceAnimation),
    KV_WALK_KEY("Walk Animation - Eyes", SetEyesAnimation),
    KV_WALK_KEY("Talking Idle", SetTalkingIdleAnimation),
    KV_WALK_KEY("Talking", SetTalking),
    KV_WALK_KEY("Walk Animation - Blend Animations", SetBlendAnimations),
    KV_WALK_KEY("Walk Animation - Fade In Time", SetFadeInTime),
    KV_WALK_KEY("Walk Animation - Fade Out Time", SetFadeOutTime),
    KV_WALK_KEY("Walk Animator - Walk Boxes", SetWalkBoxes),
    KV_WALK_KEY("Look-at Target Node Position", SetLookAtTargetNodePosition),
    KV_WALK_KEY("Turn Dampen", SetTurnDampen),
    KV_WALK_KEY("Look-at Active", SetLookAtActive),
    KV_WALK_KEY("Look-at Buffer Angle", SetLookAtBufferAngle),
    KV_WALK_KEY("Look-at Fade Time", SetLookAtFadeTime),
    KV_WALK_KEY("Use Forward Scale Min Clamp", SetUseForwardScaleMinClamp),
    KV_WALK_KEY("Forward Scale Min Clamp", SetForwardScaleMinClamp),
    KV_WALK_KEY("Walk Speed Scale", SetWalkSpeedScale),
    KV_WALK_KEY("Walk Animator - Enabled", SetEnabled),
    KV_WALK_KEY("Walk Animator - Max Walk Speed", SetMaxWalkSpeed),
    KV_WALK_KEY("Locomotion Blend Graph Manager", SetBlendGraphManager),
    KV_WALK_KEY("Walk Animator - Animation Driven Movement", SetAnimationDrivenMovement),
    KV_WALK_KEY("Walk Animator - WalkSpeed", SetWalkSpeed),
    KV_WALK_KEY("Walk Animator - Max Angular Velocity", SetMaxAngularVelocity),
    KV_WALK_KEY("Walk Animator 2 - Max Manual Steering Angular Velocity", SetMaxManualSteeringAngularVelocity),
    KV_WALK_KEY("Walk Animator 2 - Min Manual Steering Angular Velocity", SetMinManualSteeringAngularVelocity),
    KV_WALK_KEY("Walk Animator 2 - Manual Steering", SetManualSteering),
    KV_WALK_KEY("Walk Animator 2 - Fade In Time", SetLocomotionFadeInTime),
    KV_WALK_KEY("Walk Animator 2 - Fade Out Time", SetLocomotionFadeOutTime),
};

#undef KV_WALK_KEY

}  // namespace

// ---- Construction and the global list --------------------------------------------------------

WalkAnimator::WalkAnimator() {
    Link();
}

// The agent, controllers, pose cache, walk boxes and blend graph manager are left out on purpose
// of ownership: the destructor deletes the pose cache and gives back one lock for each of the two
// handles, so sharing them would release them twice. The copy has no agent and receives no
// property changes until SetAgent is called on it.
WalkAnimator::WalkAnimator(const WalkAnimator& other)
    : mIdleAnim(other.mIdleAnim),
      mIdleFaceAnim(other.mIdleFaceAnim),
      mForwardAnim(other.mForwardAnim),
      mEyesAnim(other.mEyesAnim),
      mTalkingIdleAnim(other.mTalkingIdleAnim),
      mPrevPos(other.mPrevPos),
      mPrevQuat(other.mPrevQuat),
      mbEnabled(other.mbEnabled),
      mMaxWalkSpeed(other.mMaxWalkSpeed),
      mbBlendAnimations(other.mbBlendAnimations),
      mbUseForwardScaleMinClamp(other.mbUseForwardScaleMinClamp),
      mForwardScaleMinClamp(other.mForwardScaleMinClamp),
      mWalkSpeedScale(other.mWalkSpeedScale),
      mTurnDampen(other.mTurnDampen),
      mbLookAtActive(other.mbLookAtActive),
      mLookAtBufferAngle(other.mLookAtBufferAngle),
      mLookAtFadeTime(other.mLookAtFadeTime),
      mIdleScaleRange(other.mIdleScaleRange),
      mFadeInTime(other.mFadeInTime),
      mFadeOutTime(other.mFadeOutTime),
      mIdleAgentRemap(other.mIdleAgentRemap),
      mIdleForceStart(other.mIdleForceStart),
      mbAnimationDrivenMovement(other.mbAnimationDrivenMovement),
      mWalkSpeed(other.mWalkSpeed),
      mMaxAngularVelocity(other.mMaxAngularVelocity),
      mbManualSteering(other.mbManualSteering),
      mMaxManualSteeringAngularVelocity(other.mMaxManualSteeringAngularVelocity),
      mMinManualSteeringAngularVelocity(other.mMinManualSteeringAngularVelocity),
      mLocomotionFadeInTime(other.mLocomotionFadeInTime),
      mLocomotionFadeOutTime(other.mLocomotionFadeOutTime) {
    // The copy plays nothing: its slots hold no locks of their own.
    for (int i = 0; i < kSlotCount; ++i)
        GetSlot(i)->Unlock();
    // The copy is an animator of its own in the list. Link sets both neighbour pointers, so none
    // of the source's links carry over.
    Link();
}

// The order matters. Unlinking takes the animator out of reach of UpdateAll, the controllers
// finish while the agent is still set, and SetAgent(nullptr) then removes the callbacks from the
// agent's properties. Without that last step a later property change would call into a deleted
// object.
WalkAnimator::~WalkAnimator() {
    delete mpPoseCache;
    Unlink();
    FinishControllers();
    SetAgent(nullptr);
    // Both are held with a lock (SetWalkBoxes, SetBlendGraphManager).
    HandleLock_ModifyLock(mhWalkBoxes.GetHandleObjectInfo(), -1);
    // The lock is given back through the handle's object info, so this has to wait until after the
    // line above.
    mhWalkBoxes.Clear();
    HandleLock_ModifyLock(mhBlendGraphManager.GetHandleObjectInfo(), -1);
    mhBlendGraphManager.Clear();
    for (int i = 0; i < kSlotCount; ++i)
        GetSlot(i)->Clear();
}

// Appends at the tail, so the list keeps construction order. The animator must not be linked
// already, since both of its pointers are overwritten.
void WalkAnimator::Link() {
    mpPrev = spTail;
    mpNext = nullptr;
    if (spTail != nullptr)
        spTail->mpNext = this;
    else
        spHead = this;
    spTail = this;
    ++sCount;
}

// Joins the two neighbours, or moves the head or tail when there is none on that side. With A, B,
// C in the list, removing B makes A's next C and C's previous A. The count drops on each call, so
// Unlink must be paired with exactly one Link.
void WalkAnimator::Unlink() {
    if (mpPrev != nullptr)
        mpPrev->mpNext = mpNext;
    else if (spHead == this)
        spHead = mpNext;
    if (mpNext != nullptr)
        mpNext->mpPrev = mpPrev;
    else if (spTail == this)
        spTail = mpPrev;
    // Cleared last, because the steps above still need both neighbours.
    mpPrev = mpNext = nullptr;
    --sCount;
}

WalkAnimator* WalkAnimator::GetFirst() {
    return spHead;
}

int32_t WalkAnimator::GetCount() {
    return sCount;
}

uint32_t WalkAnimator::GetPriorityFlags() {
    return sPriorityFlags;
}

int32_t WalkAnimator::GetForwardPriority() {
    return sForwardPriority;
}

int32_t WalkAnimator::GetEyePriority() {
    return sEyePriority;
}

// Sets both flag bits but leaves the two priority numbers as they are, unlike UsePrioritiesVer2.
void WalkAnimator::UseCurrentPriorities() {
    sPriorityFlags |= 3u;
}

void WalkAnimator::UsePrioritiesVer2() {
    sPriorityFlags |= 3u;
    // Both numbers rise by 50, from -599 to -549 and from -598 to -548, so their order relative to
    // each other is kept.
    sForwardPriority = -549;
    sEyePriority = -548;
}

void WalkAnimator::ResetPriorities() {
    sPriorityFlags = 0;
    sForwardPriority = kStartForwardPriority;
    sEyePriority = kStartEyePriority;
}

bool WalkAnimator::GetNoMoverDataInIdles() {
    return sbNoMoverDataInIdles;
}

void WalkAnimator::SetNoMoverDataInIdles(bool on) {
    sbNoMoverDataInIdles = on;
}

// Does nothing without a preference set. For each of the two settings it reads the present value
// first, because the callback only reports changes made later.
void WalkAnimator::WatchPreferences() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return;
    // A missing key gives null and leaves the flag at its earlier value, which is false at
    // start-up.
    if (const bool* on = prefs->GetKeyValue<bool>(NoMoverDataKey()))
        sbNoMoverDataInIdles = *on;
    // Removing before adding keeps one registration per function when this runs more than once;
    // otherwise a change would call the function several times.
    prefs->RemoveFunctionKeyCallback(NoMoverDataKey(), &OnNoMoverDataChanged);
    prefs->AddKeyCallback(NoMoverDataKey(), new FunctionImpl<void (*)(bool)>(&OnNoMoverDataChanged));
    const Symbol& lookAt = kSymProjectGeneratesProceduralLookAtTargets;
    if (const bool* on = prefs->GetKeyValue<bool>(lookAt))
        sbProjectLookAtTargets = *on;
    prefs->RemoveFunctionKeyCallback(lookAt, &OnProjectLookAtTargetsChanged);
    prefs->AddKeyCallback(lookAt, new FunctionImpl<void (*)(bool)>(&OnProjectLookAtTargetsChanged));
}

bool WalkAnimator::GetProjectGeneratesLookAtTargets() {
    return sbProjectLookAtTargets;
}

void WalkAnimator::SetProjectGeneratesLookAtTargets(bool on) {
    sbProjectLookAtTargets = on;
}

// ---- The module ----------------------------------------------------------------------------

void WalkAnimator::CreateModuleProps(PropertySet& set) {
    // Fills the module's default property set. The C++ type of each value becomes the type of its
    // key, so the f suffixes and explicit String or Handle types matter: a setter taking a float
    // needs a float property. All keys bound in kWalkKeys get a default here, while a few others,
    // such as "Skeleton Body" and "Eye Look-At Position", have no setter in that table.
    const AnimOrChore none;
    set.SetKeyValue(Symbol("Walk Animation - Idle"), none);
    set.SetKeyValue(Symbol("Walk Animation - Idle Face"), none);
    set.SetKeyValue(Symbol("Walk Animation - Forward"), none);
    set.SetKeyValue(Symbol("Walk Animation - Eyes"), none);
    set.SetKeyValue(Symbol("Talking Idle"), none);
    set.SetKeyValue(Symbol("Talking"), false);
    set.SetKeyValue(Symbol("Walk Animation - Blend Animations"), true);
    set.SetKeyValue(Symbol("Walk Animation - Fade In Time"), 0.1f);
    set.SetKeyValue(Symbol("Walk Animation - Fade Out Time"), 0.1f);
    set.SetKeyValue(Symbol("Walk Animation - Animation Set"), Set<String>());
    set.SetKeyValue(Symbol("Look-at Target Node Name"), String("LookHere"));
    set.SetKeyValue(Symbol("Look-at Target Node Position"), Vector3(0.0f, 1.5f, 0.0f));
    set.SetKeyValue(Symbol("Look-at Target Node Offset"), Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(Symbol("Walk Animator - Walk Boxes"), Handle<WalkBoxes>());
    set.SetKeyValue(Symbol("Shadow Properties"), Handle<PropertySet>());
    set.SetKeyValue(Symbol("Turn Dampen"), 12.5f);
    set.SetKeyValue(Symbol("Look-at Active"), true);
    set.SetKeyValue(Symbol("Look-at Buffer Angle"), 0.0f);
    set.SetKeyValue(Symbol("Look-at Fade Time"), 1.0f);
    set.SetKeyValue(Symbol("Idle Scale Range"), TRange<float>{0.85f, 1.15f});
    set.SetKeyValue(Symbol("Idle Force Start"), -1.0f);
    set.SetKeyValue(Symbol("Eye Look-At Properties"), Handle<PropertySet>());
    set.SetKeyValue(Symbol("Eye Look-At Child Properties"), Handle<PropertySet>());
    set.SetKeyValue(Symbol("Eye Look-At Position"), Vector3(0.0f, 1.5f, 1.5f));
    set.SetKeyValue(Symbol("Use Forward Scale Min Clamp"), false);
    set.SetKeyValue(Symbol("Forward Scale Min Clamp"), 1.0f);
    set.SetKeyValue(Symbol("Walk Speed Scale"), 1.0f);
    set.SetKeyValue(Symbol("Walk Animator - Enabled"), true);
    set.SetKeyValue(Symbol("Walk Animator - Max Walk Speed"), 1000000000.0f);
    set.SetKeyValue(Symbol("Skeleton Body"), String());
    set.SetKeyValue(Symbol("Skeleton Face"), String());
    set.SetKeyValue(Symbol("Idle Agent Remap"), Map<String, String>());
    // The automatic acting look-at's settings: the look-at module's own, with a window wide
    // enough for a look over the shoulder. The parent is kept when its set is loaded by then
    // (the game-data tool builds "module_procedual_look_at.prop" first: sources go in name order).
    PropertySet lookAt;
    Handle<PropertySet> lookAtModule;
    lookAtModule.SetObjectByName(Procedural_LookAt::kModuleFile);
    lookAt.AddParent(lookAtModule, false, false, false, false);
    // These keys are set on the child set itself and so differ from the look-at module's values,
    // while the module's own set stays unchanged.
    lookAt.SetKeyValue(Symbol("Use Private Node"), false);
    lookAt.SetKeyValue(Symbol("Rotate Host Node"), false);
    lookAt.SetKeyValue(Symbol("Maximum Per Second Angle Increment"), 0.0f);
    DCArray<Procedural_LookAt::Constraint> window;
    // The reference points into the array, so the limits have to be written before another element
    // is added.
    Procedural_LookAt::Constraint& wide = *window.AddElement();
    // The window is symmetrical: 170 to either side spans 340 in all, and 80 up and down spans
    // 160.
    wide.mMaxLeftRight = 170.0f;
    wide.mMinLeftRight = -170.0f;
    wide.mMaxUp = 80.0f;
    wide.mMinUp = -80.0f;
    lookAt.SetKeyValue(Symbol("Constraints"), window);
    set.SetKeyValue(Symbol("Walk Animation - Auto Act Lookat"), lookAt);
    set.SetKeyValue(Symbol("Locomotion Blend Graph Manager"), Handle<BlendGraphManager>());
    set.SetKeyValue(Symbol("Walk Animator - Animation Driven Movement"), false);
    set.SetKeyValue(Symbol("Walk Animator - WalkSpeed"), 1.0805025f);
    // Angular velocities are given in degrees in the properties. The setters convert them, so 50
    // is held as about 0.873 radians, 700 as about 12.22 and 100 as about 1.75.
    set.SetKeyValue(Symbol("Walk Animator - Max Angular Velocity"), 50.0f);
    set.SetKeyValue(Symbol("Walk Animator 2 - Max Manual Steering Angular Velocity"), 700.0f);
    set.SetKeyValue(Symbol("Walk Animator 2 - Min Manual Steering Angular Velocity"), 100.0f);
    set.SetKeyValue(Symbol("Walk Animator 2 - Manual Steering"), true);
    set.SetKeyValue(Symbol("Walk Animator 2 - Fade In Time"), 0.1f);
    set.SetKeyValue(Symbol("Walk Animator 2 - Fade Out Time"), 0.5f);
}

void WalkAnimator::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    // A null agent gives null properties, and the test below then returns before it touches the
    // agent. An agent without a node, or one whose properties do not inherit the module set, gets
    // no animator.
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    // Keeps it to one animator per node, so running the routine again for the same agent has no
    // effect.
    if (agent->GetNode()->GetObjData<WalkAnimator>(Symbol()) != nullptr)
        return;
    auto* animator = new WalkAnimator();
    // When the node does not accept the animator, it is deleted here, and its destructor takes it
    // out of the global list again.
    if (agent->GetNode()->AddObjData(animator, Symbol()) == nullptr) {
        delete animator;
        return;
    }
    // Binding comes last, so an animator that the node turned down has never registered callbacks
    // on the agent's properties.
    animator->SetAgent(Ptr<Agent>(agent));
}

// Looks the animator up on the agent's node under the same key as SetupAgent. A null agent, a
// missing node and a node without an animator all give null.
WalkAnimator* WalkAnimator::Find(const Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<WalkAnimator>(Symbol()) : nullptr;
}

PropertySet* WalkAnimator::GetAgentProps() const {
    return mpAgent ? mpAgent->GetAgentProperties() : nullptr;
}

bool WalkAnimator::IsHidden() const {
    return mpAgent && mpAgent->IsHidden();
}

// Makes 35 new callbacks, one per table row. Calling it twice on the same set without removing the
// first ones would add them again, which is why SetAgent removes before it registers.
void WalkAnimator::RegisterKeyCallbacks(PropertySet& props) {
    for (const WalkKeyBinding& binding : kWalkKeys)
        props.AddKeyCallback(Symbol(binding.mpKey), binding.mpMake(this));
}

// Pushes the current property values through the setters. The flag stops recursion: if a setter
// leads back here, the inner call returns at once and the outer one carries on.
void WalkAnimator::FireKeyCallbacks() {
    PropertySet* props = GetAgentProps();
    if (props == nullptr || mbFiringCallbacks)
        return;
    mbFiringCallbacks = true;
    props->FireAllKeyCallbacks(this);
    mbFiringCallbacks = false;
}

// Moves the animator from one agent to another, and a null agent only detaches it. The old
// properties must be cleared of callbacks before mpAgent changes, because GetAgentProps reads them
// through it.
void WalkAnimator::SetAgent(const Ptr<Agent>& agent) {
    if (PropertySet* old = GetAgentProps())
        old->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = agent;
    PropertySet* props = GetAgentProps();
    if (props == nullptr)
        return;
    // Registration has to come first, as firing reaches only callbacks that are already there.
    // This is how a new animator takes over the agent's settings without waiting for a change.
    RegisterKeyCallbacks(*props);
    FireKeyCallbacks();
    // The previous position and rotation start at the node's present world transform, so no
    // movement is seen between a default pose and the place where the agent stands.
    if (Node* node = mpAgent->GetNode()) {
        const Transform world = node->GetWorldTransform();
        mPrevPos = world.mTrans;
        mPrevQuat = world.mRot;
    }
}

// Finishes the controllers that are set and leaves all six members null, so a second call finds
// nothing to do.
void WalkAnimator::FinishControllers() {
    Ptr<PlaybackController>* controllers[] = {&mpEyeController,     &mpIdleController, &mpFaceIdleController,
                                              &mpForwardController, &mpTalkController, &mpLocomotionController};
    for (Ptr<PlaybackController>* controller : controllers) {
        if (!*controller)
            continue;
        // The member is emptied before Finish runs, so code reached from Finish no longer sees
        // this controller in the animator. The local pointer keeps hold of it for the call.
        Ptr<PlaybackController> finishing = *controller;
        *controller = nullptr;
        finishing->Finish();
    }
    // These two go together with the forward controller and are only reset, not deleted, here.
    mpForwardValue = nullptr;
    mpForwardAnimation = nullptr;
}

// ---- Plain settings --------------------------------------------------------------------------

void WalkAnimator::SetWalkBoxes(const Handle<WalkBoxes>& handle) {
    // Moves the animator's one lock from the old object to the new one. The release must precede
    // the assignment, which replaces the info it works on. Setting the same handle again takes the
    // count down by one and back up, so it ends unchanged.
    HandleLock_ModifyLock(mhWalkBoxes.GetHandleObjectInfo(), -1);
    mhWalkBoxes = handle;
    HandleLock_ModifyLock(mhWalkBoxes.GetHandleObjectInfo(), 1);
}

// The member holds radians: a property of 90 is stored as about 1.571. The copy constructor takes
// the member as it is, so a copy is not converted twice.
void WalkAnimator::SetMaxAngularVelocity(const float& degrees) {
    mMaxAngularVelocity = degrees * kDegreesToRadians;
}

void WalkAnimator::SetMaxManualSteeringAngularVelocity(const float& degrees) {
    mMaxManualSteeringAngularVelocity = degrees * kDegreesToRadians;
}

void WalkAnimator::SetMinManualSteeringAngularVelocity(const float& degrees) {
    mMinManualSteeringAngularVelocity = degrees * kDegreesToRadians;
}

// ---- The hidden notifications and the frame step -------------------------------------------

void WalkAnimator::OnHiddenChanged(Agent& agent, bool hidden) {
    // The hook reports agents of all kinds, and those without a walk animator are ignored.
    if (WalkAnimator* animator = Find(&agent))
        animator->OnAgentHiddenChanged(hidden);
}

void WalkAnimator::UpdateAll(float) {
    // Time and scale are read once before the loop, so all animators of a frame step work with the
    // same values.
    const float frameTime = FrameTimer::Get().GetFrameTime();
    const float timeScale = FrameTimer::Get().GetTimeScale();
    for (WalkAnimator* animator = spHead; animator != nullptr;) {
        // The next animator is noted before Update, so an animator may remove itself during its
        // own update. It must not remove the one after it, as that pointer is already held. An
        // animator created while the last one updates is first visited in the next frame.
        WalkAnimator* next = animator->mpNext;
        animator->Update(frameTime, timeScale);
        animator = next;
    }
}

// Only registers functions and creates no animator. Animators appear later, when the attach
// routine runs for an agent that uses the module.
void Animation_InstallWalkAnimatorModule() {
    AgentModuleAttach::SetRoutine(WalkAnimator::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &WalkAnimator::SetupAgent);
    Agent::SetHiddenChangedHook(&WalkAnimator::OnHiddenChanged);
    GameEngine::GetFrameSteps().Add("WalkAnimator::UpdateAll",
                                    [] { WalkAnimator::UpdateAll(FrameTimer::Get().GetFrameTime()); });
    // Added as an initialize step because WatchPreferences needs the preference set and returns
    // without effect when there is none.
    GameEngine::GetInitializeSteps().Add("GameEngine::SetUpGamePreferences", &WalkAnimator::WatchPreferences);
}

// ---- Description -------------------------------------------------------------------------------

AnimOrChore* WalkAnimator::GetSlot(int index) {
    // The list order gives each slot its index, and it needs exactly kSlotCount entries. With
    // fewer, the rest would be null, and the loops over the slots use the result without a check.
    // An index outside 0 to kSlotCount - 1 gives null.
    AnimOrChore* slots[kSlotCount] = {&mIdleAnim, &mIdleFaceAnim, &mForwardAnim, &mEyesAnim, &mTalkingIdleAnim};
    return index >= 0 && index < kSlotCount ? slots[index] : nullptr;
}

// Adds the object infos behind the five animation slots to the caller's set, which pUserData must
// point to. A slot without an object info is skipped.
int WalkAnimator::MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                   void* pUserData) {
    auto& animator = *static_cast<WalkAnimator*>(pObj);
    auto* infos = static_cast<HandleObjectInfoSet*>(pUserData);
    for (int i = 0; i < kSlotCount; ++i)
        if (HandleObjectInfo* info = animator.GetSlot(i)->GetHandleObjectInfo())
            infos->insert(info);
    return eMetaOp_Succeed;
}

int WalkAnimator::MetaOperation_Preload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& animator = *static_cast<WalkAnimator*>(pObj);
    // The priority is optional: pUserData points to a float or is null, and null means 0.
    const float priority = pUserData != nullptr ? *static_cast<const float*>(pUserData) : 0.0f;
    for (int i = 0; i < kSlotCount; ++i)
        animator.GetSlot(i)->Preload(priority);
    return eMetaOp_Succeed;
}

// The lambda fills in the description, with the two operations and ten members that generic code
// can reach by name.
MetaClassDescription* MetaTypeDescriptor<WalkAnimator>::Get() {
    using T = WalkAnimator;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // The records are static because the description keeps referring to them after the lambda
        // returns. The array size has to grow with each member added below, and ops likewise with
        // each operation.
        static MetaMemberRecord m[10];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Preload, &T::MetaOperation_Preload);
        MetaAddOperation(desc, ops[1], eMetaOperation_CollectObjectInfos, &T::MetaOperation_CollectObjectInfos);
        // One description serves the agent pointer and the five controller pointers, whatever type
        // they point to.
        const auto Pointer = GetTypeDescription<Ptr<PtrBase>>();
        MetaMemberList l(desc);
        l.Add(m[0], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), Pointer);
        l.Add(m[1], "mpIdleController", KV_META_OFFSET_OF(T, mpIdleController), Pointer);
        l.Add(m[2], "mpFaceIdleController", KV_META_OFFSET_OF(T, mpFaceIdleController), Pointer);
        l.Add(m[3], "mpEyeController", KV_META_OFFSET_OF(T, mpEyeController), Pointer);
        l.Add(m[4], "mpTalkController", KV_META_OFFSET_OF(T, mpTalkController), Pointer);
        l.Add(m[5], "mpForwardController", KV_META_OFFSET_OF(T, mpForwardController), Pointer);
        l.Add(m[6], "mPrevPos", KV_META_OFFSET_OF(T, mPrevPos), GetTypeDescription<Vector3>());
        l.Add(m[7], "mPrevQuat", KV_META_OFFSET_OF(T, mPrevQuat), GetTypeDescription<Quaternion>());
        l.Add(m[8], "mIdleScaleRange", KV_META_OFFSET_OF(T, mIdleScaleRange), GetTypeDescription<TRange<float>>());
        l.Add(m[9], "mIdleForceStart", KV_META_OFFSET_OF(T, mIdleForceStart), GetTypeDescription<float>());
    });
}
