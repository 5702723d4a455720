#include "meta/reflection/descriptions/MetaClassDescription.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "core/eventlog/EventLog.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "os/threads/ThreadYield.h"

namespace {

constinit CriticalSection sMetaLock(4000);
MetaClassDescription* spFirstDescription = nullptr;  // guarded by sMetaLock

// Retries of the build lock that spin before each further retry sleeps 1 ms.
constexpr int kBuildSpinRetries = 1000;

constexpr Symbol kMetaClassInitialized("Meta Class Initialized");

// The words a raw type name loses, in this order; then its blanks.
// MetaNameCleaned (MetaTypeName.h) cleans described types' names the same way at compile time.
constexpr const char* kCleanedWords[] = {"class ", "struct ", "enum ", "std::"};

// Removes every match of `word` in the first `size` bytes of `text`, as String::RemoveAll
// does (the matches of the text as it was, left to right); the new size.
size_t RemoveEveryMatch(char* text, size_t size, std::string_view word) {
    const std::string_view original(text, size);
    size_t at = original.find(word);
    if (at == std::string_view::npos)
        return size;
    size_t kept = at;
    while (at != std::string_view::npos) {
        at += word.size();
        const size_t next = original.find(word, at);
        const size_t end = next != std::string_view::npos ? next : size;
        std::memmove(text + kept, text + at, end - at);
        kept += end - at;
        at = next;
    }
    return kept;
}

// The Symbol of a raw name's cleaned form, the clean name made in a buffer on the stack.
Symbol CleanNameSymbol(const char* rawName) {
    char name[512];
    const size_t length = rawName != nullptr ? std::strlen(rawName) : sizeof(name);
    if (length >= sizeof(name)) {
        String cleaned(rawName);
        MetaType_CleanName(cleaned);
        return Symbol(cleaned);
    }
    std::memcpy(name, rawName, length);
    size_t size = length;
    for (const char* word : kCleanedWords)
        size = RemoveEveryMatch(name, size, word);
    size = RemoveEveryMatch(name, size, " ");
    name[size] = '\0';
    return Symbol(static_cast<const char*>(name));
}

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = FoldNameByte(static_cast<unsigned char>(*a));
        const unsigned char cb = FoldNameByte(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

// Moves a listed description to the front of the list.
void MoveToFront(MetaClassDescription* desc) {
    if (desc == spFirstDescription)
        return;
    desc->mpPrevious->mpNext = desc->mpNext;
    if (desc->mpNext != nullptr)
        desc->mpNext->mpPrevious = desc->mpPrevious;
    desc->mpPrevious = nullptr;
    desc->mpNext = spFirstDescription;
    spFirstDescription->mpPrevious = desc;
    spFirstDescription = desc;
}

// The listed descriptions by their name's CRC, beside the list (guarded by sMetaLock): reading
// a stream's header looks up each of its types, and a walk of the ~800 descriptions, spread over
// the program's data, waited on memory for a fifth of a millisecond of every start. The walk
// still answers for a CRC that more than one description has, as it always did: the one nearest
// the front. Open addressing over a power-of-two table, half full at most.
class ListedNames {
public:
    struct Slot {
        uint64_t mCrc = 0;
        MetaClassDescription* mpDescription = nullptr;  // null: a free slot
        int32_t mCount = 0;
    };

    void Add(MetaClassDescription* desc) {
        if ((mUsed + 1) * 2 > mSlots.size())
            Grow();
        Slot& slot = mSlots[IndexOf(desc->mHash.GetCRC())];
        if (slot.mpDescription == nullptr) {
            slot.mCrc = desc->mHash.GetCRC();
            ++mUsed;
        }
        slot.mpDescription = desc;
        ++slot.mCount;
    }
    // The slot of `crc`, or null when no listed description has it.
    const Slot* Find(uint64_t crc) const {
        if (mSlots.empty())
            return nullptr;
        const Slot& slot = mSlots[IndexOf(crc)];
        return slot.mpDescription != nullptr ? &slot : nullptr;
    }
    // Every CRC that more than one listed description has.
    std::vector<uint64_t> SharedCrcs() const {
        std::vector<uint64_t> shared;
        for (const Slot& slot : mSlots) {
            if (slot.mpDescription != nullptr && slot.mCount > 1)
                shared.push_back(slot.mCrc);
        }
        return shared;
    }
    void Clear() {
        mSlots.clear();
        mUsed = 0;
    }

private:
    // The index of the slot holding `crc`, or of the free one where it would go.
    size_t IndexOf(uint64_t crc) const {
        const size_t mask = mSlots.size() - 1;
        size_t at = static_cast<size_t>(crc ^ (crc >> 29)) & mask;
        while (mSlots[at].mpDescription != nullptr && mSlots[at].mCrc != crc)
            at = (at + 1) & mask;
        return at;
    }
    void Grow() {
        std::vector<Slot> old = std::move(mSlots);
        mSlots.assign(old.empty() ? 2048 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.mpDescription != nullptr)
                mSlots[IndexOf(slot.mCrc)] = slot;
        }
    }

    std::vector<Slot> mSlots;
    size_t mUsed = 0;
};

ListedNames& GetListedNames() {
    static auto* spNames = new ListedNames();  // used to the process's end
    return *spNames;
}

}  // namespace

