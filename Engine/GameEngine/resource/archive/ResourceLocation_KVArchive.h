#pragma once
// The concrete location of one game-data archive (KVArchive2.h): once enabled, the resource
// search finds the archive's resources through it. It is read-only: every operation that
// would create, change, rename or delete a resource fails. It also keeps the archive's cache
// mode, which decides whether the archive file is read in place, held whole in memory or
// copied to the disk cache first. Every archive location is on one list, where scripts find
// archives by file name or pattern.
//
// Cache modes: -1 none, 0 mem, 1 hddsync, 2 hddasync. Once caching has started only the
// changes 2 -> 1 (the queued copy becomes synchronous) and any -> -1 are taken.
#include <cstdint>

#include "core/text/String.h"
#include "resource/locations/ResourceConcreteLocation.h"

class KVArchive2;

class ResourceLocation_KVArchive final : public ResourceConcreteLocation {
public:
    using ResourceConcreteLocation::Create;

    enum CacheMode : int32_t {
        eCacheMode_None = -1,
        eCacheMode_Memory = 0,
        eCacheMode_DiskSync = 1,
        eCacheMode_DiskAsync = 2,
    };

    // The concrete location registered as `name`, whatever its kind (the stream and mode are
    // then unused); else a new, disabled archive location over the archive file `stream`
    // that starts caching in `cacheMode` when enabled. Null for a null stream.
    static Ptr<ResourceConcreteLocation> Create(const Symbol& name, const Ptr<DataStream>& stream, int32_t cacheMode);
    // The first archive (oldest first) whose file name equals `fileName` byte for byte.
    static Ptr<ResourceLocation_KVArchive> FindByFileName(const String& fileName);
    // Adds the file name of every archive whose file name matches `pattern` (case ignored).
    static void FindMatching(const String& pattern, Set<String>* pOutFileNames);

    ~ResourceLocation_KVArchive() override;

    // Enabling loads the index and starts caching in the stored mode; disabling drops the
    // index (when it can be reloaded) and stops caching, keeping the mode.
    void Activate() override;
    void Deactivate() override;

    bool GetResourceNames(Set<Symbol>* pOutNames, const String* mask) override;
    bool GetResourceNameStrings(Set<String>* pOutNames, const String* mask) override;
    // The archive's scope address (scheme "kvarch", parent the archive file).
    ResourceAddress GetAddress() override;
    bool HasResource(const Symbol& name) override;
    // eAccess_Readable for a resource it holds, else 0.
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol& name, int32_t flags) override;
    bool MakeWritable(const Symbol& name) override;
    bool IsRemote() override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) override;
    String GetResourceName(const Symbol& name) override;
    // Null when `mode` asks for writing.
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) override;
    bool DeleteResource(const Symbol& name) override;
    void SetCacheMode(int32_t mode) override;
    bool IsCachingPending() override;
    // Null: nothing is created in an archive.
    Ptr<DataStream> CreateStream(const Symbol& name, int32_t mode) override;
    Ptr<DataStream> CreateStreamNamed(const String& fileName, int32_t mode) override;

    const String& GetFileName() const { return mFileName; }
    int32_t GetCacheMode() const { return mCacheMode; }
    bool IsCachingStarted() const { return mbCachingStarted; }
    KVArchive2* GetArchive() const { return mpArchive; }

private:
    ResourceLocation_KVArchive(const Symbol& name, const String& fileName, KVArchive2* archive, int32_t cacheMode);

    ResourceLocation_KVArchive* mpPrevArchive = nullptr;
    ResourceLocation_KVArchive* mpNextArchive = nullptr;
    KVArchive2* mpArchive;
    String mFileName;
    bool mbCachingStarted = false;
    int32_t mCacheMode;
};
