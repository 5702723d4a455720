/*
 * Gives three cloud sync records their run-time descriptions: each Get passes MetaBuildDescription
 * a callback that fills in the record's lifecycle table.
 */
#include "online/cloudsync/CloudSyncTypes.h"

#include "meta/containers/ContainerDescriptions.h"

namespace {

void DescribeCloudFileInfo(MetaClassDescription* desc) {
    // The type named here must match the one in the Get that passes this callback; the untyped
    // desc lets a mismatch compile.
    desc->mpLifecycle = &MetaStandardLifecycle<NetworkCloudSyncFileManager::CloudFileInfo>::kTable;
}

void DescribeCloudLocation(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<CloudLocation>::kTable;
}

void DescribeCloudSyncCallbacks(MetaClassDescription* desc) {
    // Plain data: value construction zero-fills, destruction has nothing to do.
    desc->mpLifecycle = &MetaStandardLifecycle<CloudSyncCallbacks>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<NetworkCloudSyncFileManager::CloudFileInfo>::Get() {
    return MetaBuildDescription<NetworkCloudSyncFileManager::CloudFileInfo>(&DescribeCloudFileInfo);
}

MetaClassDescription* MetaTypeDescriptor<CloudLocation>::Get() {
    return MetaBuildDescription<CloudLocation>(&DescribeCloudLocation);
}

MetaClassDescription* MetaTypeDescriptor<CloudSyncCallbacks>::Get() {
    return MetaBuildDescription<CloudSyncCallbacks>(&DescribeCloudSyncCallbacks);
}

void CloudSyncTypes_Register() {
    // Results are dropped because only the building matters; the records are not requested by name
    // but come in as the maps' value types.
    GetTypeDescription<CloudFileMap>();
    GetTypeDescription<CloudLocationMap>();
    GetTypeDescription<CloudCallbacksMap>();
}
