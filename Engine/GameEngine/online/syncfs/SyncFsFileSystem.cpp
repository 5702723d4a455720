/*
 * Keeps one folder equal to a manifest, comparing files by the MD5 of their bytes. The constructor
 * loads the manifests from Meta, verifies the folder and may finish an interrupted switch. After
 * that, Refresh picks a manifest and downloads missing contents into Temp, and Commit takes the
 * picked pointer, rebuilds the folder through SwitchTo and then moves the Meta file into place.
 * The index of the folder is built on first need and shared by downloading, switching, checking
 * and clearing, so whatever moves or deletes a file there must update it too.
 */
#include "online/syncfs/SyncFsFileSystem.h"

#include <set>

#include "containers/Set.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/http/Http_Curl.h"
#include "online/syncfs/SyncFsManager.h"
#include "online/syncfs/SyncFsResources.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory.h"
#include "script/runtime/ScriptManager.h"

namespace SyncFs {

namespace {

// The MD5 of no bytes: an empty content is made here, never downloaded.
constexpr const char* kSyncFsEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";

// One hook for the whole process, shared by every file system.
void (*gSyncFsSwitchStepHook)(int32_t) = nullptr;

// The hook gets the count before it is raised, and SwitchTo runs one count through both its loops:
// emptying 2 files gives steps 0 and 1, filling 3 gives 2 to 4.
void SyncFsSwitchStep(int32_t& step) {
    if (gSyncFsSwitchStepHook != nullptr)
        gSyncFsSwitchStepHook(step);
    ++step;
}

// The names come back as a separate set, so a caller may delete files while it walks them. A null
// location gives an empty set.
Set<Symbol> SyncFsNamesOf(const Ptr<ResourceConcreteLocation>& location) {
    Set<Symbol> names;
    if (location != nullptr)
        location->GetResourceNames(&names, nullptr);
    return names;
}

}  // namespace

bool OnDownloadProgress(void* user, uint64_t received, uint64_t expected) {
    const auto* record = static_cast<const DownloadProgress*>(user);
    if (record != nullptr && expected != 0 && !record->mProgressCallback.empty()) {
        // Progress is counted back from the file's end, which also fits a transfer of only its
        // last part. With 300 bytes before, a file of 200 and a total of 1000, receiving 20 of an
        // expected 120 leaves 100 missing: 300 + 200 - 100 = 400, a share of 0.4.
        const uint64_t missing = received <= expected ? expected - received : 0;
        const uint64_t bytes = record->mBytesBefore + record->mFileSize - missing;
        double fraction = record->mTotal != 0 ? static_cast<double>(bytes) / static_cast<double>(record->mTotal) : 1.0;
        if (!(fraction > 0.0))
            fraction = 0.0;
        else if (fraction > 1.0)
            fraction = 1.0;
        const float share = static_cast<float>(fraction);
        const int32_t done = static_cast<int32_t>(static_cast<uint32_t>(bytes));
        const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(record->mTotal));
        // The call is queued, not run here, because downloads run on a pool thread while scripts
        // belong elsewhere.
        auto* call = new QueuedScriptCall(record->mProgressCallback);
        call->AddArgument(&share, GetTypeDescription<float>());
        call->AddArgument(&done, GetTypeDescription<int32_t>());
        call->AddArgument(&total, GetTypeDescription<int32_t>());
        ScriptManager::QueueCall(call);
    }
    // Answered on each call, even without a script callback or a known size, so a silent download
    // can be cancelled too.
    return Manager::IsCancelled();
}

void FileSystem::SetSwitchStepHook(void (*hook)(int32_t step)) {
    gSyncFsSwitchStepHook = hook;
}

FileSystem::FileSystem(const Ptr<ResourceDirectory>& directory, const Ptr<ResourceConcreteLocation>& location,
                       const String& name, Manager* manager)
    : mName(name), mpManager(manager), mpDirectory(directory), mpLocation(location) {
    // The order matters: Verify compares the folder with the installed manifest, and Recover acts
    // on the state Verify leaves and on the updated manifest. The stored ETag belongs to the
    // installed manifest, so only that one takes it.
    ReadMetaManifest(mManifest, mName + ".json", true);
    ReadMetaManifest(mUpdatedManifest, mName + ".updated.json", false);
    Verify();
    Recover();
}

FileSystem::~FileSystem() = default;

