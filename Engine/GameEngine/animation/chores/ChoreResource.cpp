/*
 * Binds one timeline entry to the object it plays and answers for that object's length, curves,
 * loading and sound. SetResource is the centre: it lets go of the old handle, makes the new one
 * and, when the object can be had, takes its length and has its control curves prepared.
 * SetEmbedded adds a lock and a non-purgable mark to the record, and ReleaseHandle takes both
 * back, so the two must stay paired with mbEmbedded. The sound test recurses through sub-chores
 * with one shared ChoreWalk. Two process-wide hooks, for voice data and preloading, may be null.
 */
#include "animation/chores/ChoreResource.h"

#include <algorithm>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreWalk.h"
#include "animation/values/KeyframedValue.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/rules/Rules.h"

namespace {

constexpr int32_t kChoreControlValueFlag = 0x100000;
constexpr int32_t kChoreRuleFlag = 0x40;

// While no query is installed, a language line whose object is there counts as silent.
ChoreResource::VoiceDataQuery sChoreVoiceDataQuery = nullptr;
ChoreResource::PreloadHint sChorePreloadHint = nullptr;

// Compares by the hash of the type's name, so the sound and language types need no header here. A
// null type matches nothing.
bool ChoreTypeNamed(const MetaClassDescription* type, const char* name) {
    return type != nullptr && type->mHash == Symbol(name);
}

// Adds the control value `name` of `kind` with the range 0 to 1 unless one of that name
// (any type, any kind) is there.
void EnsureChoreControlValue(ChoreResource& resource, const char* name, int kind) {
    // The lookup comes first because binding again runs this again: a curve that is already there
    // keeps its keys and its range.
    const Symbol symbol(name);
    if (resource.mControlAnimation.FindAnimatedValue(symbol, nullptr, 0, 0) != nullptr)
        return;
    KeyframedValue<float>* value = resource.AddControlValue(symbol, 0);
    if (value == nullptr)
        return;
    value->SetType(kind);
    value->mMinVal = 0.0f;
    value->mMaxVal = 1.0f;
}

// The object's length by its type's operation 11; 0 without one.
float ChoreObjectLength(void* object, MetaClassDescription* type) {
    MetaOperation getLength = type != nullptr ? type->FindOperation(eMetaOperation_GetLength) : nullptr;
    float length = 0.0f;
    // A length that a failing operation may have written is dropped: the answer is then 0.
    if (getLength == nullptr || getLength(object, type, nullptr, &length) != eMetaOp_Succeed)
        return 0.0f;
    return length;
}

}  // namespace

ChoreResource::ChoreResource() {
    mResourceProperties.mPropertyFlags.Set(kChoreResourcePropertiesFlag);
}

// The members are listed by hand, so a new field has to be added here too or copies will carry its
// default.
ChoreResource::ChoreResource(const ChoreResource& other)
    : mpChore(other.mpChore),
      mVersion(other.mVersion),
      mResName(other.mResName),
      mResLength(other.mResLength),
      mPriority(other.mPriority),
      mFlags(other.mFlags),
      mResourceGroup(other.mResourceGroup),
      mhObject(other.mhObject),
      mControlAnimation(other.mControlAnimation),
      mBlocks(other.mBlocks),
      mbNoPose(other.mbNoPose),
      mbEmbedded(other.mbEmbedded),
      mbEnabled(other.mbEnabled),
      mbIsAgentResource(other.mbIsAgentResource),
      mbViewGraphs(other.mbViewGraphs),
      mbViewEmptyGraphs(other.mbViewEmptyGraphs),
      mbViewProperties(other.mbViewProperties),
      mbViewResourceGroups(other.mbViewResourceGroups),
      mAAStatus(other.mAAStatus),
      mResourceProperties(other.mResourceProperties),
      mResourceGroupInclude(other.mResourceGroupInclude) {
    // The copy lets go of an embedded object's lock when it dies: it takes its own now.
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    // Two copies of one embedded resource hold two locks on the same record. Without this one the
    // first copy to die would bring the count to zero and ReleaseHandle would unload the object
    // under the other.
    if (mbEmbedded && record != nullptr)
        record->ModifyLockCount(1);
}

ChoreResource::~ChoreResource() {
    ReleaseHandle();
}

// ---- Control values and properties --------------------------------------------------------------

KeyframedValue<float>* ChoreResource::AddControlValue(const Symbol& name, int kind) {
    auto* value = new KeyframedValue<float>();
    value->mName = name;
    value->SetType(kind);
    value->mFlags |= kChoreControlValueFlag;
    if (mControlAnimation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value)) == nullptr) {
        delete value;
        return nullptr;
    }
    return value;
}

