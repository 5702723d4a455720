#pragma once
// The language databases of the graph dialog system ("landb"): the localized lines
// (LanguageRes) of one dialog, or of one dialog in one language, keyed by line number. Every
// database read from a stream joins one process-wide list; lookups by number and by name walk
// it from the head and move the database that answered to the head, so that the next line of
// the same dialog is found first. A database with the excluded flag (bit 1 of mFlags) stays
// listed but is never searched. Lookups go through an index instead of scanning lines: each
// database keeps its names in a hash map, and one set counts the listed databases holding each
// line number, so a number no database holds is answered at once, and one that a single
// database holds is answered from the set (which keeps that database and line) without a walk.
// Both are built at the first lookup after a database was read or listed or its lines were
// reached for writing (LanguageLineMap counts those accesses), and give what the scans gave.
//
// Stored layout ("landb"), in member order: Baseclass_UID::Owner (the database id, bits 20-12
// of its line numbers), Baseclass_UID::Generator, mLanguageResources (Map<unsigned int,
// LanguageRes>), mRegistry (LocalizationRegistry), mFlags (Flags), mProjectID (uint32),
// mExpandedIDRanges (DCArray<ProjectDatabaseIDPair>). mFlags comes before mProjectID.
//   ProjectDatabaseIDPair      mProjectID (uint32), mDBID (int32)
//   LanguageRegister ("lanreg") Baseclass_UID::Generator
//
// Main thread only: the list, the cached selections and the name set have no lock.
#include <cstdint>
#include <unordered_map>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/math/numbers/TRange.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dialog/ids/UID.h"
#include "dialog/language/LanguageLineMap.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "voice/LanguageRes.h"
#include "voice/language/LocalizationRegistry.h"

class ResourceConcreteLocation;

// A further (project, database) block of line numbers a database may hold.
struct ProjectDatabaseIDPair {
    uint32_t mProjectID = 0;
    int32_t mDBID = UID::Generator::GetUnassignedID();
    bool operator==(const ProjectDatabaseIDPair&) const = default;
};

class LanguageDB : public UID::Owner, public UID::Generator {
public:
    static constexpr int32_t kExcluded = 1;
    // An alias chain followed without limit (the dialogs' endless-alias behaviour) stops
    // after this many steps, so that a cycle in the data cannot hang the game.
    static constexpr int32_t kMaxAliasSteps = 64;

    LanguageDB();
    // A copy is not listed.
    LanguageDB(const LanguageDB& other);
    LanguageDB& operator=(const LanguageDB& other);
    // Leaves the list.
    ~LanguageDB() override;

    // ---- Lookups across the listed databases ----
    // The line numbered `id`: first in the database of its own (project, database) block,
    // then in one whose expanded ranges cover it, then in any. The answering database moves
    // to the head and is handed back through `pOutDatabase`. With `followAlias` an alias is
    // followed one step, or to its end when SetAllowEndlessAliasChain is on.
    static LanguageRes* FindLanguageRes(uint32_t id, LanguageDB** pOutDatabase = nullptr, bool followAlias = false);
    // The first line named `name` (mResName); misses then look in the databases of the
    // current language ("*_<language>.landb"), whose names are gathered once per run.
    static LanguageRes* FindLanguageResByName(const Symbol& name, LanguageDB** pOutDatabase = nullptr,
                                              bool followAlias = false);
    // The line that a key names by its leading digits ("2101249.wav") or by the file name of
    // its stored animation or voice.
    static LanguageRes* FindLanguageResByNameOrNumber(const String& key, LanguageDB** pOutDatabase = nullptr,
                                                      bool followAlias = false);
    // Every listed database holding `id`, in list order.
    static void CollectDatabasesHolding(uint32_t id, DCArray<LanguageDB*>& databases, bool skipExcluded);
    static LanguageDB* FindDatabaseByID(int32_t databaseID, bool skipExcluded);
    // The first listed database (excluded ones too) with a line aliased to `id`.
    static LanguageDB* FindDatabaseByAlias(uint32_t id);

