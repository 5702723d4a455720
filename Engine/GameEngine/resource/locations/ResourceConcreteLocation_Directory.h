#pragma once
// The concrete location over one folder of the local file system: it puts a resource
// directory (ResourceDirectory.h) into the resource search under a location name such as
// "<User>/" or "<Temp>/". Every question about resources is answered by the directory; the
// location adds its registration under the name, its address (the directory's) and the
// listing of names as Symbols. Several locations may share one directory.
#include "core/text/String.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory.h"

class ResourceConcreteLocation_Directory final : public ResourceConcreteLocation {
public:
    using ResourceConcreteLocation::Create;

    // The concrete location registered as `name`, whatever its kind; else a new directory
    // location over the registered directory of the folder `path` (created first, with its
    // parents, when `createFolder` is set). Null with a console message when the folder is
    // missing or the path too long. The location stays registered until its owner deletes it
    // (or DestroyAll runs).
    static Ptr<ResourceConcreteLocation> Create(const Symbol& name, const String& path, bool createFolder);
    // The concrete location registered as `name`; else a new one over `directory`. Null for a
    // null directory.
    static Ptr<ResourceConcreteLocation> CreateForDirectory(const Symbol& name,
                                                            const Ptr<ResourceDirectory>& directory);

    // Registers in list 1, over the registered directory of `path` ('\' read as '/').
    ResourceConcreteLocation_Directory(const Symbol& name, const String& path);
    ResourceConcreteLocation_Directory(const Symbol& name, const Ptr<ResourceDirectory>& directory);

    // The Symbols of this folder's own stored names matching the mask (children not
    // included); names whose Symbols coincide give one entry. The directory's answer.
    bool GetResourceNames(Set<Symbol>* pOutNames, const String* mask) override;
    // The stored names themselves.
    bool GetResourceNameStrings(Set<String>* pOutNames, const String* mask) override;

    ResourceAddress GetAddress() override { return mpDirectory->GetAddress(); }
    bool HasResource(const Symbol& name) override;
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol& name, int32_t flags) override;
    bool MakeWritable(const Symbol& name) override;
    bool IsRemote() override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) override;
    bool DeleteResource(const Symbol& name) override;
    // Renames the file, replacing one of the new name; refuses (with a message) a new name
    // that is not a plain file name.
    bool RenameResource(const Symbol& name, const String& newName) override;
    // Empties the existing resource `name` and opens it for writing; null (with a message)
    // for names without a stored file name.
    Ptr<DataStream> CreateStream(const Symbol& name, int32_t mode) override;
    // Creates (or empties) the file `fileName`; a stored file whose name differs only in case
    // is the one rewritten. Refuses unsafe names with a message.
    Ptr<DataStream> CreateStreamNamed(const String& fileName, int32_t mode) override;

    // Reads the folder's file names again.
    bool Rescan();
    // The folder, ending in '/'.
    const String& GetPath() const { return mpDirectory->GetPath(); }
    const Ptr<ResourceDirectory>& GetDirectory() const { return mpDirectory; }

private:
    Ptr<ResourceDirectory> mpDirectory;
};
