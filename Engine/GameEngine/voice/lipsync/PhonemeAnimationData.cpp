/*
 * Turns one voice line's phoneme keys into a chore for each phoneme table in use and mixes those
 * chores as the table changes. Bind has to come first, since a table controller is only made under
 * a bound lip-sync controller. CreateTableController then gets a chore, built from the keys or
 * taken from the handle cache, and plays it on a child controller that starts at contribution 0.
 * SwitchTable cross-fades two such controllers, while BeginTransitionBlend, BlendTransition and
 * EndTransition set their contributions directly. AdvanceFades and FollowLipSyncTime carry fades
 * and time forward, and Clear takes everything down when the lip-sync controller stops or the
 * record is destroyed.
 */
#include "voice/lipsync/PhonemeAnimationData.h"

#include "voice/lipsync/LipSync2.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "engine/GameEngine.h"
#include "core/callbacks/FunctionBase.h"
#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/PhonemeKey.h"
#include "voice/phonemes/PhonemeTable.h"

namespace {

// A missing preference set and a missing key both end in `fallback`, so callers need no check of
// their own.
bool PhonemeDataPrefBool(const char* key, bool fallback) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* value = prefs != nullptr ? prefs->GetKeyValue<bool>(Symbol(key), true) : nullptr;
    return value != nullptr ? *value : fallback;
}

float PhonemeDataPrefFloat(const char* key) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const float* value = prefs != nullptr ? prefs->GetKeyValue<float>(Symbol(key), true) : nullptr;
    return value != nullptr ? *value : 0.0f;
}

bool PhonemeDataLineBuffers() { return PhonemeDataPrefBool("Enable Lipsync Line Buffers", false); }

// The line's phoneme keys: the "Phoneme" track of PhonemeKey values.
const KeyframedValue<PhonemeKey>* PhonemeDataTrack(const Handle<Animation>& animation) {
    const Animation* object = animation.GetHandleObjectInfo() != nullptr ? animation.GetObject() : nullptr;
    if (object == nullptr)
        return nullptr;
    // The cast answers null both for an animation without the track and for a track of another
    // value type, so callers have a single null case to handle.
    AnimationValueInterfaceBase* value =
        object->FindAnimatedValue(Symbol("Phoneme"), GetTypeDescription<PhonemeKey>(), 0, 0);
    return dynamic_cast<const KeyframedValue<PhonemeKey>*>(value);
}

// The line's offset: with line buffers the keys start at 0 or later.
float PhonemeDataOffset(const KeyframedValue<PhonemeKey>& track) {
    if (!PhonemeDataLineBuffers() || track.mSamples.IsEmpty())
        return 0.0f;
    // Only a first key before time 0 shifts the line: a first key at -0.2 gives an offset of 0.2
    // and so starts at 0 in the chore, while a first key at 0.3 gives 0.
    return std::max(0.0f, -track.mSamples[0].mTime);
}

// Matches by controller identity and drops every entry of that controller, leaving the entries
// other controllers put on the same chore agent instance.
void PhonemeDataRemoveSyncValues(std::vector<ChoreAgentInst::SyncValue>& values, const PlaybackController* controller) {
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const ChoreAgentInst::SyncValue& v) { return v.mpController.Get() == controller; }),
                 values.end());
}

KeyframedValue<float>* PhonemeDataContribution(ChoreResource& resource) {
    AnimationValueInterfaceBase* value =
        resource.GetControlAnimation().FindAnimatedValue(Symbol("contribution"), GetTypeDescription<float>(), 0, 0);
    return dynamic_cast<KeyframedValue<float>*>(value);
}

// The table's entry for `phoneme`, made empty when the table has none.
PhonemeTable::PhonemeEntry& PhonemeDataEntry(PhonemeTable& table, const Symbol& phoneme) {
    return table.mAnimations[phoneme];
}

// Builds the chore's resources from the keys; answers the length and the end of the last hold.
struct PhonemeDataBuild {
    Chore& mChore;
    PhonemeTable& mTable;
    const String& mAgentName;
    Map<String, String>& mRemap;
    Map<String, ChoreAgent*> mAgents;
    int mAgentCount = 0;