    // ---- One database ----
    LanguageRes* FindInDatabase(uint32_t id);
    LanguageRes* FindNameInDatabase(const Symbol& name);
    LanguageRes* FindAliasInDatabase(uint32_t id);
    LanguageRes* FindByNameOrNumber(const String& key);
    // True for 0 and for a number in the block of a pair of mExpandedIDRanges.
    bool ContainsID(uint32_t id) const;
    // The selection of the language this database answers in, computed at the first call
    // after reading or after ForgetLanguageSelection.
    const LocalizeInfo& GetLanguageSelection();
    // Has the selection computed again at its next use: for a database that answers in the
    // game language, after that language changed.
    void ForgetLanguageSelection() { mbSelectionComputed = false; }
    // The line numbers held: all but 0, or only those the expanded ranges do not cover.
    void CollectIDs(Set<unsigned int>& ids, bool all) const;
    // {0, 0}, then with `expand` one range per expanded pair.
    void GetIDRanges(DCArray<TRange<unsigned int>>& ranges, bool expand) const;
    uint32_t ComposeID(uint32_t index) const;
    // Empties the lines and the registry; the generator starts again at 1.
    void Clear();
    bool IsExcluded() const { return mFlags.Test(kExcluded); }
    // The resource record of the database itself, kept (with a reference) when the cache
    // registers it; copies share it.
    HandleObjectInfo* GetOwnerRecord() const { return mpOwnerRecord.Get(); }
    void SetOwnerRecord(HandleObjectInfo* record) { mpOwnerRecord = Ptr<HandleObjectInfo>(record); }

    // ---- The list ----
    void Link();
    void Unlink();
    bool IsLinked() const { return mbRegistered; }
    static LanguageDB* GetListHead();
    LanguageDB* GetListNext() const { return mpNext; }
    static int32_t GetListCount();

    // "<base without extension>_<language>.landb" in lower case.
    static String GetDatabaseFileName(const String& baseName, const String& language);

    // Stand-ins for what the dialog manager and the project give: the endless-alias
    // behaviour and the running project's number.
    static void SetAllowEndlessAliasChain(bool allow);
    static bool GetAllowEndlessAliasChain();
    static void SetCurrentProjectID(uint32_t projectID);
    static uint32_t GetCurrentProjectID();
    // Forgets the names of the language-specific databases (gathered again on the next miss).
    static void ResetLanguageSpecificNames();
    // A new or loaded game forgets them too: it may run in another language.
    static void InstallGameResetHook();
    // Has the lookup index rebuilt at the next lookup: for a line edited through a reference
    // kept from before the last lookup (every other edit is seen by itself).
    static void MarkLinesEdited() { LanguageLineMap::NoteEdit(); }
    // The language file types ("landb", "locreg", "lanreg", "lang") are described at start-up
    // (with the languages), so that their files load by extension.
    static void RegisterEngineSteps();
    // For project tools: writes "project_lang.prop" ("Language Register Name",
    // "Language Sync-- Enable New System for Project") into `location`, adding only what a
    // stored file lacks.
    static void WriteDefaultRegistrySettings(Ptr<ResourceConcreteLocation>& location);

    LanguageLineMap mLanguageResources;
    LocalizationRegistry mRegistry;
    uint32_t mProjectID = 0;
    Flags mFlags;
    DCArray<ProjectDatabaseIDPair> mExpandedIDRanges;

private:
    void MoveToHead();
    static LanguageRes* FollowAlias(LanguageRes* line, LanguageDB** pOutDatabase, bool endless);
    // FindInDatabase without counting as an edit of the lines.
    LanguageRes* FindLine(uint32_t id) const;

    // The name index: each name's CRC to its first line in number order, valid while the
    // lines' edit count is mNameIndexEdits.
    std::unordered_map<uint64_t, LanguageRes*> mNameIndex;
    uint64_t mNameIndexEdits = ~0ull;
    // The number index: each line's number to the line, built at the second lookup that finds
    // the lines' edit count unchanged (mNumberIndexEdits), so that edits between lookups keep
    // the tree's search instead of a rebuild each time.
    std::unordered_map<uint32_t, LanguageRes*> mNumberIndex;
    uint64_t mNumberIndexEdits = ~0ull;
    bool mbNumberIndexBuilt = false;

    LocalizeInfo mSelection;
    int32_t mReserved = 0;
    bool mbRegistered = false;
    bool mbSelectionComputed = false;
    LanguageDB* mpPrev = nullptr;
    LanguageDB* mpNext = nullptr;
    Ptr<HandleObjectInfo> mpOwnerRecord;
};

// The register that hands out database ids for a project ("lanreg"). Nothing in the running
// game reads or writes one; project tools find theirs through the preferences.
class LanguageRegister : public UID::Generator {
public:
    // The register named by "Language Register Name" (an empty handle when absent).
    static Handle<LanguageRegister> GetFromPreferences();
};

KV_META_STRUCT_NAME(ProjectDatabaseIDPair)
KV_META_CLASS_NAME(LanguageDB)
KV_META_CLASS_NAME(LanguageRegister)
KV_META_DECLARE_TYPE(ProjectDatabaseIDPair)
KV_META_DECLARE_TYPE(LanguageDB)
KV_META_DECLARE_TYPE(LanguageRegister)