AnimationValueInterfaceBase* ChoreResource::FindControlValue(const Symbol& name, int kind) const {
    return mControlAnimation.FindAnimatedValue(name, nullptr, kind, 0);
}

float ChoreResource::GetFirstBlockStart() const {
    // A first block that starts at -0.5 gives 0, so callers never see a time before the chore
    // begins. The end below is not clamped.
    return mBlocks.IsEmpty() ? 0.0f : std::max(0.0f, mBlocks[0].mStartTime);
}

float ChoreResource::GetLastBlockEnd() const {
    return mBlocks.IsEmpty() ? 0.0f : mBlocks[mBlocks.GetSize() - 1].mEndTime;
}

bool ChoreResource::HasEnabledRule() const {
    return mResourceProperties.HasKey(Symbol(kChoreResEnabledRuleKey), true);
}

Rule* ChoreResource::GetEnabledRule() {
    const Symbol key(kChoreResEnabledRuleKey);
    // The test looks at the parents too, so a rule inherited from a parent set is not hidden
    // behind a new empty one.
    if (!mResourceProperties.HasKey(key, true))
        mResourceProperties.SetKeyValue(key, Rule());
    Rule* rule = mResourceProperties.GetKeyValue<Rule>(key);
    if (rule != nullptr)
        rule->mFlags.Set(kChoreRuleFlag);
    return rule;
}

PerAgentClipResourceFilter* ChoreResource::GetClipResourceFilter() {
    if (!mFlags.Test(eChoreResLinked))
        return nullptr;
    return mResourceProperties.GetKeyValue<PerAgentClipResourceFilter>(Symbol(kChoreResClipFilterKey));
}

// ---- Binding ------------------------------------------------------------------------------------

MetaClassDescription* ChoreResource::GetObjectType() const {
    return mhObject.GetHandleObjectInfo() != nullptr ? mhObject.GetHandleMetaClassDescription() : nullptr;
}

// The name is stored in every case, but the handle is remade only for a plain resource. An agent,
// embedded or linked one keeps the handle it has, and the length and curves below are then taken
// from that.
void ChoreResource::SetResource(const Symbol& name, MetaClassDescription* type, bool nameOnly) {
    if (!mbIsAgentResource && !mbEmbedded && !mFlags.Test(eChoreResLinked)) {
        ReleaseHandle();
        mhObject.SetObject(ResourceAddress(name, ResourceAddress::eScheme_Locator), type);
    }
    mResName = name;
    if (nameOnly)
        return;
    void* object = mhObject.GetHandleObjectInfo() != nullptr ? mhObject.GetHandleObjectPointer() : nullptr;
    if (object != nullptr) {
        MetaClassDescription* objectType = mhObject.GetHandleMetaClassDescription();
        mResLength = ChoreObjectLength(object, objectType);
        MetaOperation setup = objectType != nullptr ? objectType->FindOperation(eMetaOperation_SetupChoreResource) : nullptr;
        // The setup operation receives this resource as its user data and no object. A type that
        // has one takes over the control curves completely: the defaults are not added after it.
        if (setup != nullptr)
            setup(nullptr, objectType, nullptr, this);
        else
            CreateDefaultControlValues();
    } else if (!mbIsAgentResource) {
        // A named object that can't be had still leaves a usable entry of length 0 with both
        // default curves. An agent resource comes here without an object as a normal case and
        // keeps its length.
        mResLength = 0.0f;
        CreateDefaultControlValues();
    }
    // A sub-chore plays its master cut, so that cut's length wins: with a chore of 10 seconds and
    // a master cut of 12, mResLength ends as 12. SetEmbedded passes a null type and so does not
    // reach this.
    if (type == GetTypeDescription<Chore>() && object != nullptr &&
        mhObject.GetHandleMetaClassDescription() == GetTypeDescription<Chore>()) {
        Ptr<Chore> master = static_cast<Chore*>(object)->GetMasterCut();
        if (master && master->mLength != mResLength)
            mResLength = master->mLength;
    }
}

void ChoreResource::SetEmbedded(const Symbol& name) {
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!name.IsEmpty()) {
        // A resource that is already embedded ignores the call, the new name included. A second
        // lock here would never be given back.
        if (mbEmbedded)
            return;
        // Set before SetResource, which would otherwise release the present handle and look the
        // object up by name.
        mbEmbedded = true;
        SetResource(name, nullptr);
        record = mhObject.GetHandleObjectInfo();
        if (record != nullptr) {
            record->ModifyLockCount(1);
            record->SetNonPurgable(true);
        }
        return;
    }
    if (!mbEmbedded)
        return;
    // Unembedding keeps the handle and its object; just the lock and the mark go.
    mbEmbedded = false;
    if (record != nullptr) {
        record->ModifyLockCount(-1);
        record->SetNonPurgable(false);
    }
}

