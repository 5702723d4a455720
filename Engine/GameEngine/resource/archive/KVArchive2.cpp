/*
 * Reads game-data archives: a container stream whose payload holds a header, an entry table, a
 * name area and the members' data. Create loads the index at once only when the file cannot be
 * reopened through its holder; otherwise the first query does so through EnsureLoaded. LoadLocked
 * brings the three header versions into one form, an entry array searched by name CRC and names in
 * fixed-size pages, so queries need not know the version. mLock guards the index, its streams and
 * the cached name page; methods ending in Locked expect the caller to hold it.
 */
#include "resource/archive/KVArchive2.h"

#include <algorithm>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/jobs/JobScheduler.h"
#include "resource/container/ContainerFormat.h"
#include "resource/streams/kinds/DataStreamCursor.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/kinds/DataStreamNull.h"
#include "resource/container/DataStream_Container.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/support/ScratchBuffer.h"
#include "core/text/SymbolTable.h"

namespace {

// The name its archive lists for a member that a failed container read could not name.
String ArchiveMemberName(const ResourceAddress& reader) {
    // An archive address names a member and the archive that lists it. Another kind of reader, or
    // an archive that is not registered, gives an empty string.
    if (reader.GetScheme() != ResourceAddress::eScheme_Archive)
        return String();
    const ResourceAddress* archive = reader.GetLocationAddress();
    Ptr<ResourceConcreteLocation> location = archive ? ResourceConcreteLocation::FindByAddress(*archive) : nullptr;
    return location ? location->GetResourceName(reader.GetResource()) : String();
}

// Synchronous read of `size` bytes at `offset` into `buffer`; the bytes read, or -1 on failure.
int64_t ReadAt(const Ptr<DataStream>& stream, uint64_t offset, void* buffer, uint32_t size) {
    DataStreamOp op;
    op.mpBuffer = buffer;
    op.mSize = size;
    op.mOffset = offset;
    // A failed read gives -1 but a short one gives its smaller count, so callers that need all
    // bytes compare with `size`.
    if (!stream->Read(op))
        return -1;
    return op.mDone;
}

bool WriteAt(const Ptr<DataStream>& stream, uint64_t offset, const void* buffer, uint32_t size) {
    DataStreamOp op;
    op.mpBuffer = const_cast<void*>(buffer);
    op.mSize = size;
    op.mOffset = offset;
    return stream->Write(op) && op.mDone == size;
}

int32_t VersionOfMagic(uint32_t magic) {
    switch (magic) {
    case KVArchive2::kMagicKVA2:
        return KVArchive2::eVersion_KVA2;
    case KVArchive2::kMagicKVA3:
        return KVArchive2::eVersion_KVA3;
    case KVArchive2::kMagicKVA4:
        return KVArchive2::eVersion_KVA4;
    default:
        return -1;
    }
}

}  // namespace

uint32_t KVArchive2::GetMagic(int32_t version) {
    switch (version) {
    case eVersion_KVA2:
        return kMagicKVA2;
    case eVersion_KVA3:
        return kMagicKVA3;
    case eVersion_KVA4:
        return kMagicKVA4;
    default:
        return 0;
    }
}

uint32_t KVArchive2::GetHeaderSize(int32_t version) {
    // KVA4 has three words, magic, name area size and entry count: 3 * 4 = 12 bytes. The others
    // have one more word after the magic, 16 bytes.
    return version == eVersion_KVA4 ? 12 : 16;
}

// mArchiveAddress is kept for reopening the file; mScopeAddress is the same place seen as an
// archive, under which OpenResource forms its members' addresses.
KVArchive2::KVArchive2(const ResourceAddress& archiveAddress)
    : mArchiveAddress(archiveAddress),
      mScopeAddress(archiveAddress.AsLocationAddress(ResourceAddress::eScheme_Archive)) {}

KVArchive2::~KVArchive2() {
    delete[] mpPageBuffer;
}

