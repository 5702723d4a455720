/*
 * Keeps the language databases read from streams in one linked list and answers lookups of
 * language lines by number, by name or by file name across it. A database joins the list when its
 * reading finishes and leaves it when it is destroyed; an answering database moves to the head
 * when the caller asks for it, so the next search starts there. Lookups by number and name go
 * through indices that hold raw line pointers and are valid for one value of LanguageLineMap's
 * edit count, so whatever adds or removes lines or databases must raise that count.
 */
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResPlayback.h"

#include <cstdlib>
#include <utility>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/PrefsSave.h"
#include "dialog/language/LanguageResProxy.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/SaveLoadManager.h"
#include "voice/language/LoadIfPresent.h"
#include "voice/language/Localization.h"

namespace {

// The list of databases read from streams; the head is the most recently used.
struct LangDBList {
    LanguageDB* mpHead = nullptr;
    LanguageDB* mpTail = nullptr;
    int32_t mCount = 0;
};

LangDBList sLangDBList;

// How many listed databases hold each line number (excluded ones too) and the last of them with
// its line, valid while the lines' edit count is mEdits (listing, unlisting and destroying a
// database, and erasing a line, count as edits): a number held by none is a miss without a
// walk of the list, and a number held by one database can only be found there.
struct LangDBHolders {
    uint32_t mCount = 0;
    // Used by a lookup when mCount is 1; with more holders these name whichever came last in the
    // list, and the passes of FindLanguageRes choose instead.
    LanguageDB* mpDatabase = nullptr;
    LanguageRes* mpLine = nullptr;
};
struct LangDBHeldNumbers {
    std::unordered_map<uint32_t, LangDBHolders> mHolders;
    uint64_t mEdits = ~0ull;
};
LangDBHeldNumbers sLangDBHeldNumbers;

// The holders of `id`; null when no listed database holds it.
const LangDBHolders* LangDBHoldersOf(uint32_t id) {
    LangDBHeldNumbers& held = sLangDBHeldNumbers;
    const uint64_t edits = LanguageLineMap::GetEditCount();
    if (held.mEdits != edits) {
        held.mHolders.clear();
        for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->GetListNext())
            for (const auto& entry : std::as_const(db->mLanguageResources)) {
                LangDBHolders& holders = held.mHolders[entry.first];
                ++holders.mCount;
                holders.mpDatabase = db;
                holders.mpLine = const_cast<LanguageRes*>(&entry.second);
            }
        held.mEdits = edits;
    }
    const auto found = held.mHolders.find(id);
    return found != held.mHolders.end() ? &found->second : nullptr;
}
bool sbLangDBEndlessAliases = false;
uint32_t sLangDBProjectID = 0;
// A flag of its own, since an empty set may also be the result of a search that found no files.
bool sbLangDBNamesGathered = false;
Set<Symbol>& LangDBLanguageSpecificNames() {
    static Set<Symbol> sNames;
    return sNames;
}
const Symbol kLangDBRegisterNameKey("Language Register Name");

// The block of line numbers of (project, database).
bool LangDBInBlock(uint32_t id, uint32_t project, int32_t database) {
    // Index 0 lies outside the block, which runs from 1 to 4095 with both ends included. A
    // negative database number is refused, since its cast to unsigned would otherwise compose a
    // number unrelated to it.
    const uint32_t first = LanguageResID::Compose(project, static_cast<uint32_t>(database), 1);
    const uint32_t last = LanguageResID::Compose(project, static_cast<uint32_t>(database), 4095);
    return database >= 0 && id >= first && id <= last;
}

void LangDBSetOut(LanguageDB** pOutDatabase, LanguageDB* database) {
    if (pOutDatabase != nullptr)
        *pOutDatabase = database;
}

