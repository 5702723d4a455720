#include <gtest/gtest.h>

#include <cstring>

#include "online/cloudsync/CloudSyncTypes.h"

TEST(CloudSyncTypes, RecordsAndMapsAreDescribed) {
    CloudSyncTypes_Register();
    const struct {
        MetaClassDescription* desc;
        const char* name;
        uint32_t size;
        bool container;
    } rows[] = {
        {GetTypeDescription<NetworkCloudSyncFileManager::CloudFileInfo>(),
         "struct NetworkCloudSyncFileManager::CloudFileInfo", sizeof(NetworkCloudSyncFileManager::CloudFileInfo), false},
        {GetTypeDescription<CloudLocation>(), "class CloudLocation", sizeof(CloudLocation), false},
        {GetTypeDescription<CloudSyncCallbacks>(), "struct CloudSyncCallbacks", sizeof(CloudSyncCallbacks), false},
        {GetTypeDescription<CloudFileMap>(),
         "class Map<class String,struct NetworkCloudSyncFileManager::CloudFileInfo,struct std::less<class String> >",
         sizeof(CloudFileMap), true},
        {GetTypeDescription<CloudLocationMap>(), "class Map<class String,class CloudLocation,struct std::less<class String> >",
         sizeof(CloudLocationMap), true},
        {GetTypeDescription<CloudCallbacksMap>(),
         "class Map<class String,struct CloudSyncCallbacks,struct std::less<class String> >", sizeof(CloudCallbacksMap), true},
    };
    for (const auto& row : rows) {
        ASSERT_NE(row.desc, nullptr);
        EXPECT_STREQ(row.desc->mpTypeInfoName, row.name);
        EXPECT_EQ(row.desc->mClassSize, row.size) << row.name;
        EXPECT_EQ((row.desc->mFlags.load() & kMetaClass_Container) != 0, row.container) << row.name;
        ASSERT_NE(row.desc->mpLifecycle, nullptr) << row.name;
    }

    // The lifecycle copies a location with its files; the copy's folder object is shared.
    const MetaLifecycleTable* lifecycle = GetTypeDescription<CloudLocation>()->mpLifecycle;
    CloudLocation source(String("cloud_sync_test"));
    source.mFiles[String("a")].mSize = 4;
    alignas(CloudLocation) unsigned char storage[sizeof(CloudLocation)];
    lifecycle->mpCopyConstruct(storage, &source);
    auto* copy = reinterpret_cast<CloudLocation*>(storage);
    EXPECT_TRUE(copy->mIsSaveSlotLocation);
    EXPECT_EQ(copy->mFiles[String("a")].mSize, 4);
    lifecycle->mpDestroy(copy);

    void* callbacks = GetTypeDescription<CloudSyncCallbacks>()->mpLifecycle->mpCreate();
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(static_cast<CloudSyncCallbacks*>(callbacks)->mpCompletion, nullptr);
    EXPECT_EQ(static_cast<CloudSyncCallbacks*>(callbacks)->mpProgressUser, nullptr);
    GetTypeDescription<CloudSyncCallbacks>()->mpLifecycle->mpDelete(callbacks);
}
