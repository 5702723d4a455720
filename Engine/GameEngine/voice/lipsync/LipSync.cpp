/*
 * Turns the phoneme keys set on an agent into timed contributions of mouth animations. SetAgent
 * hooks the handlers to the agent's property set: a table change picks or builds a TableEntry, a
 * phoneme key takes a KeyInstance from that entry and starts it, and Update shapes the playing
 * keys and returns ended ones to the idle pool. The values of a table's phonemes are gathered in
 * the mixers of one Animation, applied to the agent under the table's controller. mTables owns the
 * entries and mCurrentTable only points into it, so an entry may not be erased while it is
 * current.
 */
#include "voice/lipsync/LipSync.h"

#include "voice/lipsync/LipSync2.h"

#include "animation/chores/AnimationManager.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

namespace {

const Symbol kLipSyncPhonemeKey("Phoneme");
const Symbol kLipSyncOverrideKey("Phoneme Override");
const Symbol kLipSyncTableKey("Phoneme Table");
const Symbol kLipSyncEnableKey("Phoneme Enable");
const Symbol kLipSyncMumbleKey("Mumble Mouth Animation");
const Symbol kLipSyncBaseKey("Phoneme Base Animation");
const Symbol kLipSyncPoseName("SkeletonPose");
// Apply flags of a table's animation: the agent's values and its skeleton.
constexpr uint32_t kLipSyncApplyMask = 5;
constexpr int kLipSyncSkeletonPoseKind = 3;
constexpr int kLipSyncCompoundKind = 8;
constexpr int32_t kLipSyncCompoundFlag = 0x4000;
constexpr int32_t kLipSyncCompoundCopiedFlags = 0x180000;

// The Catmull-Rom segment through p0..p3 at t.
float LipSyncSpline(float p0, float p1, float p2, float p3, float t) {
    // The cubic in Horner form: t = 0 gives p1 and t = 1 gives p2, while p0 and p3 only shape the
    // slopes there. Segments that share their points therefore join without a jump.
    const float c0 = p1;
    const float c1 = 0.5f * (p2 - p0);
    const float c2 = 0.5f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3);
    const float c3 = 0.5f * (3.0f * p1 - p0 - 3.0f * p2 + p3);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

float LipSyncClamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// The mixer of the entry's animation that takes `value`: found by name, type and kind, or
// made for the value's type and appended.
AnimationValueInterfaceBase* LipSyncMixerFor(Animation& animation, AnimationValueInterfaceBase& value) {
    MetaClassDescription* type = value.GetValueDescription();
    // Looked up first so that values of the same name from several phonemes can share a mixer
    // instead of each getting its own.
    if (AnimationValueInterfaceBase* found = animation.FindAnimatedValue(value.mName, type, value.GetType(), 0))
        return found;
    MakeAnimatedValueData make;
    if (Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make) != eMetaOp_Succeed ||
        make.mpResult == nullptr)
        return nullptr;
    make.mpResult->mName = value.mName;
    make.mpResult->mFlags = value.mFlags & ~kLipSyncCompoundFlag;
    // The animation's list holds the reference that keeps the new mixer alive; the plain pointer
    // returned here relies on it.
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(make.mpResult));
    return make.mpResult;
}

void LipSyncAddToMixer(Animation& animation, const Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value) {
    // A value whose type yields no mixer is left out silently, and the phoneme still plays with
    // its other values.
    if (AnimationValueInterfaceBase* mixer = LipSyncMixerFor(animation, *value))
        mixer->AddValue(controller.Get(), value, HandleBase(), nullptr);
}

void LipSyncFinish(const Ptr<PlaybackController>& controller) {
    if (controller && !controller->mFlags.Test(ePlaybackNoUpdate))
        controller->Finish();
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LipSync>::Get() { return MetaBuildDescription<LipSync>(&LipSync::Describe); }

void LipSync::Describe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    // Made only by its attach routine: a copy through the description would hold the agent's
    // key callbacks without having registered them.
    desc->mpLifecycle = &AgentModuleLifecycle<LipSync>::kTable;
    MetaMemberList members(desc);
    // The current table is a plain pointer into mTables: described like any pointer, not stored.
    members.Add(sMembers[0], "mAgent", KV_META_OFFSET_OF(LipSync, mAgent), GetTypeDescription<Ptr<PtrBase>>(),
                kMetaMember_NotSerialized);
    members.Add(sMembers[1], "mCurrentTable", KV_META_OFFSET_OF(LipSync, mCurrentTable),
                GetTypeDescription<Ptr<PtrBase>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[2], "mCurrentKey", KV_META_OFFSET_OF(LipSync, mCurrentKey), GetTypeDescription<PhonemeKey>());
}