    // Rescans only when the chore's agent count differs from the last scan. emplace leaves names
    // already indexed alone, so the entry that GiveToAgents makes for the lip-synced agent's name
    // survives a rescan.
    void NoteAgents() {
        if (mChore.GetNumAgents() == mAgentCount)
            return;
        mAgentCount = mChore.GetNumAgents();
        for (int i = 0; i < mAgentCount; ++i) {
            Ptr<ChoreAgent> agent = mChore.GetAgent(i);
            mAgents.emplace(agent->GetAgentName(), agent.Get());
        }
    }
    ChoreAgent* AgentNamed(const String& name) {
        auto found = mAgents.find(name);
        if (found != mAgents.end())
            return found->second;
        Ptr<ChoreAgent> agent = mChore.GetAgent(mChore.AddAgent(name));
        mAgents[name] = agent.Get();
        return agent.Get();
    }
    // The agents that play resource `index`: a chore entry's own agents, or the "default"
    // agent standing for the lip-synced one.
    void GiveToAgents(const PhonemeTable::PhonemeEntry& entry, bool isAnimation, int index) {
        const Handle<Chore>& choreHandle = entry.mAnimation.mhChore;
        Chore* chore = !isAnimation && choreHandle.GetHandleObjectInfo() != nullptr ? choreHandle.GetObject() : nullptr;
        if (chore != nullptr) {
            DCArray<String> names;
            chore->GetAgentNames(names);
            for (const String& name : names)
                AgentNamed(name)->AddResourceIndex(index);
            return;
        }
        // If the chore already has an agent under the lip-synced agent's own name, that one is
        // used and no remap is written. Otherwise a "default" agent takes its place, is indexed
        // under the real name so later phonemes find it, and the remap tells ChoreInst::Create who
        // "default" is.
        auto found = mAgents.find(mAgentName);
        ChoreAgent* agent = nullptr;
        if (found != mAgents.end()) {
            agent = found->second;
        } else {
            agent = AgentNamed(String("default"));
            mAgents[mAgentName] = agent;
            mRemap[String("default")] = mAgentName;
        }
        agent->AddResourceIndex(index);
    }
};

// A record's callback on a controller (its stop or fade-end list): the controller is the
// argument, as a PlaybackController*.
class PhonemeDataCallback final : public FunctionBase {
public:
    using Method = void (PhonemeAnimationData::*)(PlaybackController*);
    PhonemeDataCallback(PhonemeAnimationData* record, Method method) : mpRecord(record), mMethod(method) {}
    // Two callbacks are equal when record and method match, not when they are the same object.
    // This lets a temporary on the stack serve as the probe that removes the heap-allocated one
    // from a controller's list.
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const PhonemeDataCallback*>(&other);
        return same != nullptr && same->mpRecord == mpRecord && same->mMethod == mMethod;
    }
    void* GetBoundObject() const override { return mpRecord; }
    void Call(void* argument, MetaClassDescription*) override {
        // The list passes the address of a controller pointer, hence the extra dereference. The
        // value is read before the call because the method may delete this object.
        PlaybackController* controller = argument != nullptr ? *static_cast<PlaybackController**>(argument) : nullptr;
        (mpRecord->*mMethod)(controller);  // may remove this callback: nothing after it
    }

private:
    PhonemeAnimationData* mpRecord;
    Method mMethod;
};

// Removing an equal callback before adding keeps repeated table switches from piling up
// registrations on a controller that stays in use.
void PhonemeDataWatchFade(PhonemeAnimationData* record, PlaybackController& controller) {
    PhonemeDataCallback probe(record, &PhonemeAnimationData::OnFadeFinished);
    controller.mFadeEndCallbacks.RemoveCallback(&probe);
    controller.mFadeEndCallbacks.AddCallback(new PhonemeDataCallback(record, &PhonemeAnimationData::OnFadeFinished));
}

void PhonemeDataUnwatchFade(PhonemeAnimationData* record, PlaybackController& controller) {
    PhonemeDataCallback probe(record, &PhonemeAnimationData::OnFadeFinished);
    controller.mFadeEndCallbacks.RemoveCallback(&probe);
}

