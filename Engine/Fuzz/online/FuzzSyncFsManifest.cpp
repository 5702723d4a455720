// File-sync manifests as the web service sends them: parsed, then copied and compared, and
// every entry of a valid one checked to be fit to become a file.
#include <cstdlib>

#include "FuzzSupport.h"
#include "online/syncfs/SyncFsManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    SyncFs::Manifest manifest;
    const bool valid = manifest.ParseText(reinterpret_cast<const char*>(data), size);
    SyncFs::Manifest copy = manifest;
    if (!(copy == manifest))
        std::abort();
    if (valid) {
        int64_t total = 0;
        for (const auto& entry : manifest.GetFiles()) {
            if (!SyncFs::Manifest::IsFitEntry(*entry, nullptr))
                std::abort();
            if (manifest.FindByHash(entry->mMD5) == nullptr)
                std::abort();
            total += entry->mSize;
        }
        if (total != manifest.GetTotalSize() || total > SyncFs::Manifest::kMaxTotalSize)
            std::abort();
    }
    return 0;
}
