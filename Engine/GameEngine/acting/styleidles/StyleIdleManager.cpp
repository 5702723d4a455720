/*
 * Plays the looping idles of one agent, holding one current idle per guide key and cross-fading
 * when it is replaced. A request enters through PlayStyleIdle, which turns a name and the agent's
 * idle set into an animation or chore with fade settings; PlayIdle builds the controller, and
 * SetCurrentIdle makes it current and moves its predecessor to the key's outgoing list. The
 * FadeData put on the new controller records the key and the predecessor, so the fade-end and stop
 * callbacks can retire old idles without a search. While a transition instance runs for a key, it
 * supplies the contributions instead of a timed fade, and Update or EndTransition finishes the
 * outgoing idles.
 */
#include "acting/styleidles/StyleIdleManager.h"

#include <cmath>

#include "acting/styleidles/StyleIdleTransitions.h"

#include "acting/TransitionMap.h"
#include "acting/props/ActingPreferences.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/walking/WalkAnimator.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

using ManagerCallback = MethodOptimizedImpl<StyleIdleManager, void (*)(PlaybackController*)>;

// Every kind of animated value but the mover's.
constexpr uint32_t kIdleApplyMask = 0xFFFFFFFDu;
// The short fade on which a replaced idle leaves once its successor has taken over.
constexpr float kCutOffFade = 0.01f;
constexpr float kDefaultFade = 0.5f;
// The fade state taken off a controller when it is replaced; see SetCurrentIdle.
constexpr uint32_t kFadeFlags = ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading | ePlaybackPauseAfterFade;

// Null both for a null controller and for one that carries no data. The lookup name must match the
// one SetCurrentIdle passes to AddObjData.
StyleIdleManager::FadeData* FadeDataOf(PlaybackController* controller) {
    return controller != nullptr ? controller->GetObjData<StyleIdleManager::FadeData>(Symbol()) : nullptr;
}

// Ends a controller at once, without a fade. It is set playing first so that a paused one is
// finished like a running one.
void ResumeAndFinish(PlaybackController* controller) {
    controller->SetPlaying(true);
    controller->Finish();
}

// The idle-set entry's settings: a copy of the set stored under the name (parents searched).
bool IdleSettingsOf(PropertySet& idleSet, const String& name, PropertySet& out) {
    const PropertySet* stored = idleSet.GetKeyValue<PropertySet>(Symbol(name), true);
    if (stored == nullptr)
        return false;
    // The caller gets its own copy, so reading it later does not depend on the stored set. When
    // the name is not found, `out` stays as it was.
    out = *stored;
    return true;
}

}  // namespace

// The copy shares the controllers by reference but takes no transitions and registers no
// callbacks, so stop and fade events still go to the original. mbCopy keeps the copy's destructor
// from finishing idles that the original still runs.
StyleIdleManager::StyleIdleManager(const StyleIdleManager& other)
    : Periodic(),
      mpAgent(other.mpAgent),
      mCurrentControllers(other.mCurrentControllers),
      mOutgoingControllers(other.mOutgoingControllers),
      mbCopy(true) {}

// The containers of live references need an element description, but a playing controller is
// runtime state, so the type is flagged as not serialized. The same holds for the transition
// instances below.
MetaClassDescription* MetaTypeDescriptor<Ptr<PlaybackController>>::Get() {
    return MetaBuildDescription<Ptr<PlaybackController>>(
        [](MetaClassDescription* desc) { desc->AddFlags(kMetaClass_NotSerialized); });
}

MetaClassDescription* MetaTypeDescriptor<Ptr<StyleIdleTransitionsResInst>>::Get() {
    return MetaBuildDescription<Ptr<StyleIdleTransitionsResInst>>(
        [](MetaClassDescription* desc) { desc->AddFlags(kMetaClass_NotSerialized); });
}

// The results are dropped on purpose: asking for a description is what gets it built.
void StyleIdleManager::DescribeContainers() {
    GetTypeDescription<Map<Symbol, Ptr<PlaybackController>>>();
    GetTypeDescription<Map<Symbol, DCArray<Ptr<PlaybackController>>>>();
    GetTypeDescription<Map<Symbol, Ptr<StyleIdleTransitionsResInst>>>();
    GetTypeDescription<DCArray<Ptr<PlaybackController>>>();
}