// Returns null only for a null stream. A damaged archive still gives an object, one that answers
// as empty; the caller owns it.
KVArchive2* KVArchive2::Create(const Ptr<DataStream>& stream) {
    if (!stream)
        return nullptr;
    DataStream_Container::SetResourceNamer(&ArchiveMemberName);
    auto* archive = new KVArchive2(stream->GetAddress());
    // Messages name the file as its holder lists it: the address keeps only its name's hash.
    const ResourceAddress& address = stream->GetAddress();
    if (const ResourceAddress* holderAddress = address.GetLocationAddress()) {
        if (Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::FindByAddress(*holderAddress)) {
            archive->mFileName = holder->GetResourceName(address.GetResource());
            // Lines of the layers below (a damaged page of the archive's container) name it too.
            SymbolTable::RegisterName(archive->mFileName.c_str());
        }
    }
    if (archive->mFileName.empty())
        archive->mFileName = String(address.GetResource().AsCString());
    // An archive whose file cannot be opened again through its holder must load from the stream at
    // hand; the others wait for the first query.
    if (!archive->IsReloadable())
        archive->EnsureLoaded(stream);
    return archive;
}

bool KVArchive2::IsReloadable() const {
    const ResourceAddress* holder = mArchiveAddress.GetLocationAddress();
    return holder != nullptr && static_cast<bool>(ResourceConcreteLocation::FindByAddress(*holder));
}

Ptr<DataStream> KVArchive2::OpenArchiveFile() const {
    const ResourceAddress* holderAddress = mArchiveAddress.GetLocationAddress();
    if (holderAddress == nullptr)
        return nullptr;
    Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::FindByAddress(*holderAddress);
    if (!holder)
        return nullptr;
    return holder->OpenStream(mArchiveAddress.GetResource(), ResourceConcreteLocation::eStreamMode_Read, 0);
}

bool KVArchive2::IsLoaded() {
    CriticalSectionGuard guard(mLock);
    return mpDataStream && mpNameStream;
}

// The state is tested twice: first before the file is opened, then again under mLock, since
// another thread may have finished in between. A file that cannot be opened leaves mbLoadFailed
// unset, so the next query tries again; a damaged file sets it and is not read again until Unload.
void KVArchive2::EnsureLoaded(Ptr<DataStream> stream) {
    if (IsLoaded() || HasFailedToLoad())
        return;
    // The file is opened before mLock is taken: finding its holder takes the concrete lock.
    if (!stream)
        stream = OpenArchiveFile();
    if (!stream)
        return;
    CriticalSectionGuard guard(mLock);
    if ((mpDataStream && mpNameStream) || mbLoadFailed)
        return;  // another thread loaded it (or failed to) meanwhile
    if (!LoadLocked(stream)) {
        // LoadLocked fills members as it goes, so a failure halfway leaves a partial index that
        // must go before lookups see it.
        DropIndexLocked();
        mbLoadFailed = true;
    }
}

bool KVArchive2::HasFailedToLoad() {
    CriticalSectionGuard guard(mLock);
    return mbLoadFailed;
}

// Does nothing for an archive that could not be loaded again, which would otherwise lose its
// members for good.
void KVArchive2::Unload() {
    // Asked before mLock is taken, for the same reason as in EnsureLoaded.
    if (!IsReloadable())
        return;
    CriticalSectionGuard guard(mLock);
    DropIndexLocked();
    // A failed load is tried again once the archive is enabled again: the file may have been
    // replaced meanwhile.
    mbLoadFailed = false;
}

void KVArchive2::DropIndexLocked() {
    mpDataStream = nullptr;
    mpNameStream = nullptr;
    mpContainer = nullptr;
    mEntries.Truncate(0);
    mNamePageCount = 0;
    mNameAreaSize = 0;
    // The page buffer stays; its contents belong to the index that was dropped.
    mCachedPage = -1;
    mCachedPageLength = 0;
}

