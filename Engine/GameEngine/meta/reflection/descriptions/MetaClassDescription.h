#pragma once
// The run-time description of one type: its name and name Symbol, size, flags, members,
// lifecycle functions and meta operations. Every stored, generically copied, compared or
// script-visible type has exactly one, a static object of its getter (GetTypeDescription<T>,
// meta/TypeDescription.h) that is zero until first use, built once and then linked into the
// one global list, where it can be found by name CRC or by file extension.
//
// Generic code never calls type-specific functions: it looks up an operation by id with
// FindOperation and, when the type has none, calls the id's default (meta/MetaOperation.h).
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"

class CriticalSection;
class MetaClassDescription;
class SerializedVersionInfo;
struct SerializeScheduleEntry;
class String;
struct MetaMemberRecord;

// Bits of MetaClassDescription's flag word. The meta core reads NotSerialized, NoBlock,
// SkipStateCrc and Registered; the others are read by the code named or only carried.
enum MetaClassFlag : uint32_t {
    kMetaClass_NotSerialized = 0x1,        // left out of schedules and schemas
    kMetaClass_NoBlock = 0x2,              // a member of this type is written without a block
    kMetaClass_Marker4 = 0x4,              // intrinsic, vector and handle types (a marker)
    kMetaClass_Marker8 = 0x8,              // enum wrappers, dialog classes (a marker)
    kMetaClass_Marker20 = 0x20,            // EnumBase and a few game types (a marker)
    kMetaClass_Container = 0x100,          // the object is a ContainerInterface
    kMetaClass_ScriptEnum = 0x200,         // typed property reads accept each other's values
    kMetaClass_RuntimeAllocated = 0x400,   // shutdown frees the description instead of zeroing it
    kMetaClass_WeakScriptObject = 0x800,   // its script objects start weak
    kMetaClass_SkipStateCrc = 0x2000,      // the default state CRC skips it
    kMetaClass_EnumWrapper = 0x8000,       // its mVal carries value names
    kMetaClass_Handle = 0x20000,           // the object is a HandleBase
    kMetaClass_Marker100000 = 0x100000,    // a marker
    kMetaClass_CacheSpecial = 0x200000,    // handled specially by the handle object cache
    kMetaClass_Marker400000 = 0x400000,    // Symbol, ToolProps (a marker)
    kMetaClass_SkipLocator = 0x1000000,    // resource records skip the locator lookup
    kMetaClass_NoAsyncLoad = 0x2000000,    // the asynchronous loader refuses the type
    kMetaClass_Marker4000000 = 0x4000000,  // a marker
    kMetaClass_Registered = 0x20000000,    // set by Register: the description is built
};

// Bits of a member record's flag word.
enum MetaMemberFlag : uint32_t {
    kMetaMember_NotSerialized = 0x1,
    kMetaMember_NoBlock = 0x2,
    kMetaMember_BaseClass = 0x10,       // the member is the host's base-class part
    kMetaMember_Marker20 = 0x20,
    kMetaMember_EnumValues = 0x40,      // its values are named by the value-name list
    kMetaMember_ValueNames80 = 0x80,
    kMetaMember_RuntimeAllocated = 0x400,
    kMetaMember_Marker1000 = 0x1000,
    kMetaMember_SkipStateCrc = 0x2000,
    kMetaMember_FlagBitNames = 0x40000,  // its value names name single bits
    kMetaMember_EmbeddedResource = 0x800000,
};

// Value-name flag: the record and its text were allocated at run time (new, new[]).
constexpr uint32_t kMetaValueName_RuntimeAllocated = 0x400;

// The function type of every meta operation: the object, its description, the member
// record through which it was reached (or null) and the operation's user data. The result
// is a MetaOpResult.
using MetaOperation = int (*)(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData);

enum MetaOpResult : int {
    eMetaOp_Fail = 0,
    eMetaOp_Succeed = 1,
    eMetaOp_NotHandled = 2,
    eMetaOp_OutOfMemory = 3,
};

// One named value of an enum-like member; lists run from the last declared value to the first.
struct MetaValueName {
    const char* mpName = nullptr;
    uint32_t mFlags = 0;
    int32_t mValue = 0;
    MetaValueName* mpNext = nullptr;
};

// One member of a type, in declaration order; base classes are members named
// "Baseclass_" + the base's name with kMetaMember_BaseClass.
struct MetaMemberRecord {
    const char* mpName = nullptr;
    int64_t mOffset = 0;
    uint32_t mFlags = 0;
    MetaClassDescription* mpHostClass = nullptr;
    MetaMemberRecord* mpNextMember = nullptr;
    MetaValueName* mpFirstValueName = nullptr;
    MetaClassDescription* mpMemberDesc = nullptr;
};