StyleIdleManager::~StyleIdleManager() {
    if (mbCopy)
        return;  // the references go with the maps; the idles are the original's
    // Each loop here walks a copy of its map, which also holds a reference to every element, so
    // calls that change the members or drop references cannot upset the iteration.
    for (auto& [key, transition] : Map<Symbol, Ptr<StyleIdleTransitionsResInst>>(mTransitions))
        if (transition != nullptr)
            transition->Detach();
    mTransitions.clear();
    for (auto& [key, controller] : Map<Symbol, Ptr<PlaybackController>>(mCurrentControllers))
        if (controller) {
            // Callbacks go before the finish, otherwise OnControllerStopped would run on a manager
            // that is being destroyed.
            RemoveCallbacks(controller.Get());
            ResumeAndFinish(controller.Get());
        }
    for (auto& [key, outgoing] : Map<Symbol, DCArray<Ptr<PlaybackController>>>(mOutgoingControllers))
        for (const Ptr<PlaybackController>& controller : outgoing) {
            RemoveCallbacks(controller.Get());
            ResumeAndFinish(controller.Get());
        }
    mCurrentControllers.clear();
    mOutgoingControllers.clear();
}

// Only kinds 1 and 2 have a key. Any other kind yields the empty symbol, under which PlayStyleIdle
// can still file an idle named by resource.
Symbol StyleIdleManager::GuideKey(int kind) {
    if (kind == 1)
        return Symbol("Style Guide");
    if (kind == 2)
        return Symbol("Style Guide2");
    return Symbol();
}

// A missing override gives 0.5. An override of 0.25 is used as it is, and so is 0, which is a
// valid time. A negative one, such as -1, hands the choice to the acting preference if that is
// stored.
float StyleIdleManager::SettingsTransitionTime(PropertySet& settings) {
    const float* override = settings.GetKeyValue<float>(Symbol("Style Idle- Transition Time Override"), true);
    if (override == nullptr)
        return kDefaultFade;
    if (*override >= 0.0f)
        return *override;
    PropertySet* preferences = ActingPreferences::Get();
    const float* preference =
        preferences != nullptr ? preferences->GetKeyValue<float>(Symbol("Style Idle Transition Time"), true) : nullptr;
    return preference != nullptr ? *preference : *override;
}

// The two callbacks built here are only patterns: the lists match by target object and method, not
// by address, so they remove the ones AddCallbacks allocated. Calling this for a controller
// without them does nothing.
void StyleIdleManager::RemoveCallbacks(PlaybackController* controller) {
    const ManagerCallback fadeDone(this, &StyleIdleManager::OnFadeDone);
    const ManagerCallback stopped(this, &StyleIdleManager::OnControllerStopped);
    controller->mFadeEndCallbacks.RemoveCallback(&fadeDone);
    controller->mStopCallbacks.RemoveCallback(&stopped);
}

// Removing first keeps a controller from being registered twice. `fadeDone` is false when a
// transition is involved, because then the end of a fade must not retire the predecessor.
void StyleIdleManager::AddCallbacks(PlaybackController* controller, bool fadeDone) {
    RemoveCallbacks(controller);
    if (fadeDone)
        controller->mFadeEndCallbacks.AddCallback(new ManagerCallback(this, &StyleIdleManager::OnFadeDone));
    controller->mStopCallbacks.AddCallback(new ManagerCallback(this, &StyleIdleManager::OnControllerStopped));
}

// Ends the current and the outgoing idles of a key abruptly, with no fade.
void StyleIdleManager::StopKey(const Symbol& key) {
    const auto current = mCurrentControllers.find(key);
    if (current != mCurrentControllers.end() && current->second) {
        // The extra reference is needed because the stop callback clears the map entry while the
        // controller is still in use here.
        const Ptr<PlaybackController> controller = current->second;
        ResumeAndFinish(controller.Get());  // its stop callback clears the entry
        RemoveCallbacks(controller.Get());
    }
    const auto outgoing = mOutgoingControllers.find(key);
    if (outgoing == mOutgoingControllers.end())
        return;
    // Unlike the current idle above, these are taken out of the list first and lose their
    // callbacks before finishing, so nothing edits the list during the loop.
    const DCArray<Ptr<PlaybackController>> stopping = outgoing->second;
    mOutgoingControllers[key].Truncate(0);
    for (const Ptr<PlaybackController>& controller : stopping) {
        RemoveCallbacks(controller.Get());
        ResumeAndFinish(controller.Get());
    }
}