bool PhonemeDataNewStyleIdles() { return PhonemeDataPrefBool("Use New Style Idles", false); }

// Under new style idles, the agent's style idle's set in its facial style-idle set; else null.
PropertySet* PhonemeDataStyleIdleSet(const Ptr<Agent>& agent) {
    if (!agent || !PhonemeDataNewStyleIdles())
        return nullptr;
    PropertySet* props = agent->GetAgentProperties();
    const String* idle = props != nullptr ? props->GetKeyValue<String>(Symbol("Style Idle"), true) : nullptr;
    LipSync2* module = LipSync2::Find(*agent);
    PropertySet* styles = module != nullptr && module->mhStyleIdleProps.GetHandleObjectInfo() != nullptr
                              ? module->mhStyleIdleProps.GetObject()
                              : nullptr;
    return styles != nullptr && idle != nullptr ? styles->GetKeyValue<PropertySet>(Symbol(idle->c_str()), true) : nullptr;
}

// The cross-fade time between tables: 0.25 s, or under new style idles the agent's style
// idle's "Style Idle- Transition Time Override" when it is 0 or more.
float PhonemeDataTransitionTime(const Ptr<Agent>& agent) {
    constexpr float kDefault = PhonemeAnimationData::kDefaultRampSeconds;
    PropertySet* style = PhonemeDataStyleIdleSet(agent);
    const float* time =
        style != nullptr ? style->GetKeyValue<float>(Symbol("Style Idle- Transition Time Override"), true) : nullptr;
    // An override of 0 is valid and makes the switch immediate in PhonemeDataFade; a negative one
    // counts as unset. So 0.4 gives 0.4 s, and -1 gives 0.25 s.
    return time != nullptr && *time >= 0.0f ? *time : kDefault;
}

// The map a table's chore blends through: under new style idles the style idle's "Style Idle-
// Transition Map" (any handle; the map's type lives with the acting system), else none.
HandleBase PhonemeDataTransitionMap(const Ptr<Agent>& agent) {
    PropertySet* style = PhonemeDataStyleIdleSet(agent);
    const Symbol key("Style Idle- Transition Map");
    MetaClassDescription* type = style != nullptr ? style->GetKeyValueType(key) : nullptr;
    void* value = type != nullptr ? style->GetKeyValuePtr(key, true) : nullptr;
    // The value arrives as an untyped pointer, so the handle flag of its type is what makes the
    // cast below valid. Any other kind of value yields an empty handle.
    if (value == nullptr || (type->mFlags & kMetaClass_Handle) == 0)
        return HandleBase();
    return *static_cast<const HandleBase*>(value);
}

// A fade to `to` over `seconds`, paused at its end; at once for no time.
void PhonemeDataFade(PlaybackController& controller, float to, float seconds) {
    if (seconds <= 0.0f) {
        controller.SetContribution(to);
        controller.PlayPaused();
        return;
    }
    // Starts from the contribution in effect now, so a fade that interrupts another at 0.6 goes on
    // from 0.6 instead of jumping.
    controller.FadeContribution(seconds, controller.GetEffectiveContribution(), to, true, 2);
}

}  // namespace

// The callbacks on the controllers and the sync values on the chore agent instance hold plain
// pointers into this record, so they have to be gone before its memory is.
PhonemeAnimationData::~PhonemeAnimationData() { Clear(); }

// Names the cached chore by animation and table together, so each pairing gets its own entry. The
// buffer has room to spare: two 64-bit numbers of at most 20 digits, ".chore" and the terminator
// need 47 characters.
String PhonemeAnimationData::PhonemeChoreName(const Handle<Animation>& animation, const Handle<PhonemeTable>& table) {
    char text[64];
    std::snprintf(text, sizeof(text), "%" PRIu64 "%" PRIu64 ".chore", animation.GetObjectName().GetCRC(),
                  table.GetObjectName().GetCRC());
    return String(text);
}

