/*
 * Keeps one text per 64-bit key in a single global table, reached through gpSymbolTable while
 * gSymbolTableLock is held. Notices and symbol names both end in Register, which settles the key,
 * refuses suppressed or repeated keys and links a new entry at the head of a list. That list is
 * the master record; the slot index is a faster view of it, rebuilt from it or dropped. The
 * private methods take no lock themselves and rely on the caller holding it.
 */
#include "core/text/SymbolTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/digest/CRC.h"
#include "core/memory/EngineHeap.h"
#include "core/text/KeySymbols.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"

namespace {

// The lock outlives the table, so that Register racing Destroy cannot touch a freed table.
constinit CriticalSection gSymbolTableLock(4000);
SymbolTable* gpSymbolTable = nullptr;

constexpr size_t kEntryAlignment = 32;
// Entries a table holds before it indexes them by key.
constexpr size_t kListedEntries = 64;

// The first slot of `key` in an index of `slotCount` slots (a power of two). Keys are CRCs,
// already well mixed.
size_t KeySlot(uint64_t key, size_t slotCount) {
    // The upper half is folded into the lower before masking: key 0x0000000500000003 with 1024
    // slots gives 5 ^ 3 = 6, so slot 6.
    return static_cast<size_t>(key ^ (key >> 32)) & (slotCount - 1);
}

}  // namespace

SymbolTable::~SymbolTable() {
    // Must come before the slots are freed, because FreeEntries also clears them.
    FreeEntries();
    std::free(mpSlots);
    EngineHeap::Free(mpSuppressed);
}

void SymbolTable::FreeEntries() {
    for (Entry* entry = mpFirst; entry != nullptr;) {
        // The link lies inside the block about to be freed, so it is read first.
        Entry* next = entry->mpNext;
        EngineHeap::Free(entry);
        entry = next;
    }
    mpFirst = mpLast = nullptr;
    mCount = 0;
    // The index is kept for reuse, but its slots still point at freed entries and have to be
    // emptied.
    if (mpSlots != nullptr)
        std::memset(mpSlots, 0, mSlotCount * sizeof(Entry*));
}

bool SymbolTable::IsSuppressed(uint64_t key) const {
    return std::binary_search(mpSuppressed, mpSuppressed + mSuppressedCount, key);
}

bool SymbolTable::AddSuppressed(uint64_t key) {
    uint64_t* at = std::lower_bound(mpSuppressed, mpSuppressed + mSuppressedCount, key);
    if (at != mpSuppressed + mSuppressedCount && *at == key)
        return true;
    // Kept as an index because Realloc may move the array and leave `at` dangling.
    const size_t index = at - mpSuppressed;
    if (mSuppressedCount == mSuppressedCapacity) {
        const size_t capacity = std::max<size_t>(8, mSuppressedCapacity * 2);
        void* grown = EngineHeap::Realloc(mpSuppressed, capacity * sizeof(uint64_t));
        if (grown == nullptr)
            return false;
        mpSuppressed = static_cast<uint64_t*>(grown);
        mSuppressedCapacity = capacity;
    }
    // With 10, 20, 40 stored, adding 30 gives index 2 and moves one key from place 2 to 3, which
    // keeps the order the binary searches need.
    std::memmove(mpSuppressed + index + 1, mpSuppressed + index, (mSuppressedCount - index) * sizeof(uint64_t));
    mpSuppressed[index] = key;
    ++mSuppressedCount;
    return true;
}

SymbolTable::Entry* SymbolTable::FindEntry(uint64_t key) const {
    if (mpSlots != nullptr) {
        // Probing wraps from the last slot to 0. An empty slot proves the key absent, since
        // entries are filed along the same path and are never removed singly.
        for (size_t i = KeySlot(key, mSlotCount);; i = (i + 1) & (mSlotCount - 1)) {
            if (mpSlots[i] == nullptr || mpSlots[i]->mKey == key)
                return mpSlots[i];
        }
    }
    for (Entry* entry = mpFirst; entry != nullptr; entry = entry->mpNext)
        if (entry->mKey == key)
            return entry;
    return nullptr;
}

// The index lives outside the engine heap: an entry's cost there stays its one block.
bool SymbolTable::GrowIndex() {
    const size_t slotCount = mSlotCount == 0 ? 1024 : mSlotCount * 2;
    auto** slots = static_cast<Entry**>(std::calloc(slotCount, sizeof(Entry*)));
    // The old index goes even when the new one could not be had: it lacks the newest entry, so
    // lookups through it would miss that key and let it be recorded twice.
    std::free(mpSlots);
    mpSlots = slots;
    mSlotCount = slots != nullptr ? slotCount : 0;
    if (slots == nullptr)
        return false;
    for (Entry* entry = mpFirst; entry != nullptr; entry = entry->mpNext) {
        size_t i = KeySlot(entry->mKey, mSlotCount);
        while (slots[i] != nullptr)
            i = (i + 1) & (mSlotCount - 1);
        slots[i] = entry;
    }
    return true;
}

void SymbolTable::IndexEntry(Entry* entry) {
    // A short list is walked: the index is made once it holds more than a few entries.
    if (mpSlots == nullptr && mCount <= kListedEntries)
        return;
    // The entry is already on the list: a grown index files it with the others.
    if (mCount * 2 > mSlotCount) {
        // The result can be ignored, as FindEntry walks the list when there is no index. With 1024
        // slots, the 513th entry leads here (1026 > 1024) and doubles them.
        GrowIndex();
        return;
    }
    size_t i = KeySlot(entry->mKey, mSlotCount);
    while (mpSlots[i] != nullptr)
        i = (i + 1) & (mSlotCount - 1);
    mpSlots[i] = entry;
}