// 75: the members' finishing pass; a database just read joins the list and computes its
// selection. Its lines came in through the stored form, so the lookup index is rebuilt.
int LangDBSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The edit is noted apart from Link, because Link returns early for a database that is already
    // listed, and this read may have replaced its lines as well. Asking for the selection here
    // fills the cached value from the registry just read. A failed pass, or a stream that is not
    // being read, leaves the list alone.
    const int result = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (result == eMetaOp_Succeed && stream != nullptr && stream->IsReading()) {
        auto* database = static_cast<LanguageDB*>(pObj);
        LanguageLineMap::NoteEdit();
        database->Link();
        database->GetLanguageSelection();
    }
    return result;
}

// 72: the embedded handles, then the database's own record is kept.
int LangDBRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed && pObj != nullptr)
        static_cast<LanguageDB*>(pObj)->SetOwnerRecord(static_cast<HandleObjectInfo*>(pUserData));
    return result;
}

void LangDBDescribePair(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<ProjectDatabaseIDPair>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mProjectID", KV_META_OFFSET_OF(ProjectDatabaseIDPair, mProjectID),
                GetTypeDescription<uint32_t>());
    members.Add(sMembers[1], "mDBID", KV_META_OFFSET_OF(ProjectDatabaseIDPair, mDBID), GetTypeDescription<int>());
}

// Member order here is the stored order, with mFlags ahead of mProjectID. The selection, the owner
// record, the indices and the list links are left out, because they belong to the running process:
// after a read the finishing operation sets up list membership and selection.
void LangDBDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageDB>::kTable;
    desc->mpExt = "landb";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<LanguageDB, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "Baseclass_UID::Generator", MetaBaseClassOffset<LanguageDB, UID::Generator>(),
                GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "mLanguageResources", KV_META_OFFSET_OF(LanguageDB, mLanguageResources),
                GetTypeDescription<Map<unsigned int, LanguageRes>>());
    members.Add(sMembers[3], "mRegistry", KV_META_OFFSET_OF(LanguageDB, mRegistry),
                GetTypeDescription<LocalizationRegistry>());
    members.Add(sMembers[4], "mFlags", KV_META_OFFSET_OF(LanguageDB, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[5], "mProjectID", KV_META_OFFSET_OF(LanguageDB, mProjectID), GetTypeDescription<uint32_t>());
    members.Add(sMembers[6], "mExpandedIDRanges", KV_META_OFFSET_OF(LanguageDB, mExpandedIDRanges),
                GetTypeDescription<DCArray<ProjectDatabaseIDPair>>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_SerializeFinish, &LangDBSerializeFinish);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_RegisterEmbedded, &LangDBRegisterEmbedded);
}

void LangDBDescribeRegister(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageRegister>::kTable;
    desc->mpExt = "lanreg";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<LanguageRegister, UID::Generator>(),
                GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
}

}  // namespace

// ---- Construction and the list -------------------------------------------------------------

LanguageDB::LanguageDB() : mProjectID(sLangDBProjectID) {}

// The list links and mbRegistered are not copied, so a copy of a listed database is not itself in
// the list, and the lookups across the list do not ask it until Link is called.
LanguageDB::LanguageDB(const LanguageDB& other)
    : UID::Owner(other),
      UID::Generator(other),
      mLanguageResources(other.mLanguageResources),
      mRegistry(other.mRegistry),
      mProjectID(other.mProjectID),
      mFlags(other.mFlags),
      mExpandedIDRanges(other.mExpandedIDRanges),
      mSelection(other.mSelection),
      mReserved(other.mReserved),
      mbSelectionComputed(other.mbSelectionComputed),
      mpOwnerRecord(other.mpOwnerRecord) {}  // the name index is built anew for the copy

LanguageDB& LanguageDB::operator=(const LanguageDB& other) {
    if (this == &other)
        return *this;
    UID::Owner::operator=(other);
    UID::Generator::operator=(other);
    mLanguageResources = other.mLanguageResources;
    mRegistry = other.mRegistry;
    mProjectID = other.mProjectID;
    mFlags = other.mFlags;
    mExpandedIDRanges = other.mExpandedIDRanges;
    mSelection = other.mSelection;
    mReserved = other.mReserved;
    mbSelectionComputed = other.mbSelectionComputed;
    mpOwnerRecord = other.mpOwnerRecord;
    mNameIndexEdits = ~0ull;
    return *this;  // list membership stays this database's own
}

