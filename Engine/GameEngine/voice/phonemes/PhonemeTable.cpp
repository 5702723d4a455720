/*
 * Maps phoneme names to the animation or chore that shows them, and describes the table and its
 * entries to the type system. The constructor and the two setters add entries; the setters fill
 * one handle and empty the other. Lookups of a single phoneme go through FindEntry, which adds
 * nothing. ResolveAnimation turns an entry into an animation and ties its lifetime to the caller's
 * controller. The operation handlers take the table as an untyped pointer, and loading and
 * preloading go on to the entries' AnimOrChore.
 */
#include "voice/phonemes/PhonemeTable.h"

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

namespace {

// The constructor makes one map key from each name, so a name added here appears in newly
// constructed tables.
constexpr const char* kDefaultPhonemes[] = {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default"};
// The chore agent ResolveAnimation falls back to when the chore has none of the agent's own name.
const Symbol kPhonemeDefaultAgent("default");

// The cast is unchecked, so these handlers may be registered only on PhonemeTable's own
// description.
PhonemeTable& TableOf(void* pObj) { return *static_cast<PhonemeTable*>(pObj); }

// 22: the table takes the given name.
int PhonemeTableSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Without an argument the name stays as it is, and the operation still succeeds.
    if (pUserData != nullptr)
        TableOf(pObj).mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 13: every entry's animation, else its chore, is loaded. A failure is only answered: the
// caller that needs the table whole (the phoneme chore's build) names the table.
int PhonemeTableLoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The loop goes on after a failure: if the second of three entries fails, the third is still
    // loaded and the answer is Fail.
    int result = eMetaOp_Succeed;
    for (auto& entry : TableOf(pObj).mAnimations) {
        if (Meta_RunOperation(eMetaOperation_LoadDependants, &entry.second.mAnimation, GetTypeDescription<AnimOrChore>(),
                              nullptr, pUserData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

// 54: the argument goes on to every entry's animation or chore.
int PhonemeTablePreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The entries' answers are dropped, so a failed preload is not reported to the caller.
    for (auto& entry : TableOf(pObj).mAnimations)
        Meta_RunOperation(eMetaOperation_Preload, &entry.second.mAnimation, GetTypeDescription<AnimOrChore>(), nullptr,
                          pUserData);
    return eMetaOp_Succeed;
}

// The record arrays are static because they must outlive this call. Each addition takes its own
// slot, so a further member or operation also needs a larger array.
void DescribePhonemeTable(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOperations[4];
    desc->mpExt = "ptable";
    desc->mpLifecycle = &MetaStandardLifecycle<PhonemeTable>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_SerializeMembers);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SetName, &PhonemeTableSetName);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_LoadDependants, &PhonemeTableLoadDependants);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_Preload, &PhonemeTablePreload);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(PhonemeTable, mName), GetTypeDescription<String>(),
                kMetaMember_Marker20);
    members.Add(sMembers[1], "mContributionScaler", KV_META_OFFSET_OF(PhonemeTable, mContributionScaler),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "mAnimations", KV_META_OFFSET_OF(PhonemeTable, mAnimations),
                GetTypeDescription<Map<Symbol, PhonemeTable::PhonemeEntry>>());
}

