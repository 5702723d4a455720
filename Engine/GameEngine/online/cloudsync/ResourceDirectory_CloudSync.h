#pragma once
// The folder through which the resource system sees one cloud location: read-only, exactly
// the files of the location's list that are not marked for deletion, each read forwarded to
// the real folder that stores them. Its own path (backing path + location + ".mft/") names no
// real folder; it only gives the object its own address.
#include "core/text/String.h"
#include "resource/locations/ResourceDirectory.h"

class CloudLocation;

class ResourceDirectory_CloudSync : public ResourceDirectory {
public:
    // Made over `backing` (the caller's reference is taken over) for `location` and registered
    // unless a folder of its address already is.
    static Ptr<ResourceDirectory> Create(Ptr<ResourceDirectory>& backing, const CloudLocation& location);
    ResourceDirectory_CloudSync(Ptr<ResourceDirectory>& backing, const CloudLocation& location);
    ~ResourceDirectory_CloudSync() override;

    bool DeleteAllResources() override { return false; }
    bool GetResourceNames(Set<String>* pOutNames, const String* mask) override;
    bool GetSubdirectoryNames(Set<String>* pOutPaths, const String* mask) override;
    bool HasResource(const Symbol& name, String* pOutName) override;
    int32_t GetResourceMode(const Symbol& name) override;
    bool SetResourceMode(const Symbol& name, int32_t mode) override;
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    bool DeleteResource(const Symbol& name) override;
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override;
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t truncate) override;

    // Forgets the bound record (after a finished transfer batch, or when the location goes):
    // the next listing or lookup binds again and refreshes the sizes first.
    void Unbind() { mpBoundLocation = nullptr; }
    // Lets the backing folder go; from then on every query fails.
    void Detach();
    const String& GetCloudLocationName() const { return mCloudLocationName; }

private:
    // The manager's record of the location, sizes refreshed; null when it is unknown.
    CloudLocation* Bind();

    Ptr<ResourceDirectory> mBacking;
    String mCloudLocationName;
    CloudLocation* mpBoundLocation = nullptr;
};