void PhonemeAnimationData::Bind(const Ptr<Agent>& agent, const Ptr<PlaybackController>& lineController,
                                const Ptr<PlaybackController>& lipSyncController, const Handle<Animation>& animation,
                                ChoreAgentInst* voiceAgentInst, const ChoreResource* voiceResource) {
    mpController = lipSyncController;
    mpLineController = lineController;
    if (mpController)
        mpController->mStopCallbacks.AddCallback(new PhonemeDataCallback(this, &PhonemeAnimationData::OnControllerStopped));
    // A set mpAgent marks a record that already has its line. A later Bind then changes only the
    // two controllers and keeps the first agent, animation, chore agent instance and voice start.
    if (mpAgent)
        return;
    mpAgent = agent;
    mhAnimation = animation;
    mpChoreAgentInst = voiceAgentInst;
    if (voiceResource != nullptr && voiceResource->mBlocks.GetSize() > 0)
        mVoiceStartTime = voiceResource->mBlocks[0].mStartTime;
}

Handle<Chore> PhonemeAnimationData::BuildPhonemeChore(const Handle<PhonemeTable>& tableHandle, Map<String, String>& remap) {
    PhonemeTable* table = tableHandle.GetHandleObjectInfo() != nullptr ? tableHandle.GetObject() : nullptr;
    if (table == nullptr)
        return Handle<Chore>();
    const String name = PhonemeChoreName(mhAnimation, tableHandle);
    const ResourceAddress address(Symbol(name.c_str()), ResourceAddress::eScheme_Cache);
    HandleObjectCache* cache = HandleObjectCache::Get();
    Handle<Chore> cached(cache != nullptr ? cache->FindHandle(address) : HandleBase());
    // The cache may know the address while its object is not loaded. Such a handle is kept and
    // gets the newly built chore near the end of this method.
    if (cached.GetHandleObjectInfo() != nullptr && cached.GetHandleObjectPointer() != nullptr)
        return ReuseCachedChore(cached);
    const KeyframedValue<PhonemeKey>* track = PhonemeDataTrack(mhAnimation);
    if (track == nullptr || track->mSamples.IsEmpty())
        return Handle<Chore>();
    // A failed load is only reported; the chore is still built with whatever did load.
    if (Meta_RunOperation(eMetaOperation_LoadDependants, table, GetTypeDescription<PhonemeTable>(), nullptr, nullptr) !=
            eMetaOp_Succeed &&
        !table->mName.empty())
        ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", table->mName.c_str());

    auto* chore = new Chore();
    chore->mName = name;
    const bool buffers = PhonemeDataLineBuffers();
    // The usable end of the line: a 3.0 s line with an end buffer of 0.2 ends at 2.8. Without a
    // line controller the length counts as 0.
    const float lineEnd = (mpLineController ? mpLineController->GetLength() : 0.0f) -
                          PhonemeDataPrefFloat("Lipsync Line End Buffer");
    const float offset = PhonemeDataOffset(*track);
    float length = offset + lineEnd;
    float holdEnd = 0.0f;
    int32_t priority = 1;
    float latestStart = 0.0f;
    const String agentName = mpAgent ? mpAgent->GetName() : String();
    PhonemeDataBuild build{*chore, *table, agentName, remap, {}, 0};
    const Symbol defaultPhoneme("Default");
    for (const auto& sample : track->mSamples) {
        const PhonemeKey& key = sample.mValue;
        const float start = offset + sample.mTime;
        // "Default" keys get no resource of their own, because one resource for that phoneme is
        // laid under the whole line after the loop.
        if (key.mPhoneme == defaultPhoneme)
            continue;
        if (!buffers && start > lineEnd)
            continue;  // after the line's end: the fit would run it backwards
        // A key that starts later gets a higher priority than those before it, and keys with the
        // same start share one. Starts of 0.1, 0.1 and 0.3 give priorities 2, 2 and 3; a key at 0
        // stays at 1, still above the "Default" resource's 0.
        if (start > latestStart) {
            ++priority;
            latestStart = start;
        }
        PhonemeTable::PhonemeEntry& entry = PhonemeDataEntry(*table, key.mPhoneme);
        const bool isAnimation =
            entry.mAnimation.mhAnim.GetHandleObjectInfo() != nullptr && entry.mAnimation.mhAnim.GetObject() != nullptr;
        const int index = chore->AddResource(entry.mAnimation.GetObjectName(),
                                             isAnimation ? GetTypeDescription<Animation>() : GetTypeDescription<Chore>(), 3);
        // Has to come between AddResource and GiveToAgents, so that agents the chore has gained
        // are found by name and not added a second time.
        build.NoteAgents();
        build.GiveToAgents(entry, isAnimation, index);
        Ptr<ChoreResource> resource = chore->GetResource(index);
        resource->SetPriority(priority);
        float scale = 1.0f;
        const float duration = entry.mTimeScalar * key.mHoldTime + key.mFadeInTime + key.mFadeOutTime;
        // Without line buffers, a key that would run past the line's end is scaled down: a start
        // of 2.7, a duration of 0.4 and a line end of 2.8 give 0.25. The skip above keeps the
        // result from going negative. With buffers on, the scale stays 1 and the chore's length
        // grows instead.
        if (!buffers && duration > 0.0f && start + duration > lineEnd)
            scale = (lineEnd - start) / duration;
        // The three factors may multiply to more than full contribution, so the product is capped:
        // 1.5 * 0.8 * 1.0 is 1.2 and becomes 1.
        const float peak = std::min(1.0f, entry.mContributionScalar * key.mTargetContribution * table->mContributionScaler);
        if (KeyframedValue<float>* contribution = PhonemeDataContribution(*resource)) {
            // The key becomes a rise, a hold and a fall. Starting at 1.0 with a fade-in of 0.1, a
            // hold of 0.2, a fade-out of 0.1 and a scale of 1, the samples lie at 1.0, 1.1, 1.3
            // and 1.4.
            const float a = start + scale * key.mFadeInTime;
            const float h = a + scale * key.mHoldTime;
            const float e = h + scale * key.mFadeOutTime;
            contribution->AddSample(start, 0.0f, eTangentFlat);
            contribution->AddSample(a, peak, eTangentSmooth);
            contribution->AddSample(h, peak, eTangentSmooth);
            contribution->AddSample(e, 0.0f, eTangentFlat);
            holdEnd = h;
            length = std::max(length, e);
        }
    }
    chore->SetLength(length);
    // The lip-sync controller has to last as long as the chore, because the table controllers take
    // their time from it.
    if (mpController)
        mpController->SetLength(length);

    // The "Default" phoneme covers the line, under every agent.
    PhonemeTable::PhonemeEntry& fallback = PhonemeDataEntry(*table, defaultPhoneme);
    const bool fallbackIsAnimation =
        fallback.mAnimation.mhAnim.GetHandleObjectInfo() != nullptr && fallback.mAnimation.mhAnim.GetObject() != nullptr;
    const int defaultIndex = chore->AddResource(fallback.mAnimation.GetObjectName(),
                                                fallbackIsAnimation ? GetTypeDescription<Animation>() : GetTypeDescription<Chore>(), 0);
    Ptr<ChoreResource> defaultResource = chore->GetResource(defaultIndex);
    defaultResource->SetPriority(0);
    // "Default" rises over the first 0.25 s and falls over the last 0.25 s before the final key's
    // hold ends. With that hold ending at 2.0, the samples lie at 0, 0.25, 1.75 and 2.0.
    if (KeyframedValue<float>* contribution = PhonemeDataContribution(*defaultResource)) {
        contribution->AddSample(0.0f, 0.0f, eTangentFlat);
        contribution->AddSample(kDefaultRampSeconds, 1.0f, eTangentFlat);
        contribution->AddSample(holdEnd - kDefaultRampSeconds, 1.0f, eTangentFlat);
        contribution->AddSample(holdEnd, 0.0f, eTangentFlat);
    }
    // Runs after the loop, when every agent that got a phoneme is in the index.
    for (auto& agent : build.mAgents)
        agent.second->AddResourceIndex(defaultIndex);

    if (buffers) {
        // Chore time 0 lies `offset` before the voice starts, so the window opens that much
        // earlier. A start buffer of 0.1, a voice start of 0.5 and an offset of 0.2 open it at
        // 0.4, and a length of 3.0 closes it at 3.4.
        const float s = PhonemeDataPrefFloat("Lipsync Line Start Buffer") + mVoiceStartTime - offset;
        SetSyncWindow(s, s + length);
    }
    // Only the cache can give the chore a handle; without one the chore is freed and the caller
    // gets an empty handle.
    if (cache == nullptr) {
        delete chore;
        return Handle<Chore>();
    }
    // Filling the existing handle info keeps one entry per address, so handles already pointing at
    // it see the new chore.
    if (cached.GetHandleObjectInfo() != nullptr) {
        cached.GetHandleObjectInfo()->SetHandleObjectPointer(chore);
        return cached;
    }
    Handle<Chore> made(cache->GetTable().FindOrAddObject(address, chore, GetTypeDescription<Chore>()));
    // If the table answers with an object it already had under this address, the new chore was not
    // taken over and is freed here.
    if (made.GetHandleObjectPointer() != chore)
        delete chore;
    return made;
}

