#pragma once
// The walk animator: the agent module that keeps a character's ambient and walking animation
// alive without any chore authored for it. Agents whose property set inherits
// "module_walk_animator.prop" (parents of parents count) get one as object data of their node
// (empty name). It plays five looping slots, each from an AnimOrChore key of the agent (idle,
// idle face, eyes, talking idle, forward), and once per frame turns the distance the agent's
// node moved into the forward (walk) cycle: the walk fades in while the node moves at a
// plausible speed, its time advancing with the real forward speed, and fades out when it
// stops. Every setting is a key of the agent's property set, delivered by key callbacks.
//
// Every walk animator is linked into one process-wide list that the frame step
// "WalkAnimator::UpdateAll" walks. The priority mode (forward and eye priorities, -599/-598 or
// -549/-548 after UsePrioritiesVer2) and the "No Mover Data in Idles" preference are
// process-wide too. Main thread only.
//
// Described with the members mpAgent, mpIdleController, mpFaceIdleController,
// mpEyeController, mpTalkController, mpForwardController (the shared pointer type, never
// stored), mPrevPos (Vector3), mPrevQuat (Quaternion), mIdleScaleRange (TRange<float>) and
// mIdleForceStart (float). Operation 62 (user data: HandleObjectInfoSet) adds, per slot, the
// record of the handle the slot plays; operation 54 hands the preload request (a float
// priority) to the five slots and answers 1.
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/SkeletonPose.h"
#include "animation/blending/BlendGraph.h"
#include "animation/procedural/AnimOrChore.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/callbacks/Callbacks.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/TRange.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "scene/walk/WalkBoxes.h"
#include "script/runtime/PlaybackController.h"

class AnimationValueInterfaceBase;
class PropertySet;

class WalkAnimator {
public:
    static constexpr float kDegreesToRadians = 0.017453292f;  // turn rates are set in degrees
    static constexpr int kSlotCount = 5;
    static constexpr const char* kModuleFile = "module_walk_animator.prop";
    // The number of keys the module file holds.
    static constexpr int kModuleKeyCount = 42;

    // Controller priorities of the slots.
    static constexpr int32_t kIdlePriority = -1000;
    static constexpr int32_t kIdleFacePriority = -1001;
    static constexpr int32_t kTalkPriority = 10000;
    static constexpr int32_t kLocomotionPriority = -549;

    // Linked at the tail of the global list, with the settings' start values.
    WalkAnimator();
    // Copies the settings and the slot values (unlocked); the copy is on no agent, holds no
    // controllers and is linked into the global list of its own.
    WalkAnimator(const WalkAnimator& other);
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    // Leaves the global list, finishes the controllers, leaves the agent's property set, then
    // lets go of the handles (unlocking them) and the slots.
    ~WalkAnimator();