LanguageDB::~LanguageDB() {
    // Keeps the list and the held-numbers table from leading to a dead object: Unlink raises the
    // edit count, so the table is rebuilt before it is used again.
    Unlink();
    mpOwnerRecord = Ptr<HandleObjectInfo>();
}

// Adds the database at the tail, so one just read is asked after those already listed. A second
// call returns at once; without that test the database would be linked into the list twice.
void LanguageDB::Link() {
    if (mbRegistered)
        return;
    mpPrev = sLangDBList.mpTail;
    mpNext = nullptr;
    (mpPrev != nullptr ? mpPrev->mpNext : sLangDBList.mpHead) = this;
    sLangDBList.mpTail = this;
    ++sLangDBList.mCount;
    mbRegistered = true;
    LanguageLineMap::NoteEdit();  // the held numbers change
}

void LanguageDB::Unlink() {
    if (!mbRegistered)
        return;
    (mpPrev != nullptr ? mpPrev->mpNext : sLangDBList.mpHead) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : sLangDBList.mpTail) = mpPrev;
    mpPrev = mpNext = nullptr;
    --sLangDBList.mCount;
    mbRegistered = false;
    LanguageLineMap::NoteEdit();
}

// Only the order changes: the lines listed stay, and so does the index.
void LanguageDB::MoveToHead() {
    // Takes the database out and puts it in front: with A, B, C listed, moving C gives C, A, B. No
    // edit is noted, which the held-numbers table allows because its pointers are used only for a
    // number with one holder, and that holder does not depend on the order.
    if (!mbRegistered || sLangDBList.mpHead == this)
        return;
    (mpPrev != nullptr ? mpPrev->mpNext : sLangDBList.mpHead) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : sLangDBList.mpTail) = mpPrev;
    mpNext = sLangDBList.mpHead;
    mpPrev = nullptr;
    (mpNext != nullptr ? mpNext->mpPrev : sLangDBList.mpTail) = this;
    sLangDBList.mpHead = this;
}

LanguageDB* LanguageDB::GetListHead() { return sLangDBList.mpHead; }

int32_t LanguageDB::GetListCount() { return sLangDBList.mCount; }

// ---- One database --------------------------------------------------------------------------

LanguageRes* LanguageDB::FindLine(uint32_t id) const {
    auto found = mLanguageResources.find(id);
    return found != mLanguageResources.end() ? const_cast<LanguageRes*>(&found->second) : nullptr;
}

LanguageRes* LanguageDB::FindInDatabase(uint32_t id) {
    // The first lookup after an edit drops the index and searches the map directly; the index is
    // built by the second lookup at the same edit count. Code that alternates edits and lookups
    // thus avoids rebuilding the index for a single question. The old pointers are cleared at
    // once, so the later build starts from an empty index.
    const uint64_t edits = LanguageLineMap::GetEditCount();
    if (mNumberIndexEdits != edits) {
        mNumberIndexEdits = edits;
        mbNumberIndexBuilt = false;
        mNumberIndex.clear();
        return FindLine(id);
    }
    if (!mbNumberIndexBuilt) {
        for (const auto& entry : std::as_const(mLanguageResources))
            mNumberIndex.emplace(entry.first, const_cast<LanguageRes*>(&entry.second));
        mbNumberIndexBuilt = true;
    }
    const auto found = mNumberIndex.find(id);
    return found != mNumberIndex.end() ? found->second : nullptr;
}

LanguageRes* LanguageDB::FindNameInDatabase(const Symbol& name) {
    const uint64_t edits = LanguageLineMap::GetEditCount();
    if (mNameIndexEdits != edits) {
        mNameIndex.clear();
        // In number order, so that the first line of a name keeps it.
        for (const auto& entry : std::as_const(mLanguageResources))
            mNameIndex.emplace(entry.second.mResName.GetCRC(), const_cast<LanguageRes*>(&entry.second));
        mNameIndexEdits = edits;
    }
    auto found = mNameIndex.find(name.GetCRC());
    return found != mNameIndex.end() ? found->second : nullptr;
}

