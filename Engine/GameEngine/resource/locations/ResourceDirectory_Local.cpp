/*
 * Serves named resources out of one folder by keeping an in-memory index of its file names and
 * going to disk only for contents, attributes and subfolders. Create normalizes the path and the
 * constructor fills the index through ScanLocked; from then on an operation takes mLock, turns the
 * Symbol into the stored spelling with Lookup, and hands that spelling to mFolder. Changes go to
 * disk first and reach mNames only once the disk call succeeded, so a failed call leaves the index
 * as it was. The private helpers take no lock themselves and rely on the caller holding mLock.
 */
#include "resource/locations/ResourceDirectory_Local.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceLogicalLocation.h"

namespace {

// Gathers the raw result of one folder listing, so that it can be sorted and filtered after the
// walk.
struct Listing {
    std::vector<std::string> mFiles;
    std::vector<std::string> mFolders;
};

// Names no resource name could carry (separators of other systems, control characters) are
// left out of the file listing.
bool IsListableFileName(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would read as -61, fall below
        // 0x20 and bar names with accented letters.
        if (*c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    }
    return true;
}

// Callback for mFolder.List; user must point to a Listing. The name is copied into a std::string,
// so the entry outlives the call. Folder names skip the character test, which applies to files
// only.
void CollectEntry(const char* name, bool isFolder, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (isFolder)
        listing->mFolders.emplace_back(name);
    else if (IsListableFileName(name))
        listing->mFiles.emplace_back(name);
}

}  // namespace

// Turns "Data\Maps" into "Data/Maps/", and leaves a path already in that form unchanged. The
// closing '/' lets other methods append a name directly to GetPath().
String ResourceDirectory_Local::NormalizePath(const String& path) {
    String normalized(path);
    for (char& c : normalized) {
        if (c == '\\')
            c = '/';
    }
    // An empty path stays empty. Adding the '/' would turn it into the file system root, and
    // Create could no longer refuse it.
    if (!normalized.empty() && normalized[normalized.size() - 1] != '/')
        normalized += "/";
    return normalized;
}

Ptr<ResourceDirectory> ResourceDirectory_Local::Create(const String& path, bool createFolders) {
    const String normalized = NormalizePath(path);
    // Measured after normalizing, so the added '/' counts: 4095 characters without a trailing '/'
    // become 4096 and are refused. The test also comes before any folder is made.
    if (normalized.empty() || normalized.size() > kMaxPathLength)
        return nullptr;
    if (createFolders)
        PlatformCreateFolder(normalized.c_str());  // a failure shows as a folder without files
    return Ptr<ResourceDirectory>(new ResourceDirectory_Local(normalized));
}

Ptr<ResourceDirectory> ResourceDirectory_Local::CreateEmpty() {
    // Goes round Create, which refuses an empty path. ScanLocked stops at the empty path, so the
    // folder is never opened and the index stays empty.
    return Ptr<ResourceDirectory>(new ResourceDirectory_Local(String()));
}

ResourceDirectory_Local::ResourceDirectory_Local(const String& normalizedPath) : ResourceDirectory(normalizedPath) {
    CriticalSectionGuard guard(mLock);
    ScanLocked();
}

bool ResourceDirectory_Local::IsFolderOpen() {
    CriticalSectionGuard guard(mLock);
    return mFolder.IsOpen();
}

// Must run whenever mNames changes. An erase would leave mpCachedStored dangling, and an insert
// would leave a remembered miss answering for a name that now exists.
void ResourceDirectory_Local::DropCachedLookup() {
    mCachedName = Symbol();
    mbCachedFound = false;
    mpCachedStored = nullptr;
}

void ResourceDirectory_Local::ScanLocked() {
    // The cache goes first because its pointer leads into the map cleared next. From here a return
    // on failure leaves an empty index, not the previous one.
    DropCachedLookup();
    mNames.clear();
    // Opened afresh, so that a folder made or replaced since is seen.
    if (GetPath().empty() || !mFolder.Open(GetPath().c_str()))
        return;
    Listing listing;
    if (!mFolder.List(&CollectEntry, &listing))
        return;
    // Byte order decides which of two names that fold together serves the name.
    std::sort(listing.mFiles.begin(), listing.mFiles.end());
    for (const std::string& file : listing.mFiles) {
        const String name(file.c_str());
        const Symbol symbol(name);
        // The files come in sorted order, so the first one of a Symbol stays. With "hero.lua" and
        // "Hero.lua", 'H' (0x48) sorts before 'h' (0x68): "Hero.lua" is kept and "hero.lua" is
        // reported and skipped.
        if (const String* kept = mNames.FindValue(symbol)) {
            KV_ERROR_MSG("'%s' and '%s' in '%s' differ only in case; '%s' is used", kept->c_str(), name.c_str(),
                         GetPath().c_str(), kept->c_str());
            continue;
        }
        mNames.insert({symbol, name});
    }
}