// Checks each size before using it, in file order: header, entry table, name area, data. The
// counts are bounded before anything is allocated from them. EnsureLoaded clears up whatever a
// false return leaves behind.
bool KVArchive2::LoadLocked(const Ptr<DataStream>& file) {
    const char* archiveName = mFileName.c_str();
    Ptr<DataStream> payload = DataStream_Container::Create(file, 0);
    // The container reader is silent about a bad header; the archive names its file, as it does
    // for every other damage below.
    KV_FAIL_COND_V_MSG(!payload, false, "Game-data archive '%s' is no container stream", archiveName);
    const uint64_t payloadSize = payload->GetSize();

    DataStreamCursor cursor(payload, 0);
    uint32_t magic = 0;
    KV_FAIL_COND_V_MSG(!cursor.ReadU32(&magic), false, "Game-data archive '%s' is truncated", archiveName);
    const int32_t version = VersionOfMagic(magic);
    KV_FAIL_COND_V_MSG(version < 0, false, "'%s' is no game-data archive (magic 0x%08x)", archiveName, magic);
    if (version != eVersion_KVA4) {
        uint32_t second = 0;
        KV_FAIL_COND_V_MSG(!cursor.ReadU32(&second), false, "Game-data archive '%s' is truncated", archiveName);
        KV_FAIL_COND_V_MSG(second > kMaxSecondWord, false, "Game-data archive '%s' has a bad header word %u",
                           archiveName, second);
    }
    uint32_t nameAreaSize = 0;
    uint32_t count = 0;
    KV_FAIL_COND_V_MSG(!cursor.ReadU32(&nameAreaSize) || !cursor.ReadU32(&count), false,
                       "Game-data archive '%s' is truncated", archiveName);
    KV_FAIL_COND_V_MSG(nameAreaSize > kMaxNameAreaSize, false, "Game-data archive '%s' has a name area of %u bytes",
                       archiveName, nameAreaSize);
    KV_FAIL_COND_V_MSG(count > kMaxEntryCount, false, "Game-data archive '%s' has %u entries", archiveName, count);
    const uint64_t tableStart = cursor.GetPosition();
    // Computed in 64 bits so that a large count cannot wrap around and pass the test. For KVA4 the
    // table starts at 12, for the others at 16.
    const uint64_t tableEnd = tableStart + uint64_t(count) * kEntrySize;
    KV_FAIL_COND_V_MSG(tableEnd > payloadSize, false, "The %u entries of game-data archive '%s' run past its end",
                       count, archiveName);
    const uint64_t dataStart = tableEnd + nameAreaSize;
    KV_FAIL_COND_V_MSG(dataStart > payloadSize, false, "The name area of game-data archive '%s' runs past its end",
                       archiveName);

    DCArray<uint32_t> nameOffsets;
    // Only KVA2 records hold offsets of length-prefixed names; the later versions hold a page and
    // a position in it.
    if (!ReadTableLocked(payload, tableStart, count, version == eVersion_KVA2 ? &nameOffsets : nullptr))
        return false;
    mVersion = version;
    mNameAreaSize = nameAreaSize;
    // An empty name area still gets a stream, because a null mpNameStream means not loaded.
    mpNameStream = nameAreaSize != 0 ? payload->GetSubStreamRange(tableEnd, nameAreaSize)
                                     : DataStreamNull::CreateNamed(mArchiveAddress.GetResource());
    KV_FAIL_COND_V_MSG(!mpNameStream, false, "Out of memory for game-data archive '%s'", archiveName);
    if (version == eVersion_KVA2) {
        if (!RepackNamesLocked(mpNameStream, nameAreaSize, nameOffsets))
            return false;
    } else if (!CheckNamesLocked(nameAreaSize)) {
        return false;
    }
    // Taken from the stream, not from nameAreaSize, because repacking can change the size. Rounded
    // up: one byte past a full page makes two pages.
    mNamePageCount = static_cast<int32_t>((mpNameStream->GetSize() + kNamePageSize - 1) / kNamePageSize);

    const uint64_t dataSize = payloadSize - dataStart;
    for (const ResourceEntry& entry : mEntries) {
        // Subtracting avoids the overflow that mOffset + mSize could have. With 100 data bytes, an
        // entry at 90 with size 20 fails because 20 > 10.
        KV_FAIL_COND_V_MSG(entry.mOffset > dataSize || entry.mSize > dataSize - entry.mOffset, false,
                           "Resource %016llx of game-data archive '%s' lies past its end",
                           static_cast<unsigned long long>(entry.mNameCRC), archiveName);
    }
    mpDataStream = payload->GetSubStreamRange(dataStart, 0);
    KV_FAIL_COND_V_MSG(!mpDataStream, false, "Out of memory for game-data archive '%s'", archiveName);
    if (version == eVersion_KVA2) {
        // FindLocked needs ascending CRCs. KVA2 entries are sorted only now because
        // RepackNamesLocked pairs entry i with offset i; the other versions are used in their
        // stored order.
        std::sort(mEntries.begin(), mEntries.end(),
                  [](const ResourceEntry& a, const ResourceEntry& b) { return a.mNameCRC < b.mNameCRC; });
    }
    // Null when the payload is another kind of stream; the caching methods then do nothing.
    auto* container = dynamic_cast<DataStream_Container*>(payload.Get());
    mpContainer = container != nullptr ? container->GetState() : nullptr;
    mCachedPage = -1;
    return true;
}