// A plain walk in number order without an index, answering the first line that points at `id`. As
// 0 in mIDAlias means no alias, an `id` of 0 matches the first line that has none.
LanguageRes* LanguageDB::FindAliasInDatabase(uint32_t id) {
    for (const auto& entry : std::as_const(mLanguageResources))
        if (entry.second.mIDAlias == id)
            return const_cast<LanguageRes*>(&entry.second);
    return nullptr;
}

// Tries the key as a line number first: a file name such as "12345.wav" gives 12345, and that line
// answers if the database has it. A key that yields no number, or a number not held here, is then
// compared in full with the names of the lines' animation and voice files. An empty key answers
// null.
LanguageRes* LanguageDB::FindByNameOrNumber(const String& key) {
    if (key.empty())
        return nullptr;
    String stem = key;
    const uint32_t number = LanguageResID::FromLeadingDigits(stem.RemoveExtension().c_str());
    if (number != 0)
        if (LanguageRes* line = FindInDatabase(number))
            return line;
    const Symbol name(key.c_str());
    for (const auto& entry : std::as_const(mLanguageResources)) {
        auto& line = const_cast<LanguageRes&>(entry.second);
        // The voice file counts only for a line without an animation handle, so a line with both
        // answers to its animation's name alone.
        const bool hasAnimation = line.mhAnimation.GetHandleObjectInfo() != nullptr;
        if (hasAnimation ? line.mhAnimation.GetObjectName() == name
                         : line.mhVoiceData.GetHandleObjectInfo() != nullptr && line.mhVoiceData.GetObjectName() == name)
            return &line;
    }
    return nullptr;
}

// Number 0 counts as contained, in step with the {0, 0} range that GetIDRanges puts first and with
// CollectIDs, which leaves 0 out in both modes.
bool LanguageDB::ContainsID(uint32_t id) const {
    if (id == 0)
        return true;
    for (int32_t i = 0; i < mExpandedIDRanges.GetSize(); ++i)
        if (LangDBInBlock(id, mExpandedIDRanges[i].mProjectID, mExpandedIDRanges[i].mDBID))
            return true;
    return false;
}

// Computed on the first request and then kept: a later change of mRegistry does not alter the
// answer once mbSelectionComputed is set, and copies take over the cached value.
const LocalizeInfo& LanguageDB::GetLanguageSelection() {
    if (!mbSelectionComputed) {
        Localization::GetLanguageSelection(mSelection, LocalizationRegistry::Choose(mRegistry));
        mbSelectionComputed = true;
    }
    return mSelection;
}

void LanguageDB::CollectIDs(Set<unsigned int>& ids, bool all) const {
    for (const auto& entry : mLanguageResources)
        if (all ? entry.first != 0 : !ContainsID(entry.first))
            ids.insert(entry.first);
}

// Appends without clearing. An expanded pair yields one range, index 1 to index 4095 of its block,
// the same bounds LangDBInBlock tests; the two have to change together.
void LanguageDB::GetIDRanges(DCArray<TRange<unsigned int>>& ranges, bool expand) const {
    ranges.AddElement(TRange<unsigned int>{0, 0});
    if (!expand)
        return;
    for (int32_t i = 0; i < mExpandedIDRanges.GetSize(); ++i) {
        const ProjectDatabaseIDPair& pair = mExpandedIDRanges[i];
        const auto database = static_cast<uint32_t>(pair.mDBID);
        ranges.AddElement(TRange<unsigned int>{LanguageResID::Compose(pair.mProjectID, database, 1),
                                               LanguageResID::Compose(pair.mProjectID, database, 4095)});
    }
}

uint32_t LanguageDB::ComposeID(uint32_t index) const {
    return LanguageResID::Compose(sLangDBProjectID, static_cast<uint32_t>(miUniqueID), index);
}

