#pragma once
// Registry of notices raised while the engine runs: one entry of text per distinct 64-bit
// key, recorded once and kept until shutdown. One global table, from Create to Destroy; every
// operation is safe from any thread and does nothing while the table does not exist.
#include <cstddef>
#include <cstdint>

class String;
class Symbol;

class SymbolTable {
public:
    // One recorded notice: an engine-heap block (alignment 32) of this record, the text and
    // its NUL.
    struct Entry {
        Entry* mpNext;
        Entry* mpPrev;
        uint64_t mKey;
        int32_t mLevel;
        const char* mpText;  // the text behind the record
        uint64_t mLength;
        uint32_t mReserved[2];
    };

    // Size of the text Notify and NotifyKeyed format into; longer text is cut.
    static constexpr size_t kNotifyBytes = 2048;

    // Creates the global table at engine start; nothing when it exists. False when the
    // table cannot be allocated.
    static bool Create();
    // Frees every entry and the table at shutdown.
    static void Destroy();
    static bool Exists();

    // Records `text` under `key` unless the key is suppressed or already recorded. A length
    // of 0 takes the text up to its NUL; a key of 0 takes the CRC-64 (unfolded) of the text.
    // A null text, or an entry that cannot be allocated, records nothing.
    static void Register(uint64_t key, int32_t level, const char* text, size_t length);
    // printf-style text (cut to kNotifyBytes - 1 bytes) registered under its own CRC-64.
    [[gnu::format(printf, 2, 3)]] static void Notify(int32_t level, const char* format, ...);
    // As Notify, registered under `key` (under the text's CRC-64 when the key is empty).
    [[gnu::format(printf, 3, 4)]] static void NotifyKeyed(int32_t level, const Symbol& key, const char* format, ...);

    // Keys never to be recorded. False when there is no table or no memory for the key.
    static bool Suppress(uint64_t key);
    // Frees every entry; the table and its suppressed keys stay.
    static void ReleasePending();

    // Names: the text of a Symbol, recorded under the Symbol's value (level kNameLevel) when
    // the text is first seen, so that console lines can print names instead of numbers.
    static constexpr int32_t kNameLevel = -1;
    // Records `text` as the name of Symbol(text); nothing for an empty text.
    static void RegisterName(const char* text);
    // Symbol(text), its name recorded: for names made at run time that console lines print.
    static Symbol Named(const char* text);
    // The recorded name of `symbol`, else its text when it is one of the engine's keys
    // (KeySymbols.h), else its decimal text.
    static String NameOf(const Symbol& symbol);

    // Number of entries; 0 without a table.
    static size_t GetCount();
    // The level and text recorded under `key`; false when there is none. Either output may be null.
    static bool Find(uint64_t key, int32_t* pOutLevel, String* pOutText);

private:
    SymbolTable() = default;
    ~SymbolTable();
    void FreeEntries();
    bool IsSuppressed(uint64_t key) const;
    bool AddSuppressed(uint64_t key);
    Entry* FindEntry(uint64_t key) const;
    // Files `entry` in the key index, growing it; an index that cannot grow is dropped and the
    // lookups walk the list instead.
    void IndexEntry(Entry* entry);
    bool GrowIndex();

    size_t mCount = 0;
    Entry* mpFirst = nullptr;
    Entry* mpLast = nullptr;
    // Every entry by its key (open addressing, a power of two of slots, at most half full), so
    // that recording a name does not walk every name recorded before; null when it could not
    // be allocated.
    Entry** mpSlots = nullptr;
    size_t mSlotCount = 0;
    // Suppressed keys, sorted: a small private array in place of a set.
    uint64_t* mpSuppressed = nullptr;
    size_t mSuppressedCount = 0;
    size_t mSuppressedCapacity = 0;
};

static_assert(sizeof(SymbolTable::Entry) == 56);