void FileSystem::ReadMetaManifest(Manifest& manifest, const String& fileName, bool takeETag) {
    Ptr<ResourceConcreteLocation> meta = mpManager->GetMetaLocation();
    if (meta == nullptr)
        return;
    Ptr<DataStream> stream = meta->OpenStream(Symbol(fileName), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (stream == nullptr)
        return;
    if (manifest.Parse(stream)) {
        if (takeETag)
            manifest.mETag = mpManager->GetETag(mName);
        return;
    }
    // Lets go of the stream first, so this function no longer holds the file open when it is
    // deleted.
    stream = nullptr;
    meta->DeleteResource(Symbol(fileName));
}

// A switch that a killed process left unfinished: the updated manifest is still in Meta and
// the folder does not match the installed one. When every content of the updated manifest is
// at hand (in the folder or in Temp), the switch is done again and its Meta file installed.
void FileSystem::Recover() {
    // Only a folder found not to match is repaired. One that could not be read stays eUnknown and
    // is left alone.
    if (mState != eInvalid || !mUpdatedManifest.IsValid())
        return;
    Ptr<ResourceConcreteLocation> temp = mpManager->GetTempLocation();
    if (temp == nullptr)
        return;
    BuildIndex();
    // Contents are compared, not names, because a switch cut short may have left a needed content
    // under its former name.
    std::set<String> installed;
    for (const auto& [file, md5] : mIndex)
        installed.insert(md5);
    // One content found in neither place stops the recovery before anything changes: the switch
    // would empty the folder and then be unable to fill it.
    for (const auto& [md5, entry] : mUpdatedManifest.GetFilesByHash())
        if (installed.count(md5) == 0 && !temp->HasResource(Symbol(md5)) && entry->mSize != 0)
            return;
    // The Meta file moves last. If the process dies before that, the updated manifest is still
    // there for the next construction to find.
    if (SwitchTo(mUpdatedManifest))
        InstallUpdatedMeta();
}

bool FileSystem::Verify() {
    mInstalledBytes = 0;
    std::map<Symbol, uint64_t> sizes;
    for (const Symbol& name : SyncFsNamesOf(mpLocation)) {
        Ptr<DataStream> stream = mpLocation->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
        // Leaves mState as it was, which during construction is eUnknown.
        if (stream == nullptr)
            return false;
        const uint64_t size = stream->GetSize();
        mInstalledBytes += size;
        sizes[name] = size;
    }
    // The count is compared as well as the bytes, so that an extra file of zero length is noticed.
    bool ok = mManifest.IsValid() && static_cast<uint64_t>(mManifest.GetTotalSize()) == mInstalledBytes &&
              mManifest.GetCount() == sizes.size();
    for (size_t i = 0; ok && i < mManifest.GetFiles().size(); ++i) {
        const FileInfo& entry = *mManifest.GetFiles()[i];
        auto found = sizes.find(Symbol(entry.mName));
        const uint64_t size = found != sizes.end() ? found->second : 0;
        ok = size == static_cast<uint64_t>(entry.mSize);
    }
    mState = ok ? eValid : eInvalid;
    return ok;
}

uint64_t FileSystem::GetSize() {
    uint64_t size = mInstalledBytes;
    Ptr<ResourceConcreteLocation> temp = mpManager->GetTempLocation();
    if (temp == nullptr)
        return size;
    Set<String> names;
    temp->GetResourceNameStrings(&names, nullptr);
    for (const String& name : names) {
        // Files in Temp are named by their MD5, so the name can be looked up in the manifests
        // directly. With 1000 bytes installed, a listed file of 300 and an unlisted one of 50, the
        // result is 1300.
        const bool listed = (mManifest.IsValid() && mManifest.Contains(name)) ||
                            (mUpdatedManifest.IsValid() && mUpdatedManifest.Contains(name));
        ResourceFileInfo info;
        if (listed && temp->GetResourceInfo(Symbol(name), &info))
            size += info.mSize;
    }
    return size;
}

bool FileSystem::Refresh(Manifest*& chosen, const String& progressCallback) {
    mbUpToDate = false;
    // A folder that is not valid needs a switch even when the fetched manifest equals the
    // installed one.
    bool apply = mState != eValid;
    chosen = &mManifest;
    if (!mManifest.IsValid())
        mManifest.mETag.clear();
    Ptr<ResourceConcreteLocation> meta = mpManager->GetMetaLocation();
    const String updatedName = mName + ".updated.json";
    // Conditional only over an installed manifest: a 304 must never stand for a manifest
    // this file system does not have.
    Map<String, String> headers = mpManager->GetManifestHeaders(mName, mManifest.IsValid());
    HttpResponse response;
    bool fetched = false;
    if (HttpRequestFile(mpManager->GetManifestUrl(mName), meta, updatedName, 0, headers, response, nullptr,
                        nullptr)) {
        if (mUpdatedManifest.Load(meta, Symbol(updatedName))) {
            // An equal manifest over a valid folder changes nothing, so its file is dropped in the
            // other branch. In all other cases the new manifest is the one to apply.
            if (mUpdatedManifest != mManifest || mState != eValid) {
                chosen = &mUpdatedManifest;
                apply = true;
            } else {
                mUpdatedManifest.Clear();
                meta->DeleteResource(Symbol(updatedName));
                mbUpToDate = true;
            }
            chosen->mETag = HttpGetETag(response);
            // The ETag of a manifest still to be applied is not stored yet: InstallUpdatedMeta
            // does that after the switch. Stored earlier, it could outlive a failed switch and
            // describe a manifest that was never installed.
            if (mbUpToDate)
                mpManager->SetETag(mName, chosen->mETag);
            fetched = true;
        } else if (meta != nullptr) {
            meta->DeleteResource(Symbol(updatedName));  // refused: nothing of it is kept
        }
    } else if (response.mStatusCode == 304 && mState == eValid) {
        mbUpToDate = true;
    }
    // `apply` can be true from the start although the fetch failed, so both flags are needed
    // before anything is downloaded.
    return apply && fetched ? DownloadFiles(*chosen, progressCallback) : false;
}

bool FileSystem::EnsureEmptyContent(const Ptr<ResourceConcreteLocation>& temp, const FileInfo& entry) {
    if (temp->HasResource(Symbol(entry.mMD5)))
        return true;
    // Creating the file and writing nothing is enough: the stream is released on return and the
    // content is empty.
    Ptr<DataStream> stream = temp->Create(entry.mMD5, ResourceConcreteLocation::eStreamMode_Write);
    return stream != nullptr;
}

bool FileSystem::DownloadFiles(const Manifest& manifest, const String& progressCallback) {
    BuildIndex();
    Ptr<ResourceConcreteLocation> temp = mpManager->GetTempLocation();
    if (temp == nullptr) {
        mLastError = "ErrorFile";
        return false;
    }
    // Contents at hand, by MD5. It starts with the folder's files and grows with each download, so
    // a content listed under two names is fetched once.
    std::set<String> have;
    for (const auto& [file, md5] : mIndex)
        have.insert(md5);
    uint64_t done = 0;
    const uint64_t total = static_cast<uint64_t>(manifest.GetTotalSize());
    for (const std::unique_ptr<FileInfo>& entry : manifest.GetFiles()) {
        const uint64_t size = static_cast<uint64_t>(entry->mSize);
        if (have.count(entry->mMD5) != 0) {
            // Installed contents count as done: with 600 of 1000 bytes in the folder and listed
            // first, the first download starts at 600.
            done += size;
            continue;
        }
        // Both tests are needed: an entry of size 0 with another MD5 takes the normal download
        // path and its MD5 check.
        if (entry->mSize == 0 && entry->mMD5 == kSyncFsEmptyMD5) {
            if (!EnsureEmptyContent(temp, *entry)) {
                mLastError = "ErrorFile";
                return false;
            }
            have.insert(entry->mMD5);
            continue;
        }
        DownloadProgress progress{progressCallback, done, size, total};
        Map<String, String> headers;
        HttpResponse response;
        const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(size));
        bool ok = HttpRequestFile(entry->mUrl, temp, entry->mMD5, expected, headers, response, &OnDownloadProgress,
                                  &progress);
        // For a finished download mBody is compared with the listed MD5. Only a mismatch earns a
        // second request, with 0 as the expected size; a transfer that failed is not repeated.
        if (ok && response.mBody != entry->mMD5)
            ok = HttpRequestFile(entry->mUrl, temp, entry->mMD5, 0, headers, response, &OnDownloadProgress,
                                 &progress) &&
                 response.mBody == entry->mMD5;
        if (!ok) {
            // A content that is still wrong after the full retry must not stand for the MD5.
            if (response.mError.empty()) {
                temp->DeleteResource(Symbol(entry->mMD5));
                mLastError = "SyncFS: MD5 mismatch";
            } else {
                mLastError = response.mError;
            }
            // Contents fetched before the failure stay in Temp.
            return false;
        }
        done += size;
        have.insert(entry->mMD5);
    }
    return true;
}

