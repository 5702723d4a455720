/*
 * Lets a chore drive the change from one style idle to another on an agent. The AddToChoreInst
 * operation leads to StartForChore, which keeps one instance as object data on the chore's
 * controller, finds the agent's idle track and the contribution curves, rewrites the transition
 * marks with idle names and binds listeners to the agent's property keys. From then on the key
 * callbacks steer it: a start or end text becomes a StartTransition or EndTransition call on the
 * manager, while the idles handed to the instance are paired with the chore's curves. Teardown
 * order matters throughout, because letting go of the chore's controller can free the instance
 * itself.
 */
#include "acting/styleidles/StyleIdleTransitions.h"

#include "acting/props/ActingPreferences.h"
#include "acting/styleidles/Style.h"
#include "acting/styleidles/StyleIdleManager.h"
#include "animation/chores/Chore.h"  // ChoreAgent.h holds its chore by Ptr
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "app/prefs/PrefsSave.h"
#include "core/callbacks/FunctionBase.h"
#include "core/callbacks/MethodImpl.h"
#include "core/console/ConsoleBase.h"
#include "scene/world/Agent.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

namespace {

constexpr float kTransitionDefaultLength = 0.5f;
// A mark has to lie later than the idle key by more than this to count as coming after it, so a
// mark at the same time as the key does not.
constexpr float kMarkerLookAhead = 0.000001f;

int TransGetLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        *static_cast<float*>(pUserData) = StyleIdleTransitionsRes::BaseTransitionTime();
    return eMetaOp_Succeed;
}

// A "trans" resource has no "time" or "contribution" control values of its own.
int TransSetupChoreResource(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// A chore starts playing the resource for one of its agents.
int TransAddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (pObj == nullptr || context == nullptr)
        return eMetaOp_Fail;
    return StyleIdleTransitionsResInst::StartForChore(*static_cast<const StyleIdleTransitionsRes*>(pObj), *context)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

using IdleTransitionStopCallback = MethodOptimizedImpl<StyleIdleTransitionsResInst, void (*)(PlaybackController*)>;

// The agent key a guide's idles are keyed in: "Style Idle" for "Style Guide", "Style Idle2"
// for "Style Guide2", none for any other guide.
const char* IdleKeyOfGuide(const String& guide) {
    if (guide == "Style Guide")
        return "Style Idle";
    if (guide == "Style Guide2")
        return "Style Idle2";
    // Without an idle key StartForChore finds no idle track, so no mark is renamed and a start
    // text begins nothing.
    return nullptr;
}

// The records and operation entries are static, so they outlive this call. mGuideName is
// serialised, while mOwningAgent is flagged as not.
void DescribeIdleTransitions(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<StyleIdleTransitionsRes>::kTable;
    desc->mpExt = StyleIdleTransitionsRes::kExtension;
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &TransGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetupChoreResource, &TransSetupChoreResource);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AddToChoreInst, &TransAddToChoreInst);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mOwningAgent", KV_META_OFFSET_OF(StyleIdleTransitionsRes, mOwningAgent),
                GetTypeDescription<String>(), kMetaMember_NotSerialized);
    members.Add(sMembers[1], "mGuideName", KV_META_OFFSET_OF(StyleIdleTransitionsRes, mGuideName),
                GetTypeDescription<String>());
}

// One of the instance's agent-key listeners: a contribution (float) or the transition text.
class IdleTransitionKeyCallback : public FunctionBase {
public:
    enum Kind { eIncoming, eOutgoing, eTransition };
    IdleTransitionKeyCallback(StyleIdleTransitionsResInst* inst, Kind kind) : mpInst(inst), mKind(kind) {}