// Returns true when the name led to a playable entry, even if PlayIdle then started nothing
// because that idle was current already. False means a running transition, a blank name (which
// stops the key) or a name without a mood idle in the set.
bool StyleIdleManager::PlayStyleIdle(int kind, const String& idleName, float transitionTime,
                                     StyleIdleTransitionsResInst* transition) {
    if (transition != nullptr && transition->mTransitioning)
        return false;  // no idle changes while a transition runs
    const Symbol key = GuideKey(kind);
    Agent* agent = mpAgent.Get();
    Handle<PropertySet> idleSet;
    if (agent != nullptr && (kind == 1 || kind == 2)) {
        const Handle<AgentMap> map = AgentMap::LoadGameAgentMap();
        if (const AgentMap* loaded = map.GetObject())
            idleSet = loaded->GetAgentStyleIdleProperties(agent->GetName(), kind == 2);
    }
    if (idleName.empty() || idleName == " ") {
        StopKey(key);
        return false;
    }
    // The extension decides how the name is read: "stand.anm" is played directly, while "happy" is
    // looked up as an entry of the idle set.
    const String extension = idleName.GetExtension();
    const bool isResource = extension.EqualsNoCase("anm") || extension.EqualsNoCase("chore");
    float fade = kDefaultFade;
    bool eased = false;
    Handle<TransitionMap> transitionMap;
    PropertySet settings;
    PropertySet* loadedSet = idleSet.GetObject();
    bool haveSettings = false;
    if (loadedSet != nullptr) {
        haveSettings = IdleSettingsOf(*loadedSet, idleName, settings);
        // A caller's time wins if it is not negative, with a small tolerance around 0: 0.2 gives
        // 0.2, while the -1 from StartTransition defers to the entry's settings. If the set has no
        // such entry, `settings` is empty and the result is 0.5.
        fade = transitionTime >= -0.000001f ? transitionTime : SettingsTransitionTime(settings);
        if (const auto* map = settings.GetKeyValue<Handle<TransitionMap>>(Symbol("Style Idle- Transition Map"), true))
            transitionMap = *map;
        // Only a stored kind other than 1 selects the eased fade; without the key the fade is not
        // eased.
        if (const int32_t* kindValue = settings.GetKeyValue<int32_t>(Symbol("Style Idle- Transition Kind"), true))
            eased = *kindValue != 1;
    }
    if (agent != nullptr)
        if (AnimationManager* manager = AnimationManager::GetOrCreate(agent->GetNode()))
            manager->SetAgent(Ptr<Agent>(agent));
    if (isResource) {
        AnimOrChore idle;
        idle.SetFromText(idleName);
        // No phase sync here: an idle named by resource starts at its own beginning, whereas a
        // mood idle below takes over the phase of the one it replaces.
        PlayIdle(idle, kBasePriority, fade, eased, transitionMap, key, false, transition);
        return true;
    }
    // Without a mood idle the request fails before anything is touched, so the current idle plays
    // on.
    const AnimOrChore* mood =
        haveSettings ? settings.GetKeyValue<AnimOrChore>(Symbol("Style Idle- Mood Idle"), true) : nullptr;
    if (mood == nullptr)
        return false;
    PlayIdle(*mood, kBasePriority, fade, eased, transitionMap, key, true, transition);
    if (agent != nullptr && agent->GetAgentProperties() != nullptr) {
        PropertySet& props = *agent->GetAgentProperties();
        // The talking idle and mumble mouth follow the mood. A missing one is written as an empty
        // AnimOrChore, so the previous mood's value does not linger on the agent.
        const AnimOrChore* talking = settings.GetKeyValue<AnimOrChore>(Symbol("Style Idle- Talking Idle"), true);
        const AnimOrChore* mumble = settings.GetKeyValue<AnimOrChore>(Symbol("Style Idle- Mumblemouth"), true);
        props.SetKeyValue(Symbol("Talking Idle"), talking != nullptr ? *talking : AnimOrChore(), true);
        props.SetKeyValue(Symbol("Mumble Mouth Animation"), mumble != nullptr ? *mumble : AnimOrChore(), true);
    }
    return true;
}