bool KVArchive2::ReadTableLocked(const Ptr<DataStream>& payload, uint64_t tableStart, uint32_t count,
                                 DCArray<uint32_t>* pOutNameOffsets) {
    const char* archiveName = mFileName.c_str();
    KV_FAIL_COND_V_MSG(!mEntries.SetSize(int(count)), false, "Out of memory for the index of '%s'", archiveName);
    if (pOutNameOffsets != nullptr)
        KV_FAIL_COND_V_MSG(!pOutNameOffsets->SetSize(int(count)), false, "Out of memory for the index of '%s'",
                           archiveName);
    if (count == 0)
        return true;
    const uint32_t tableBytes = count * kEntrySize;
    ScratchBuffer table;
    auto* bytes = static_cast<uint8_t*>(table.Allocate(int32_t(tableBytes), 16));
    KV_FAIL_COND_V_MSG(bytes == nullptr, false, "Out of memory for the index of '%s'", archiveName);
    KV_FAIL_COND_V_MSG(ReadAt(payload, tableStart, bytes, tableBytes) != int64_t(tableBytes), false,
                       "The index of game-data archive '%s' cannot be read", archiveName);
    // Bytes 0 to 15 hold CRC and offset in all versions. KVA2 then has the name offset at 16 and
    // the size at 20; the others have the size at 16, the page at 24 and the position at 26. These
    // last two are little-endian: bytes 02 01 give 0x0102, that is 258.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + uint64_t(i) * kEntrySize;
        ResourceEntry& entry = mEntries[int(i)];
        entry.mNameCRC = ContainerFormat::LoadU64(record);
        entry.mOffset = ContainerFormat::LoadU64(record + 8);
        if (pOutNameOffsets != nullptr) {
            (*pOutNameOffsets)[int(i)] = ContainerFormat::LoadU32(record + 16);
            entry.mSize = ContainerFormat::LoadU32(record + 20);
        } else {
            entry.mSize = ContainerFormat::LoadU32(record + 16);
            entry.mNamePageIndex = uint16_t(record[24] | (record[25] << 8));
            entry.mNamePageOffset = uint16_t(record[26] | (record[27] << 8));
        }
    }
    return true;
}

bool KVArchive2::CheckNamesLocked(uint32_t nameAreaSize) {
    for (const ResourceEntry& entry : mEntries) {
        // Keeps each page index below mNamePageCount, so that the page walk in CollectNames
        // reaches every entry. Only the start is checked; NameInPage later finds names without an
        // end and positions past the page.
        const uint64_t start = uint64_t(entry.mNamePageIndex) * kNamePageSize + entry.mNamePageOffset;
        KV_FAIL_COND_V_MSG(start >= nameAreaSize, false,
                           "The name of resource %016llx lies outside the name area of game-data archive '%s'",
                           static_cast<unsigned long long>(entry.mNameCRC), mFileName.c_str());
    }
    return true;
}

