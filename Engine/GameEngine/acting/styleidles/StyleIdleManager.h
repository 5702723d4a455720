#pragma once
// The style idles of one agent when "Use New Style Idles" is on: per guide key (Symbol
// "Style Guide" for kind 1, the face or mood idles; "Style Guide2" for kind 2, the body
// idles; the empty Symbol for any other kind) the idle playing now and the idles it replaced
// that still play under it. An idle is named by text: an animation or chore resource played
// directly, or an entry of the agent's style-idle set (the agent map names the sets) whose
// settings give the mood idle, the talking idle, the mumble-mouth animation and the fade.
//
// A new idle fades in one priority above the one it replaces; once its fade-in completes the
// replaced one is cut off with a 0.01 s fade, and a replacement that comes first cuts off the
// one before it. A key whose outgoing idles are all gone returns its current idle to -600.
//
// Each controller made current carries a FadeData (object data under the empty name) naming
// its predecessor and key; the manager's callbacks sit on its fade-done and stop lists, never
// twice. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/text/MetaTypeName.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class AnimOrChore;
class PropertySet;
class StyleIdleTransitionsResInst;
class TransitionMap;

class StyleIdleManager : public Periodic {
public:
    static constexpr int32_t kBasePriority = -600;

    struct FadeData {
        Ptr<PlaybackController> mpPrevController;
        Symbol mGuideKey;
    };

    StyleIdleManager() = default;
    // A copy (in the frame's walk of its own) holds the same idles, without the callbacks on
    // them, which stay the original's; going, it only lets go of them (the original's idles
    // play on). Transition instances are not copied: each belongs to the one manager it
    // points back to.
    StyleIdleManager(const StyleIdleManager& other);
    StyleIdleManager& operator=(const StyleIdleManager&) = delete;
    // Stops every idle it plays (callbacks removed first).
    ~StyleIdleManager() override;

    // The descriptions of the manager's containers: Map<Symbol,Ptr<PlaybackController>>,
    // Map<Symbol,DCArray<Ptr<PlaybackController>>>, Map<Symbol,Ptr<StyleIdleTransitionsResInst>>
    // and DCArray<Ptr<PlaybackController>> (built on the first call; the style module's
    // installation calls it).
    static void DescribeContainers();

    // The agent whose idles this manager plays (the style module's agent).
    void SetAgent(Agent* agent) { mpAgent = WeakPtr<Agent>(agent); }
    Agent* GetAgent() const { return mpAgent.Get(); }

    // The key of a guide kind.
    static Symbol GuideKey(int kind);
    // Starts the named idle for the kind; a time below -0.000001 takes the idle settings'.
    // True when an idle was started or is current already; an empty or single-blank name stops
    // the key's idles at once and answers false.
    // With a transition instance the change happens under it: refused (false) while it runs
    // one, and the instance drives the idles' contributions (PlayIdle, SetCurrentIdle).
    bool PlayStyleIdle(int kind, const String& idleName, float transitionTime,
                       StyleIdleTransitionsResInst* transition = nullptr);
    // Plays one animation or chore as the key's new current idle; null when it is current
    // already or nothing loads. Under a transition instance bound to its agent's properties
    // the idle has no fade-in: it takes the instance's incoming contribution and becomes its
    // incoming idle.
    Ptr<PlaybackController> PlayIdle(const AnimOrChore& idle, int32_t priority, float fadeTime, bool eased,
                                     const Handle<TransitionMap>& transitionMap, const Symbol& key, bool phaseSync,
                                     StyleIdleTransitionsResInst* transition = nullptr);
    // Under a transition instance the new idle gets no OnFadeDone (the replaced idle is not
    // cut off when a fade completes: the transition's end finishes it), and the replaced
    // idle takes the instance's outgoing contribution and becomes its outgoing idle.
    void SetCurrentIdle(const Symbol& key, const Ptr<PlaybackController>& controller, float fadeTime, bool eased,
                        bool phaseSync, StyleIdleTransitionsResInst* transition = nullptr);
    Symbol GetCurrentIdleName(const Symbol& key) const;
    PlaybackController* GetCurrentController(const Symbol& key) const;
    int32_t GetOutgoingCount(const Symbol& key) const;

    void OnFadeDone(PlaybackController* controller);
    void OnControllerStopped(PlaybackController* controller);
    // While a transition runs, the oldest idle it replaces finishes once the chore has faded
    // it to nothing.
    void Update() override;

    // The transition instance of a guide key (one per key; a newer one replaces the older,
    // whose running transition is ended through its key first). Instances unregister
    // themselves when they go.
    void AddTransition(const Symbol& key, StyleIdleTransitionsResInst* transition);
    void RemoveTransition(const Symbol& key);
    StyleIdleTransitionsResInst* GetTransition(const Symbol& key) const;
    // A start marker of the key's transition chore: the named idle starts under it.
    void StartTransition(const Symbol& key, const String& idleName);
    // An end marker (or a new start marker): the current idle takes full contribution and
    // every idle it replaced finishes at once.
    void EndTransition(const Symbol& key);

    // The fade of an idle-set entry's settings: their override (0 or more), the preference
    // "Style Idle Transition Time" for a negative one, 0.5 s without one.
    static float SettingsTransitionTime(PropertySet& settings);

private:
    void StopKey(const Symbol& key);
    void RemoveCallbacks(PlaybackController* controller);
    void AddCallbacks(PlaybackController* controller, bool fadeDone);
    void RemoveFromOutgoing(const Symbol& key, PlaybackController* controller);
    // Writes "<idle>:End Transition" into the agent's transition key of a running transition.
    void FinishTransitionValue(StyleIdleTransitionsResInst& transition);
    void TellTransitionsStopped(const Symbol& key, PlaybackController* controller, bool every);

    WeakPtr<Agent> mpAgent;
    Map<Symbol, Ptr<PlaybackController>> mCurrentControllers;
    Map<Symbol, DCArray<Ptr<PlaybackController>>> mOutgoingControllers;
    Map<Symbol, Ptr<StyleIdleTransitionsResInst>> mTransitions;  // not owned: no count
    bool mbCopy = false;
};

KV_META_CLASS_NAME(StyleIdleTransitionsResInst)
// Ptr values of the manager's containers: a pointer each, never serialised.
KV_META_DECLARE_TYPE(Ptr<PlaybackController>)
KV_META_DECLARE_TYPE(Ptr<StyleIdleTransitionsResInst>)
