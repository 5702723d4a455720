/*
 * Copies, verifies, moves and removes resources in the engine's locations. SyncFsStreamThrough
 * does the reading for both digests and moves: it feeds an MD5 while optionally writing the same
 * bytes to a second stream. MoveResource copies into a temporary name, reads that copy back
 * through ComputeResourceMD5, and commits it under the final name only when size and digest agree.
 * The cache functions are separate: RemoveResource calls UnloadCachedResource itself, whereas
 * MoveResource leaves cached objects alone, so its caller has to unload a replaced name.
 */
#include "online/syncfs/SyncFsResources.h"

#include "core/digest/MD5.h"
#include <memory>

#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

namespace SyncFs {

namespace {

constexpr uint32_t kSyncFsCopyBlock = 65536;
constexpr const char* kSyncFsTemporarySuffix = ".syncfs-part";

// Reads the whole stream in blocks into the digest (and, when given, into `destination`).
// False when a read or write fails before the stream's size is reached.
bool SyncFsStreamThrough(const Ptr<DataStream>& source, const Ptr<DataStream>& destination, String& md5,
                         uint64_t& copied) {
    // The size is taken once and bounds the loop. An empty stream reads nothing and succeeds with
    // the MD5 of no bytes.
    const uint64_t size = source->GetSize();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kSyncFsCopyBlock]);
    MD5Context context;
    MD5Init(context);
    copied = 0;
    while (copied < size) {
        DataStreamOp read;
        read.mpBuffer = buffer.get();
        // The last block is cut to what remains: 150000 bytes go as 65536, 65536 and 18928.
        read.mSize = size - copied < kSyncFsCopyBlock ? size - copied : kSyncFsCopyBlock;
        read.mOffset = copied;
        // A short read is fine, as the next offset advances by mDone. A read of zero bytes counts
        // as failure, or the loop would never end.
        if (!source->Read(read) || read.mDone == 0)
            break;
        if (destination != nullptr) {
            DataStreamOp write;
            write.mpBuffer = buffer.get();
            write.mSize = read.mDone;
            write.mOffset = copied;
            if (!destination->Write(write) || write.mDone != read.mDone)
                break;
        }
        // Hashed only after the write succeeded, so the digest covers the same bytes as `copied`.
        MD5Update(context, buffer.get(), read.mDone);
        copied += read.mDone;
    }
    uint8_t digest[kMD5DigestSize];
    MD5Final(digest, context);
    // Set after a failure too, then covering only part of the stream, so callers must test the
    // result before using it.
    md5 = String::FromBytesAsHex(digest, kMD5DigestSize);
    return copied == size;
}

}  // namespace

String ComputeResourceMD5(const Ptr<ResourceConcreteLocation>& location, const Symbol& name) {
    if (location == nullptr)
        return String();
    Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (stream == nullptr)
        return String();
    String md5;
    uint64_t copied = 0;
    return SyncFsStreamThrough(stream, nullptr, md5, copied) ? md5 : String();
}

// "a.bin" becomes "a.bin.syncfs-part"; IsTemporaryName recognises the same suffix.
String TemporaryNameFor(const String& name) {
    return name + kSyncFsTemporarySuffix;
}

bool IsTemporaryName(const String& name) {
    return name.EndsWith(kSyncFsTemporarySuffix);
}

bool MoveResource(const Ptr<ResourceConcreteLocation>& source, const Symbol& sourceName,
                  const Ptr<ResourceConcreteLocation>& destination, const String& destinationName,
                  bool deleteSource) {
    // The final name is checked before the temporary name is derived from it and anything is
    // created.
    if (source == nullptr || destination == nullptr ||
        !ResourceConcreteLocation::IsSafeResourceName(destinationName))
        return false;
    String sourceMD5;
    uint64_t sourceSize = 0;
    const String temporary = TemporaryNameFor(destinationName);
    {
        // This inner scope releases both streams before the copy is inspected and committed below.
        Ptr<DataStream> from = source->OpenStream(sourceName, ResourceConcreteLocation::eStreamMode_Read, 0);
        if (from == nullptr)
            return false;
        Ptr<DataStream> to = destination->Create(temporary, ResourceConcreteLocation::eStreamMode_Write);
        if (to == nullptr)
            return false;
        const bool copied = SyncFsStreamThrough(from, to, sourceMD5, sourceSize) && to->Flush();
        if (!copied) {
            // The writer is released first so that the partial file is no longer held open here
            // when it is deleted.
            to = nullptr;
            destination->DeleteResource(Symbol(temporary));
            return false;
        }
    }
    // The copy as it reached the disk, before it replaces anything.
    ResourceFileInfo info;
    // The cheap size comparison comes first; the file is read again for its MD5 only when the
    // sizes match.
    const bool whole = destination->GetResourceInfo(Symbol(temporary), &info) && info.mSize == sourceSize &&
                       ComputeResourceMD5(destination, Symbol(temporary)) == sourceMD5;
    if (!destination->CommitTemporary(temporary, destinationName, whole))
        return false;
    // When a resource is moved onto itself, the source name now holds the committed copy, and
    // deleting it would lose the data.
    if (deleteSource && !(source == destination && Symbol(destinationName) == sourceName))
        source->DeleteResource(sourceName);
    return true;
}

// The unload runs even when the location is null or lacks the file, since an object may still be
// cached under the name.
void RemoveResource(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    if (location != nullptr && location->HasResource(Symbol(name)))
        location->DeleteResource(Symbol(name));
    UnloadCachedResource(name);
}

void UnloadCachedResource(const String& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr || name.empty())
        return;
    HandleBase handle = cache->FindHandle(ResourceAddress(name));
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    // A locked object stays loaded, because its holders still use it.
    if (info == nullptr || !info->IsLoaded() || info->GetLockCount() != 0)
        return;
    cache->UnloadHandle(handle);
}

}  // namespace SyncFs
