#pragma once
// NavCam: the agent module that drives a camera agent procedurally. It looks at a target agent,
// orbits it, follows a camera-path animation or chore (at a time the scripts set, or at the time
// that frames the target best), takes its placement from the scene, or frames a conversation.
//
// It never writes the camera node itself: it is an Animation with two output values, an
// absolute node transform "absoluteNode" and a float "Field of View", applied to the camera
// agent through the agent's AnimationManager under an internal controller of priority -1000.
// The agent's Mover places the node from the transform; the agent's "Field of View" key follows
// the float. Any animation of the camera with a higher priority overrides the navigation camera.
//
// Every setting is a key of the camera agent's property set ("NavCam - ...", defaults in
// "module_nav_cam.prop"), mirrored into the members by key callbacks. Every live camera is
// linked into one global list (appended at the tail, unlinked when it dies); UpdateAll, the
// frame step "NavCam::UpdateAll", updates the cameras that are active in their scene.
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "animation/Animation.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/interface/SingleValue.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/vectors/Polar.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/memory/ClassPool.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class Camera;
class ChoreAgentInst;
class PropertySet;
class ResourceConcreteLocation;

class NavCam : public Animation {
    KV_POOLED_CLASS(NavCam, "NavCam")
public:
    static constexpr const char* kModuleFile = "module_nav_cam.prop";

    // The modes ("NavCam - Mode", stored as an int).
    enum : int32_t {
        eNone = 1,                             // controller stopped, nothing driven
        eLookAt = 2,                           // stay in place, turn to the look point
        eOrbit = 3,                            // stand at the orbit offset around the target
        eAnimation_Track = 4,                  // the path at the time that frames the target best
        eAnimation_Time = 5,                   // the path at mAnimationTime
        eAnimation_Pos_ProceduralLookAt = 6,   // position as eAnimation_Track, orientation identity
        eScenePosition = 7,                    // placement from "Scene: Location Info"
        eDynamicConversationCamera = 8,        // on the line from the look point to a reference agent
    };
    // The mode as a described value: one int32 whose values carry the names "eNone" ...
    // "eDynamicConversationCamera".
    class EnumMode : public EnumBase {
    public:
        constexpr EnumMode() = default;
        constexpr explicit EnumMode(int32_t value) : mVal(value) {}
        int32_t mVal = eLookAt;
    };
    // Bits of mOrbitLimitFlags.
    static constexpr int32_t kOrbitMinKnown = 0x1;
    static constexpr int32_t kOrbitMaxKnown = 0x2;
    static constexpr int32_t kOrbitPendingApplied = 0x4;
    // Returned by the track-time search when no sample was ever taken (before its clamp).
    static constexpr float kNoTrackTime = 9999999.0f;
    // The track search: the first scan's step and its most samples, and the finest step.
    static constexpr float kTrackScanStep = 0.1f;
    static constexpr float kTrackFinestStep = 0.0001f;

    // Defaults (mode 2, dampen 5, trigger margins 0.25, ...), the two output values, appended to
    // the global list.
    NavCam();
    // Copies the settings and shares the controller, target and path; the output values are the
    // copy's own clones. Not linked into the global list, not bound to key callbacks.
    NavCam(const NavCam& other);
    NavCam& operator=(const NavCam&) = delete;
    // Lets go of the path and the agent (its key callbacks removed, the controller finished) and
    // leaves the list.
    ~NavCam() override;

    MetaClassDescription* GetDescription() const override;

    // The module's attach step: nothing unless the agent's set inherits both `moduleSet` and
    // "module_camera.prop"; otherwise the node gets its Mover and AnimationManager, a new
    // camera as object data (empty name), bound to the agent.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // Binds to `agent` (null detaches): old callbacks removed, a fresh internal controller
    // (" - Internal NavCam controller", priority -1000, length 1, looping, halted), the
    // transform value from the node's world transform, the key callbacks registered and fired
    // once, and this animation applied through the agent's AnimationManager.
    void SetAgent(Agent* agent);
    // "NavCam - Animation": the camera path (an animation, or a chore's track for this agent:
    // the agent's own name, else "default", else the first).
    void SetAnimation(const AnimOrChore& animation);
    // "NavCam - Orbit Offset": clamped into the limits once both are known, else kept pending.
    void SetOrbitOffset(const Polar& offset);
    // The camera object of the camera agent's node, else the active camera of the target's
    // scene, else null.
    Camera* GetCamera() const;

    // The frame step: every listed camera that is its scene's active camera (or always active).
    // `seconds` is the frame time (the engine's time scale already in it).
    static void UpdateAll(float seconds);
    // The frame step's work for this camera.
    void UpdateActive(float seconds);
    // The per-frame update (when its scene and camera are active): eases over `seconds`.
    void Update(float seconds);
    // Sets mbResetPending to `reset`; when true, updates at once over the frame time.
    void Settle(bool reset);
    // The path time at which the camera on the path frames `lookPoint` best, clamped into
    // [mAnimationMinTime, mAnimationMaxTime]; 0 without a target, path or path transform.
    float FindTrackTime(const Vector3& lookPoint);

