/*
 * Serves the resources of one game-data archive to the resource search by passing lookups and
 * reads on to the KVArchive2 that each location owns, and answers every request to change
 * something with a failure. Create reuses a registered location or builds a new one, and the
 * constructor links it into a list guarded by one lock, which FindByFileName and FindMatching
 * walk. Activate loads the index before it starts caching and Deactivate ends both.
 * mbCachingStarted pairs starts with stops across those two, SetCacheMode and the destructor.
 */
#include "resource/archive/ResourceLocation_KVArchive.h"

#include "os/sync/CriticalSection.h"
#include "resource/archive/KVArchive2.h"

namespace {

// The list of archive locations, oldest first.
CriticalSection sArchiveListLock;
// Both ends are null for an empty list and both are set otherwise; sArchiveListLock is held for
// each read and change of them.
ResourceLocation_KVArchive* spFirstArchive = nullptr;
ResourceLocation_KVArchive* spLastArchive = nullptr;

}  // namespace

Ptr<ResourceConcreteLocation> ResourceLocation_KVArchive::Create(const Symbol& name, const Ptr<DataStream>& stream,
                                                                int32_t cacheMode) {
    // Tested before the stream, so a registered name is answered even when `stream` is null.
    if (Ptr<ResourceConcreteLocation> existing = ResourceConcreteLocation::Find(name))
        return existing;
    if (!stream)
        return nullptr;
    KVArchive2* archive = KVArchive2::Create(stream);
    // Stays empty when the stream's address names no holder or no location is found there.
    // FindByFileName then finds this archive only under an empty name.
    String fileName;
    const ResourceAddress& address = stream->GetAddress();
    if (const ResourceAddress* holderAddress = address.GetLocationAddress()) {
        if (Ptr<ResourceConcreteLocation> holder = ResourceConcreteLocation::FindByAddress(*holderAddress))
            fileName = holder->GetResourceName(address.GetResource());
    }
    return Ptr<ResourceConcreteLocation>(new ResourceLocation_KVArchive(name, fileName, archive, cacheMode));
}

// Takes ownership of `archive`, which the destructor deletes.
ResourceLocation_KVArchive::ResourceLocation_KVArchive(const Symbol& name, const String& fileName,
                                                       KVArchive2* archive, int32_t cacheMode)
    : ResourceConcreteLocation(name, 1), mpArchive(archive), mFileName(fileName), mCacheMode(cacheMode) {
    // Appending at the tail keeps the list oldest first, which decides the archive FindByFileName
    // picks when two have the same file name.
    CriticalSectionGuard guard(sArchiveListLock);
    mpPrevArchive = spLastArchive;
    if (spLastArchive != nullptr)
        spLastArchive->mpNextArchive = this;
    else
        spFirstArchive = this;
    spLastArchive = this;
}

ResourceLocation_KVArchive::~ResourceLocation_KVArchive() {
    {
        // Unlinked before mpArchive is deleted, so a walk of the list meets no location without
        // its archive. With A, B, C on the list, removing B joins A to C; removing the sole entry
        // leaves both ends null.
        CriticalSectionGuard guard(sArchiveListLock);
        (mpPrevArchive != nullptr ? mpPrevArchive->mpNextArchive : spFirstArchive) = mpNextArchive;
        (mpNextArchive != nullptr ? mpNextArchive->mpPrevArchive : spLastArchive) = mpPrevArchive;
    }
    // After Deactivate the flag is false, so caching is not stopped a second time.
    if (mbCachingStarted)
        mpArchive->StopCaching();
    delete mpArchive;
}

Ptr<ResourceLocation_KVArchive> ResourceLocation_KVArchive::FindByFileName(const String& fileName) {
    CriticalSectionGuard guard(sArchiveListLock);
    for (ResourceLocation_KVArchive* archive = spFirstArchive; archive != nullptr; archive = archive->mpNextArchive) {
        if (archive->mFileName.size() == fileName.size() && archive->mFileName == fileName)
            return Ptr<ResourceLocation_KVArchive>(archive);
    }
    return nullptr;
}

