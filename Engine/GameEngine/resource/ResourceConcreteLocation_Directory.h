#pragma once
// The concrete location over one folder of the local file system: its files are the
// location's resources (subfolders are not). The names are read from the folder when the
// location is made and follow the changes made through it; Rescan reads them again. Files are
// opened as file streams; every name that arrives as text is checked so that it cannot reach
// outside the folder.
#include "containers/Map.h"
#include "core/String.h"
#include "os/CriticalSection.h"
#include "resource/ResourceConcreteLocation.h"

class ResourceConcreteLocation_Directory final : public ResourceConcreteLocation {
public:
    using ResourceConcreteLocation::Create;

    // The concrete location registered as `name`, whatever its kind; else a new directory
    // location over the folder `path` (created first, with its parents, when `createFolder`
    // is set). Null with a console message when the folder is missing or cannot be made.
    // The location stays registered until its owner deletes it (or DestroyAll runs).
    static Ptr<ResourceConcreteLocation> Create(const Symbol& name, const String& path, bool createFolder);

    // Registers in list 1. `path` names an existing folder ('\' read as '/').
    ResourceConcreteLocation_Directory(const Symbol& name, const String& path);

    // Only this folder's own files matching the mask (children not included). True.
    bool GetResourceNames(Set<Symbol>* pOutNames, const String* mask) override;

    ResourceAddress GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override;
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol& name, int32_t flags) override;
    bool MakeResourceWritable(const Symbol& name) override;
    bool IsRemote() override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) override;
    bool DeleteResource(const Symbol& name) override;
    // Renames the file; refuses (with a message) a new name that is not a plain file name or
    // that another resource of the folder holds.
    bool RenameResource(const Symbol& name, const String& newName) override;
    // The file is moved over the target file (an atomic rename).
    bool ReplaceResource(const Symbol& source, const String& targetName) override;
    // Empties the existing resource `name` and opens it for writing; null for unknown names.
    Ptr<DataStream> CreateStream(const Symbol& name, int32_t mode) override;
    // Creates (or empties) the file `fileName`; a resource of the same name in another case
    // keeps its stored name. Refuses unsafe names with a message.
    Ptr<DataStream> CreateStreamNamed(const String& fileName, int32_t mode) override;

    // Reads the folder's file names again.
    bool Rescan();
    // The folder, ending in '/'.
    const String& GetPath() const { return mPath; }

private:
    // The full path of the known resource `name`; false when unknown.
    bool GetFilePath(const Symbol& name, String* pOutPath);
    Ptr<DataStream> OpenFile(const String& path, int32_t mode, int32_t creation);

    CriticalSection mLock;  // guards mNames
    String mPath;
    ResourceAddress mAddress;
    Map<Symbol, String> mNames;  // Symbol of each file name -> the name as stored
};