void LanguageDB::Clear() {
    mLanguageResources.clear();
    mRegistry.Clear();
    UID::Generator::Reset();
}

// ---- Lookups across the list ---------------------------------------------------------------

LanguageRes* LanguageDB::FollowAlias(LanguageRes* line, LanguageDB** pOutDatabase, bool endless) {
    // A line without an alias is its own answer. In the single-step mode the target is returned
    // even if it has an alias itself, and when the target is not found the answer is null, not the
    // aliasing line.
    if (line == nullptr || line->mIDAlias == 0)
        return line;
    if (!endless)
        return FindLanguageRes(line->mIDAlias, pOutDatabase, false);
    const uint32_t start = line->mID;
    Set<uint32_t> visited;
    visited.insert(line->mID);
    for (int32_t step = 0; line != nullptr && line->mIDAlias != 0; ++step) {
        if (step == kMaxAliasSteps || !visited.insert(line->mIDAlias).second) {
            ConsolePrintf("Language line %u: its alias chain loops back to line %u; the chain stops at line %u\n",
                          start, line->mIDAlias, line->mID);
            return line;
        }
        // Looked up without alias following, because this loop does that itself; otherwise the
        // nested call would start a walk of its own with a new visited set.
        line = FindLanguageRes(line->mIDAlias, pOutDatabase, false);
    }
    return line;
}

// Passing pOutDatabase has a side effect: the answering database moves to the head, where the
// shortcut below can find the next line of its block at once. When an alias is followed, the
// output ends as the alias target's database, or null if the target is missing.
LanguageRes* LanguageDB::FindLanguageRes(uint32_t id, LanguageDB** pOutDatabase, bool followAlias) {
    const LanguageResID parts = LanguageResID::Split(id);
    // The line of the database at the head (the one asked last) in its own block: pass 1's
    // answer, found before the index of all numbers is asked.
    if (LanguageDB* head = sLangDBList.mpHead; head != nullptr && !head->IsExcluded() &&
                                                head->miUniqueID == static_cast<int32_t>(parts.mDatabase) &&
                                                head->mProjectID == parts.mProject) {
        if (LanguageRes* line = head->FindInDatabase(id)) {
            LangDBSetOut(pOutDatabase, head);
            return followAlias ? FollowAlias(line, pOutDatabase, sbLangDBEndlessAliases) : line;
        }
    }
    const LangDBHolders* holders = LangDBHoldersOf(id);
    if (holders == nullptr) {  // all three passes would miss
        LangDBSetOut(pOutDatabase, nullptr);
        return nullptr;
    }
    LanguageRes* line = nullptr;
    LanguageDB* answering = nullptr;
    // A number held by one database: every pass finds the line only in a database holding it,
    // and none searches an excluded one, so that database answers (or, excluded, nothing).
    if (holders->mCount == 1) {
        if (holders->mpDatabase->IsExcluded()) {
            LangDBSetOut(pOutDatabase, nullptr);
            return nullptr;
        }
        answering = holders->mpDatabase;
        line = holders->mpLine;
    }
    // Pass 1: the database of the number's own block.
    for (LanguageDB* db = line == nullptr ? sLangDBList.mpHead : nullptr; db != nullptr; db = db->mpNext) {
        if (db->IsExcluded() || db->miUniqueID != static_cast<int32_t>(parts.mDatabase) ||
            db->mProjectID != parts.mProject)
            continue;
        // The pass ends at the first database of the block even when it lacks the line, and the
        // next pass does the same with the first one covering the number; the last pass makes up
        // for both.
        line = db->FindInDatabase(id);
        answering = db;
        break;
    }
    // Pass 2: the first database whose expanded ranges cover the number.
    if (line == nullptr) {
        for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext) {
            if (db->IsExcluded() || !db->ContainsID(id))
                continue;
            line = db->FindInDatabase(id);
            answering = db;
            break;
        }
    }
    // Pass 3: any database holding it.
    if (line == nullptr) {
        answering = nullptr;
        for (LanguageDB* db = sLangDBList.mpHead; db != nullptr && line == nullptr; db = db->mpNext)
            if (!db->IsExcluded() && (line = db->FindInDatabase(id)) != nullptr)
                answering = db;
    }
    if (line == nullptr) {
        LangDBSetOut(pOutDatabase, nullptr);
        return nullptr;
    }
    if (pOutDatabase != nullptr) {
        *pOutDatabase = answering;
        answering->MoveToHead();
    }
    return followAlias ? FollowAlias(line, pOutDatabase, sbLangDBEndlessAliases) : line;
}