// Returns the new controller, or null when the idle is current already or neither its animation
// nor its chore can be loaded. In both null cases the key keeps its present idle.
Ptr<PlaybackController> StyleIdleManager::PlayIdle(const AnimOrChore& idle, int32_t priority, float fadeTime,
                                                   bool eased, const Handle<TransitionMap>& transitionMap,
                                                   const Symbol& key, bool phaseSync,
                                                   StyleIdleTransitionsResInst* transition) {
    const Symbol name = idle.mhAnim.GetObjectName() == Symbol() ? idle.mhChore.GetObjectName() : idle.mhAnim.GetObjectName();
    // Asking again for the running idle must not restart it. An idle without any name also ends
    // here when the key has no current idle, since both names are then empty.
    if (name == GetCurrentIdleName(key))
        return Ptr<PlaybackController>();
    Agent* agent = mpAgent.Get();
    AnimationManager* manager = agent != nullptr ? AnimationManager::GetOrCreate(agent->GetNode()) : nullptr;
    if (manager != nullptr)
        manager->SetAgent(Ptr<Agent>(agent));
    Ptr<PlaybackController> controller;
    if (Animation* animation = idle.mhAnim.GetObject()) {
        controller = Ptr<PlaybackController>(new PlaybackController());
        controller->SetLength(animation->mLength);
        controller->SetPriority(priority);
        if (manager != nullptr)
            manager->ApplyAnimation(controller, animation, kIdleApplyMask, transitionMap);
        // This is the name that the check at the top compares on the next request.
        controller->SetName(idle.mhAnim.GetObjectName());
    } else if (Chore* chore = idle.mhChore.GetObject()) {
        Map<String, String> roles;
        if (agent != nullptr) {
            // The chore's roles must resolve to real agents. A walking agent brings its own remap;
            // for others, three spellings of the default role are mapped to this agent.
            if (const WalkAnimator* walker = WalkAnimator::Find(agent))
                roles = walker->mIdleAgentRemap;
            else
                for (const char* role : {"default", "Default", "DEFAULT"})
                    roles[String(role)] = agent->GetName();
        }
        controller = Ptr<PlaybackController>(new PlaybackController());
        ChoreInst::Create(chore, agent != nullptr ? agent->GetScene() : nullptr, priority, &roles, controller.Get(),
                          true, false, kIdleApplyMask, transitionMap);
    } else {
        return controller;
    }
    controller->Play();
    controller->SetLooping(true);
    // A transition that holds no properties cannot drive the contribution yet, so the idle then
    // gets the ordinary timed fade-in.
    if (transition != nullptr && transition->HoldsProperties()) {
        // The transition chore drives the fade.
        transition->SetIncomingController(controller);
        controller->SetContribution(transition->mfIncomingContribution);
    } else {
        controller->PlayWithFadeIn(fadeTime, eased ? 1 : 0);
    }
    SetCurrentIdle(key, controller, fadeTime, eased, phaseSync, transition);
    return controller;
}