bool FileSystem::InstallUpdatedMeta() {
    Ptr<ResourceConcreteLocation> meta = mpManager->GetMetaLocation();
    // The checked move replaces name.json by rename: there is no moment without either file.
    if (meta == nullptr || !MoveResource(meta, Symbol(mName + ".updated.json"), meta, mName + ".json", true))
        return false;
    mUpdatedManifest.Clear();
    // Reads the ETag from mManifest, which SwitchTo has set by now, as the updated manifest was
    // cleared just above. This function must therefore follow a successful switch to the updated
    // manifest.
    mpManager->SetETag(mName, mManifest.mETag);
    return true;
}

bool FileSystem::Commit(Manifest* chosen) {
    if (chosen == nullptr)
        return false;
    // Has to be worked out before SwitchTo, which replaces mManifest. A first manifest without
    // files is installed like any other, but the caller gets false.
    const bool firstEmpty = !mManifest.IsValid() && chosen->GetTotalSize() == 0 && chosen->GetCount() == 0;
    const bool ok = SwitchTo(*chosen);
    if (chosen == &mUpdatedManifest) {
        if (ok) {
            InstallUpdatedMeta();
        } else {
            // `chosen` points at this very manifest, so after Commit a caller must not expect to
            // read its files through that pointer.
            mUpdatedManifest.Clear();
            if (Ptr<ResourceConcreteLocation> meta = mpManager->GetMetaLocation())
                meta->DeleteResource(Symbol(mName + ".updated.json"));
        }
    }
    return firstEmpty ? false : ok;
}