    // Sets mbResetPending on every camera of the list and raises the engine's frame delay to at
    // least 1, so that no frame shows the cameras before they snapped.
    static void ResetAll();
    static NavCam* GetFirst();
    NavCam* GetNext() const { return mpNext; }
    static int32_t GetCount();
    // The camera on `agent`'s node, or null.
    static NavCam* FindOnAgent(const Agent* agent);

    // The module defaults, the 22 keys in order.
    static void CreateModuleProps(PropertySet& set);
    // Writes them as "module_nav_cam.prop" into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);

    // The cartesian form of `polar`: (0, 0, mR) turned by mPhi about (-1, 0, 0), then by mTheta
    // about (0, 1, 0).
    static Vector3 PolarToCartesian(const Polar& polar);

    // Key callbacks.
    // The mode key holds a NavCam::EnumMode (as the module file writes it); a plain number set
    // by a script is taken too.
    void SetMode(int32_t mode) { mMode.mVal = mode; }
    void SetModeValue(const EnumMode& mode) { mMode.mVal = mode.mVal; }
    void SetHomePosition(const Vector3& position) { mHomePos = position; }
    void SetHorizontalTriggerPercentage(float value) { mHorizontalTriggerPercentage = value; }
    void SetVerticalTriggerPercentage(float value) { mVerticalTriggerPercentage = value; }
    void SetTargetAgentName(const String& name);
    void SetTargetNodeName(const String& name);
    void SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
    void SetOrbitMin(const Polar& value);
    void SetOrbitMax(const Polar& value);
    void SetAnimationTime(float time);
    void SetAnimationMinTime(float time) { mAnimationMinTime = time; }
    void SetAnimationMaxTime(float time) { mAnimationMaxTime = time; }
    void SetDampen(float value) { mDampenValue = value; }
    void SetLocked(bool locked) { mbLocked = locked; }
    void SetInterestingAgents(const DCArray<String>& names) { mInterestingAgents = names; }
    void SetResetOnActivate(bool reset);
    void SetOrbitRelative(bool relative) { mbOrbitRelative = relative; }
    void SetDynamicConversationAgent(const String& name) { mDynamicConversationAgent = name; }
    void SetDynamicConversationDistance(float distance) { mDynamicConversationDistance = distance; }
    void SetAlwaysActive(bool always) { mbAlwaysActive = always; }

    Ptr<Agent> mpAgent;
    EnumMode mMode;
    Vector3 mHomePos;
    bool mbTargetResolved = false;
    String mTargetAgentName;
    String mTargetNodeName;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    Camera* mpCamera = nullptr;  // not owned
    Ptr<PlaybackController> mpController;
    SingleValue<Transform>* mpTransformValue = nullptr;       // "absoluteNode", held by mValues
    SingleContributionValue<float>* mpFOVValue = nullptr;     // "Field of View", held by mValues
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;  // snap on the next update
    bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    Ptr<Animation> mpNavAnimation;
    float mAnimationTime = 0.0f;
    float mAnimationMinTime = 0.0f;
    float mAnimationMaxTime = 1000.0f;
    AnimationValueInterfaceBase* mpAnimTransformValue = nullptr;  // the path's "absoluteNode"
    AnimationValueInterfaceBase* mpAnimFOVValue = nullptr;        // the path's "Field of View"
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    bool mbLocked = false;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;  // degrees
    Polar mOrbitPos;
    Polar mOrbitMax;
    Polar mOrbitMin;
    bool mbOrbitRelative = false;
    String mDynamicConversationAgent;
    float mDynamicConversationDistance = 0.0f;
    int32_t mOrbitLimitFlags = 0;
    Polar mPendingOrbitPos;
    // The chore agent instance of a chore path (owns the path animation's values).
    std::shared_ptr<ChoreAgentInst> mpChoreAgentInst;

    // The global list's links (LinkedList<NavCam>).
    NavCam* mpPrev = nullptr;
    NavCam* mpNext = nullptr;

private:
    void ClearAgent();
    void MakeOutputValues();
    bool mbListed = false;
};

// Installs the module's attach routine for "module_nav_cam.prop".
void Animation_InstallNavCamModule();

KV_META_CLASS_NAME(NavCam)
KV_META_CLASS_NAME(NavCam::EnumMode)
KV_META_DECLARE_TYPE(NavCam)
KV_META_DECLARE_TYPE(NavCam::EnumMode)

// A weak reference to an agent as a described member (the camera's target): a pointer-sized
// value that is never stored, as a shared reference member.
template <>
struct MetaTypeName<WeakPtr<Agent>> {
    static constexpr auto kText = MetaNameTemplate("class WeakPtr", MetaTypeName<Agent>::kText);
};
KV_META_DECLARE_TYPE(WeakPtr<Agent>)
