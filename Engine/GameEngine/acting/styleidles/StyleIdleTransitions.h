#pragma once
// Idle transition chores: a chore resource of type StyleIdleTransitionsRes ("trans") lets a
// chore choreograph the change from one style idle to the next instead of a timed
// cross-fade. The resource names the guide it works on ("Style Guide" or "Style Guide2");
// per guide five agent keys ("<guide>:Incoming Contribution", ":Outgoing Contribution",
// ":Transition", ":Owning Agent", ":Style Guide Type") carry what the chore animates.
//
// The chore's "<guide>:Transition" texts mark where transitions start and end. The instance
// normalises them against the agent's idle track: a ":Start Transition" marker comes to name
// the idle it starts (the idle keyed before the next transition marker, or the idle current
// at the marker), and each marker text reaching the agent's key starts or ends a transition
// of the agent's style idle manager.
//
// The normalised track is the instance's own copy: the chore resource's track is shared by
// every player of the chore and stays as authored. The chore animates the agent's transition
// key with a copy of the normalised track in place of the authored one.
//
// When a chore starts the resource (StartForChore), the instance lives as object data of the
// resource's controller, registers with the agent's style idle manager and lets the chore's
// "<guide>:Incoming Contribution" and ":Outgoing Contribution" curves set the contributions
// of the idles the manager starts and replaces under a transition. Main thread only.
#include <memory>

#include "animation/values/KeyframedValue.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class ChoreAgentInst;
class PropertySet;
class ResourceConcreteLocation;
class StyleIdleManager;
struct ChoreResourceContext;

class StyleIdleTransitionsRes {
public:
    static constexpr const char* kExtension = "trans";

    StyleIdleTransitionsRes() = default;
    StyleIdleTransitionsRes(const StyleIdleTransitionsRes&) = default;
    StyleIdleTransitionsRes& operator=(const StyleIdleTransitionsRes&) = default;
    virtual ~StyleIdleTransitionsRes() = default;

    // "<guide>:<suffix>", the name of an agent key and of a control value of the chore.
    String KeyName(const char* suffix) const;
    // The length of a "trans" chore resource: "Style Idle Base Transition Time", 0.5 s when
    // the preferences lack it.
    static float BaseTransitionTime();

    String mGuideName;
    String mOwningAgent;  // not stored
};

class StyleIdleTransitionsResInst {
public:
    static constexpr const char* kStartMarker = ":Start Transition";
    static constexpr const char* kEndMarker = ":End Transition";
    static constexpr const char* kModuleFile = "module_style_idle_transitions.prop";

    StyleIdleTransitionsResInst() = default;
    StyleIdleTransitionsResInst(const StyleIdleTransitionsResInst&) = delete;
    StyleIdleTransitionsResInst& operator=(const StyleIdleTransitionsResInst&) = delete;
    virtual ~StyleIdleTransitionsResInst();

    // The agent's idle track ("Style Idle" or "Style Idle2" of its own chore resource); null
    // when the chore has none. Kept by pointer: it belongs to the chore.
    void SetIdleTrack(const KeyframedValue<String>* track) { mpIdleTrack = track; }
    // Takes a copy of the chore's transition track and normalises its markers against the
    // idle track (nothing without an idle track).
    void SetTransitionTrack(const KeyframedValue<String>* track);
    const KeyframedValue<String>* GetTransitionTrack() const { return mpTransitionTrack.get(); }
    // The chore's time, from which a start marker looks ahead for the idle it starts.
    void SetChoreController(const Ptr<PlaybackController>& controller) { mpChoreController = controller; }

    // Makes the resource's five keys on the agent's properties (the contributions 0 and 1,
    // an empty transition, the agent's name and the guide) and listens to the contributions
    // and the transition text; the keys' callbacks run once at once.
    void BindAgentKeys(Agent* agent);
    // A new text in the agent's transition key.
    void OnTransitionChanged(const String& text);
    void SetIncomingContribution(float value) { mfIncomingContribution = value; }
    void SetOutgoingContribution(float value) { mfOutgoingContribution = value; }

    // The chore-start hook: a chore's agent instance starts playing `res` under the resource
    // controller of `context`. Makes or reuses the controller's instance and binds it to the
    // chore and the agent; false, with a console message, when the chore has no agent.
    static bool StartForChore(const StyleIdleTransitionsRes& res, ChoreResourceContext& context);
    // The chore's resource controller stopped: the chore no longer drives any idle.
    void OnChoreControllerStopped(PlaybackController* controller);

    // The idles the manager starts and replaces under the transition; while the chore plays,
    // its contribution curves drive them (null lets go).
    void SetIncomingController(const Ptr<PlaybackController>& controller);
    void SetOutgoingController(const Ptr<PlaybackController>& controller);
    PlaybackController* GetIncomingController() const { return mpIncomingController.Get(); }
    PlaybackController* GetOutgoingController() const { return mpOutgoingController.Get(); }
    // Whether the instance is bound to an agent's properties (its contribution keys): only
    // then does it drive the idles' contributions.
    bool HoldsProperties() const { return BoundProperties() != nullptr; }
    void OnIdleControllerStopped(PlaybackController* controller);
    // Unregisters from the manager and lets go of the controllers.
    void Detach();

    Symbol GuideKey() const { return Symbol(mpIdleTransRes != nullptr ? mpIdleTransRes->mGuideName : String()); }

    const StyleIdleTransitionsRes* mpIdleTransRes = nullptr;
    StyleIdleManager* mpManager = nullptr;
    float mfIncomingContribution = 0.0f;
    float mfOutgoingContribution = 1.0f;
    bool mTransitioning = false;
    String mTransitionValue;

    // "module_style_idle_transitions.prop" with its five keys, written into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateModuleDefaults(PropertySet& set);

private:
    // The idle named at `time`: the first idle key after `time` when it lies before `before`,
    // else the idle current at `time`.
    String IdleForStart(float time, float before) const;
    String IdleCurrentAt(float time) const;
    // The first idle key from `from` on whose time is above `time`; the key count when none.
    int FirstIdleAfter(float time, int from = 1) const;

    PropertySet* BoundProperties() const;
    // Replaces one idle's controller in the chore's contribution list.
    void DriveContribution(Ptr<PlaybackController>& held, AnimationValueInterfaceBase* curve,
                           const Ptr<PlaybackController>& controller);
    void SetAgentInst(ChoreAgentInst* agentInst);
    void ClearSyncValues();
    static void OnAgentInstGone(void* self);
    void ReleaseChoreController();

    WeakPtr<Agent> mpBoundAgent;  // whose properties hold this instance's key callbacks
    const KeyframedValue<String>* mpIdleTrack = nullptr;
    std::unique_ptr<KeyframedValue<String>> mpTransitionTrack;
    Ptr<PlaybackController> mpChoreController;
    ChoreAgentInst* mpAgentInst = nullptr;  // tells this instance when it goes
    AnimationValueInterfaceBase* mpIncomingCurve = nullptr;  // of the chore resource's control animation
    AnimationValueInterfaceBase* mpOutgoingCurve = nullptr;
    Ptr<PlaybackController> mpIncomingController;
    Ptr<PlaybackController> mpOutgoingController;
};

KV_META_CLASS_NAME(StyleIdleTransitionsRes)
KV_META_DECLARE_TYPE(StyleIdleTransitionsRes)