bool FileSystem::RefreshNow() {
    Manifest* chosen = nullptr;
    return Refresh(chosen, String()) && Commit(chosen);
}

bool FileSystem::SwitchTo(const Manifest& manifest) {
    Ptr<ResourceConcreteLocation> temp = mpManager->GetTempLocation();
    // The index must exist before the first file moves, since it tells which content each file
    // holds.
    BuildIndex();
    mInstalledBytes = 0;
    bool ok = temp != nullptr;
    int32_t step = 0;
    // Empty the folder, carrying each content the manifest needs into Temp.
    for (auto it = mIndex.begin(); ok && it != mIndex.end(); ++it) {
        const String name = mpLocation->GetResourceName(it->first);
        // Makes the file writable before it is moved or removed, as a read-only one could resist
        // that.
        mpLocation->SetResourceAccess(it->first, ResourceConcreteLocation::eAccess_Readable |
                                                     ResourceConcreteLocation::eAccess_Writable);
        SyncFsSwitchStep(step);
        // Of two files with the same needed content, the first moves to Temp and the second, now
        // found there, is simply removed.
        if (manifest.Contains(it->second) && !temp->HasResource(Symbol(it->second))) {
            if (mpLocation->HasResource(it->first))
                ok = MoveResource(mpLocation, it->first, temp, it->second, true);
        } else {
            RemoveResource(mpLocation, name);
        }
    }
    if (ok)
        mIndex.clear();
    // Fill it: a content under several names is copied to all but its oldest name and moved
    // to that one, so Temp ends without what the manifest installed.
    for (auto it = manifest.GetFilesByHash().begin(); ok && it != manifest.GetFilesByHash().end(); ++it) {
        for (const FileInfo* entry = it->second; ok && entry != nullptr; entry = entry->mpSameContent) {
            SyncFsSwitchStep(step);
            if (mpLocation->HasResource(Symbol(entry->mName)))
                mpLocation->DeleteResource(Symbol(entry->mName));
            // False only for the last entry of the chain. With three names it runs true, true,
            // false: two copies, then one move that takes the content out of Temp.
            const bool keepSource = entry->mpSameContent != nullptr;
            ok = MoveResource(temp, Symbol(it->first), mpLocation, entry->mName, !keepSource);
            if (ok) {
                mInstalledBytes += static_cast<uint64_t>(entry->mSize);
                mIndex[Symbol(entry->mName)] = it->first;
            }
            // A resource loaded under this name may come from the file just replaced, so it is
            // unloaded even when the move failed.
            UnloadCachedResource(entry->mName);
        }
    }
    // Skips the copy when the installed manifest is applied again. A new manifest is taken over
    // even if the switch failed, and the state then says that the folder does not match it.
    if (&manifest != &mManifest)
        mManifest = manifest;
    mState = ok ? eValid : eInvalid;
    if (!ok)
        mLastError = "SyncFS: SwitchTo";
    return ok;
}