// A cached chore brings its curves but not what belongs to this record: the length of its lip-sync
// controller and its sync window. Both are worked out again here from the chore's length and the
// line's first key.
Handle<Chore> PhonemeAnimationData::ReuseCachedChore(const Handle<Chore>& cached) {
    if (!mTimeSync.mSamples.IsEmpty() || !mContributionSync.mSamples.IsEmpty() || mpChoreAgentInst == nullptr)
        return cached;
    const KeyframedValue<PhonemeKey>* track = PhonemeDataTrack(mhAnimation);
    if (track == nullptr || track->mSamples.IsEmpty())
        return Handle<Chore>();
    const float offset = PhonemeDataOffset(*track);
    const Chore* chore = cached.GetObject();
    const float length = chore != nullptr ? chore->mLength : 0.0f;
    if (mpController)
        mpController->SetLength(length);
    if (PhonemeDataLineBuffers()) {
        const float s = PhonemeDataPrefFloat("Lipsync Line Start Buffer") + mVoiceStartTime - offset;
        SetSyncWindow(s, s + length);
    }
    return cached;
}

void PhonemeAnimationData::SetSyncWindow(float start, float end) {
    // The first window wins. Tables used later for the same line share the lip-sync controller,
    // and a second set of samples or entries for it would be added on top of the first.
    if (!mTimeSync.mSamples.IsEmpty() || !mContributionSync.mSamples.IsEmpty() || mpChoreAgentInst == nullptr)
        return;
    mTimeSync.AddSample(start, 0.0f, eTangentKnot);
    mTimeSync.AddSample(end, 1.0f, eTangentKnot);
    mContributionSync.AddSample(start, 0.0f, eTangentStepped);
    mContributionSync.AddSample(start + kWindowEdgeSeconds, 1.0f, eTangentStepped);
    mContributionSync.AddSample(end - kWindowEdgeSeconds, 1.0f, eTangentStepped);
    mContributionSync.AddSample(end, 1.0f, eTangentKnot);
    // The chore agent instance receives the addresses of this record's own curves. The record must
    // therefore stay where it is in memory until Clear has removed these entries.
    mpChoreAgentInst->mTimeSyncValues.push_back({mpController, &mTimeSync});
    mpChoreAgentInst->mContributionSyncValues.push_back({mpController, &mContributionSync});
}