bool ResourceDirectory_Local::Lookup(const Symbol& name, const String** pOutStored) {
    // The empty Symbol marks an unused cache, so a query for it goes to the map each time. Misses
    // are remembered like hits, which spares repeated searches for an absent name.
    if (name != mCachedName || mCachedName == Symbol()) {
        mCachedName = name;
        mpCachedStored = mNames.FindValue(name);
        mbCachedFound = mpCachedStored != nullptr;
    }
    // The pointer leads into mNames: it is good only while mLock is held and the entry stays.
    // Callers that return the name copy it first.
    if (pOutStored != nullptr)
        *pOutStored = mpCachedStored;
    return mbCachedFound;
}

void ResourceDirectory_Local::Refresh() {
    CriticalSectionGuard guard(mLock);
    ScanLocked();
}

bool ResourceDirectory_Local::GetResourceNames(Set<String>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    CriticalSectionGuard guard(mLock);
    // Answers from the index without touching the disk. The mask is tested against the stored
    // spelling, and matches are added to whatever the set already holds.
    for (const auto& [name, stored] : mNames) {
        if (ResourceLogicalLocation::MatchesMask(stored, mask))
            pOutNames->insert(stored);
    }
    return true;
}

bool ResourceDirectory_Local::GetSubdirectoryNames(Set<String>* pOutPaths, const String* mask) {
    if (pOutPaths == nullptr)
        return false;
    CriticalSectionGuard guard(mLock);
    Listing listing;
    // Subfolders are not indexed, so this lists the folder anew on each call and sees new ones
    // without a Refresh.
    if (!mFolder.IsOpen() || !mFolder.List(&CollectEntry, &listing))
        return false;
    for (const std::string& folder : listing.mFolders) {
        const String name(folder.c_str());
        // Hidden folders (a leading '.') are not listed.
        if (name[0] == '.' || !ResourceLogicalLocation::MatchesMask(name, mask))
            continue;
        // The mask saw the bare name, but the result is the whole path in normalized form: "Data/"
        // and "Maps" give "Data/Maps/".
        pOutPaths->insert(GetPath() + name + "/");
    }
    return true;
}

bool ResourceDirectory_Local::HasResource(const Symbol& name, String* pOutName) {
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    if (!Lookup(name, &stored))
        return false;
    if (pOutName != nullptr)
        *pOutName = *stored;
    return true;
}

int32_t ResourceDirectory_Local::GetResourceMode(const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    if (!Lookup(name, &stored))
        return 0;
    PlatformFileInfo info;
    // A file whose attributes cannot be read counts as read-only.
    if (!mFolder.GetFileInfo(stored->c_str(), &info) || !info.mbWritable)
        return eAccess_Read;
    return eAccess_ReadWrite;
}

bool ResourceDirectory_Local::SetResourceMode(const Symbol& name, int32_t mode) {
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    if (!Lookup(name, &stored))
        return false;
    PlatformFileInfo info;
    // Only the write bit counts: a mode without it, even 0, asks for a read-only file.
    const bool writable = (mode & eAccess_Write) != 0;
    // Nothing is written when the file is already in the wanted state. If its attributes cannot be
    // read, the change is still attempted.
    if (mFolder.GetFileInfo(stored->c_str(), &info) && info.mbWritable == writable)
        return true;
    return mFolder.SetFileWritable(stored->c_str(), writable);
}

bool ResourceDirectory_Local::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    if (pOutInfo == nullptr)
        return false;
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    PlatformFileInfo info;
    if (!Lookup(name, &stored) || !mFolder.GetFileInfo(stored->c_str(), &info))
        return false;
    // The output is touched only once both the lookup and the file query succeeded. mOffset and
    // mValue are not written, so they keep what the caller had there.
    pOutInfo->mSize = info.mSize;
    pOutInfo->mCreationTime = DateStamp::FromTime(info.mCreationTime);
    pOutInfo->mLastWriteTime = DateStamp::FromTime(info.mLastWriteTime);
    return true;
}

