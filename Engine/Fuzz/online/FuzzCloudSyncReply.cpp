// Cloud sync replies and manifests: checked and stored into a location as a reply, then as a
// manifest; an accepted text must leave only safe file names, and the location's own file list
// must read back.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

void CheckCloudLocation(const CloudLocation& location) {
    for (const auto& [name, file] : location.mFiles) {
        if (!ResourceConcreteLocation::IsSafeResourceName(name) || name.size() != std::strlen(name.c_str()) ||
            std::strncmp(name.c_str(), NetworkCloudSync::kDeletingPrefix, std::strlen(NetworkCloudSync::kDeletingPrefix)) == 0)
            std::abort();
    }
    CloudLocation reread(location.mName);
    reread.mKind = eCloudSyncKind_Commit;
    String list;
    location.WriteFileList(list);
    if (location.mType != 0 && !NetworkCloudSync::ParseSyncReply(reread, list, true))
        std::abort();
    if (location.mType != 0 && reread.mFiles.size() != location.mFiles.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    const String text(reinterpret_cast<const char*>(data), size);
    for (const bool fromManifest : {false, true}) {
        CloudLocation location(String("L"));
        location.mKind = fromManifest ? eCloudSyncKind_Commit : eCloudSyncKind_Sync;
        if (NetworkCloudSync::ParseSyncReply(location, text, fromManifest))
            CheckCloudLocation(location);
        else if (!location.mFiles.empty() || location.mType != 0)
            std::abort();  // a refused text changes nothing
    }
    return 0;
}