// ---- Module set ----------------------------------------------------------------------------

void LipSync::Register() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &LipSync::AttachToAgent);
}

// The defaults leave a fresh agent at rest: without a table, OnPhonemeKey merely records the empty
// key, and the enable value matches the initial mbEnabled, so its handler returns at once.
void LipSync::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kLipSyncPhonemeKey, PhonemeKey());
    set.SetKeyValue(kLipSyncOverrideKey, PhonemeKey());
    set.SetKeyValue(kLipSyncTableKey, Handle<PhonemeTable>());
    set.SetKeyValue(kLipSyncEnableKey, true);
    set.SetKeyValue(kLipSyncMumbleKey, AnimOrChore());
    set.SetKeyValue(kLipSyncBaseKey, AnimOrChore());
}

void LipSync::WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void LipSync::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new LipSync();
    module->SetAgent(agent);
    // A null result is taken to mean that the node did not accept the module, which is then still
    // owned here. Deleting it also removes the key callbacks that SetAgent has registered, through
    // Detach in the destructor.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
    // The same set brings in the second generation: voice playback picks one per line.
    LipSync2::AttachToAgent(agent, moduleSet);
}

// ---- Keys ----------------------------------------------------------------------------------

float LipSync::ShapeContribution(const KeyInstance& key, float elapsed) {
    const float m = key.mTarget, a = key.mFadeIn, h = key.mHold, f = key.mFadeOut;
    // Tested first so that a phase of zero length never divides: with f = 0 the fade-out line is
    // not reached, and with a = 0 or h = 0 the comparisons below fail for every elapsed time from
    // 0 up.
    if (elapsed >= a + h + f)
        return 0.0f;
    // Example: m = 0.8 and a = 0.25 give t = 0.5 after 0.125 s, and the curve is then halfway up,
    // at 0.4.
    if (elapsed < a)
        return LipSyncSpline(0.0f, 0.0f, m, m, LipSyncClamp01(elapsed / a));
    // Both ends of the hold are exactly m, but the outer points of 0 make the curve arch between
    // them: t = 0.5 gives 1.125 m, which is 0.9 for m = 0.8.
    if (elapsed < a + h)
        return LipSyncSpline(0.0f, m, m, 0.0f, LipSyncClamp01((elapsed - a) / h));
    return LipSyncSpline(m, m, 0.0f, 0.0f, LipSyncClamp01((elapsed - a - h) / f));
}

// Finishes the table's controller and those of playing and idle keys alike, so that dropping an
// entry from mTables leaves no controller of it running.
LipSync::TableEntry::~TableEntry() {
    LipSyncFinish(mpTableController);
    for (auto& key : mActive)
        LipSyncFinish(key->mpController);
    for (auto& [phoneme, key] : mFree)
        LipSyncFinish(key->mpController);
}

std::unique_ptr<LipSync::TableEntry> LipSync::CreateEntry(const Handle<PhonemeTable>& table) {
    auto entry = std::make_unique<TableEntry>();
    entry->mpTableController = new PlaybackController();
    entry->mpTableController->SetName(table.GetObjectName());
    entry->mpTableController->SetLength(1.0f);
    entry->mpTableController->SetContribution(mbEnabled ? 1.0f : 0.0f);
    entry->mpTableController->SetLooping(true);
    entry->mpTableController->SetPriority(kIdlePriority);
    // Set before the loop, because CreateKeyInstance reads the phoneme's name, length and
    // animation from entry.mhTable. The table controller has to be ready as well: key controllers
    // take it as parent and copy its priority.
    entry->mhTable = table;
    Set<Symbol> phonemes;
    if (const PhonemeTable* loaded = entry->mhTable.GetObject())
        loaded->GetValidPhonemes(&phonemes);
    // One idle instance per valid phoneme is made ahead of time, so that a first key needs no
    // animation resolved while the scene plays. Phonemes for which no instance can be made are
    // skipped.
    for (const Symbol& phoneme : phonemes)
        if (std::unique_ptr<KeyInstance> key = CreateKeyInstance(*entry, phoneme))
            entry->mFree.emplace(phoneme, std::move(key));
    return entry;
}

// Runs once the entry is stored in mTables. The animation is handed over by address, which stays
// fixed because the map holds the entry through a unique_ptr. The controller is started even when
// there is no animation manager.
void LipSync::BindEntry(TableEntry& entry) {
    AnimationManager* manager = mAgent ? AnimationManager::GetOrCreate(mAgent->GetNode()) : nullptr;
    if (manager != nullptr) {
        manager->SetAgent(mAgent);
        manager->ApplyAnimation(entry.mpTableController, &entry.mAnimation, kLipSyncApplyMask, HandleBase());
    }
    entry.mpTableController->Play();
}

