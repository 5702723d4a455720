#pragma once
// Game-data archives ("kvarch"): many resources packed into one file, read in place. The
// file is a container stream (DataStream_Container.h); its payload holds, little-endian:
//
//   header  magic u32 ("KVA2", "KVA3" or "KVA4" as a number whose first character is the most
//           significant byte, so the file holds the characters reversed)
//           | second word u32 (KVA2 and KVA3 only, at most 14) | name-area size N u32 | entry count E u32
//   table   E records of 28 bytes: name CRC u64 | data offset u64 | KVA2: name offset u32 |
//           data size u32 | unused u32 | KVA3/KVA4: name page u16 | name page offset u16
//   names   N bytes. KVA2: at each name offset a u32 length and that many bytes of text.
//           KVA3/KVA4: 64 KiB pages of zero-terminated names, none crossing its page's end.
//   data    to the end of the payload; a resource is data size bytes from the data offset.
//
// KVArchive2 keeps only the 24-byte entry records in memory, sorted by name CRC (the Symbol of
// the name); names are read a 64 KiB page at a time when asked for. KVA2 names are repacked
// into pages when the index loads. Every count, offset and name is checked against the
// archive's size before use: a damaged archive fails to load with a console message and holds
// nothing, and a name without its end reads as empty with a message.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceFileInfo.h"

class DataStreamContainerImpl;

class KVArchive2 {
public:
    enum Version : int32_t {
        eVersion_KVA2 = 0,
        eVersion_KVA3 = 1,
        eVersion_KVA4 = 2,
    };
    static constexpr uint32_t kMagicKVA2 = 0x4B564132;  // "KVA2"
    static constexpr uint32_t kMagicKVA3 = 0x4B564133;  // "KVA3"
    static constexpr uint32_t kMagicKVA4 = 0x4B564134;  // "KVA4"
    static constexpr uint32_t kEntrySize = 28;
    static constexpr uint32_t kNamePageSize = 0x10000;
    static constexpr uint32_t kMaxSecondWord = 14;
    static constexpr uint32_t kMaxNameAreaSize = 0x10000000;
    static constexpr uint32_t kMaxEntryCount = 0xFFFFF;
    // The longest name text: with its terminator it must fit in one name page.
    static constexpr uint32_t kMaxNameLength = kNamePageSize - 1;

    // One entry of the index.
    struct ResourceEntry {
        uint64_t mNameCRC = 0;
        uint64_t mOffset = 0;
        uint32_t mSize = 0;
        uint16_t mNamePageIndex = 0;
        uint16_t mNamePageOffset = 0;
    };

    // The magic of a version; 0 for an unknown one.
    static uint32_t GetMagic(int32_t version);
    // The header size of a version: 16 for KVA2 and KVA3, 12 for KVA4.
    static uint32_t GetHeaderSize(int32_t version);

    // A reader for the archive file `stream`. When no registered location holds the file it
    // could never be reopened, so the index loads now; otherwise it loads on the first query
    // and again after Unload.
    static KVArchive2* Create(const Ptr<DataStream>& stream);
    ~KVArchive2();
    KVArchive2(const KVArchive2&) = delete;
    KVArchive2& operator=(const KVArchive2&) = delete;

    // Loads the index unless it is loaded, from `stream` or, when null, from the file opened
    // afresh through its holding location. Releases `stream` either way. An index that failed
    // to load (the file damaged or cut short, said once on the console) is not tried again
    // until Unload: every lookup would otherwise read and report the damage anew.
    void EnsureLoaded(Ptr<DataStream> stream);
    bool HasFailedToLoad();
    // Drops the index when it can be loaded again (a location holds the file), and forgets a
    // failed load, so that the next query reads the file afresh.
    void Unload();
    bool IsLoaded();

    // The entry of `name`, copied into `pOutEntry`; false when the archive has none.
    bool FindEntry(const Symbol& name, ResourceEntry* pOutEntry);
    bool HasResource(const Symbol& name);
    // Size and offset of the resource's data; false when unknown.
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo);
    // The stored name; empty when unknown, unreadable or damaged.
    String GetResourceName(const Symbol& name);
    // A stream reading the resource in place (a null stream for an empty one); null when unknown.
    Ptr<DataStream> OpenResource(const Symbol& name);
    // Adds the CRC (to `pOutSymbols`) and the name (to `pOutNames`) of every entry whose name
    // matches `pattern` (null: all). False when the archive is not loaded.
    bool CollectNames(Set<Symbol>* pOutSymbols, Set<String>* pOutNames, const String* pattern);
    // The CRCs only; without a pattern no name is read. True, except with a pattern on an
    // archive that is not loaded.
    bool CollectSymbols(Set<Symbol>* pOutSymbols, const String* pattern);

    // Caching of the archive file through its container (cache modes 0 mem, 1 and 2 disk).
    void StartCaching(int32_t mode);
    void StopCaching();
    bool IsCachingPending();
    // Turns asynchronous disk caching under way into synchronous caching; false otherwise.
    bool MakeCachingSynchronous();

    // The address of the archive file, and the scope its resources are named in.
    const ResourceAddress& GetArchiveAddress() const { return mArchiveAddress; }
    const ResourceAddress& GetScopeAddress() const { return mScopeAddress; }
    int32_t GetVersion();
    int32_t GetEntryCount();
    // Name pages read from the name stream so far (tests).
    int32_t GetNamePageReads() const { return mNamePageReads; }

private:
    explicit KVArchive2(const ResourceAddress& archiveAddress);

    // Under mLock: loads from an opened archive file; false (with a message) when damaged.
    bool LoadLocked(const Ptr<DataStream>& file);
    bool ReadTableLocked(const Ptr<DataStream>& payload, uint64_t tableStart, uint32_t count,
                         DCArray<uint32_t>* pOutNameOffsets);
    bool RepackNamesLocked(const Ptr<DataStream>& names, uint32_t nameAreaSize, const DCArray<uint32_t>& offsets);
    bool CheckNamesLocked(uint32_t nameAreaSize);
    void DropIndexLocked();
    const ResourceEntry* FindLocked(const Symbol& name) const;
    // The text at `offset` of a page of `length` bytes; false when it has no end there.
    bool NameInPage(const uint8_t* page, uint32_t length, uint32_t offset, String* pOutName) const;
    // The holding location's file stream; null when there is none. Both take the concrete
    // lock, so neither is called under mLock.
    Ptr<DataStream> OpenArchiveFile() const;
    bool IsReloadable() const;

    // Guards the index. Lock order: the concrete lock (ResourceConcreteLocation.h) before
    // mLock, never the other way round: the concrete lock is held while a location asks the
    // archive what it holds, so the holding location is found before mLock is taken.
    CriticalSection mLock;
    ResourceAddress mArchiveAddress;
    String mFileName;  // for messages
    ResourceAddress mScopeAddress;
    Ptr<DataStream> mpDataStream;
    Ptr<DataStream> mpNameStream;
    Ptr<DataStreamContainerImpl> mpContainer;
    DCArray<ResourceEntry> mEntries;
    uint8_t* mpPageBuffer = nullptr;
    int32_t mVersion = eVersion_KVA4;
    int32_t mCachedPage = -1;
    uint32_t mCachedPageLength = 0;
    int32_t mNamePageCount = 0;
    uint32_t mNameAreaSize = 0;
    int32_t mNamePageReads = 0;
    bool mbLoadFailed = false;
};
