// The local side of cloud sync: scanning a location's files, and applying a finished session
// (staged downloads moved into place, marked files deleted) without ever losing a save.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "core/digest/MD5.h"
#include "core/eventlog/EventLog.h"
#include "core/time/Timer.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

namespace {

// Compares a location's files with their last known digests, and turns staged downloads and
// deletion markers into changes of the real files. RefreshLocalFiles walks a location's records
// while RefreshFile sets state and size from what is on disk. ApplySyncLocally walks the same
// records after a session: StagingName says where a download lies, MoveCloudResource copies,
// checks and swaps it in, and DeleteCloudResource removes files and markers. Replacing and
// deleting both unload a cached object of that name first, because it may still be using the old
// file.
constexpr uint64_t kCloudDigestChunk = 64 * 1024;

// MD5 and byte count of a whole stream, read in 64 KiB pieces; false when a read fails or
// ends before the stream's size.
bool CloudStreamDigest(const Ptr<DataStream>& stream, String& outHex, uint64_t& outCount) {
    // The size is read once and bounds the loop. An empty stream skips the loop, succeeds and
    // yields the MD5 of no bytes, which is not an empty string, so an empty file stays distinct
    // from a missing one.
    const uint64_t size = stream->GetSize();
    std::vector<uint8_t> chunk(kCloudDigestChunk);
    MD5Context context;
    MD5Init(context);
    uint64_t offset = 0;
    while (offset < size) {
        DataStreamOp op;
        op.mpBuffer = chunk.data();
        op.mSize = std::min<uint64_t>(kCloudDigestChunk, size - offset);
        op.mOffset = offset;
        // A read that succeeds with no bytes must also end the loop, since the offset would stand
        // still and the loop would not finish. Shorter reads are fine: the offset moves by what
        // arrived.
        if (!stream->Read(op) || op.mDone == 0)
            break;
        MD5Update(context, chunk.data(), op.mDone);
        offset += op.mDone;
    }
    uint8_t digest[kMD5DigestSize];
    MD5Final(digest, context);
    outHex = String::FromBytesAsHex(digest, sizeof(digest));
    outCount = offset;
    return offset == size;
}

bool IsHexDigest(const String& text) {
    if (text.size() != 32)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Unloads a cached object of `name` so the file under it can change; false when one is cached
// and refuses. Points a record others still hold at the file as it now is.
bool CloudReleaseCached(const String& name, bool refresh) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return true;
    HandleBase handle = cache->FindHandle(ResourceAddress(Symbol(name)));
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return true;
    // A record whose object is not loaded holds nothing of the file.
    if (info->PeekHandleObject() != nullptr && !cache->UnloadHandle(handle))
        return false;
    // FlushHandle returning false is taken as the record still being held elsewhere, so it is
    // refreshed in place. MoveCloudResource calls this with refresh off before the swap and on
    // after it.
    if (refresh && !cache->FlushHandle(handle) && info != nullptr)
        info->RefreshLocation();
    return true;
}

String CloudDeletionMarker(const String& fileName) { return NetworkCloudSync::kDeletingPrefix + fileName; }

}  // namespace

Ptr<ResourceConcreteLocation> NetworkCloudSyncFileManager::FindCloudSpaceLocation() {
    Ptr<ResourceConcreteLocation> space = ResourceConcreteLocation::Find(Symbol("<CloudUserSpace>/"));
    return space != nullptr ? space : ResourceConcreteLocation::Find(Symbol("<User>/"));
}

String NetworkCloudSyncFileManager::FileDigest(const CloudFileInfo& file, const Ptr<ResourceConcreteLocation>& location) {
    Ptr<DataStream> stream =
        location != nullptr ? location->OpenStream(Symbol(file.mFileName), ResourceConcreteLocation::eStreamMode_Read, 0)
                            : Ptr<DataStream>();
    if (stream == nullptr)
        return String();
    String hex;
    uint64_t count = 0;
    CloudStreamDigest(stream, hex, count);
    return hex;
}

