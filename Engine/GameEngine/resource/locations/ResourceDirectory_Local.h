#pragma once
// The resource directory over a folder of the local file system. The folder is held open and
// its files are reached relative to it, one path component per name, without following
// links, so that no name from data or scripts can reach outside it. Its file names are read
// once into a map from Symbol to stored name; lookups and listings use the map only, which
// follows the changes made through the directory; Refresh reads the folder again.
//
// Two files whose names differ only in case fold to one Symbol: the one whose name sorts
// first byte by byte serves the name, the other is left out, and a console message names
// both. Creating or renaming onto a name that folds to a stored one reuses the stored file.
#include "containers/Map.h"
#include "os/sync/CriticalSection.h"
#include "os/files/PlatformFolder.h"
#include "resource/locations/ResourceDirectory.h"

class ResourceDirectory_Local final : public ResourceDirectory {
public:
    // The longest folder path accepted, trailing '/' included.
    static constexpr size_t kMaxPathLength = 4095;

    // The directory over `path` ('\' read as '/', a trailing '/' added). Null when the path is
    // empty or too long. With `createFolders` every missing folder along the path is made
    // first; a folder that is missing afterwards gives a directory without resources.
    static Ptr<ResourceDirectory> Create(const String& path, bool createFolders);
    // A directory over no folder: it holds nothing and creates nothing.
    static Ptr<ResourceDirectory> CreateEmpty();
    // `path` in the form Create makes of it.
    static String NormalizePath(const String& path);

    void Refresh() override;
    bool GetResourceNames(Set<String>* pOutNames, const String* mask) override;
    bool GetSubdirectoryNames(Set<String>* pOutPaths, const String* mask) override;
    bool HasResource(const Symbol& name, String* pOutName) override;
    int32_t GetResourceMode(const Symbol& name) override;
    bool SetResourceMode(const Symbol& name, int32_t mode) override;
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    bool DeleteResource(const Symbol& name) override;
    bool RenameResource(const Symbol& name, const String& newName) override;
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override;
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t truncate) override;

    // Whether the folder could be opened (at creation or the last Refresh).
    bool IsFolderOpen();

private:
    explicit ResourceDirectory_Local(const String& normalizedPath);

    // Under mLock: the stored name of `name` through the one-name cache (valid until the map
    // changes); false when absent.
    bool Lookup(const Symbol& name, const String** pOutStored);
    void DropCachedLookup();
    void ScanLocked();
    Ptr<DataStream> OpenFileLocked(const String& storedName, int32_t mode, int32_t creation);

    CriticalSection mLock{4000};
    PlatformFolder mFolder;
    Map<Symbol, String> mNames;  // Symbol of each file name -> the name as stored
    Symbol mCachedName;          // the last name looked up; empty when none
    bool mbCachedFound = false;
    const String* mpCachedStored = nullptr;  // the stored name in mNames; every erase drops it
};