// Makes `controller` current for the key and retires the old one. A null controller leaves the key
// without a current idle.
void StyleIdleManager::SetCurrentIdle(const Symbol& key, const Ptr<PlaybackController>& controller, float,
                                      bool, bool phaseSync, StyleIdleTransitionsResInst* transition) {
    const Ptr<PlaybackController> old = mCurrentControllers[key];
    if (old) {
        mOutgoingControllers[key].AddElement(old);
        // Keeps the chain short. If B is still fading in over A when C arrives, A is cut off now,
        // B becomes outgoing, and C's FadeData points to B, which goes when C's fade ends.
        OnFadeDone(old.Get());  // ends old's own predecessors
        const ManagerCallback fadeDone(this, &StyleIdleManager::OnFadeDone);
        old->mFadeEndCallbacks.RemoveCallback(&fadeDone);
        // Drops any fade the old idle was still in, so it does not continue one while its
        // successor comes in over it.
        old->mFlags.Clear(static_cast<int32_t>(kFadeFlags));
        // Carries the phase over by fraction, not by time: an old idle at 1.5 of 6.0 starts the
        // new one at 25 percent of its own length. The length test avoids dividing by zero.
        if (controller && phaseSync && old->GetLength() > 0.0f)
            controller->SetTimePercent(old->GetTime() / old->GetLength());
    }
    if (controller) {
        // The controller takes over the data if AddObjData accepts it; on null it is still ours to
        // delete. OnControllerStopped copes with a controller that has none by searching all keys.
        auto* fade = new FadeData();
        fade->mpPrevController = old;
        fade->mGuideKey = key;
        if (controller->AddObjData(fade, Symbol()) == nullptr)
            delete fade;
        if (old) {
            // The newcomer ranks one above the idle it replaces, so three in quick succession get
            // base, base + 1 and base + 2. OnControllerStopped brings the survivor back to base.
            controller->SetPriority(old->GetPriority() + 1);
            if (transition != nullptr && transition->HoldsProperties()) {
                old->SetContribution(transition->mfOutgoingContribution);
                transition->SetOutgoingController(old);
            }
        } else if (transition != nullptr) {
            transition->SetOutgoingController(Ptr<PlaybackController>());
        }
        // With a transition, no fade-end callback is set: the outgoing idle then stays until
        // Update or EndTransition finishes it.
        AddCallbacks(controller.Get(), transition == nullptr);
    } else if (old && transition == nullptr) {
        // There is no successor whose fade end would stop the old idle, so it is faded out here.
        // Its stop callback, still registered, takes it off the outgoing list.
        old->StopWithFadeOut(kCutOffFade, 0);
    }
    mCurrentControllers[key] = controller;
}

Symbol StyleIdleManager::GetCurrentIdleName(const Symbol& key) const {
    const PlaybackController* current = GetCurrentController(key);
    return current != nullptr ? current->GetName() : Symbol();
}

PlaybackController* StyleIdleManager::GetCurrentController(const Symbol& key) const {
    const auto found = mCurrentControllers.find(key);
    return found != mCurrentControllers.end() ? found->second.Get() : nullptr;
}

int32_t StyleIdleManager::GetOutgoingCount(const Symbol& key) const {
    const auto found = mOutgoingControllers.find(key);
    return found != mOutgoingControllers.end() ? found->second.GetSize() : 0;
}

// Runs when a controller's fade ends, and directly from SetCurrentIdle to end the fade early. It
// unregisters itself first and clears the predecessor link, so a later fade of the same
// controller, or a second call, retires nothing again.
void StyleIdleManager::OnFadeDone(PlaybackController* controller) {
    const ManagerCallback probe(this, &StyleIdleManager::OnFadeDone);
    controller->mFadeEndCallbacks.RemoveCallback(&probe);
    FadeData* fade = FadeDataOf(controller);
    if (fade == nullptr || !fade->mpPrevController)
        return;
    const Ptr<PlaybackController> previous = fade->mpPrevController;
    fade->mpPrevController = nullptr;
    // The predecessor may have one of its own that is still linked; it is cut off as well, since
    // nothing would reach it once the chain is broken.
    if (FadeData* older = FadeDataOf(previous.Get()); older != nullptr && older->mpPrevController) {
        const Ptr<PlaybackController> oldest = older->mpPrevController;
        older->mpPrevController = nullptr;
        oldest->StopWithFadeOut(kCutOffFade, 0);
    }
    previous->StopWithFadeOut(kCutOffFade, 0);
}

void StyleIdleManager::RemoveFromOutgoing(const Symbol& key, PlaybackController* controller) {
    const auto found = mOutgoingControllers.find(key);
    if (found == mOutgoingControllers.end())
        return;
    DCArray<Ptr<PlaybackController>>& outgoing = found->second;
    // The index stays put after a removal because the next element moves into the gap. With [A, A,
    // B], removing A twice at index 0 leaves [B].
    for (int index = 0; index < outgoing.GetSize();)
        if (outgoing[index].Get() == controller)
            outgoing.RemoveElement(index);
        else
            ++index;
}