// Converts the KVA2 name area, with a 4-byte length before each name, to the paged form:
// zero-terminated names placed in entry order, each within one page. A page is built in `image`
// and written whole, so the unused bytes at its end are zero.
bool KVArchive2::RepackNamesLocked(const Ptr<DataStream>& names, uint32_t nameAreaSize,
                                   const DCArray<uint32_t>& offsets) {
    const char* archiveName = mFileName.c_str();
    Ptr<DataStream> pages = DataStreamMemory::CreateNamed(mArchiveAddress.GetResource(), kNamePageSize);
    KV_FAIL_COND_V_MSG(!pages, false, "Out of memory for the names of '%s'", archiveName);
    ScratchBuffer areaBuffer;
    const uint8_t* area = nullptr;
    if (nameAreaSize != 0) {
        auto* bytes = static_cast<uint8_t*>(areaBuffer.Allocate(int32_t(nameAreaSize), 16));
        KV_FAIL_COND_V_MSG(bytes == nullptr, false, "Out of memory for the names of '%s'", archiveName);
        KV_FAIL_COND_V_MSG(ReadAt(names, 0, bytes, nameAreaSize) != int64_t(nameAreaSize), false,
                           "The names of game-data archive '%s' cannot be read", archiveName);
        area = bytes;
    }
    ScratchBuffer imageBuffer;
    auto* image = static_cast<uint8_t*>(imageBuffer.Allocate(int32_t(kNamePageSize), 16));
    KV_FAIL_COND_V_MSG(image == nullptr, false, "Out of memory for the names of '%s'", archiveName);
    std::memset(image, 0, kNamePageSize);
    uint32_t position = 0;
    uint32_t page = 0;
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        ResourceEntry& entry = mEntries[i];
        const uint64_t offset = offsets[i];
        // With an empty area this fails for the first entry, so `area` is not used while null.
        KV_FAIL_COND_V_MSG(offset + 4 > nameAreaSize, false,
                           "The name of resource %016llx lies outside the name area of game-data archive '%s'",
                           static_cast<unsigned long long>(entry.mNameCRC), archiveName);
        const uint32_t length = ContainerFormat::LoadU32(area + offset);
        KV_FAIL_COND_V_MSG(length > kMaxNameLength || offset + 4 + length > nameAreaSize, false,
                           "The name of resource %016llx in game-data archive '%s' is too long or has no end",
                           static_cast<unsigned long long>(entry.mNameCRC), archiveName);
        // One byte more for the closing zero: 'abc' has length 3 and needs 4, so the next name
        // starts 4 bytes on.
        const uint32_t needed = length + 1;
        if (position + needed > kNamePageSize) {
            KV_FAIL_COND_V_MSG(!WriteAt(pages, uint64_t(page) * kNamePageSize, image, kNamePageSize), false,
                               "Out of memory for the names of '%s'", archiveName);
            std::memset(image, 0, kNamePageSize);
            position = 0;
            ++page;
        }
        entry.mNamePageIndex = uint16_t(page);
        entry.mNamePageOffset = uint16_t(position);
        std::memcpy(image + position, area + offset + 4, length);
        image[position + length] = 0;
        position += needed;
    }
    // The position is 0 only when there were no entries; otherwise the last page is still waiting
    // to be written.
    if (position != 0) {
        KV_FAIL_COND_V_MSG(!WriteAt(pages, uint64_t(page) * kNamePageSize, image, kNamePageSize), false,
                           "Out of memory for the names of '%s'", archiveName);
    }
    // LoadLocked passes mpNameStream itself as `names`, so `names` means the new pages from here
    // on.
    mpNameStream = pages;
    return true;
}

// Binary search over ascending CRCs. For 30 in {10, 20, 30} the middle is 20, low becomes 2, and
// index 2 matches. An empty index starts with high = -1 and gives null. The result points into
// mEntries, so it may be used only while mLock is held.
const KVArchive2::ResourceEntry* KVArchive2::FindLocked(const Symbol& name) const {
    const uint64_t wanted = name.GetCRC();
    int low = 0;
    int high = mEntries.GetSize() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const uint64_t crc = mEntries[middle].mNameCRC;
        if (crc < wanted)
            low = middle + 1;
        else if (crc > wanted)
            high = middle - 1;
        else
            return &mEntries[middle];
    }
    return nullptr;
}