bool SymbolTable::Create() {
    CriticalSectionGuard guard(gSymbolTableLock);
    if (gpSymbolTable == nullptr)
        gpSymbolTable = new SymbolTable();
    return gpSymbolTable != nullptr;
}

void SymbolTable::Destroy() {
    CriticalSectionGuard guard(gSymbolTableLock);
    delete gpSymbolTable;
    gpSymbolTable = nullptr;
}

bool SymbolTable::Exists() {
    CriticalSectionGuard guard(gSymbolTableLock);
    return gpSymbolTable != nullptr;
}

void SymbolTable::Register(uint64_t key, int32_t level, const char* text, size_t length) {
    if (text == nullptr)
        return;
    // A caller passing 0 must therefore supply a NUL-terminated text; with any other length no NUL
    // is needed.
    if (length == 0)
        length = std::strlen(text);
    if (key == 0)
        key = CRC64_Buffer(0, text, length);
    CriticalSectionGuard guard(gSymbolTableLock);
    SymbolTable* table = gpSymbolTable;
    // The first text and level recorded under a key win; later ones are ignored until the entries
    // are released.
    if (table == nullptr || table->IsSuppressed(key) || table->FindEntry(key) != nullptr)
        return;
    // Subtracting from the limit, rather than adding to the length, keeps a huge length from
    // wrapping round.
    if (length > EngineHeap::kMaxBlockSize - sizeof(Entry) - 1)
        return;
    // Record and text share a block, so one Free releases both: a five-character text asks for 56
    // + 5 + 1 = 62 bytes.
    void* block = EngineHeap::AllocFromHeap(eHeap_All, sizeof(Entry) + length + 1, kEntryAlignment);
    if (block == nullptr)
        return;
    char* copy = static_cast<char*>(block) + sizeof(Entry);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    Entry* entry = new (block) Entry{nullptr, nullptr, key, level, copy, length, {0, 0}};
    entry->mpNext = table->mpFirst;
    if (table->mpFirst != nullptr)
        table->mpFirst->mpPrev = entry;
    else
        table->mpLast = entry;
    table->mpFirst = entry;
    // The count and the list must include the entry before IndexEntry runs, since it sizes the
    // index by the count and may refill it from the list.
    ++table->mCount;
    table->IndexEntry(entry);
}

namespace {
void RegisterFormatted(int32_t level, uint64_t key, const char* format, va_list arguments) {
    char text[SymbolTable::kNotifyBytes];
    const int length = FormatTruncatedV(text, sizeof(text), format, arguments);
    SymbolTable::Register(key, level, text, static_cast<size_t>(length));
}
}  // namespace

void SymbolTable::Notify(int32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    RegisterFormatted(level, 0, format, arguments);
    va_end(arguments);
}

void SymbolTable::NotifyKeyed(int32_t level, const Symbol& key, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Repeats under one key keep only the first formatted text, even when their arguments differ.
    RegisterFormatted(level, key.GetCRC(), format, arguments);
    va_end(arguments);
}

void SymbolTable::RegisterName(const char* text) {
    const Symbol symbol(text);
    if (!symbol.IsEmpty())
        Register(symbol.GetCRC(), kNameLevel, text, 0);
}

Symbol SymbolTable::Named(const char* text) {
    RegisterName(text);
    return Symbol(text);
}

String SymbolTable::NameOf(const Symbol& symbol) {
    String text;
    int32_t level = 0;
    // Names and notices share one key space, so the level tells whether the text found is really a
    // name.
    if (!symbol.IsEmpty() && Find(symbol.GetCRC(), &level, &text) && level == kNameLevel)
        return text;
    // The engine's own keys are known by name without being recorded.
    if (const char* key = FindKeySymbolText(symbol))
        return String(key);
    return symbol.AsString();
}

bool SymbolTable::Suppress(uint64_t key) {
    // An entry already recorded under the key stays and can still be found; only later Register
    // calls are refused.
    CriticalSectionGuard guard(gSymbolTableLock);
    return gpSymbolTable != nullptr && gpSymbolTable->AddSuppressed(key);
}

void SymbolTable::ReleasePending() {
    CriticalSectionGuard guard(gSymbolTableLock);
    // Recorded names go too, so NameOf falls back to its other sources until they are registered
    // again.
    if (gpSymbolTable != nullptr)
        gpSymbolTable->FreeEntries();
}

size_t SymbolTable::GetCount() {
    CriticalSectionGuard guard(gSymbolTableLock);
    return gpSymbolTable != nullptr ? gpSymbolTable->mCount : 0;
}

bool SymbolTable::Find(uint64_t key, int32_t* pOutLevel, String* pOutText) {
    CriticalSectionGuard guard(gSymbolTableLock);
    const Entry* entry = gpSymbolTable != nullptr ? gpSymbolTable->FindEntry(key) : nullptr;
    if (entry == nullptr)
        return false;
    // Outputs are filled under the lock because another thread may free the entry once it is
    // released. On failure they stay untouched.
    if (pOutLevel != nullptr)
        *pOutLevel = entry->mLevel;
    if (pOutText != nullptr)
        pOutText->assign(entry->mpText, entry->mLength);
    return true;
}