// May run more than once, since each part is skipped when it is already empty. The fade callbacks
// come off before Stop, so stopping a table controller cannot call back into this record through
// them.
void PhonemeAnimationData::Clear() {
    for (auto& [name, controller] : mTableControllers) {
        PhonemeDataUnwatchFade(this, *controller);
        controller->RemoveObjData<ChoreInst>(Symbol());
        controller->Stop();
    }
    mTableControllers.clear();
    mContributionSync.mSamples.ClearElements();
    mTimeSync.mSamples.ClearElements();
    if (mpChoreAgentInst != nullptr) {
        // Entries are found by their controller, so this has to happen before mpController is
        // reset below.
        PhonemeDataRemoveSyncValues(mpChoreAgentInst->mTimeSyncValues, mpController.Get());
        PhonemeDataRemoveSyncValues(mpChoreAgentInst->mContributionSyncValues, mpController.Get());
    }
    if (mpController) {
        PhonemeDataCallback probe(this, &PhonemeAnimationData::OnControllerStopped);
        mpController->mStopCallbacks.RemoveCallback(&probe);
    }
    mpController = nullptr;
    mpLineController = nullptr;
    mpChoreAgentInst = nullptr;
}

void PhonemeAnimationData::OnControllerStopped(PlaybackController*) {
    // Clear removes this callback (the one running): nothing after it.
    Clear();
}

