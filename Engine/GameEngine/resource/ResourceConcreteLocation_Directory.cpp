/*
 * Serves the files of one folder as resources by way of mNames, a table from each file name's
 * Symbol to the name as stored on disk. Rescan fills the table; lookups, opens and changes go
 * through it, so a file added from outside is unknown until the next Rescan. A change touches the
 * file system first and the table only after that succeeded, so a refused operation leaves the
 * table as it was. mLock guards the table, while mPath and mAddress are set once in the
 * constructor.
 */
#include "resource/ResourceConcreteLocation_Directory.h"

#include "core/ErrorMacros.h"
#include "os/PlatformFileSystem.h"
#include "resource/DataStreamFile.h"

namespace {

// Turns 'data\maps' into 'data/maps/', so that a file name can be appended directly. A path
// already in this form comes out unchanged, which lets Create and the constructor both call it. An
// empty path stays empty instead of becoming the root '/'.
String FolderPath(const String& path) {
    String folder = path;
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    if (!folder.empty() && folder[folder.size() - 1] != '/')
        folder += "/";
    return folder;
}

// Mode 3 gives both access bits. A mode with neither bit, such as 4, gives 0, which OpenFile
// refuses.
uint32_t AccessBits(int32_t mode) {
    uint32_t access = 0;
    if ((mode & ResourceConcreteLocation::eStreamMode_Read) != 0)
        access |= ePlatformFile_Read;
    if ((mode & ResourceConcreteLocation::eStreamMode_Write) != 0)
        access |= ePlatformFile_Write;
    return access;
}

// Collects the plain files of a listing; names no resource could safely carry are left out.
void AddFile(const char* name, bool isFolder, void* user) {
    if (isFolder)
        return;
    // The cast to unsigned char matters where char is signed: a UTF-8 byte such as 0xC3 would be
    // negative there, count as below 0x20 and drop the file.
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20)
            return;
    }
    auto* names = static_cast<Map<Symbol, String>*>(user);
    const String fileName(name);
    names->insert({Symbol(fileName), fileName});
}

}  // namespace

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Directory::Create(const Symbol& name, const String& path,
                                                                        bool createFolder) {
    // A location already registered under the name is returned as it is; `path` and `createFolder`
    // are then ignored.
    if (Ptr<ResourceConcreteLocation> existing = ResourceConcreteLocation::Find(name))
        return existing;
    KV_FAIL_COND_V_MSG(path.empty(), nullptr, "No folder given for the location %s", name.AsCString());
    const String folder = FolderPath(path);
    if (createFolder && !PlatformCreateFolder(folder.c_str())) {
        KV_ERROR_MSG("Cannot create the folder '%s'", folder.c_str());
        return nullptr;
    }
    // Checked even after the folder was created, so a plain file at this path is refused in both
    // cases.
    PlatformFileInfo info;
    KV_FAIL_COND_V_MSG(!PlatformGetFileInfo(folder.c_str(), &info) || !info.mbFolder, nullptr,
                       "No folder '%s' for the location %s", folder.c_str(), name.AsCString());
    auto* location = new ResourceConcreteLocation_Directory(name, folder);
    KV_FAIL_COND_V_MSG(location == nullptr, nullptr, "Out of memory for the location %s", name.AsCString());
    return Ptr<ResourceConcreteLocation>(location);
}

// List 1 is the one FindByAddress searches. mPath must be complete before the body runs: 'data'
// becomes 'data/' and the address 'file:data/'. If Rescan cannot list the folder, the location
// starts without names.
ResourceConcreteLocation_Directory::ResourceConcreteLocation_Directory(const Symbol& name, const String& path)
    : ResourceConcreteLocation(name, 1), mPath(FolderPath(path)) {
    mAddress = ResourceAddress(String("file:") + mPath);
    Rescan();
}

bool ResourceConcreteLocation_Directory::Rescan() {
    Map<Symbol, String> names;
    // The folder is listed into a local map without the lock, so other threads wait only for the
    // assignment; a failed listing keeps the old names.
    if (!PlatformListFolder(mPath.c_str(), &AddFile, &names))
        return false;
    CriticalSectionGuard guard(mLock);
    mNames = names;
    return true;
}

bool ResourceConcreteLocation_Directory::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    CriticalSectionGuard guard(mLock);
    for (const auto& [name, fileName] : mNames) {
        if (MatchesMask(fileName, mask))
            pOutNames->insert(name);
    }
    return true;
}

bool ResourceConcreteLocation_Directory::GetFilePath(const Symbol& name, String* pOutPath) {
    // The path is put together under the lock because fileName points into mNames. Once the lock
    // is released the file may be gone, so callers rely on the result of the platform call that
    // follows.
    CriticalSectionGuard guard(mLock);
    const String* fileName = mNames.FindValue(name);
    if (fileName == nullptr)
        return false;
    *pOutPath = mPath + *fileName;
    return true;
}

bool ResourceConcreteLocation_Directory::HasResource(const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    return mNames.count(name) != 0;
}

int32_t ResourceConcreteLocation_Directory::GetResourceAccess(const Symbol& name) {
    String path;
    PlatformFileInfo info;
    if (!GetFilePath(name, &path) || !PlatformGetFileInfo(path.c_str(), &info))
        return 0;
    return eAccess_Readable | (info.mbWritable ? eAccess_Writable : 0);
}