CriticalSection& GetMetaCriticalSection() { return sMetaLock; }

// ---- Building ------------------------------------------------------------------------------

void MetaClassDescription::Setup(const char* typeName) { Setup(typeName, CleanNameSymbol(typeName)); }

void MetaClassDescription::Setup(const char* typeName, Symbol nameSymbol) {
    mpTypeInfoName = typeName;
    mHash = nameSymbol;
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddSymbolData(kMetaClassInitialized, mHash, 10, eDataAppend);
    EventLog_EndEvent();
}

void MetaClassDescription::Register() {
    CriticalSectionGuard guard(sMetaLock);
    // The registered flag is set only below, once the description is listed, and cleared only
    // when the list is emptied: a description that has it is listed already. (Looking for it in
    // the list made the start-up registration quadratic in the number of types.)
    if (!IsRegistered()) {
        mpNext = spFirstDescription;
        mpPrevious = nullptr;
        if (spFirstDescription != nullptr)
            spFirstDescription->mpPrevious = this;
        spFirstDescription = this;
        GetListedNames().Add(this);
    }
    // Last, with release order: a getter that sees the flag sees every field built before it.
    mFlags.fetch_or(kMetaClass_Registered, std::memory_order_release);
}

void MetaClassDescription::BuildOnce(const char* typeName, uint32_t classSize,
                                     void (*describe)(MetaClassDescription*)) {
    BuildOnce(typeName, CleanNameSymbol(typeName), classSize, describe);
}

void MetaClassDescription::BuildOnce(const char* typeName, Symbol nameSymbol, uint32_t classSize,
                                     void (*describe)(MetaClassDescription*)) {
    int retries = 0;
    while (mBuildLock.exchange(1, std::memory_order_acquire) == 1) {
        if (retries > kBuildSpinRetries)
            SleepMilliseconds(1);
        ++retries;
    }
    if (!IsRegistered()) {
        Setup(typeName, nameSymbol);
        mClassSize = classSize;
        if (describe != nullptr)
            describe(this);
        Register();
    }
    mBuildLock.store(0, std::memory_order_release);
}

// ---- Operations ----------------------------------------------------------------------------

MetaOperationEntry* MetaClassDescription::AddOperation(MetaOperationEntry* entry) {
    for (MetaOperationEntry* walk = mpFirstOperation; walk != nullptr; walk = walk->mpNext) {
        if (walk->mId == entry->mId)
            return walk;
    }
    entry->mpNext = mpFirstOperation;
    mpFirstOperation = entry;
    if (entry->mId >= 0 && entry->mId < 128)
        mOperationMask[entry->mId >> 6].fetch_or(uint64_t(1) << (entry->mId & 63), std::memory_order_release);
    return nullptr;
}

MetaOperation MetaClassDescription::FindOperation(int32_t id) const {
    if (id >= 0 && id < 128 &&
        (mOperationMask[id >> 6].load(std::memory_order_acquire) & (uint64_t(1) << (id & 63))) == 0)
        return nullptr;
    for (const MetaOperationEntry* walk = mpFirstOperation; walk != nullptr; walk = walk->mpNext) {
        if (walk->mId == id)
            return walk->mpOpFn;
    }
    return nullptr;
}

// ---- Lifecycle -----------------------------------------------------------------------------

void* MetaClassDescription::CreateObject() const {
    return mpLifecycle != nullptr && mpLifecycle->mpCreate != nullptr ? mpLifecycle->mpCreate() : nullptr;
}

void MetaClassDescription::DeleteObject(void* pObj) const {
    if (pObj != nullptr && mpLifecycle != nullptr && mpLifecycle->mpDelete != nullptr)
        mpLifecycle->mpDelete(pObj);
}

void MetaClassDescription::ConstructObject(void* pStorage) const {
    if (mpLifecycle != nullptr && mpLifecycle->mpConstruct != nullptr)
        mpLifecycle->mpConstruct(pStorage);
}

