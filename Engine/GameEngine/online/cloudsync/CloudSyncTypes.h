#pragma once
// Type descriptions of the cloud sync records (size and lifecycle, no members) and of their
// three maps, so that containers, the console and scripts can name and copy them.
#include "meta/reflection/descriptions/TypeDescription.h"
#include "online/cloudsync/CloudFileRecords.h"

KV_META_DECLARE_TYPE(NetworkCloudSyncFileManager::CloudFileInfo)
KV_META_DECLARE_TYPE(CloudLocation)
KV_META_DECLARE_TYPE(CloudSyncCallbacks)

// Builds the three records' and the three maps' descriptions (the start-up type registration).
void CloudSyncTypes_Register();