// Only the writable bit of `flags` counts: passing eAccess_Readable alone makes the file
// read-only.
bool ResourceConcreteLocation_Directory::SetResourceAccess(const Symbol& name, int32_t flags) {
    String path;
    return GetFilePath(name, &path) && PlatformSetFileWritable(path.c_str(), (flags & eAccess_Writable) != 0);
}

bool ResourceConcreteLocation_Directory::MakeResourceWritable(const Symbol& name) {
    return HasResource(name) && SetResourceAccess(name, eAccess_Writable);
}

bool ResourceConcreteLocation_Directory::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    String path;
    PlatformFileInfo info;
    if (pOutInfo == nullptr || !GetFilePath(name, &path) || !PlatformGetFileInfo(path.c_str(), &info))
        return false;
    pOutInfo->mSize = info.mSize;
    pOutInfo->mCreationTime = info.mCreationTime;
    pOutInfo->mLastWriteTime = info.mLastWriteTime;
    return true;
}

String ResourceConcreteLocation_Directory::GetResourceName(const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    const String* fileName = mNames.FindValue(name);
    return fileName != nullptr ? *fileName : String();
}

Ptr<DataStream> ResourceConcreteLocation_Directory::OpenFile(const String& path, int32_t mode, int32_t creation) {
    const uint32_t access = AccessBits(mode);
    KV_FAIL_COND_V_MSG(access == 0, nullptr, "Unknown stream mode %d for '%s'", static_cast<int>(mode), path.c_str());
    return DataStreamFile::Open(path, access, creation);
}

Ptr<DataStream> ResourceConcreteLocation_Directory::OpenStream(const Symbol& name, int32_t mode, int32_t flags) {
    String path;
    if (!GetFilePath(name, &path))
        return nullptr;
    return OpenFile(path, mode, flags != 0 ? ePlatformFile_CreateAlways : ePlatformFile_OpenExisting);
}

bool ResourceConcreteLocation_Directory::DeleteResource(const Symbol& name) {
    String path;
    if (!GetFilePath(name, &path) || !PlatformDeleteFile(path.c_str()))
        return false;
    CriticalSectionGuard guard(mLock);
    mNames.erase(name);
    return true;
}

bool ResourceConcreteLocation_Directory::RenameResource(const Symbol& name, const String& newName) {
    if (!IsSafeResourceName(newName))
        return false;
    const Symbol newSymbol(newName);
    // The lock is held over the check, the file rename and the table update, so no other method
    // can take the new name in between.
    CriticalSectionGuard guard(mLock);
    const String* fileName = mNames.FindValue(name);
    if (fileName == nullptr)
        return false;
    KV_FAIL_COND_V_MSG(newSymbol != name && mNames.count(newSymbol) != 0, false,
                       "Cannot rename '%s' to '%s': that name is taken", fileName->c_str(), newName.c_str());
    if (!PlatformRenameFile((mPath + *fileName).c_str(), (mPath + newName).c_str()))
        return false;
    // Erase comes before insert: when both Symbols are equal, the reverse order would remove the
    // new entry. fileName points into the erased entry and is not usable from here on.
    mNames.erase(name);
    mNames.insert({newSymbol, newName});
    return true;
}

bool ResourceConcreteLocation_Directory::ReplaceResource(const Symbol& source, const String& targetName) {
    if (!IsSafeResourceName(targetName))
        return false;
    const Symbol target(targetName);
    CriticalSectionGuard guard(mLock);
    const String* fileName = mNames.FindValue(source);
    if (fileName == nullptr)
        return false;
    const String* known = mNames.FindValue(target);
    // A copy, because the name is still needed after the erase below.
    const String stored = known != nullptr ? *known : targetName;
    if (!PlatformRenameFile((mPath + *fileName).c_str(), (mPath + stored).c_str()))
        return false;
    mNames.erase(source);
    mNames.insert({target, stored});
    return true;
}

Ptr<DataStream> ResourceConcreteLocation_Directory::CreateStream(const Symbol& name, int32_t mode) {
    String path;
    // Only a name in the table can be turned into a file name here; new files go through
    // CreateStreamNamed.
    KV_FAIL_COND_V_MSG(!GetFilePath(name, &path), nullptr,
                       "No file name known for the resource %s in '%s'", name.AsCString(), mPath.c_str());
    return OpenFile(path, mode, ePlatformFile_CreateAlways);
}

Ptr<DataStream> ResourceConcreteLocation_Directory::CreateStreamNamed(const String& fileName, int32_t mode) {
    if (!IsSafeResourceName(fileName))
        return nullptr;
    const Symbol name(fileName);
    CriticalSectionGuard guard(mLock);
    const String* known = mNames.FindValue(name);
    const String stored = known != nullptr ? *known : fileName;
    Ptr<DataStream> stream = OpenFile(mPath + stored, mode, ePlatformFile_CreateAlways);
    // The name is listed only after the file could be opened, and a known one is listed already.
    if (stream && known == nullptr)
        mNames.insert({name, stored});
    return stream;
}