void MetaClassDescription::CopyConstructObject(void* pStorage, const void* pSource) const {
    if (mpLifecycle != nullptr && mpLifecycle->mpCopyConstruct != nullptr)
        mpLifecycle->mpCopyConstruct(pStorage, pSource);
}

void MetaClassDescription::DestroyObject(void* pObj) const {
    if (pObj != nullptr && mpLifecycle != nullptr && mpLifecycle->mpDestroy != nullptr)
        mpLifecycle->mpDestroy(pObj);
}

void MetaClassDescription::ResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) const {
    if (mpLifecycle != nullptr && mpLifecycle->mpResolveConcrete != nullptr)
        mpLifecycle->mpResolveConcrete(ppObj, ppClassDesc);
}

// ---- Members and bases ---------------------------------------------------------------------

MetaMemberRecord* MetaClassDescription::FindMember(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (MetaMemberRecord* member = mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if (member->mpName != nullptr && std::strcmp(member->mpName, name) == 0)
            return member;
    }
    return nullptr;
}

MetaMemberRecord* MetaClassDescription::FindMember(const String& name) const {
    // The whole String must match, NUL bytes included.
    for (MetaMemberRecord* member = mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if (member->mpName != nullptr && name == member->mpName)
            return member;
    }
    return nullptr;
}

bool MetaClassDescription::InheritsFrom(const MetaClassDescription* base) const {
    if (base == this)
        return true;
    if (base == nullptr)
        return false;
    for (const MetaMemberRecord* member = mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if ((member->mFlags & kMetaMember_BaseClass) != 0 && member->mpMemberDesc != nullptr &&
            member->mpMemberDesc->InheritsFrom(base))
            return true;
    }
    return false;
}