// Clears every reference the manager holds to a stopped controller, whether it was current or
// outgoing.
void StyleIdleManager::OnControllerStopped(PlaybackController* controller) {
    const Ptr<PlaybackController> held(controller);  // alive while the lists let go of it
    if (const FadeData* fade = FadeDataOf(controller)) {
        const Symbol key = fade->mGuideKey;
        RemoveFromOutgoing(key, controller);
        const auto current = mCurrentControllers.find(key);
        // The entry is cleared only if it still names this controller; an outgoing idle that stops
        // must not wipe out its successor.
        if (current != mCurrentControllers.end() && current->second.Get() == controller)
            current->second = nullptr;
        // Once nothing is left beneath it, the current idle returns to the base priority. Without
        // this, each replacement would push the priority up by one for good.
        if (GetOutgoingCount(key) == 0)
            if (PlaybackController* survivor = GetCurrentController(key))
                survivor->SetPriority(kBasePriority);
        TellTransitionsStopped(key, controller, false);
    } else {
        // Without FadeData the key is unknown, so all keys are searched and all transitions are
        // told.
        for (auto& [key, outgoing] : mOutgoingControllers)
            RemoveFromOutgoing(key, controller);
        for (auto& [key, current] : mCurrentControllers)
            if (current.Get() == controller)
                current = nullptr;
        TellTransitionsStopped(Symbol(), controller, true);
    }
    RemoveCallbacks(controller);
}

// `key` is ignored when `every` is set. The loop runs over a copy because an instance may change
// mTransitions in response.
void StyleIdleManager::TellTransitionsStopped(const Symbol& key, PlaybackController* controller, bool every) {
    for (auto& [transitionKey, transition] : Map<Symbol, Ptr<StyleIdleTransitionsResInst>>(mTransitions))
        if (transition != nullptr && (every || transitionKey == key))
            transition->OnIdleControllerStopped(controller);
}

void StyleIdleManager::Update() {
    for (auto& [key, transition] : Map<Symbol, Ptr<StyleIdleTransitionsResInst>>(mTransitions)) {
        // The loop walks a copy, so an instance replaced or removed by an earlier step is
        // recognised by comparing it with the live map and skipped.
        if (transition == nullptr || !transition->mTransitioning || GetTransition(key) != transition.Get())
            continue;
        const auto outgoing = mOutgoingControllers.find(transition->GuideKey());
        if (outgoing == mOutgoingControllers.end() || outgoing->second.IsEmpty())
            continue;
        // Only the front of the list is examined, so idles leave oldest first and at most one per
        // transition in a call: with [A, B], B waits until A is gone.
        const Ptr<PlaybackController> oldest = outgoing->second[0];
        if (oldest && std::fabs(oldest->GetContribution()) <= 0.000001f)
            ResumeAndFinish(oldest.Get());  // its stop callback removes it
    }
}

void StyleIdleManager::AddTransition(const Symbol& key, StyleIdleTransitionsResInst* transition) {
    // Adding the same instance again skips this. A different one that is still running is finished
    // while it is still registered under the key, so that any EndTransition call made meanwhile
    // finds the old instance; only then is its link to the manager cut.
    if (StyleIdleTransitionsResInst* old = GetTransition(key); old != nullptr && old != transition) {
        if (old->mTransitioning)
            FinishTransitionValue(*old);
        old->mpManager = nullptr;
    }
    mTransitions[key] = Ptr<StyleIdleTransitionsResInst>(transition);
    if (transition != nullptr)
        transition->mpManager = this;
}

void StyleIdleManager::RemoveTransition(const Symbol& key) {
    StyleIdleTransitionsResInst* old = GetTransition(key);
    if (old == nullptr)
        return;
    if (old->mTransitioning)
        FinishTransitionValue(*old);
    // The link is cut before the map lets go, since that may be the last reference to the
    // instance. The entry itself stays with a null value, which is why the loops over mTransitions
    // test for null.
    old->mpManager = nullptr;
    mTransitions[key] = nullptr;
}