    // Instance and kind decide equality, so a newly made callback matches the one bound earlier
    // and can be used to remove it.
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const IdleTransitionKeyCallback*>(&other);
        return same != nullptr && same->mpInst == mpInst && same->mKind == mKind;
    }
    void* GetBoundObject() const override { return mpInst; }
    MetaClassDescription* GetArgumentMetaClassDescription() const override {
        return mKind == eTransition ? GetTypeDescription<String>() : GetTypeDescription<float>();
    }
    void Call(void* argument, MetaClassDescription* type) override {
        // The casts below rely on this check: a value of another type than the kind expects is
        // dropped.
        if (argument == nullptr || type != GetArgumentMetaClassDescription())
            return;
        if (mKind == eTransition)
            mpInst->OnTransitionChanged(*static_cast<const String*>(argument));
        else if (mKind == eIncoming)
            mpInst->SetIncomingContribution(*static_cast<const float*>(argument));
        else
            mpInst->SetOutgoingContribution(*static_cast<const float*>(argument));
    }
    // Being noexcept, it may return null, in which case the new expression yields null without
    // running the constructor. BindTransitionKey copes with that by setting the value and adding
    // no listener.
    static void* operator new(std::size_t size) noexcept {
        return FunctionBase::AllocBlock(&FunctionBase::MethodPool(), size, "MethodOptimizedImpl");
    }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(&FunctionBase::MethodPool(), block); }

private:
    // Not owned. Detach takes the listeners off the bound properties before the instance goes.
    StyleIdleTransitionsResInst* mpInst;
    Kind mKind;
};
static_assert(sizeof(IdleTransitionKeyCallback) <= FunctionBase::kMethodPoolElementSize);

// Sets `name` and makes `callback` its only listener of its kind from this instance.
template <class T>
void BindTransitionKey(PropertySet& props, const Symbol& name, const T& value, IdleTransitionKeyCallback* callback) {
    // The value is written before the new listener is added, so a first binding does not hear its
    // own write. BindAgentKeys fires the callbacks once all keys are in place.
    props.SetKeyValue<T>(name, value);
    if (callback == nullptr)
        return;
    props.RemoveKeyCallback(name, callback);
    props.AddKeyCallback(name, callback);
}