void NetworkCloudSyncFileManager::RefreshFile(CloudFileInfo& file, const Ptr<ResourceConcreteLocation>& location,
                                              bool sizeOnly) {
    if (!sizeOnly) {
        file.mHash = FileDigest(file, location);
        // With the previous hash P and the current hash C: C without P is New, both empty or both
        // equal is Unchanged, both present but different is Changed, and P without C is Deleted.
        if (file.mPrevHash.empty() && !file.mHash.empty())
            file.mState = eCloudFileState_New;
        else if (!file.mHash.empty() || file.mPrevHash.empty())
            file.mState = file.mHash == file.mPrevHash ? eCloudFileState_Unchanged : eCloudFileState_Changed;
        else
            file.mState = eCloudFileState_Deleted;
    }
    Ptr<DataStream> stream =
        location != nullptr ? location->OpenStream(Symbol(file.mFileName), ResourceConcreteLocation::eStreamMode_Read, 0)
                            : Ptr<DataStream>();
    file.mSize = stream != nullptr ? static_cast<int64_t>(stream->GetSize()) : 0;
    file.mPrevFileTime = 0;
    file.mFileTime = 0;
}

bool NetworkCloudSync::RefreshLocalFiles(CloudLocation& location, bool sizeOnly) {
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(location.mLocationName);
    if (concrete == nullptr)
        return false;
    for (auto& [name, file] : location.mFiles)
        if (file.mStatus != eCloudFileAction_DeleteOnServer)
            NetworkCloudSyncFileManager::RefreshFile(file, concrete, sizeOnly);
    location.mFlags &= ~uint32_t(eCloudLocation_Error);
    return true;
}

bool MoveCloudResource(const Ptr<ResourceConcreteLocation>& from, const Symbol& name,
                       const Ptr<ResourceConcreteLocation>& to, const String& newName, bool deleteSource) {
    if (from == nullptr || to == nullptr || !ResourceConcreteLocation::IsSafeResourceName(newName))
        return false;
    Ptr<DataStream> source = from->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (source == nullptr)
        return false;
    String sourceDigest;
    uint64_t sourceCount = 0;
    // A short read of the source stops here, before anything is created in the target location.
    if (!CloudStreamDigest(source, sourceDigest, sourceCount))
        return false;
    // The copy goes beside the target and replaces it only once it is whole and checked.
    const String tempName = newName + ".cloudmove";
    Ptr<DataStream> target = to->Create(tempName, ResourceConcreteLocation::eStreamMode_ReadWrite);
    if (target == nullptr)
        return false;
    // The copy is flushed before its digest is taken, and that digest reads the bytes back through
    // the target stream instead of relying on the count CopyTo returned.
    bool written = source->CopyTo(target, 0, 0, 0) == sourceCount && target->Flush();
    if (written) {
        String copyDigest;
        uint64_t copyCount = 0;
        written = CloudStreamDigest(target, copyDigest, copyCount) && copyCount == sourceCount &&
                  copyDigest == sourceDigest;
    }
    target = nullptr;  // closed before it is renamed
    KV_FAIL_COND_V_MSG(!written, (to->CommitTemporary(tempName, newName, false), false),
                       "Cloud sync: the copy of '%s' did not match its source; the old file stays", newName.c_str());
    // Unloading waits until the copy has been verified, so a bad copy costs no loaded object.
    KV_FAIL_COND_V_MSG(!CloudReleaseCached(newName, false), (to->CommitTemporary(tempName, newName, false), false),
                       "Cloud sync: '%s' is in use and cannot be replaced", newName.c_str());
    KV_FAIL_COND_V_MSG(!to->CommitTemporary(tempName, newName, true), false,
                       "Cloud sync: '%s' could not be replaced; the old file stays", newName.c_str());
    CloudReleaseCached(newName, true);
    if (deleteSource) {
        // The reading stream is let go before its file is deleted. If the deletion fails, the
        // target is already the new file, but the result is false and the staged file remains for
        // a later pass to move again.
        source = nullptr;
        KV_FAIL_COND_V_MSG(!from->DeleteResource(name), false, "Cloud sync: the staged copy of '%s' could not be deleted",
                           newName.c_str());
    }
    return true;
}