LanguageRes* LanguageDB::FindLanguageResByName(const Symbol& name, LanguageDB** pOutDatabase, bool followAlias) {
    LangDBSetOut(pOutDatabase, nullptr);
    if (name == Symbol())
        return nullptr;
    LanguageRes* line = nullptr;
    LanguageDB* answering = nullptr;
    for (LanguageDB* db = sLangDBList.mpHead; db != nullptr && line == nullptr; db = db->mpNext) {
        if (db->IsExcluded())
            continue;
        if ((line = db->FindNameInDatabase(name)) != nullptr)
            answering = db;
    }
    if (line == nullptr) {
        // The walk asked every database that is not excluded.
        Set<int32_t> visitedIDs;
        // Collected before files are loaded, since a database that is read adds itself to the
        // list; the numbers then tell new databases from those already asked.
        for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext)
            if (!db->IsExcluded())
                visitedIDs.insert(db->miUniqueID);
        Set<Symbol>& names = LangDBLanguageSpecificNames();
        if (!sbLangDBNamesGathered) {
            // The resource search runs once and its result is kept until
            // ResetLanguageSpecificNames. With the game language "English" the mask is
            // "*_English.landb".
            sbLangDBNamesGathered = true;
            const String mask = String("*_") + Localization::GetGameLanguage() + String(".landb");
            ResourceFinder::GetResourceSymbols(&names, &mask);
        }
        for (const Symbol& file : names) {
            Handle<LanguageDB> handle = LoadIfPresent<LanguageDB>(file);
            LanguageDB* db = handle.GetObject();
            if (db == nullptr || db->IsExcluded() || visitedIDs.count(db->miUniqueID) != 0)
                continue;
            if ((line = db->FindNameInDatabase(name)) != nullptr) {
                answering = db;
                break;
            }
        }
    }
    if (line == nullptr)
        return nullptr;
    if (pOutDatabase != nullptr) {
        *pOutDatabase = answering;
        answering->MoveToHead();
    }
    // Follows a single alias step, whatever the endless-alias setting, and answers null if the
    // aliased line is missing.
    return followAlias && line->mIDAlias != 0 ? FindLanguageRes(line->mIDAlias, pOutDatabase, false) : line;
}

LanguageRes* LanguageDB::FindLanguageResByNameOrNumber(const String& key, LanguageDB** pOutDatabase,
                                                       bool followAlias) {
    LangDBSetOut(pOutDatabase, nullptr);
    if (key.empty())
        return nullptr;
    // The databases are asked in list order and the first hit ends the search, so a file name
    // match in an earlier database wins over a number match in a later one.
    for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext) {
        if (db->IsExcluded())
            continue;
        LanguageRes* line = db->FindByNameOrNumber(key);
        if (line == nullptr)
            continue;
        if (pOutDatabase != nullptr) {
            *pOutDatabase = db;
            db->MoveToHead();
        }
        return followAlias && line->mIDAlias != 0 ? FindLanguageRes(line->mIDAlias, pOutDatabase, false) : line;
    }
    return nullptr;
}

void LanguageDB::CollectDatabasesHolding(uint32_t id, DCArray<LanguageDB*>& databases, bool skipExcluded) {
    for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext)
        if (!(skipExcluded && db->IsExcluded()) && db->FindInDatabase(id) != nullptr)
            databases.AddElement(db);
}