// The marker may stand anywhere in the text, because SetTransitionTrack puts an idle name in front
// of it.
bool HasMarker(const String& text, const char* marker) {
    return text.find(marker) != String::npos;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<StyleIdleTransitionsRes>::Get() {
    return MetaBuildDescription<StyleIdleTransitionsRes>(&DescribeIdleTransitions);
}

// The guide name keeps the keys of two guides apart on one agent: "Style Guide" with "Transition"
// gives "Style Guide:Transition".
String StyleIdleTransitionsRes::KeyName(const char* suffix) const {
    return mGuideName + ":" + suffix;
}

// Falls back to 0.5 s when there are no preferences or the key is not set; a value that is set is
// returned as it stands, without a range check.
float StyleIdleTransitionsRes::BaseTransitionTime() {
    PropertySet* preferences = ActingPreferences::Get();
    const float* value = preferences != nullptr
                             ? preferences->GetKeyValue<float>(Symbol("Style Idle Base Transition Time"), true)
                             : nullptr;
    return value != nullptr ? *value : kTransitionDefaultLength;
}

// The resource pointer is cleared after Detach, which still asks for the guide key.
StyleIdleTransitionsResInst::~StyleIdleTransitionsResInst() {
    Detach();
    mpIdleTransRes = nullptr;
}

// Needs samples in time order and a non-null idle track. The comparison is strict: with keys at 0,
// 2 and 5, time 2 gives index 2, and time 5 gives 3, the count, meaning that no key follows.
int StyleIdleTransitionsResInst::FirstIdleAfter(float time, int from) const {
    const int count = mpIdleTrack->mSamples.GetSize();
    for (int k = from; k < count; ++k)
        if (mpIdleTrack->mSamples[k].mTime > time)
            return k;
    return count;
}

// Gives the last key at or before the time, so a key exactly at that time is already current. The
// track must not be empty, since the index steps back by one.
String StyleIdleTransitionsResInst::IdleCurrentAt(float time) const {
    return mpIdleTrack->mSamples[FirstIdleAfter(time) - 1].mValue;
}

// A start mark usually precedes the idle it introduces, so the next key wins if it comes before
// the following mark. With A at 0 and B at 2, a start at 1.5 followed by a mark at 2.5 names B;
// followed by one at 1.8 it names A.
String StyleIdleTransitionsResInst::IdleForStart(float time, float before) const {
    const int k = FirstIdleAfter(time);
    if (k < mpIdleTrack->mSamples.GetSize() && mpIdleTrack->mSamples[k].mTime < before)
        return mpIdleTrack->mSamples[k].mValue;
    return mpIdleTrack->mSamples[k - 1].mValue;
}

// Must run after mpIdleTrack is set, as the names come from there. It works on a private copy
// because the authored track is shared.
void StyleIdleTransitionsResInst::SetTransitionTrack(const KeyframedValue<String>* track) {
    if (mpIdleTrack == nullptr)
        return;
    mpTransitionTrack = track != nullptr ? std::make_unique<KeyframedValue<String>>(*track) : nullptr;
    if (!mpTransitionTrack || mpTransitionTrack->mSamples.IsEmpty() || mpIdleTrack->mSamples.IsEmpty())
        return;
    DCArray<KeyframedValueSample<String>>& samples = mpTransitionTrack->mSamples;
    // The track has to open with an end marker, so that playback begins with no transition
    // running. A first mark after 0 gets one put before it; a first mark at or before 0 is
    // overwritten unless it is the bare end marker already.
    if (samples[0].mTime > 0.0f) {
        mpTransitionTrack->AddSample(0.0f, String(kEndMarker), samples[0].mTangentMode);
    } else if (samples[0].mValue != kEndMarker) {
        samples[0].mTime = 0.0f;
        samples[0].mValue = kEndMarker;
    }
    // Read after the opening marker may have been added. The loop starts at 1 to leave that marker
    // without an idle name.
    const int count = samples.GetSize();
    for (int i = 1; i < count; ++i) {
        // This refers to the sample itself, so the new text is built separately and stored last. A
        // start mark in last place keeps its text, having no following mark to bound the search.
        const String& text = samples[i].mValue;
        const float time = samples[i].mTime;
        String renamed;
        if (HasMarker(text, kStartMarker)) {
            if (i + 1 < count)
                renamed = IdleForStart(time, samples[i + 1].mTime) + kStartMarker;
        } else if (HasMarker(text, kEndMarker)) {
            renamed = IdleCurrentAt(time) + kEndMarker;
        }
        if (!renamed.empty() && renamed != text)
            samples[i].mValue = renamed;
    }
}

// Acts on changes alone: a text equal to the last one is ignored, which also stops the manager's
// own writes of the same text from going round again.
void StyleIdleTransitionsResInst::OnTransitionChanged(const String& text) {
    if (text == mTransitionValue)
        return;
    const String previous = mTransitionValue;
    mTransitionValue = text;  // set first: the manager may write the key again
    const Symbol key = GuideKey();
    if (HasMarker(text, kStartMarker)) {
        if (mpManager == nullptr || mpIdleTrack == nullptr || !mpChoreController)
            return;
        // The chore may not have reached its first idle key yet: that key counts too.
        const float now = mpChoreController->GetTime();
        const int k = FirstIdleAfter(now, 0);
        if (k >= mpIdleTrack->mSamples.GetSize() || mpTransitionTrack == nullptr)
            return;
        // The upcoming idle counts only if some mark follows its key, so the transition has an end
        // to reach. With the chore at 1.5 and the idle key at 2, marks at 0, 1.5 and 3 let it
        // start; without the one at 3 nothing happens.
        const float ahead = mpIdleTrack->mSamples[k].mTime + kMarkerLookAhead;
        const DCArray<KeyframedValueSample<String>>& marks = mpTransitionTrack->mSamples;
        bool markerAfter = false;
        for (int i = 1; i < marks.GetSize() && !markerAfter; ++i)
            markerAfter = marks[i].mTime > ahead;
        if (!markerAfter)
            return;
        // Copied, so the name does not depend on the idle track while the manager is at work
        // below.
        const String idle = mpIdleTrack->mSamples[k].mValue;
        if (idle.empty())
            return;
        // A start without an end before it closes the running transition first.
        if (!HasMarker(previous, kEndMarker))
            mpManager->EndTransition(key);
        // Tested again because EndTransition has run since the first test and the link to the
        // manager may have been cleared meanwhile.
        if (mpManager != nullptr)
            mpManager->StartTransition(key, idle);
    } else if (HasMarker(text, kEndMarker) && mpManager != nullptr) {
        mpManager->EndTransition(key);
    }
}

// Null when nothing is bound or the agent has gone, since the agent is held weakly.
PropertySet* StyleIdleTransitionsResInst::BoundProperties() const {
    Agent* agent = mpBoundAgent.Get();
    return agent != nullptr ? agent->GetAgentProperties() : nullptr;
}

void StyleIdleTransitionsResInst::BindAgentKeys(Agent* agent) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || mpIdleTransRes == nullptr)
        return;
    // Moving to another agent's properties takes the listeners off the old set first. For the same
    // set, BindTransitionKey replaces them one by one.
    if (PropertySet* old = BoundProperties(); old != nullptr && old != props)
        old->RemoveCallbackFromKeys(this, Symbol());
    mpBoundAgent = WeakPtr<Agent>(agent);
    using Callback = IdleTransitionKeyCallback;
    const StyleIdleTransitionsRes& res = *mpIdleTransRes;
    // The starting values leave the outgoing idle at full weight and the incoming one at none
    // until the chore's curves move them.
    BindTransitionKey<float>(*props, Symbol(res.KeyName("Incoming Contribution")), 0.0f,
                             new Callback(this, Callback::eIncoming));
    BindTransitionKey<float>(*props, Symbol(res.KeyName("Outgoing Contribution")), 1.0f,
                             new Callback(this, Callback::eOutgoing));
    BindTransitionKey<String>(*props, Symbol(res.KeyName("Transition")), String(),
                              new Callback(this, Callback::eTransition));
    BindTransitionKey<String>(*props, Symbol(res.KeyName("Owning Agent")), agent->GetName(), nullptr);
    BindTransitionKey<String>(*props, Symbol(res.KeyName("Style Guide Type")), res.mGuideName, nullptr);
    // Comes last so that the listeners get their starting values with all keys and the bound agent
    // already in place.
    props->FireAllKeyCallbacks(this);
}