void ResourceLocation_KVArchive::FindMatching(const String& pattern, Set<String>* pOutFileNames) {
    if (pOutFileNames == nullptr)
        return;
    CriticalSectionGuard guard(sArchiveListLock);
    for (ResourceLocation_KVArchive* archive = spFirstArchive; archive != nullptr; archive = archive->mpNextArchive) {
        if (MatchesMask(archive->mFileName, &pattern))
            pOutFileNames->insert(archive->mFileName);
    }
}

void ResourceLocation_KVArchive::Activate() {
    ResourceConcreteLocation::Activate();
    mpArchive->EnsureLoaded(nullptr);
    // A second Activate, or one after SetCacheMode has already started caching, finds the flag set
    // and leaves the running cache alone.
    if (!mbCachingStarted && mCacheMode != eCacheMode_None) {
        mpArchive->StartCaching(mCacheMode);
        mbCachingStarted = true;
    }
}

void ResourceLocation_KVArchive::Deactivate() {
    ResourceConcreteLocation::Deactivate();
    mpArchive->Unload();
    if (mbCachingStarted) {
        mbCachingStarted = false;
        mpArchive->StopCaching();
    }
}

// Caching starts here at once, even when the location has not been activated yet.
void ResourceLocation_KVArchive::SetCacheMode(int32_t mode) {
    if (!mbCachingStarted) {
        mCacheMode = mode;
        if (mode != eCacheMode_None) {
            mpArchive->StartCaching(mode);
            mbCachingStarted = true;
        }
        return;
    }
    // Asking for mode 1 while mode 0 runs passes neither test below, so GetCacheMode goes on
    // reporting 0.
    if (mCacheMode == eCacheMode_DiskAsync && mode == eCacheMode_DiskSync) {
        mCacheMode = mode;
        mpArchive->MakeCachingSynchronous();
    } else if (mode == eCacheMode_None) {
        // The stored mode changes too, unlike in Deactivate, so a later Activate starts no
        // caching.
        mCacheMode = mode;
        mpArchive->StopCaching();
        mbCachingStarted = false;
    }
    // Any other change while caching runs is ignored.
}

bool ResourceLocation_KVArchive::IsCachingPending() {
    return mbCachingStarted && mpArchive->IsCachingPending();
}

bool ResourceLocation_KVArchive::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    return pOutNames != nullptr && mpArchive->CollectSymbols(pOutNames, mask);
}

bool ResourceLocation_KVArchive::GetResourceNameStrings(Set<String>* pOutNames, const String* mask) {
    return pOutNames != nullptr && mpArchive->CollectNames(nullptr, pOutNames, mask);
}

ResourceAddress ResourceLocation_KVArchive::GetAddress() {
    return mpArchive->GetScopeAddress();
}

bool ResourceLocation_KVArchive::HasResource(const Symbol& name) {
    return mpArchive->HasResource(name);
}

// The answer carries no eAccess_Writable, so ResourceBundle::Save refuses to replace a bundle that
// lies in an archive.
int32_t ResourceLocation_KVArchive::GetResourceAccess(const Symbol& name) {
    return HasResource(name) ? eAccess_Readable : 0;
}

bool ResourceLocation_KVArchive::SetResourceAccess(const Symbol&, int32_t) {
    return false;
}

bool ResourceLocation_KVArchive::MakeWritable(const Symbol&) {
    return false;
}

bool ResourceLocation_KVArchive::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    return mpArchive->GetResourceInfo(name, pOutInfo);
}

String ResourceLocation_KVArchive::GetResourceName(const Symbol& name) {
    return mpArchive->GetResourceName(name);
}

Ptr<DataStream> ResourceLocation_KVArchive::OpenStream(const Symbol& name, int32_t mode, int32_t) {
    // Tested as a bit, so a mode that asks for reading and writing together is refused as well.
    if ((mode & eStreamMode_Write) != 0)
        return nullptr;
    return mpArchive->OpenResource(name);
}

bool ResourceLocation_KVArchive::DeleteResource(const Symbol&) {
    return false;
}

Ptr<DataStream> ResourceLocation_KVArchive::CreateStream(const Symbol&, int32_t) {
    return nullptr;
}

Ptr<DataStream> ResourceLocation_KVArchive::CreateStreamNamed(const String&, int32_t) {
    return nullptr;
}