LanguageDB* LanguageDB::FindDatabaseByID(int32_t databaseID, bool skipExcluded) {
    for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext)
        if (!(skipExcluded && db->IsExcluded()) && db->miUniqueID == databaseID)
            return db;
    return nullptr;
}

// Excluded databases are asked as well, unlike in the lookups of lines.
LanguageDB* LanguageDB::FindDatabaseByAlias(uint32_t id) {
    for (LanguageDB* db = sLangDBList.mpHead; db != nullptr; db = db->mpNext)
        if (db->FindAliasInDatabase(id) != nullptr)
            return db;
    return nullptr;
}

// ---- Names and settings --------------------------------------------------------------------

String LanguageDB::GetDatabaseFileName(const String& baseName, const String& language) {
    // From "Ui_Main.landb" and "English" this makes "ui_main_english.landb": the extension goes,
    // the language is appended and the whole name is lowered.
    String name = baseName;
    name.RemoveExtension();
    name += "_";
    name += language;
    name += ".landb";
    return name.ToLower();
}

void LanguageDB::SetAllowEndlessAliasChain(bool allow) { sbLangDBEndlessAliases = allow; }

bool LanguageDB::GetAllowEndlessAliasChain() { return sbLangDBEndlessAliases; }

void LanguageDB::SetCurrentProjectID(uint32_t projectID) { sLangDBProjectID = projectID; }

uint32_t LanguageDB::GetCurrentProjectID() { return sLangDBProjectID; }

// Both steps are needed: with the flag left set, the emptied set would be taken as the finished
// result and the files would not be searched for again.
void LanguageDB::ResetLanguageSpecificNames() {
    LangDBLanguageSpecificNames().clear();
    sbLangDBNamesGathered = false;
}

void LanguageDB::InstallGameResetHook() {
    SaveLoadManager::SetClearLocalizedDialogNamesHook(&LanguageDB::ResetLanguageSpecificNames);
}

void LanguageDB::RegisterEngineSteps() {
    InstallGameResetHook();
    // With the languages, before any script can load a language file.
    GameEngine::GetInitializeSteps().Add("Localization::Initialize", [] {
        // The returned descriptions are dropped; the calls count for their effect, since they have
        // the descriptions built with their operations before a database is read.
        GetTypeDescription<LanguageDB>();
        GetTypeDescription<LanguageRes>();
        LanguageResPlayback::Install();
        GetTypeDescription<LanguageResProxy>();
        GetTypeDescription<LocalizationRegistry>();
        GetTypeDescription<LanguageRegister>();
        GetTypeDescription<Localization::Language>();
    });
}

void LanguageDB::WriteDefaultRegistrySettings(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue<String>(kLangDBRegisterNameKey, String("register.lanreg"));
    defaults.SetKeyValue<bool>(Symbol("Language Sync-- Enable New System for Project"), true);
    SavePropertySetToLocation(location, String("project_lang.prop"), &defaults);
}

// Answers an empty handle when there is no preference set, the key is missing or the name is
// empty. Otherwise the handle is set by name to the register file, for example "register.lanreg",
// the default written by WriteDefaultRegistrySettings.
Handle<LanguageRegister> LanguageRegister::GetFromPreferences() {
    Handle<LanguageRegister> handle;
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const String* name = prefs != nullptr ? prefs->GetKeyValue<String>(kLangDBRegisterNameKey, true) : nullptr;
    if (name != nullptr && !name->empty())
        handle.SetObjectByName(name->c_str());
    return handle;
}

MetaClassDescription* MetaTypeDescriptor<ProjectDatabaseIDPair>::Get() {
    return MetaBuildDescription<ProjectDatabaseIDPair>(&LangDBDescribePair);
}
MetaClassDescription* MetaTypeDescriptor<LanguageDB>::Get() { return MetaBuildDescription<LanguageDB>(&LangDBDescribe); }
MetaClassDescription* MetaTypeDescriptor<LanguageRegister>::Get() {
    return MetaBuildDescription<LanguageRegister>(&LangDBDescribeRegister);
}