std::unique_ptr<LipSync::KeyInstance> LipSync::CreateKeyInstance(TableEntry& entry, const Symbol& phoneme) {
    const PhonemeTable* table = entry.mhTable.GetObject();
    if (table == nullptr || table->GetEntryName(phoneme).IsEmpty())
        return nullptr;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetName(table->GetEntryName(phoneme));
    controller->SetParent(entry.mpTableController);
    controller->SetLooping(true);
    // Starts at 0 so that an instance waiting in the pool contributes nothing; UpdateKeys raises
    // it once a key plays.
    controller->SetContribution(0.0f);
    controller->SetLength(table->GetEntryLength(phoneme));
    controller->SetPriority(entry.mpTableController->GetPriority());
    Animation* shown = table->ResolveAnimation(phoneme, mAgent, controller);
    if (shown == nullptr) {
        controller->Stop();
        return nullptr;
    }
    auto key = std::make_unique<KeyInstance>();
    key->mpController = controller;
    key->mPhoneme = phoneme;
    // Skeleton poses go into one compound value; every other value into the entry's mixer.
    SkeletonPoseCompoundValue* compound = nullptr;
    for (int32_t i = 0; i < shown->mValues.GetSize(); ++i) {
        Ptr<AnimationValueInterfaceBase> value = shown->mValues[i];
        if (!value)
            continue;
        if (value->GetType() == kLipSyncSkeletonPoseKind) {
            // Made at the first skeleton pose, whose flags alone are carried over, so an animation
            // without poses gets no compound.
            if (compound == nullptr) {
                compound = new SkeletonPoseCompoundValue();
                // Every compound bears the same name, so the poses of different phonemes are
                // looked up under one name when their mixer is chosen.
                compound->mName = kLipSyncPoseName;
                compound->mFlags = kLipSyncCompoundFlag | (value->mFlags & kLipSyncCompoundCopiedFlags);
                compound->SetType(kLipSyncCompoundKind);
            }
            compound->AddValue(value.Get(), 1.0f);
            continue;
        }
        LipSyncAddToMixer(entry.mAnimation, controller, value);
    }
    // Added after the loop, when the compound holds all poses of the animation.
    if (compound != nullptr)
        LipSyncAddToMixer(entry.mAnimation, controller, Ptr<AnimationValueInterfaceBase>(compound));
    return key;
}

// Takes an idle instance of the phoneme or makes another when none is left. Two overlapping keys
// of one phoneme thus play on two instances; both return to mFree later, which is why that is a
// multimap.
LipSync::KeyInstance* LipSync::AcquireKeyInstance(TableEntry& entry, const Symbol& phoneme) {
    std::unique_ptr<KeyInstance> key;
    if (auto idle = entry.mFree.find(phoneme); idle != entry.mFree.end()) {
        key = std::move(idle->second);
        entry.mFree.erase(idle);
    } else {
        key = CreateKeyInstance(entry, phoneme);
    }
    if (!key)
        return nullptr;
    key->mpController->Play();
    entry.mActive.push_back(std::move(key));
    // The pointer survives further insertions and the later move to the pool, since only the
    // unique_ptr changes its place. The entry keeps ownership.
    return entry.mActive.back().get();
}

// ---- The module ----------------------------------------------------------------------------

LipSync::~LipSync() {
    // Cleared before the entries it points into are destroyed; destroying them finishes their
    // controllers.
    mCurrentTable = nullptr;
    mTables.clear();
    Detach();
    PlaybackController::ProcessPendingAll();
}