void PhonemeAnimationData::OnFadeFinished(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // The cross-fade is over: its mixers blend without the style idle's transition map again.
    controller->SetListenerSource(HandleBase());
    // SwitchTable and BeginTransitionBlend raise the incoming table one above the other. Returning
    // to the rest priority after the fade keeps the numbers from climbing with each table change.
    controller->SetPriority(kRestPriority);
    PhonemeDataUnwatchFade(this, *controller);  // deletes the running callback: last
}

// Answers a borrowed pointer that is good only while mTableControllers holds the controller, so it
// must not be kept across Clear.
PlaybackController* PhonemeAnimationData::FindTableController(const Handle<PhonemeTable>& table) const {
    auto found = mTableControllers.find(table.GetObjectName());
    return found != mTableControllers.end() ? found->second.Get() : nullptr;
}

Ptr<PlaybackController> PhonemeAnimationData::CreateTableController(const Handle<PhonemeTable>& table) {
    if (table.GetHandleObjectInfo() == nullptr || table.GetObject() == nullptr || !mpController)
        return Ptr<PlaybackController>();
    Map<String, String> remap;
    Handle<Chore> chore = BuildPhonemeChore(table, remap);
    if (chore.GetHandleObjectInfo() == nullptr || chore.GetObject() == nullptr)
        return Ptr<PlaybackController>();
    // A reused chore leaves the remap empty, because the agents were worked out when it was built.
    // "default" must still lead to this record's agent.
    if (remap.empty() && mpAgent)
        remap[String("default")] = mpAgent->GetName();
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetParent(mpController);
    controller->FollowParentTime();
    // Starts silent; the caller decides whether to fade it in or set its contribution outright.
    controller->SetContribution(0.0f);
    Scene* scene = mpAgent ? mpAgent->GetScene() : nullptr;
    if (ChoreInst::Create(chore.GetObject(), scene, kRestPriority, &remap, controller.Get(), false, true, 0xFFFFFFFFu,
                          PhonemeDataTransitionMap(mpAgent)) == nullptr)
        return Ptr<PlaybackController>();
    // The map's reference keeps the controller alive. Callers take only the plain pointer from the
    // returned Ptr, which is gone at the end of their statement.
    mTableControllers[table.GetObjectName()] = controller;
    return controller;
}

void PhonemeAnimationData::SwitchTable(const Handle<PhonemeTable>& oldTable, const Handle<PhonemeTable>& newTable) {
    if (!mpController)
        return;
    float seconds = PhonemeDataTransitionTime(mpAgent);
    int32_t priority = kRestPriority;
    if (PlaybackController* old = FindTableController(oldTable)) {
        priority = old->GetPriority();
        PhonemeDataWatchFade(this, *old);
        PhonemeDataFade(*old, 0.0f, seconds);
    } else {
        // With no old table playing there is nothing to fade from, so the new one goes to full
        // contribution at once.
        seconds = 0.0f;
    }
    PlaybackController* incoming = FindTableController(newTable);
    if (incoming == nullptr)
        incoming = CreateTableController(newTable).Get();
    // By now the old table is already fading out, and it goes on doing so when the new table
    // yields no chore.
    if (incoming == nullptr)
        return;
    if (PhonemeDataNewStyleIdles())
        incoming->SetPriority(priority + 1);
    PhonemeDataWatchFade(this, *incoming);
    PhonemeDataFade(*incoming, 1.0f, seconds);
}