    // ---- The module ------------------------------------------------------------------------
    // Writes the module defaults, the 42 keys in their order, into `set`.
    static void CreateModuleProps(PropertySet& set);
    // The attach routine: a walk animator for `agent` when its property set inherits
    // `moduleSet`; otherwise nothing.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The walk animator of `agent`'s node, or null.
    static WalkAnimator* Find(const Agent* agent);
    // Leaves the old agent's property set; with an agent, registers the key callbacks, fires
    // them once and takes the node's world transform as the last sample.
    void SetAgent(const Ptr<Agent>& agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    // Finishes (finish callbacks, then stop) and releases the eye, idle, idle-face, forward,
    // talk and locomotion controllers.
    void FinishControllers();

    // ---- Process-wide state ------------------------------------------------------------------
    static WalkAnimator* GetFirst();
    WalkAnimator* GetNext() const { return mpNext; }
    static int32_t GetCount();
    // Bits 0 and 1 of the priority mode; the forward and eye priorities.
    static uint32_t GetPriorityFlags();
    static int32_t GetForwardPriority();
    static int32_t GetEyePriority();
    // Sets both bits.
    static void UseCurrentPriorities();
    // Sets both bits and the priorities -549 and -548.
    static void UsePrioritiesVer2();
    // Back to the start state (no bits, -599 and -598); for tests and engine resets.
    static void ResetPriorities();
    // Mirrors the preference "No Mover Data in Idles".
    static bool GetNoMoverDataInIdles();
    static void SetNoMoverDataInIdles(bool on);
    // Mirrors the preference "Project Generates Procedural Look At Targets".
    static bool GetProjectGeneratesLookAtTargets();
    static void SetProjectGeneratesLookAtTargets(bool on);
    // Reads both preferences and watches them with key callbacks of the preference set.
    static void WatchPreferences();

    // ---- The slots ---------------------------------------------------------------------------
    // The slots in member order: idle, idle face, forward, eyes, talking idle.
    AnimOrChore* GetSlot(int index);
    void SetIdleAnimation(const AnimOrChore& value);
    void SetIdleFaceAnimation(const AnimOrChore& value);
    void SetEyesAnimation(const AnimOrChore& value);
    void SetForwardAnimation(const AnimOrChore& value);
    void SetTalkingIdleAnimation(const AnimOrChore& value);
    void SetTalking(bool talking);
    void SetIdleAgentRemap(const Map<String, String>& remap);
    void SetAnimationSet(const Set<String>& set);
    void SetBlendGraphManager(const Handle<BlendGraphManager>& handle);
    // The agent's hidden state changed: hidden halts the eye, idle and idle-face controllers;
    // shown fires the key callbacks (slots emptied while hidden start) and plays them again.
    void OnAgentHiddenChanged(bool hidden);
    // The agents' hidden and shown notifications: to the agent's walk animator, if any.
    static void OnHiddenChanged(Agent& agent, bool hidden);
    // Whether the agent's "Talking Idle" (through the parents) names something loadable.
    bool HasTalkingIdle() const;
    void StartTalkingIdle(const AnimOrChore& value);

    // ---- The forward drive -------------------------------------------------------------------
    // Once per frame: every walk animator of the list, head to tail, with the frame timer's
    // frame time and global time scale (`dt` is not used).
    static void UpdateAll(float dt);
    // Samples the node's motion since the last frame and drives the forward controller; the
    // elapsed time is globalTimeScale x frameTime x the scene's time scale.
    void Update(float frameTime, float globalTimeScale);
    void SkipNextSample() { mbSkipNextSample = true; }
    // On: remembers the forward controller's active state and contribution, makes it active at
    // contribution 1; off: restores them.
    void SetForwardSampling(bool on);
    // (0, 0, mWalkSpeed) with a locomotion controller; else the forward value's translation at
    // the forward controller's time times mWalkSpeedScale; else zero.
    Vector3 GetForwardAnimVelocity();
    const Ptr<Animation>& GetForwardAnimation() const { return mpForwardAnimation; }

    // ---- Blend-graph locomotion (WalkAnimatorLocomotion.cpp) -----------------------------------
    // The steering inputs "Player - Current Speed" and "Player - Current Direction" (runtime
    // properties) drive the locomotion blend-graph manager on mpLocomotionController; the
    // forward and angular velocities are published as the "Walk Animator - " keys. The agent's
    // mover asks these each frame.
    class BlendGraphManagerInst* GetLocomotion() const;
    // A locomotion controller and a speed of at least 0 (a missing key counts as 0).
    bool IsSpeedDriven() const;
    bool IsLocomotionLooping() const;
    bool IsLocomotionStarting() const;
    bool IsLocomotionTransitioning() const;
    // One step of `dt` seconds (the mover's step, scene time scale applied).
    void UpdateLocomotion(float dt);
    // `target` projected onto the scene's walk boxes while the locomotion is not inactive.
    Vector3 ClampToWalkBoxes(const Vector3& target) const;
    AnimationValueInterfaceBase* GetForwardValue() const { return mpForwardValue; }

    // The value of a Transform animated value at `time`: the absolute part composed with the
    // additive part.
    static Transform EvaluateTransformValue(AnimationValueInterfaceBase* value, PlaybackController* controller,
                                            float time);

    // Operations 62 and 54.
    static int MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    // ---- The plain settings (key callbacks that store their value) ---------------------------
    void SetIdleScaleRange(const TRange<float>& range) { mIdleScaleRange = range; }
    void SetIdleForceStart(const float& time) { mIdleForceStart = time; }
    void SetBlendAnimations(const bool& on) { mbBlendAnimations = on; }
    void SetFadeInTime(const float& time) { mFadeInTime = time; }
    void SetFadeOutTime(const float& time) { mFadeOutTime = time; }
    void SetWalkBoxes(const Handle<WalkBoxes>& handle);
    void SetTurnDampen(const float& value) { mTurnDampen = value; }
    void SetLookAtActive(const bool& on) { mbLookAtActive = on; }
    void SetLookAtBufferAngle(const float& angle) { mLookAtBufferAngle = angle; }
    void SetLookAtFadeTime(const float& time) { mLookAtFadeTime = time; }
    void SetUseForwardScaleMinClamp(const bool& on) { mbUseForwardScaleMinClamp = on; }
    void SetForwardScaleMinClamp(const float& value) { mForwardScaleMinClamp = value; }
    void SetWalkSpeedScale(const float& value) { mWalkSpeedScale = value; }
    void SetEnabled(const bool& on) { mbEnabled = on; }
    void SetMaxWalkSpeed(const float& value) { mMaxWalkSpeed = value; }
    void SetAnimationDrivenMovement(bool on) {
        if (mbAnimationDrivenMovement != on)
            mbAnimationDrivenMovement = on;
    }
    void SetWalkSpeed(const float& value) { mWalkSpeed = value; }
    void SetMaxAngularVelocity(const float& degrees);
    void SetMaxManualSteeringAngularVelocity(const float& degrees);
    void SetMinManualSteeringAngularVelocity(const float& degrees);
    void SetManualSteering(bool on) { mbManualSteering = on; }
    void SetLocomotionFadeInTime(const float& time) { mLocomotionFadeInTime = time; }
    void SetLocomotionFadeOutTime(const float& time) { mLocomotionFadeOutTime = time; }
    // ---- Companions (WalkAnimatorCompanions.cpp) ----------------------------------------------
    // A look-at target agent "obj_lookAt<agent>" at the agent's "Eye Look-At Position", made
    // once per scene, attached to the agent (its properties inherit `handle`'s set). With the
    // preference "Project Generates Procedural Look At Targets" on and a global script
    // function "GenerateLookAtTargets", that function gets the agent and the set instead.
    void SetEyeLookAtProperties(Handle<PropertySet> handle);
    // A shadow agent "<agent>_shadow", made once per scene at "Shadow Offset" ((0, 0.001, 0)
    // without one) on the agent, taking the agent's "Runtime: Visible".
    void SetShadowProperties(Handle<PropertySet> handle);
    Ptr<Agent> FindShadowAgent() const;
    // Places the skeleton's additional node "Look-at Target Node Name" ("LookHere") at
    // `position` on the agent; nothing without a skeleton instance.
    void SetLookAtTargetNodePosition(const Vector3& position);
    // The look-at's cached pose: built for the pose's (source) skeleton on first use; bones a
    // subset pose lacks are the all-zero transform, with an identity additive part.
    void CachePose(const SkeletonPoseBuffer& pose);
    const SkeletonPoseBuffer* GetCachedPose() const { return mbPoseCacheValid ? mpPoseCache : nullptr; }
    void InvalidateCachedPose() { mbPoseCacheValid = false; }

    // Called with the forward Ptr<Animation> whenever the forward slot changes.
    Callbacks mForwardAnimationChanged;

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    AnimOrChore mIdleAnim;
    AnimOrChore mIdleFaceAnim;
    AnimOrChore mForwardAnim;
    AnimOrChore mEyesAnim;
    AnimOrChore mTalkingIdleAnim;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpForwardController;
    Handle<BlendGraphManager> mhBlendGraphManager;
    Ptr<PlaybackController> mpLocomotionController;
    AnimationValueInterfaceBase* mpForwardValue = nullptr;  // owned by mpForwardAnimation
    Handle<WalkBoxes> mhWalkBoxes;
    bool mbSkipNextSample = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbEnabled = true;
    float mMaxWalkSpeed = 1000000.0f;
    bool mbBlendAnimations = true;
    bool mbSavedForwardActive = false;
    float mSavedForwardContribution = 0.0f;
    bool mbUseForwardScaleMinClamp = false;
    float mForwardScaleMinClamp = 1.0f;
    float mWalkSpeedScale = 1.0f;
    float mTurnDampen = 12.5f;
    bool mbPoseCacheValid = false;
    bool mbLookAtActive = true;
    float mLookAtBufferAngle = 0.0f;
    float mLookAtFadeTime = 1.0f;
    TRange<float> mIdleScaleRange{0.0f, 0.0f};
    float mFadeInTime = 0.1f;
    float mFadeOutTime = 0.1f;
    Map<String, String> mIdleAgentRemap;
    bool mbFiringCallbacks = false;
    float mIdleForceStart = -1.0f;
    SkeletonPoseBuffer* mpPoseCache = nullptr;  // owned, with its arrays (mPoseCacheStorage)
    std::vector<float> mPoseCacheStorage;
    std::unique_ptr<Skeleton> mpPoseCacheSkeleton;  // a copy: the pose's skeleton may go first
    bool mbAnimationDrivenMovement = false;
    float mWalkSpeed = 1.0805025f;
    float mMaxAngularVelocity = 0.87266463f;
    bool mbManualSteering = true;
    float mMaxManualSteeringAngularVelocity = 9.424778f;
    float mMinManualSteeringAngularVelocity = 4.712389f;
    float mLastForwardVelocity = 0.0f;
    float mLocomotionFadeInTime = 0.1f;
    float mLocomotionFadeOutTime = 0.5f;
    Quaternion mManualSteeringRotation;
    bool mbManualSteeringRotationPending = false;
    bool mbLocomotionStopFading = false;
    float mLocomotionStopFadeTime = 0.0f;
    Handle<PropertySet> mhEyeLookAtProperties;
    Handle<PropertySet> mhShadowProperties;
    Vector3 mLookAtTargetNodePosition{0.0f, 1.5f, 0.0f};

private:
    // What differs between the four looping slots.
    struct LoopingSlot {
        AnimOrChore WalkAnimator::*mpValue;
        Ptr<PlaybackController> WalkAnimator::*mpController;
        int32_t mControllerPriority;
        int32_t mChorePriority;
        bool mbIdle;  // the idle slot's own time scale and start time
    };
    void StartLoopingSlot(const AnimOrChore& value, const LoopingSlot& slot);
    // Applies the slot's animation (or plays its chore) on `controller` with `mask`.
    void PlayOnController(const AnimOrChore& slot, const Ptr<PlaybackController>& controller, int32_t chorePriority,
                          uint32_t mask);
    uint32_t GetIdleApplyMask() const;
    PropertySet* GetAgentProps() const;
    // Registers every key callback on the agent's set (in the table's order).
    void RegisterKeyCallbacks(PropertySet& props);
    // Fires every key callback of this walk animator on the agent's set once, guarded.
    void FireKeyCallbacks();
    bool IsHidden() const;
    void Link();
    void Unlink();

    WalkAnimator* mpPrev = nullptr;
    WalkAnimator* mpNext = nullptr;
};

// Installs the attach routine of "module_walk_animator.prop", the frame step
// "WalkAnimator::UpdateAll", the agents' hidden notifications and the preference watch.
void Animation_InstallWalkAnimatorModule();

KV_META_CLASS_NAME(WalkAnimator)
KV_META_DECLARE_TYPE(WalkAnimator)