// The callbacks are taken off while mAgent is still set, because the property set is reached
// through it. Without this the set would keep callbacks into a destroyed module.
void LipSync::Detach() {
    if (mAgent)
        if (PropertySet* props = mAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mAgent = nullptr;
}

// Detaching first makes a repeated call move the module from one agent to the next. The callbacks
// are fired only after all are registered, so that the handlers start from the values the agent
// already has.
void LipSync::SetAgent(Agent* agent) {
    Detach();
    mAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = LipSync;
    props->AddKeyCallback(kLipSyncPhonemeKey, MakeTypedMethodCallback(this, &Self::OnPhonemeKey));
    // Both keys share a handler, so an override does not silence the plain key: each starts a
    // contribution of its own, and the later one gets the higher priority.
    props->AddKeyCallback(kLipSyncOverrideKey, MakeTypedMethodCallback(this, &Self::OnPhonemeKey));
    props->AddKeyCallback(kLipSyncTableKey, MakeTypedMethodCallback(this, &Self::OnPhonemeTable));
    props->AddKeyCallback(kLipSyncEnableKey, MakeTypedMethodCallback(this, &Self::OnPhonemeEnable));
    props->FireAllKeyCallbacks(this);
}

void LipSync::OnPhonemeTable(const Handle<PhonemeTable>& table) {
    // Compared by name, so setting the same table again keeps its entry and its playing keys.
    if (mCurrentTable != nullptr && mCurrentTable->mhTable.GetObjectName() == table.GetObjectName())
        return;
    if (table.GetHandleObjectInfo() == nullptr || table.GetObject() == nullptr) {
        mCurrentTable = nullptr;  // the entries stay while their keys play
        return;
    }
    const Symbol name = table.GetObjectName();
    // A table that was left while its keys were still playing is taken up again with its pool, for
    // example on a quick change from one table to another and back.
    if (auto found = mTables.find(name); found != mTables.end()) {
        mCurrentTable = found->second.get();
        return;
    }
    std::unique_ptr<TableEntry> entry = CreateEntry(table);
    mCurrentTable = entry.get();
    mTables[name] = std::move(entry);
    BindEntry(*mCurrentTable);
}

// Only the table controllers are switched. The key controllers below them keep their own
// contribution and their time runs on, and entries built later read mbEnabled in CreateEntry.
void LipSync::OnPhonemeEnable(const bool& enabled) {
    if (enabled == mbEnabled)
        return;
    mbEnabled = enabled;
    for (auto& [name, entry] : mTables)
        entry->mpTableController->SetContribution(enabled ? 1.0f : 0.0f);
}

void LipSync::OnPhonemeKey(const PhonemeKey& key) {
    // Recorded even when no table is current or the phoneme has no animation, so GetCurrentKey
    // tells the last key received, not the last one shown.
    mCurrentKey = key;
    if (mCurrentTable == nullptr)
        return;
    KeyInstance* instance = AcquireKeyInstance(*mCurrentTable, key.mPhoneme);
    if (instance == nullptr)
        return;
    instance->mTarget = key.mTargetContribution;
    instance->mFadeIn = key.mFadeInTime;
    instance->mHold = key.mHoldTime;
    instance->mFadeOut = key.mFadeOutTime;
    instance->mElapsed = 0.0f;
    // The first key after a pause gets 11100, the next 11200. The contribution is still 0 here and
    // first follows the curve in the next Update.
    instance->mpController->SetPriority(mNextPriority);
    mNextPriority += kKeyPriorityStep;
}

void LipSync::UpdateKeys(TableEntry& entry) {
    const float step = FrameTimer::Get().GetFrameTime();
    for (auto it = entry.mActive.begin(); it != entry.mActive.end();) {
        KeyInstance& key = **it;
        const float total = key.mFadeIn + key.mHold + key.mFadeOut;
        if (key.mElapsed < total) {
            key.mpController->SetContribution(ShapeContribution(key, key.mElapsed));
            // Time advances after the contribution is set, so a key's first update shows its start
            // at 0. With a total of 1 s and frames of 0.25 s, the fourth update brings the elapsed
            // time to 1 and retires the key in that same call.
            key.mElapsed += step;
        }
        if (key.mElapsed < total) {
            ++it;
            continue;
        }
        // Back to the free pool, idle.
        key.mElapsed = key.mFadeIn = key.mHold = key.mFadeOut = key.mTarget = 0.0f;
        key.mpController->SetContribution(0.0f);
        key.mpController->SetPriority(kIdlePriority);
        const Symbol phoneme = key.mPhoneme;
        // The instance moves to the pool before its list node is erased, so it lives on with its
        // controller; erase then gives the next node to go on with.
        entry.mFree.emplace(phoneme, std::move(*it));
        it = entry.mActive.erase(it);
    }
}

// Keys are advanced before tables are pruned, so a table that is no longer current goes in the
// same frame as its last key. The current table stays even when idle.
void LipSync::Update() {
    for (auto& [name, entry] : mTables)
        UpdateKeys(*entry);
    size_t playing = 0;
    for (auto it = mTables.begin(); it != mTables.end();) {
        if (it->second.get() != mCurrentTable && it->second->mActive.empty()) {
            it = mTables.erase(it);
            continue;
        }
        playing += it->second->mActive.size();
        ++it;
    }
    // Restarting waits until no table has a playing key; sooner, a new key could rank below an
    // older one that still plays.
    if (playing == 0)
        mNextPriority = kFirstKeyPriority;
}