// Entries register no operations of their own: the table's handlers go straight to each entry's
// mAnimation.
void DescribePhonemeEntry(MetaClassDescription* desc) {
    using Entry = PhonemeTable::PhonemeEntry;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mAnimation", KV_META_OFFSET_OF(Entry, mAnimation), GetTypeDescription<AnimOrChore>());
    members.Add(sMembers[1], "mContributionScalar", KV_META_OFFSET_OF(Entry, mContributionScalar),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "mTimeScalar", KV_META_OFFSET_OF(Entry, mTimeScalar), GetTypeDescription<float>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PhonemeTable>::Get() {
    return MetaBuildDescription<PhonemeTable>(&DescribePhonemeTable);
}

MetaClassDescription* MetaTypeDescriptor<PhonemeTable::PhonemeEntry>::Get() {
    return MetaBuildDescription<PhonemeTable::PhonemeEntry>(&DescribePhonemeEntry);
}

// The entries exist but show nothing, so on a new table FindEntry("AA") is not null although there
// is nothing to play.
PhonemeTable::PhonemeTable() {
    for (const char* phoneme : kDefaultPhonemes)
        mAnimations[Symbol(phoneme)] = PhonemeEntry();
}

// An existing entry keeps its scalars. Emptying the chore matters because ResolveAnimation falls
// through to it when the animation gives no object, and would then show the old chore.
void PhonemeTable::SetEntryAnimation(const Symbol& phoneme, const Handle<Animation>& animation) {
    AnimOrChore& shown = mAnimations[phoneme].mAnimation;
    shown.SetChore(Handle<Chore>());
    shown.SetAnimation(animation);
}

// The animation has to be emptied: ResolveAnimation asks for it first, so one left behind would
// hide the new chore.
void PhonemeTable::SetEntryChore(const Symbol& phoneme, const Handle<Chore>& chore) {
    AnimOrChore& shown = mAnimations[phoneme].mAnimation;
    shown.SetAnimation(Handle<Animation>());
    shown.SetChore(chore);
}

// The result points into the map and is good only while that entry stays there.
const PhonemeTable::PhonemeEntry* PhonemeTable::FindEntry(const Symbol& phoneme) const {
    auto found = mAnimations.find(phoneme);
    return found != mAnimations.end() ? &found->second : nullptr;
}

// The set is not cleared first, so calls on several tables with the same set gather the union of
// their phonemes.
void PhonemeTable::GetValidPhonemes(Set<Symbol>* pOut) const {
    for (const auto& entry : mAnimations)
        if (entry.second.mAnimation.IsValid())
            pOut->insert(entry.first);
}

// This is the plain length of the animation or chore; the entry's mTimeScalar is not applied.
float PhonemeTable::GetEntryLength(const Symbol& phoneme) const {
    const PhonemeEntry* entry = FindEntry(phoneme);
    return entry != nullptr ? entry->mAnimation.GetLength() : 0.0f;
}

Symbol PhonemeTable::GetEntryName(const Symbol& phoneme) const {
    const PhonemeEntry* entry = FindEntry(phoneme);
    return entry != nullptr ? entry->mAnimation.GetObjectName() : Symbol();
}

// The caller does not own the result; the controller keeps it alive, which is why a null
// controller gives null before anything is looked up. Each call that reaches the chore branch adds
// another chore instance to the controller.
Animation* PhonemeTable::ResolveAnimation(const Symbol& phoneme, const Ptr<Agent>& agent,
                                          const Ptr<PlaybackController>& controller) const {
    const PhonemeEntry* entry = FindEntry(phoneme);
    if (entry == nullptr || !controller)
        return nullptr;
    if (Animation* animation = entry->mAnimation.GetAnimation()) {
        controller->HoldHandle(entry->mAnimation.mhAnim);
        return animation;
    }
    Chore* chore = entry->mAnimation.GetChore();
    if (chore == nullptr)
        return nullptr;
    // The controller owns the chore instance, whether or not a chore agent matches.
    auto* instance = controller->AddObjData(new ChoreInst(), Symbol());
    instance->SetChore(chore);
    instance->SetController(controller.Get());
    // A null agent skips the search by name and goes to the fallback. For an agent "crab" and a
    // chore with only "wolf" and "default", the first search is negative and the second finds
    // "default".
    int index = agent ? chore->FindAgent(Symbol(agent->GetName())) : -1;
    if (index < 0)
        index = chore->FindAgent(kPhonemeDefaultAgent);
    if (index < 0)
        return nullptr;
    // The agent may still be null here, when the fallback matched. The returned address lies
    // inside the agent instance, so it must not be used after the controller is gone.
    ChoreAgentInst* agentInst = instance->AddAgentInst(chore->GetAgent(index), agent.Get(), nullptr);
    return agentInst != nullptr ? &agentInst->GetAnimation() : nullptr;
}