// The listeners go first, so no key change reaches a half-dismantled instance. ClearSyncValues has
// to run before the idle controllers are dropped, because it uses them to find the entries to
// remove.
void StyleIdleTransitionsResInst::Detach() {
    if (PropertySet* props = BoundProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpBoundAgent = WeakPtr<Agent>();
    ClearSyncValues();
    mpIncomingController = nullptr;
    mpOutgoingController = nullptr;
    if (StyleIdleManager* manager = mpManager) {
        manager->RemoveTransition(GuideKey());
        mpManager = nullptr;
    }
    // Stays last: the chore's controller holds this instance as object data, so giving up the
    // reference may free it.
    ReleaseChoreController();
}

// Fails before changing anything if the controller, resource or agent is missing. A missing idle
// track, curve or transition track is no failure; the matching part just stays idle.
bool StyleIdleTransitionsResInst::StartForChore(const StyleIdleTransitionsRes& res, ChoreResourceContext& context) {
    if (context.mpController == nullptr || context.mpResource == nullptr)
        return false;
    const Ptr<PlaybackController> controller(context.mpController);  // held for the duration
    ChoreAgentInst* agentInst = context.mpAgentInst;
    ChoreAgent* choreAgent = agentInst != nullptr ? agentInst->GetChoreAgent() : nullptr;
    Agent* agent = agentInst != nullptr ? agentInst->GetAgent() : nullptr;
    if (agent == nullptr) {
        ConsolePrintf("Failed Obtaining Agent from ChoreAgentInst with ChoreAgent %s\n",
                      choreAgent != nullptr ? choreAgent->mAgentName.c_str() : "Invalid Chore Agent!");
        return false;
    }
    // A further start on the same controller finds the existing instance and refills it, which is
    // why the fields below are reset or compared first.
    StyleIdleTransitionsResInst* inst = controller->GetObjData<StyleIdleTransitionsResInst>(Symbol());
    if (inst == nullptr)
        inst = controller->AddObjData(new StyleIdleTransitionsResInst(), Symbol());
    if (inst == nullptr)
        return false;
    inst->mpIdleTransRes = &res;
    inst->SetAgentInst(agentInst);
    inst->mpIdleTrack = nullptr;
    // The idle keys are read from the chore agent's own resource, not from the transition resource
    // in the context. The cast gives null if the value found is not a keyframed text.
    if (const char* idleKey = IdleKeyOfGuide(res.mGuideName); idleKey != nullptr && choreAgent != nullptr)
        if (Ptr<ChoreResource> own = choreAgent->GetAgentResource())
            inst->mpIdleTrack = dynamic_cast<const KeyframedValue<String>*>(
                own->GetControlAnimation().FindAnimatedValue(Symbol(idleKey), nullptr, 0, 0));

    // The stop callback is added once per controller; a restart on the same one skips this.
    if (inst->mpChoreController.Get() != controller.Get()) {
        inst->ReleaseChoreController();
        inst->mpChoreController = controller;
        controller->mStopCallbacks.AddCallback(
            new IdleTransitionStopCallback(inst, &StyleIdleTransitionsResInst::OnChoreControllerStopped));
    }
    // Registration comes before BindAgentKeys, whose firing of the callbacks may already need the
    // manager.
    if (Style* style = Style::Find(agent))
        style->GetManager().AddTransition(inst->GuideKey(), inst);

    const Animation& control = context.mpResource->GetControlAnimation();
    inst->mpIncomingCurve = control.FindAnimatedValue(Symbol(res.KeyName("Incoming Contribution")), nullptr, 0, 0);
    inst->mpOutgoingCurve = control.FindAnimatedValue(Symbol(res.KeyName("Outgoing Contribution")), nullptr, 0, 0);
    auto* authored = dynamic_cast<const KeyframedValue<String>*>(
        control.FindAnimatedValue(Symbol(res.KeyName("Transition")), nullptr, 0, 0));
    inst->SetTransitionTrack(authored);
    if (authored != nullptr && inst->mpTransitionTrack) {
        // The agent's key follows the normalised texts: the mixer owns a copy of them, and the
        // authored track (shared by every player of the chore) is left out.
        auto* offered = new KeyframedValue<String>(*inst->mpTransitionTrack);
        offered->mFlags |= eOwnedByHolder;
        // A refused copy is still ours to delete, and the authored track is then not marked as
        // superseded.
        if (!agentInst->AddAnimatedValue(context, offered))
            delete offered;
        else
            context.mSupersededValues.push_back(authored);
    }
    inst->BindAgentKeys(agent);
    return true;
}

// Keeps at most one gone-listener registered by this instance: the old one is removed before the
// new one is added, and the same pointer changes nothing. Null just unregisters.
void StyleIdleTransitionsResInst::SetAgentInst(ChoreAgentInst* agentInst) {
    if (mpAgentInst == agentInst)
        return;
    if (mpAgentInst != nullptr)
        mpAgentInst->RemoveGoneListener(this);
    mpAgentInst = agentInst;
    if (agentInst != nullptr)
        agentInst->AddGoneListener(this, &StyleIdleTransitionsResInst::OnAgentInstGone);
}

// With mpAgentInst null, later controller changes skip the contribution list and merely swap the
// held pointer.
void StyleIdleTransitionsResInst::OnAgentInstGone(void* self) {
    auto* inst = static_cast<StyleIdleTransitionsResInst*>(self);
    inst->mpAgentInst = nullptr;  // its contribution list went with it
    inst->mpIncomingCurve = nullptr;
    inst->mpOutgoingCurve = nullptr;
}

// Pairs the idle with the chore's curve in the agent instance's list. The old entry is removed
// while `held` still names it, and the early return avoids a duplicate entry for the same idle.
// Without an agent instance or curve, only the held reference changes; a null controller clears
// the side.
void StyleIdleTransitionsResInst::DriveContribution(Ptr<PlaybackController>& held, AnimationValueInterfaceBase* curve,
                                                    const Ptr<PlaybackController>& controller) {
    if (held.Get() == controller.Get())
        return;
    if (mpAgentInst != nullptr && curve != nullptr) {
        if (held)
            mpAgentInst->RemoveContributionSyncValues(held.Get());
        if (controller)
            mpAgentInst->mContributionSyncValues.push_back({controller, curve});
    }
    held = controller;
}

void StyleIdleTransitionsResInst::SetIncomingController(const Ptr<PlaybackController>& controller) {
    DriveContribution(mpIncomingController, mpIncomingCurve, controller);
}

void StyleIdleTransitionsResInst::SetOutgoingController(const Ptr<PlaybackController>& controller) {
    DriveContribution(mpOutgoingController, mpOutgoingCurve, controller);
}

// Drops the stopped idle from whichever side holds it, testing both since one controller may be on
// each.
void StyleIdleTransitionsResInst::OnIdleControllerStopped(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    if (mpIncomingController.Get() == controller)
        SetIncomingController(Ptr<PlaybackController>());
    if (mpOutgoingController.Get() == controller)
        SetOutgoingController(Ptr<PlaybackController>());
}

// Entries are removed while the agent instance and curves are still set, as both decide whether
// there is anything to remove. The idle controllers stay held; Detach lets go of them. With the
// idle track null, a later start text does nothing.
void StyleIdleTransitionsResInst::ClearSyncValues() {
    if (mpAgentInst != nullptr) {
        if (mpIncomingController && mpIncomingCurve != nullptr)
            mpAgentInst->RemoveContributionSyncValues(mpIncomingController.Get());
        if (mpOutgoingController && mpOutgoingCurve != nullptr)
            mpAgentInst->RemoveContributionSyncValues(mpOutgoingController.Get());
    }
    SetAgentInst(nullptr);
    mpIncomingCurve = nullptr;
    mpOutgoingCurve = nullptr;
    mpIdleTrack = nullptr;
    mpTransitionTrack.reset();
}

// The agent-key listeners and the manager's registration remain after the chore stops, until
// Detach.
void StyleIdleTransitionsResInst::OnChoreControllerStopped(PlaybackController*) {
    ClearSyncValues();
    ReleaseChoreController();  // last: it removes the running callback and may free this
}

void StyleIdleTransitionsResInst::ReleaseChoreController() {
    // Moving the reference to a local empties the member at once and keeps the controller alive
    // while its callback list is edited. The local is released on return, possibly freeing this
    // instance, so no member may be touched after that.
    Ptr<PlaybackController> controller = std::move(mpChoreController);
    mpChoreController = nullptr;
    if (!controller)
        return;
    // A stack object equal to the callback added in StartForChore, used just to find and remove
    // it.
    IdleTransitionStopCallback probe(this, &StyleIdleTransitionsResInst::OnChoreControllerStopped);
    controller->mStopCallbacks.RemoveCallback(&probe);
}

// These names are bare, whereas BindAgentKeys writes the agent's keys with the guide name in
// front. The contributions start at the same 0 and 1 in both.
void StyleIdleTransitionsResInst::CreateModuleDefaults(PropertySet& set) {
    set.SetKeyValue<float>(Symbol("Incoming Contribution"), 0.0f);
    set.SetKeyValue<float>(Symbol("Outgoing Contribution"), 1.0f);
    set.SetKeyValue<Symbol>(Symbol("Style Guide Type"), Symbol());
    set.SetKeyValue<Symbol>(Symbol("Owning Agent"), Symbol());
    set.SetKeyValue<String>(Symbol("Transition"), String());
}

void StyleIdleTransitionsResInst::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleDefaults(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}
