#pragma once
// A resource directory: one folder of the local file system seen as a flat set of named
// resources (its files) plus a list of subfolders. Directory locations put one into the
// resource search; the platform, the framer and scripts make them for the game, user and
// temporary folders. Names are matched through their Symbols, so a name finds its file
// whatever the case of either; listings give the names as stored.
//
// CreateForPath hands out one directory per folder path through a process-wide registry that
// holds every directory it made until ReleaseAll (engine shutdown).
#include <cstdint>

#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceFileInfo.h"

class ResourceDirectory {
public:
    // Access modes of the operations: bits 1 read, 2 write.
    enum Access : int32_t {
        eAccess_Read = 1,
        eAccess_Write = 2,
        eAccess_ReadWrite = 3,
    };

    // A directory over the folder `path` (kept as given), addressed as that path under the
    // "file" scheme.
    explicit ResourceDirectory(const String& path);
    virtual ~ResourceDirectory();
    ResourceDirectory(const ResourceDirectory&) = delete;
    ResourceDirectory& operator=(const ResourceDirectory&) = delete;

    // Reads the folder's names again; the base does nothing.
    virtual void Refresh() {}
    // Deletes every resource; carries on after a failure and answers true only when every
    // deletion succeeded (true for an empty folder).
    virtual bool DeleteAllResources();
    // The stored names (case as on disk) that match `mask` (null: all). True.
    virtual bool GetResourceNames(Set<String>* pOutNames, const String* mask) = 0;
    // The paths of the immediate, not hidden subfolders matching `mask`, each ending in '/'.
    // False when the folder cannot be read.
    virtual bool GetSubdirectoryNames(Set<String>* pOutPaths, const String* mask) = 0;
    // The same, recursively; every subfolder visited becomes a registered directory of its own.
    virtual bool GetAllSubdirectoryNames(Set<String>* pOutPaths, const String* mask);
    // Whether the folder holds a file of that name; never touches the disk. `pOutName`, when
    // given, receives the stored name.
    virtual bool HasResource(const Symbol& name, String* pOutName) = 0;
    // 0 absent, 1 read-only, 3 writable.
    virtual int32_t GetResourceMode(const Symbol& name) = 0;
    // Makes the file writable when `mode` has eAccess_Write, else read-only; false when absent
    // or refused.
    virtual bool SetResourceMode(const Symbol& name, int32_t mode) = 0;
    // Size and times; false (and `pOutInfo` untouched) when absent.
    virtual bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) = 0;
    // The file name as stored; empty when absent.
    virtual String GetResourceName(const Symbol& name) = 0;
    virtual bool DeleteResource(const Symbol& name) = 0;
    // Renames the file to `newName`, replacing a file of that name; the base refuses.
    virtual bool RenameResource(const Symbol& name, const String& newName);
    // Creates (or empties) the file `name` and opens it; null without eAccess_Write in `mode`,
    // for a name that is not a plain file name (with a console message), or on failure.
    virtual Ptr<DataStream> CreateResource(const String& name, int32_t mode) = 0;
    // Copies the resource `source` to the file `target`. True without doing anything when the
    // two are one name; false when the target exists and `overwrite` is not set, or when
    // opening, creating or copying fails. An empty source gives an empty target and true.
    virtual bool CopyResource(const Symbol& source, const String& target, bool overwrite);
    // Opens an existing file in `mode`; `truncate` 1 empties it. Null for mode 0, unknown names
    // and failures.
    virtual Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t truncate) = 0;

    // Not deferred: OpenResource. Deferred: a stream that opens the file at each operation;
    // null when the directory does not hold the name.
    static Ptr<DataStream> OpenResourceDeferred(const Ptr<ResourceDirectory>& directory, bool deferred,
                                                const Symbol& name, int32_t mode);
    // Not deferred: CreateResource. Deferred: a stream that creates the file at its first
    // operation.
    static Ptr<DataStream> CreateResourceDeferred(const Ptr<ResourceDirectory>& directory, bool deferred,
                                                  const String& name, int32_t mode);

    // The registered directory for the folder `path`, else a new one, registered (its folders
    // made first when `createFolders` is set). Null when the path is too long.
    static Ptr<ResourceDirectory> CreateForPath(const String& path, bool createFolders);
    // The first registered directory whose address equals `address`; null when none.
    static Ptr<ResourceDirectory> FindRegistered(const ResourceAddress& address);
    // Registers a directory made elsewhere unless one of equal address is registered.
    static void Register(const Ptr<ResourceDirectory>& directory);
    // Drops every reference of the registry (engine shutdown).
    static void ReleaseAll();
    // Refresh on every registered directory, in registry order.
    static void RefreshAll();

    const String& GetPath() const { return mPath; }
    const ResourceAddress& GetAddress() const { return mAddress; }

    void ModifyRefCount(int32_t delta);
    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(ResourceDirectory* directory, int delta) { directory->ModifyRefCount(delta); }

private:
    AtomicRefCount mRefCount;
    String mPath;
    ResourceAddress mAddress;
};