// One operation of a type; a static object of the code that registers it.
struct MetaOperationEntry {
    int32_t mId = 0;
    MetaOperation mpOpFn = nullptr;
    MetaOperationEntry* mpNext = nullptr;
};

// How objects of a type are made and destroyed. Any slot may be null.
struct MetaLifecycleTable {
    void* (*mpCreate)() = nullptr;                             // new default object, or null
    void (*mpDelete)(void* pObj) = nullptr;                    // destroy and free
    void (*mpConstruct)(void* pStorage) = nullptr;             // default-construct in place
    void (*mpCopyConstruct)(void* pStorage, const void* pSource) = nullptr;
    void (*mpDestroy)(void* pObj) = nullptr;                   // destroy in place
    // Replaces an abstract object and its description by the concrete ones.
    void (*mpResolveConcrete)(void** ppObj, MetaClassDescription** ppClassDesc) = nullptr;
};

class MetaClassDescription {
public:
    const char* mpExt = nullptr;                 // resource extension without the dot, or null
    const char* mpTypeInfoName = nullptr;        // the raw type name ("class DCArray<class String>")
    Symbol mHash;                                // Symbol of the cleaned name
    std::atomic<uint32_t> mFlags{0};             // MetaClassFlag bits
    uint32_t mClassSize = 0;
    std::atomic<SerializedVersionInfo*> mpVersionInfo{nullptr};
    MetaMemberRecord* mpFirstMember = nullptr;
    MetaOperationEntry* mpFirstOperation = nullptr;
    MetaClassDescription* mpNext = nullptr;      // link of the global list
    // Back link of the global list: a description found through the list's name index moves to
    // the front without a walk for the one before it.
    MetaClassDescription* mpPrevious = nullptr;
    const MetaLifecycleTable* mpLifecycle = nullptr;
    std::atomic<void*> mpSerializeSchedule{nullptr};
    std::atomic<int32_t> mBuildLock{0};
    // Which operation ids below 128 the list holds: FindOperation answers a missing one (the
    // common case, where the id's default runs) without walking the list.
    std::atomic<uint64_t> mOperationMask[2] = {};

    constexpr MetaClassDescription() = default;
    MetaClassDescription(const MetaClassDescription&) = delete;
    MetaClassDescription& operator=(const MetaClassDescription&) = delete;

    // ---- Building -----------------------------------------------------------------------
    // Keeps `typeName` (not copied; it must outlive the description), sets the name Symbol
    // from its cleaned form and logs "Meta Class Initialized". Other fields are untouched.
    void Setup(const char* typeName);
    // The same with the Symbol of the cleaned name given (the compiler's, for described types).
    void Setup(const char* typeName, Symbol nameSymbol);
    // Links the description at the head of the global list unless it is already there, and
    // sets kMetaClass_Registered. Takes the meta lock.
    void Register();
    // Builds the description once: under the build lock, unless another thread has built it
    // meanwhile, Setup(typeName), the size, `describe` (may be null) and Register. Waiters spin,
    // then sleep 1 ms per retry after 1000 retries. Never fails.
    void BuildOnce(const char* typeName, uint32_t classSize, void (*describe)(MetaClassDescription*));
    // The same with the Symbol of the cleaned name given: Setup(typeName, nameSymbol).
    void BuildOnce(const char* typeName, Symbol nameSymbol, uint32_t classSize,
                   void (*describe)(MetaClassDescription*));

    bool IsRegistered() const { return (mFlags.load(std::memory_order_acquire) & kMetaClass_Registered) != 0; }
    uint32_t GetFlags() const { return mFlags.load(std::memory_order_relaxed); }
    bool HasFlag(uint32_t flags) const { return (GetFlags() & flags) != 0; }
    void AddFlags(uint32_t flags) { mFlags.fetch_or(flags, std::memory_order_relaxed); }

    // ---- Operations ---------------------------------------------------------------------
    // Links `entry` at the head of the operation list and returns null; when an entry with the
    // same id is listed, changes nothing and returns that entry (the first registration wins).
    // No lock: called while the type is built or at start-up.
    MetaOperationEntry* AddOperation(MetaOperationEntry* entry);
    // The function of the first entry with `id`, or null (the caller then runs the default).
    MetaOperation FindOperation(int32_t id) const;