// Hands out a copy, since another thread may unload the index once the lock is released.
bool KVArchive2::FindEntry(const Symbol& name, ResourceEntry* pOutEntry) {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    const ResourceEntry* entry = FindLocked(name);
    if (entry == nullptr)
        return false;
    if (pOutEntry != nullptr)
        *pOutEntry = *entry;
    return true;
}

bool KVArchive2::HasResource(const Symbol& name) {
    return FindEntry(name, nullptr);
}

bool KVArchive2::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    ResourceEntry entry;
    if (pOutInfo == nullptr || !FindEntry(name, &entry))
        return false;
    pOutInfo->mSize = entry.mSize;
    // Counted from the start of the data area, not of the file.
    pOutInfo->mOffset = entry.mOffset;
    return true;
}

bool KVArchive2::NameInPage(const uint8_t* page, uint32_t length, uint32_t offset, String* pOutName) const {
    // `length` is the number of bytes really read, which may be less than a page. With length 8,
    // offset 5 and a zero at 7 the name has 2 characters.
    if (offset >= length)
        return false;
    const void* end = std::memchr(page + offset, 0, length - offset);
    if (end == nullptr)
        return false;
    *pOutName = String(reinterpret_cast<const char*>(page + offset),
                       static_cast<size_t>(static_cast<const uint8_t*>(end) - (page + offset)));
    return true;
}

String KVArchive2::GetResourceName(const Symbol& name) {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    const ResourceEntry* entry = FindLocked(name);
    if (entry == nullptr)
        return String();
    // One page is kept, so successive lookups on the same page cost a single read.
    if (mCachedPage != entry->mNamePageIndex) {
        if (mpPageBuffer == nullptr)
            mpPageBuffer = new uint8_t[kNamePageSize];
        const int64_t done =
            ReadAt(mpNameStream, uint64_t(entry->mNamePageIndex) * kNamePageSize, mpPageBuffer, kNamePageSize);
        ++mNamePageReads;
        // After a failed read the buffer can no longer be trusted to hold the old page, so it is
        // marked as holding none.
        if (done < 0) {
            mCachedPage = -1;
            return String();
        }
        mCachedPage = entry->mNamePageIndex;
        mCachedPageLength = uint32_t(done);
    }
    String text;
    KV_FAIL_COND_V_MSG(!NameInPage(mpPageBuffer, mCachedPageLength, entry->mNamePageOffset, &text), String(),
                       "The name of resource %016llx in game-data archive '%s' has no end",
                       static_cast<unsigned long long>(entry->mNameCRC), mFileName.c_str());
    return text;
}

Ptr<DataStream> KVArchive2::OpenResource(const Symbol& name) {
    EnsureLoaded(nullptr);
    Ptr<DataStream> data;
    ResourceEntry entry;
    {
        // The lock covers only the lookup. The copied entry and the counted reference to the data
        // stream stay valid if the archive is unloaded meanwhile.
        CriticalSectionGuard guard(mLock);
        const ResourceEntry* found = FindLocked(name);
        if (found == nullptr)
            return nullptr;
        entry = *found;
        data = mpDataStream;
    }
    if (entry.mSize == 0)
        return DataStreamNull::CreateNamed(name);
    return data->GetSubStream(mScopeAddress.GetChildAddress(name), entry.mOffset, entry.mSize);
}