// Can be called again without harm to the lock count: mbEmbedded stays set, but the handle is
// empty after the first call and the null record ends the second.
void ChoreResource::ReleaseHandle() {
    if (mbIsAgentResource)
        return;
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (record == nullptr)
        return;
    if (!mbEmbedded) {
        mhObject.Clear();
        return;
    }
    record->ModifyLockCount(-1);
    record->SetNonPurgable(false);
    // Keep the record alive across the unload and the removal below.
    HandleBase keep(mhObject);
    mhObject.Clear();
    // Another holder (a copy of this chore) may still lock it: then it stays as it is.
    if (record->GetLockCount() > 0)
        return;
    // Reached when this was the last lock, for example 1 going to 0. With 2 going to 1 the test
    // above has already returned.
    record->Unload();
    // A record of the cache (not a detached one made for a stored object) leaves the cache with
    // the embedding, unless someone else still holds it.
    if (!record->IsDetached())
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            cache->FlushHandle(keep);
}

void ChoreResource::ReleaseHandleAndBlocks() {
    ReleaseHandle();
    // The blocks go as well, so the first block start and last block end both read 0 afterwards.
    mBlocks.Truncate(0);
}

int ChoreResource::CreateDefaultControlValues() {
    EnsureChoreControlValue(*this, "time", eValueKind_ChoreTime);
    EnsureChoreControlValue(*this, "contribution", eValueKind_Contribution);
    return eMetaOp_Succeed;
}

void ChoreResource::LoadDependants() {
    if (!mbEnabled || mhObject.GetHandleObjectInfo() == nullptr)
        return;
    void* object = mhObject.GetHandleObjectPointer();
    if (object == nullptr)
        return;
    Meta_RunOperation(eMetaOperation_LoadDependants, object, mhObject.GetHandleMetaClassDescription(), nullptr, nullptr);
}

void ChoreResource::Preload(float offset) {
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!mbEnabled || mbEmbedded || record == nullptr)
        return;
    // With a first block at 2.0 and an offset of 1.5 the hint says 3.5; without blocks it is the
    // offset itself.
    const float time = GetFirstBlockStart() + offset;
    if (sChorePreloadHint != nullptr)
        sChorePreloadHint(record, time);
    else
        record->Preload();
}

void ChoreResource::SetPreloadHint(PreloadHint hint) {
    sChorePreloadHint = hint;
}

// ---- Sound --------------------------------------------------------------------------------------

void ChoreResource::SetVoiceDataQuery(VoiceDataQuery query) {
    sChoreVoiceDataQuery = query;
}

bool ChoreResource::IsLanguageType(const MetaClassDescription* type) {
    return ChoreTypeNamed(type, "LanguageResource") || ChoreTypeNamed(type, "LanguageRes");
}

bool ChoreResource::IsSilent() {
    ChoreWalk walk("the sound test");
    return IsSilentWithin(walk);
}

bool ChoreResource::IsSilentWithin(ChoreWalk& walk) {
    MetaClassDescription* type = GetObjectType();
    if (IsLanguageType(type)) {
        void* object = mhObject.GetHandleObjectPointer();
        // A line whose object can't be had is taken as audible, unlike a loaded line without voice
        // data.
        if (object == nullptr)
            return false;
        if (sChoreVoiceDataQuery != nullptr && sChoreVoiceDataQuery(object, type))
            return false;
        return true;  // a line without voice data counts as silent
    }
    // Sound types are audible by type alone, so their objects are not loaded for the test.
    if (ChoreTypeNamed(type, "SoundData") || ChoreTypeNamed(type, "SoundEventData"))
        return false;
    if (type != GetTypeDescription<Chore>())
        return true;
    // The bound chore (an embedded one has no record under its name), else the named one.
    Handle<Chore> sub(mhObject);
    if (sub.GetObject() == nullptr)
        sub.SetObject(mResName);
    Chore* chore = sub.GetObject();
    // A link back to a chore being tested already adds nothing to its answer.
    if (chore == nullptr || !walk.Follows(*this, chore))
        return true;
    return chore->IsSilentWithin(walk, true);
}

void ChoreResource::SetChore(const Ptr<Chore>& chore) { mpChore = chore; }
Ptr<Chore> ChoreResource::GetChore() const { return mpChore; }