bool FileSystem::Check() {
    // Returns before touching the folder: without a valid manifest every file would count as
    // unlisted and be deleted.
    if (!mManifest.IsValid()) {
        mState = eInvalid;
        return false;
    }
    Ptr<ResourceConcreteLocation> temp = mpManager->GetTempLocation();
    BuildIndex();
    // The names the folder holds rightly: a content under a wrong name put back under a name
    // that is there already must not stand for a name that is missing.
    std::set<String> present;
    std::vector<const FileInfo*> restore;
    for (auto it = mIndex.begin(); it != mIndex.end();) {
        const String name = mpLocation->GetResourceName(it->first);
        const FileInfo* entry = mManifest.FindByHash(it->second);
        if (entry == nullptr) {
            RemoveResource(mpLocation, name);
            it = mIndex.erase(it);
            continue;
        }
        const FileInfo* same = entry;
        // A content may be listed under several names, so the whole chain is searched before the
        // file's name is called wrong.
        while (same != nullptr && same->mName != name)
            same = same->mpSameContent;
        if (same != nullptr) {
            present.insert(name);
            ++it;
        } else if (temp != nullptr && MoveResource(mpLocation, it->first, temp, it->second, true)) {
            restore.push_back(entry);
            it = mIndex.erase(it);  // the index follows the folder
        } else {
            // The file could not be moved, so it keeps its place in folder and index but does not
            // count as present.
            ++it;
        }
    }
    for (const FileInfo* entry : restore) {
        // `temp` is not null here, as an entry gets into `restore` only after a move into it.
        if (MoveResource(temp, Symbol(entry->mMD5), mpLocation, entry->mName, true)) {
            mIndex[Symbol(entry->mName)] = entry->mMD5;
            present.insert(entry->mName);
        }
    }
    // If a and b share one content and the folder holds it as a and c, c is put back under the
    // chain's first name. If that is a, only one of two names is present and the state is
    // eInvalid.
    mState = present.size() == mManifest.GetCount() ? eValid : eInvalid;
    return mState == eValid;
}

bool FileSystem::Clear() {
    BuildIndex();
    for (const auto& [file, md5] : mIndex) {
        const String name = mpLocation->GetResourceName(file);
        mpLocation->SetResourceAccess(file, ResourceConcreteLocation::eAccess_Readable |
                                                ResourceConcreteLocation::eAccess_Writable);
        RemoveResource(mpLocation, name);
    }
    // Only the folder is emptied; the manifests and the contents in Temp stay.
    mIndex.clear();
    mInstalledBytes = 0;
    mState = eInvalid;
    return true;
}

// Hashes the folder once per object. Later calls return at once, so SwitchTo, Check and Clear keep
// the index in step themselves, and a file changed by other means is not noticed.
void FileSystem::BuildIndex() {
    if (mbIndexed)
        return;
    for (const Symbol& name : SyncFsNamesOf(mpLocation)) {
        const String md5 = ComputeResourceMD5(mpLocation, name);
        if (!md5.empty())
            mIndex[name] = md5;
        else
            mpLocation->DeleteResource(name);  // it cannot be read
    }
    mbIndexed = true;
}

void FileSystem::Publish() {
    // Does nothing for an invalid or unverified folder, so it must come after the step that makes
    // the state valid.
    if (mState == eValid)
        mpManager->PublishDirectory(mpDirectory, mpLocation);
}

void FileSystem::UnloadResources() {
    Set<String> names;
    if (mpLocation != nullptr)
        mpLocation->GetResourceNameStrings(&names, nullptr);
    for (const String& name : names)
        UnloadCachedResource(name);
    // The manifest's names are added because a listed file may be gone from the folder while its
    // resource is still loaded. A name in both lists is simply unloaded twice.
    for (const std::unique_ptr<FileInfo>& entry : mManifest.GetFiles())
        UnloadCachedResource(entry->mName);
}

}  // namespace SyncFs