void* MetaClassDescription::OffsetToBase(void* pObj, const MetaClassDescription* base) const {
    if (base == this)
        return pObj;
    for (const MetaMemberRecord* member = mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if ((member->mFlags & kMetaMember_BaseClass) == 0 || member->mpMemberDesc == nullptr)
            continue;
        void* found = member->mpMemberDesc->OffsetToBase(static_cast<char*>(pObj) + member->mOffset, base);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// ---- Names ---------------------------------------------------------------------------------

String MetaClassDescription::GetCleanTypeName() const {
    String name(mpTypeInfoName);
    MetaType_CleanName(name);
    return name;
}

Symbol MetaClassDescription::GetTypeNameSymbol() const { return CleanNameSymbol(mpTypeInfoName); }

void MetaType_CleanName(String& name) {
    for (const char* word : kCleanedWords)
        name.RemoveAll(word);
    name.RemoveBlanks();
}

String MetaType_ApplyRenames(const String& name) {
    static constexpr const char* kRenames[][2] = {
        {"D3DTexture", "K3Texture"},
        {"D3DVertexBuffer", "K3VertexBuffer"},
        {"D3DIndexBuffer", "K3IndexBuffer"},
        {"D3DPixelShader", "K3PixelShader"},
        {"K3VertexBufferSample<K3PositionSampleData>", "K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>"},
        {"K3VertexBufferSample<K3NormalSampleData>", "K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>"},
    };
    String result(name);
    for (const auto& rename : kRenames) {
        const size_t at = result.find(rename[0]);
        if (at != String::npos)
            result.replace(at, std::strlen(rename[0]), rename[1]);
    }
    return result;
}

// ---- The global list -----------------------------------------------------------------------

std::vector<uint64_t> MetaClassDescription::GetSharedNameCrcs() {
    CriticalSectionGuard guard(sMetaLock);
    return GetListedNames().SharedCrcs();
}

MetaClassDescription* MetaClassDescription::FindByTypeNameCrc(uint64_t crc) {
    CriticalSectionGuard guard(sMetaLock);
    const ListedNames::Slot* listed = GetListedNames().Find(crc);
    if (listed == nullptr)
        return nullptr;
    if (listed->mCount == 1) {
        MoveToFront(listed->mpDescription);
        return listed->mpDescription;
    }
    MetaClassDescription* walk = spFirstDescription;
    // A second cursor at twice the pace stops the walk should the list ever form a cycle.
    MetaClassDescription* fast = spFirstDescription;
    while (walk != nullptr) {
        if (walk->mHash.GetCRC() == crc) {
            MoveToFront(walk);
            return walk;
        }
        walk = walk->mpNext;
        for (int step = 0; step < 2 && fast != nullptr; ++step)
            fast = fast->mpNext;
        if (fast != nullptr && fast == walk)
            return nullptr;
    }
    return nullptr;
}

MetaClassDescription* MetaClassDescription::FindByExtension(const char* extension) {
    if (extension == nullptr || extension[0] == '\0')
        return nullptr;
    CriticalSectionGuard guard(sMetaLock);
    for (MetaClassDescription* walk = spFirstDescription; walk != nullptr; walk = walk->mpNext) {
        if (walk->mpExt != nullptr && EqualsIgnoreAsciiCase(walk->mpExt, extension)) {
            MoveToFront(walk);
            return walk;
        }
    }
    // Audio files no type claims are sound data; these compare with case.
    static constexpr const char* kAudioExtensions[] = {"wav", "vox", "aud", "mp3", "ogg",
                                                       "aif", "wma", "wmv", "mid", "mod"};
    for (const char* audio : kAudioExtensions) {
        if (std::strcmp(extension, audio) == 0)
            return FindByTypeNameCrc(Symbol("SoundData").GetCRC());
    }
    return nullptr;
}

MetaClassDescription* MetaClassDescription::GetFirstDescription() {
    CriticalSectionGuard guard(sMetaLock);
    return spFirstDescription;
}

// ---- Shutdown ------------------------------------------------------------------------------

void MetaClassDescription::ResetFields() {
    mpExt = nullptr;
    mpTypeInfoName = nullptr;
    mHash = Symbol();
    mFlags.store(0, std::memory_order_relaxed);
    mClassSize = 0;
    mpVersionInfo.store(nullptr, std::memory_order_relaxed);
    mpFirstMember = nullptr;
    mpFirstOperation = nullptr;
    mOperationMask[0].store(0, std::memory_order_relaxed);
    mOperationMask[1].store(0, std::memory_order_relaxed);
    mpNext = nullptr;
    mpPrevious = nullptr;
    mpLifecycle = nullptr;
    mpSerializeSchedule.store(nullptr, std::memory_order_relaxed);
    mBuildLock.store(0, std::memory_order_relaxed);
}

namespace {

void ReleaseValueNames(MetaMemberRecord* member) {
    const bool named = (member->mFlags & (kMetaMember_EnumValues | kMetaMember_ValueNames80)) != 0;
    const bool flagBits = (member->mFlags & kMetaMember_FlagBitNames) != 0;
    if (!named && !flagBits)
        return;
    MetaValueName* value = member->mpFirstValueName;
    while (value != nullptr) {
        MetaValueName* next = value->mpNext;
        if (named && (value->mFlags & kMetaValueName_RuntimeAllocated) != 0) {
            delete[] value->mpName;
            delete value;
        } else {
            *value = MetaValueName{};
        }
        value = next;
    }
}

// Releases the member records of a description being torn down, with its current schema and
// serialise schedule.
void ReleaseMembers(MetaClassDescription* desc) {
    Meta_ReleaseSerializeData(desc);
    MetaMemberRecord* member = desc->mpFirstMember;
    while (member != nullptr) {
        MetaMemberRecord* next = member->mpNextMember;
        ReleaseValueNames(member);
        if ((member->mFlags & kMetaMember_RuntimeAllocated) != 0) {
            delete[] member->mpName;
            delete member;
        } else {
            *member = MetaMemberRecord{};
        }
        member = next;
    }
    desc->mpFirstMember = nullptr;
}

}  // namespace

void Meta_ShutdownAll() {
    CriticalSectionGuard guard(sMetaLock);
    MetaClassDescription* desc = spFirstDescription;
    while (desc != nullptr) {
        MetaClassDescription* next = desc->mpNext;
        ReleaseMembers(desc);
        if (desc->HasFlag(kMetaClass_RuntimeAllocated)) {
            MetaOperationEntry* entry = desc->mpFirstOperation;
            while (entry != nullptr) {
                MetaOperationEntry* nextEntry = entry->mpNext;
                delete entry;
                entry = nextEntry;
            }
            delete[] desc->mpTypeInfoName;
            delete desc;
        } else {
            desc->ResetFields();
        }
        desc = next;
    }
    spFirstDescription = nullptr;
    GetListedNames().Clear();
}

bool Meta_ForEachMember(void* pObj, MetaClassDescription* pClassDesc, int32_t id, MetaOperation defaultOp,
                        void* pUserData) {
    bool result = true;
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        MetaClassDescription* memberDesc = member->mpMemberDesc;
        MetaOperation op = memberDesc != nullptr ? memberDesc->FindOperation(id) : nullptr;
        if (op == nullptr)
            op = defaultOp;
        const int answer = op != nullptr ? op(static_cast<char*>(pObj) + member->mOffset, memberDesc, member, pUserData)
                                         : eMetaOp_NotHandled;
        result = result && answer != eMetaOp_Fail;
    }
    return result;
}