// Here `current` is the table being left and `newTable` the one coming in; in BlendTransition and
// EndTransition `current` is the incoming one.
void PhonemeAnimationData::BeginTransitionBlend(const Handle<PhonemeTable>& current, float outgoing,
                                                const Handle<PhonemeTable>& newTable, float incoming) {
    if (!mpController)
        return;
    int32_t priority = kRestPriority;
    if (PlaybackController* controller = FindTableController(current)) {
        priority = controller->GetPriority();
        PhonemeDataUnwatchFade(this, *controller);
        // A fade still running would compete with the contributions set each frame, so it is
        // dropped along with its end callback.
        controller->mFlags.Clear(ePlaybackFading);
        // The outgoing side may only fall and the incoming side only rise, so the blend starts
        // without a jump. A table in effect at 0.6 stays at 0.6 when `outgoing` is 1.0.
        controller->SetContribution(std::min(outgoing, controller->GetEffectiveContribution()));
    }
    PlaybackController* next = FindTableController(newTable);
    if (next == nullptr)
        next = CreateTableController(newTable).Get();
    if (next == nullptr)
        return;
    next->SetPriority(priority + 1);
    PhonemeDataUnwatchFade(this, *next);
    next->mFlags.Clear(ePlaybackFading);
    next->SetContribution(std::max(incoming, next->GetEffectiveContribution()));
}

void PhonemeAnimationData::AdvanceFades() {
    const float seconds = FrameTimer::Get().GetFrameTime();
    // Copied first: a fade's end runs callbacks, which may change the table controllers.
    std::vector<Ptr<PlaybackController>> fading;
    for (const auto& [name, controller] : mTableControllers)
        if (controller && controller->mFlags.Test(ePlaybackFading))
            fading.push_back(controller);
    // The copied Ptrs also keep each controller alive if a callback empties the map during this
    // loop.
    for (const Ptr<PlaybackController>& controller : fading)
        controller->AdvanceFade(seconds);
}

void PhonemeAnimationData::FollowLipSyncTime() {
    // The table controllers rest paused (the frame pass leaves their fades to AdvanceFades), and
    // a paused controller's own time does not move: without this their phoneme chores would
    // stand at time 0 and the mouth would never move.
    if (!mpController)
        return;
    const float time = mpController->GetTime();
    for (const auto& [name, controller] : mTableControllers)
        if (controller)
            controller->SetTime(time);
}

void PhonemeAnimationData::BlendTransition(const Handle<PhonemeTable>& previous, float outgoing,
                                           const Handle<PhonemeTable>& current, float incoming) {
    // Fades move first, so the comparisons below see this frame's contributions.
    AdvanceFades();
    // Progress is not undone if the agent's values waver: at an effective 0.5, an `incoming` of
    // 0.4 leaves 0.5 in place. The previous table is held down in the same way.
    if (PlaybackController* controller = FindTableController(current))
        controller->SetContribution(std::max(incoming, controller->GetEffectiveContribution()));
    if (PlaybackController* controller = FindTableController(previous))
        controller->SetContribution(std::min(outgoing, controller->GetEffectiveContribution()));
}

// Sets the end state outright, wherever the blend had got to: the previous table at 0 and the
// current one at 1. The current table comes last, so if both handles name the same table it ends
// at 1.
void PhonemeAnimationData::EndTransition(const Handle<PhonemeTable>& previous, const Handle<PhonemeTable>& current) {
    const auto rest = [](PlaybackController* controller, float contribution) {
        if (controller == nullptr)
            return;
        controller->SetContribution(contribution);
        // The transition is over: its mixers drop the style idle's transition map.
        controller->SetListenerSource(HandleBase());
        controller->SetPriority(kRestPriority);
        controller->PlayPaused();
    };
    rest(previous.GetHandleObjectInfo() != nullptr && previous.GetObject() != nullptr ? FindTableController(previous)
                                                                                       : nullptr,
         0.0f);
    rest(current.GetHandleObjectInfo() != nullptr && current.GetObject() != nullptr ? FindTableController(current) : nullptr,
         1.0f);
}