String ResourceDirectory_Local::GetResourceName(const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    return Lookup(name, &stored) ? *stored : String();
}

bool ResourceDirectory_Local::DeleteResource(const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    if (!Lookup(name, &stored) || !mFolder.DeleteFile(stored->c_str()))
        return false;
    // Reached only after the file is gone from disk. The cache is dropped before the erase because
    // Lookup has just pointed it at this very entry.
    DropCachedLookup();
    mNames.erase(name);
    return true;
}

bool ResourceDirectory_Local::RenameResource(const Symbol& name, const String& newName) {
    if (!ResourceConcreteLocation::IsSafeResourceName(newName))
        return false;
    const Symbol newSymbol(newName);
    CriticalSectionGuard guard(mLock);
    const String* stored = nullptr;
    if (!Lookup(name, &stored))
        return false;
    const String oldStored = *stored;
    // A file that the new name folds onto is replaced, like a file of exactly that name.
    const String* twin = newSymbol != name ? mNames.FindValue(newSymbol) : nullptr;
    // Stays empty when no other entry is in the way. A change of case only, "hero.lua" to
    // "Hero.lua", has the same Symbol on both sides, so the file does not count as its own twin.
    const String replaced = twin != nullptr ? *twin : String();
    if (!mFolder.RenameFile(oldStored.c_str(), newName.c_str()))
        return false;
    // A twin spelled exactly like newName has already given way to the rename; deleting by that
    // name would remove the file just renamed.
    if (!replaced.empty() && replaced != newName)
        mFolder.DeleteFile(replaced.c_str());
    mNames.erase(name);
    // The entry under newSymbol goes too, so that the insert stores the new spelling instead of
    // meeting an old entry.
    mNames.erase(newSymbol);
    mNames.insert({newSymbol, newName});
    // After a change of case only, the cached name still equals newSymbol, and Lookup would return
    // the erased string. Dropping first makes it read the map again.
    DropCachedLookup();
    Lookup(newSymbol, nullptr);
    return true;
}

// Needs mLock held. Translates the mode bits into platform access bits; a mode with neither read
// nor write gives null before any file is touched.
Ptr<DataStream> ResourceDirectory_Local::OpenFileLocked(const String& storedName, int32_t mode, int32_t creation) {
    uint32_t access = 0;
    if ((mode & eAccess_Read) != 0)
        access |= ePlatformFile_Read;
    if ((mode & eAccess_Write) != 0)
        access |= ePlatformFile_Write;
    if (access == 0)
        return nullptr;
    // Addressed as a child of the directory, which is what parsing its path would give.
    return DataStreamFile::OpenIn(mFolder, GetAddress().GetChildAddress(Symbol(storedName)), GetPath() + storedName,
                                  storedName, access, creation);
}

Ptr<DataStream> ResourceDirectory_Local::CreateResource(const String& name, int32_t mode) {
    if ((mode & eAccess_Write) == 0 || !ResourceConcreteLocation::IsSafeResourceName(name))
        return nullptr;
    const Symbol symbol(name);
    CriticalSectionGuard guard(mLock);
    // A stored file whose name folds to the same Symbol is the one rewritten.
    const String* known = mNames.FindValue(symbol);
    // Creating "hero.lua" while "Hero.lua" is stored opens "Hero.lua" and leaves the index alone.
    // Only a new name is inserted, and only if its stream opened.
    const String stored = known != nullptr ? *known : name;
    Ptr<DataStream> stream = OpenFileLocked(stored, mode, ePlatformFile_CreateAlways);
    if (stream && known == nullptr)
        mNames.insert({symbol, stored});
    // The cache may hold a miss for this name from before the insert; dropping it lets the
    // following Lookup find the new entry.
    DropCachedLookup();
    Lookup(symbol, nullptr);
    return stream;
}

Ptr<DataStream> ResourceDirectory_Local::OpenResource(const Symbol& name, int32_t mode, int32_t truncate) {
    if (mode == 0)
        return nullptr;
    CriticalSectionGuard guard(mLock);
    DropCachedLookup();
    const String* stored = nullptr;
    // The index decides: a file put into the folder by other means since the last scan is not
    // found until Refresh.
    if (!Lookup(name, &stored))
        return nullptr;
    // Only a truncate value of exactly 1 starts the file afresh; any other value opens the
    // existing contents.
    return OpenFileLocked(*stored, mode,
                          truncate == 1 ? ePlatformFile_CreateAlways : ePlatformFile_OpenExisting);
}