StyleIdleTransitionsResInst* StyleIdleManager::GetTransition(const Symbol& key) const {
    const auto found = mTransitions.find(key);
    return found != mTransitions.end() ? found->second.Get() : nullptr;
}

void StyleIdleManager::StartTransition(const Symbol& key, const String& idleName) {
    StyleIdleTransitionsResInst* transition = GetTransition(key);
    if (transition == nullptr)
        return;
    const int kind = key == GuideKey(1) ? 1 : key == GuideKey(2) ? 2 : 0;
    bool started = false;
    if (kind != 0) {
        // The chore drives both contributions from here on (PlayIdle, SetCurrentIdle). An idle
        // that is current already still opens a transition: until its end the instance takes
        // no other change.
        PlaybackController* before = GetCurrentController(key);
        // The time of -1 leaves the fade to the entry's settings.
        started = PlayStyleIdle(kind, idleName, -1.0f, transition);
        if (started && GetCurrentController(key) != before && !transition->HoldsProperties()) {
            // Not bound to an agent's keys yet: it still knows its idles once it is.
            transition->SetIncomingController(Ptr<PlaybackController>(GetCurrentController(key)));
            // `before` is still alive here, as SetCurrentIdle moved its reference to the outgoing
            // list. It is null if the key had no idle.
            transition->SetOutgoingController(Ptr<PlaybackController>(before));
        }
    }
    // Set only after the call, because PlayStyleIdle refuses an instance that is already marked as
    // transitioning. A key other than the two guide keys plays nothing and leaves the flag false.
    transition->mTransitioning = started;
}

void StyleIdleManager::EndTransition(const Symbol& key) {
    StyleIdleTransitionsResInst* transition = GetTransition(key);
    if (transition == nullptr || !transition->mTransitioning)
        return;
    // Cleared first, so a nested call for the same key returns at once.
    transition->mTransitioning = false;
    // The transition may have left the contribution part of the way; the idle that stays must
    // count in full.
    if (PlaybackController* current = GetCurrentController(key))
        current->SetContribution(1.0f);
    transition->SetIncomingController(Ptr<PlaybackController>());
    DCArray<Ptr<PlaybackController>> finished;
    const auto outgoing = mOutgoingControllers.find(key);
    if (outgoing != mOutgoingControllers.end()) {
        // The idles are moved to a local list, which keeps them alive, and the key's list is
        // emptied before any of them is finished.
        finished = outgoing->second;
        outgoing->second.Truncate(0);
    }
    for (const Ptr<PlaybackController>& controller : finished) {
        RemoveCallbacks(controller.Get());
        ResumeAndFinish(controller.Get());
    }
    // Their callbacks were removed above, so the bookkeeping is done by hand once all have
    // finished. As the outgoing list is already empty, the first call puts the current idle back
    // to base priority.
    for (const Ptr<PlaybackController>& controller : finished)
        OnControllerStopped(controller.Get());
}

// Ends a running transition by writing its end text into the agent's key. Nothing happens without
// agent properties, a transition resource or an existing key, so the key is never created here.
void StyleIdleManager::FinishTransitionValue(StyleIdleTransitionsResInst& transition) {
    Agent* agent = mpAgent.Get();
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || transition.mpIdleTransRes == nullptr)
        return;
    const Symbol name(transition.mpIdleTransRes->KeyName("Transition"));
    if (!props->HasKey(name, true))
        return;
    const String& value = transition.mTransitionValue;
    const size_t colon = value.find(':');
    // The idle is the part before the first colon: "happy:sad" gives "happy", and a value without
    // a colon is used whole. The end marker is then appended.
    const String idle = !transition.mTransitioning ? String() : colon == String::npos ? value : String(value.substr(0, colon));
    const String ended = idle + StyleIdleTransitionsResInst::kEndMarker;
    props->SetKeyValue<String>(name, ended);
    // What the instance's key callback does with the new text (equal texts are ignored, so a
    // callback that ran already makes this a no-op).
    transition.OnTransitionChanged(ended);
}