bool DeleteCloudResource(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    if (location == nullptr)
        return false;
    HandleObjectCache* cache = HandleObjectCache::Get();
    HandleBase handle = cache != nullptr ? cache->FindHandle(ResourceAddress(Symbol(name))) : HandleBase();
    // With no cache the default handle has no info either, so this branch is taken and cache is
    // not null below it. There, a refused unload leaves the file in place.
    if (handle.GetHandleObjectInfo() == nullptr)
        return location->DeleteResource(Symbol(name));
    return cache->UnloadHandle(handle) && cache->DeleteResource(handle);
}

String CloudLocation::StagingName(const NetworkCloudSyncFileManager::CloudFileInfo& file) const {
    switch (mType) {
    case eCloudLocationType_ContentDlc:
        // CloudBindLocation binds this type to the cloud space itself, so its download already has
        // its final name and ApplySyncLocally has nothing to move.
        return file.mFileName;
    // These types are staged under the server's digest, an underscore and the file name, so two
    // server versions of one file do not share a staged name. An empty result makes
    // ApplySyncLocally skip the move.
    case eCloudLocationType_UserDataSync:
    case eCloudLocationType_ContentPatch:
    case eCloudLocationType_ToolSync:
        // A server hash that is not a digest could carry a path into the name.
        return IsHexDigest(file.mServerHash) ? file.mServerHash + "_" + file.mFileName : String();
    default:
        return String();
    }
}

bool CloudLocation::ApplySyncLocally() {
    Ptr<ResourceConcreteLocation> space = NetworkCloudSyncFileManager::GetCloudSpaceLocation();
    Ptr<ResourceConcreteLocation> own = ResourceConcreteLocation::Find(mLocationName);
    const bool movesDownloads = mType == eCloudLocationType_UserDataSync || mType == eCloudLocationType_ContentPatch ||
                                mType == eCloudLocationType_ToolSync;
    // Each step is combined with this flag after it has run, so one failure reaches the result
    // without stopping the files that follow.
    bool ok = true;
    for (const auto& [name, file] : mFiles) {
        if (space == nullptr)
            break;
        const String marker = CloudDeletionMarker(file.mFileName);
        if (file.mAction == eCloudFileAction_Download && movesDownloads && own != nullptr) {
            const String staged = StagingName(file);
            // Applying twice is harmless: a staged file already moved is simply gone.
            if (!staged.empty() && space->HasResource(Symbol(staged)))
                ok = MoveCloudResource(space, Symbol(staged), own, file.mFileName, true) && ok;
        } else if (file.mAction == eCloudFileAction_Delete && own != nullptr && space->HasResource(Symbol(marker)) &&
                   own->HasResource(Symbol(file.mFileName))) {
            // Reached just when the marker exists as well as the Delete action, so applying the
            // same records again once the marker has gone does not delete a file created since.
            const bool deleted = DeleteCloudResource(own, file.mFileName);
            if (!deleted)
                KV_ERROR_MSG("Cloud sync: '%s' could not be deleted", file.mFileName.c_str());
            ok = deleted && ok;
        }
        // The marker goes after the file: a run cut short between the two finds the marker again,
        // sees no file to delete and just clears it.
        if (space->HasResource(Symbol(marker)) && !DeleteCloudResource(space, marker)) {
            KV_ERROR_MSG("Cloud sync: the deletion marker of '%s' could not be removed", file.mFileName.c_str());
            ok = false;
        }
    }
    EventLog_BeginEvent("NetworkCloudSync", __LINE__);
    EventLog_AddSymbolData(Symbol("event category"), Symbol("cloud sync"), 0, eDataAppend);
    if (mSessionStart != 0) {
        const uint64_t ticks = Timer::ReadCycles() - mSessionStart;
        // Half a millisecond is added because the cast truncates: 12.6 becomes 13.1 and is logged
        // as 13. The cap on the next line keeps the value within int32, where the cast is defined.
        const double ms = Timer::GetSecondsPerCycle() * static_cast<double>(ticks) * 1000.0 + 0.5;
        EventLog_AddInt32Data(Symbol("ms total elapsed"), static_cast<int32_t>(std::min(ms, 2147483647.0)), 0, eDataAdd);
    }
    EventLog_AddSymbolData(Symbol("cloud location"), Symbol(mName), 10, eDataAppend);
    EventLog_AddSymbolData(Symbol("cloud sync status"), Symbol("success"), 10, eDataAppend);
    EventLog_EndEvent();
    return ok;
}