// Reads the name area page by page while holding mLock. Either output set may be null; results are
// added to what the sets already hold. False means that the archive is not loaded or the order
// array could not be sized.
bool KVArchive2::CollectNames(Set<Symbol>* pOutSymbols, Set<String>* pOutNames, const String* pattern) {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    if (!mpNameStream)
        return false;
    // The entries in name order, so that each page is read once.
    const int count = mEntries.GetSize();
    DCArray<int32_t> order;
    if (!order.SetSize(count))
        return false;
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        const ResourceEntry& x = mEntries[a];
        const ResourceEntry& y = mEntries[b];
        return x.mNamePageIndex != y.mNamePageIndex ? x.mNamePageIndex < y.mNamePageIndex
                                                    : x.mNamePageOffset < y.mNamePageOffset;
    });
    // Two page buffers: the next page is read while the current one is scanned.
    uint8_t* buffers = new uint8_t[2 * kNamePageSize]();
    auto startRead = [&](int32_t page) {
        DataStreamOp op;
        // Even pages go to the first half and odd ones to the second: page 2 overwrites page 0,
        // which has been scanned by then.
        op.mpBuffer = buffers + (page & 1) * kNamePageSize;
        op.mSize = kNamePageSize;
        op.mOffset = uint64_t(page) * kNamePageSize;
        return mpNameStream->AsyncRead(op);
    };
    JobScheduler* scheduler = JobScheduler::Get();
    JobHandle<DataStreamOp> pending;
    if (mNamePageCount > 0)
        pending = startRead(0);
    int next = 0;
    for (int32_t page = 0; page < mNamePageCount; ++page) {
        const int32_t result = scheduler->Wait(pending);
        const DataStreamOp* done = pending.GetResult();
        // A failed read counts as length 0, so NameInPage refuses every name of that page and the
        // walk goes on.
        const uint32_t length = result == eDataStreamStatus_Ok && done != nullptr ? done->mDone : 0;
        if (page + 1 < mNamePageCount)
            pending = startRead(page + 1);
        const uint8_t* current = buffers + (page & 1) * kNamePageSize;
        // `next` carries over from page to page: as the order is sorted by page, it only moves
        // forward.
        for (; next < count && mEntries[order[next]].mNamePageIndex == page; ++next) {
            const ResourceEntry& entry = mEntries[order[next]];
            String text;
            if (!NameInPage(current, length, entry.mNamePageOffset, &text)) {
                // An unreadable name still has its Symbol, which only an unfiltered listing wants.
                if (pattern == nullptr && pOutSymbols != nullptr)
                    pOutSymbols->insert(Symbol(entry.mNameCRC));
                continue;
            }
            if (pattern != nullptr && !ResourceLogicalLocation::MatchesMask(text, pattern))
                continue;
            if (pOutSymbols != nullptr)
                pOutSymbols->insert(Symbol(entry.mNameCRC));
            if (pOutNames != nullptr)
                pOutNames->insert(text);
        }
    }
    // The last page starts no further read, so none is still writing into the buffers.
    delete[] buffers;
    return true;
}

bool KVArchive2::CollectSymbols(Set<Symbol>* pOutSymbols, const String* pattern) {
    // Without a pattern the index is enough and no name page is read; the result is then true even
    // for an archive that could not be loaded.
    if (pattern != nullptr)
        return CollectNames(pOutSymbols, nullptr, pattern);
    EnsureLoaded(nullptr);
    if (pOutSymbols == nullptr)
        return true;
    CriticalSectionGuard guard(mLock);
    for (const ResourceEntry& entry : mEntries)
        pOutSymbols->insert(Symbol(entry.mNameCRC));
    return true;
}

// Loads the archive first, because the cache belongs to its container; StopCaching does not, as an
// unloaded archive has no container to reset.
void KVArchive2::StartCaching(int32_t mode) {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    if (mpContainer)
        mpContainer->SetCacheMode(mode);
}

void KVArchive2::StopCaching() {
    CriticalSectionGuard guard(mLock);
    if (mpContainer)
        mpContainer->ResetSource();
}

bool KVArchive2::IsCachingPending() {
    CriticalSectionGuard guard(mLock);
    if (!mpContainer)
        return false;
    const int32_t mode = mpContainer->GetCacheMode();
    return (mode == 1 || mode == 2) && mpContainer->QueryDiskCacheState() != 0;
}

bool KVArchive2::MakeCachingSynchronous() {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    // Only mode 2 can be switched; for other modes, or without a container, the answer is false.
    if (!mpContainer || mpContainer->GetCacheMode() != 2)
        return false;
    mpContainer->SwitchDiskCacheToSynchronous();
    return true;
}

// Does not load the archive, unlike GetEntryCount; after Unload it still gives the version last
// loaded.
int32_t KVArchive2::GetVersion() {
    CriticalSectionGuard guard(mLock);
    return mVersion;
}

int32_t KVArchive2::GetEntryCount() {
    EnsureLoaded(nullptr);
    CriticalSectionGuard guard(mLock);
    return mEntries.GetSize();
}