    // ---- Lifecycle: each does nothing (create answers null) without a table or slot --------
    void* CreateObject() const;
    void DeleteObject(void* pObj) const;  // nothing for null
    void ConstructObject(void* pStorage) const;
    void CopyConstructObject(void* pStorage, const void* pSource) const;
    void DestroyObject(void* pObj) const;  // nothing for null
    void ResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) const;

    // ---- Serialisation (SerializedVersionInfo.cpp) ------------------------------------------
    // The type's current serialised layout, built on first use through operation 21 (or its
    // default) and published once. Never null.
    SerializedVersionInfo* GetSerializedVersionInfo();
    // The type's serialise schedule (MetaSerialize.h): one entry per serialised member,
    // closed by an empty entry; built on first use. Null for a type without serialised members.
    const SerializeScheduleEntry* GetSerializeSchedule();

    // ---- Members and bases --------------------------------------------------------------
    // The first member named exactly `name` (case-sensitive), or null.
    MetaMemberRecord* FindMember(const char* name) const;
    MetaMemberRecord* FindMember(const String& name) const;
    // True when this is `base` or reaches it through base-class members; false for null.
    bool InheritsFrom(const MetaClassDescription* base) const;
    // The address of the `base` part of `pObj` (pObj itself when this is base), or null.
    void* OffsetToBase(void* pObj, const MetaClassDescription* base) const;

    // ---- Names --------------------------------------------------------------------------
    // The raw type name cleaned by MetaType_CleanName.
    String GetCleanTypeName() const;
    // Symbol of the cleaned name (equal to mHash once set up).
    Symbol GetTypeNameSymbol() const;

    // ---- Generic comparison and arithmetic through operations 41 and 42 --------------------
    // How Compare reads the comparison flags.
    enum ComparisonKind : int32_t {
        eCompare_Equal = 0,
        eCompare_Less = 1,
        eCompare_Greater = 2,
        eCompare_LessOrEqual = 3,
        eCompare_GreaterOrEqual = 4,
    };
    // Compares `a` with `b` (both of this type) through operation 41 and answers `kind`;
    // false for an unknown kind or a type without the operation (which is reported once).
    bool Compare(const void* a, const void* b, int32_t kind);
    // a + b and a - b into `pResult` through operation 42; false when the type has no operation.
    bool Add(const void* a, const void* b, void* pResult);
    bool Subtract(const void* a, const void* b, void* pResult);

    // ---- The global list ----------------------------------------------------------------
    // The registered description with that name CRC, moved to the front of the list; null
    // when none.
    static MetaClassDescription* FindByTypeNameCrc(uint64_t crc);
    static MetaClassDescription* FindBySymbol(Symbol name) { return FindByTypeNameCrc(name.GetCRC()); }
    // The registered description whose extension equals `extension` ignoring ASCII case,
    // moved to the front; for the audio extensions ("wav", "ogg", ... compared exactly) that
    // no type claims, the "SoundData" description; null otherwise and for an empty text.
    static MetaClassDescription* FindByExtension(const char* extension);
    // Every name CRC that more than one registered description has (none, as a rule).
    static std::vector<uint64_t> GetSharedNameCrcs();
    // Head of the global list; walk it under GetMetaCriticalSection().
    static MetaClassDescription* GetFirstDescription();

private:
    // Clears every field, as before the first build.
    void ResetFields();
    friend void Meta_ShutdownAll();
};

// The meta lock over the global list (recursive).
CriticalSection& GetMetaCriticalSection();

// Tears the global list down: runtime-allocated descriptions and records are freed, the
// static ones zero-filled so that their getters build them again on next use.
void Meta_ShutdownAll();

// Frees the current schema and the serialise schedule of a description being torn down
// (defined with the serialiser, MetaSerialize.cpp).
void Meta_ReleaseSerializeData(MetaClassDescription* desc);

// Cleans a raw type name in place: removes every "class ", then "struct ", "enum " and
// "std::", then every blank.
void MetaType_CleanName(String& name);
// `name` with the type renames of old data applied: the first occurrence of each old name
// is replaced ("D3DTexture" becomes "K3Texture", ...).
String MetaType_ApplyRenames(const String& name);

// Runs operation `id` on every member of `pObj` in list order: the member type's own, else
// `defaultOp`, else counted as 2. True when no member answered 0.
bool Meta_ForEachMember(void* pObj, MetaClassDescription* pClassDesc, int32_t id, MetaOperation defaultOp,
                        void* pUserData);
