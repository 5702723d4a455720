#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "online/cloudsync/CloudSyncTypes.h"
#include "support/engine/LayoutTestSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ContainerDescriptions.h"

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
        EXPECT_EQ(row.desc->mpFirstMember == nullptr, !row.container) << row.name;  // records: no members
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

namespace {

using layouttest::ByteWriter;
using layouttest::Bytes;

// A file map with records "b" and "a" whose fields are not the defaults.
CloudFileMap TwoChangedFiles() {
    CloudFileMap files;
    for (const char* name : {"b", "a"}) {
        NetworkCloudSyncFileManager::CloudFileInfo& file = files[String(name)];
        file.mFileName = name;
        file.mHash = "0123456789abcdef0123456789abcdef";
        file.mSize = 77;
        file.mStatus = 3;
    }
    return files;
}

}  // namespace

// The maps store the pair count and then each key in key order; the records themselves
// describe no members, so a value stores nothing and reads back as a record with the defaults.
class CloudSyncStoredMaps : public layouttest::StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        CloudSyncTypes_Register();
    }
};

// Each map: one member "Baseclass_ContainerInterface" and the operations 74, 75, 9 and 15; the
// stored form written by hand: the int32 count, then each key as length and bytes, in key order.
TEST_F(CloudSyncStoredMaps, MapsStoreTheirKeysInOrder) {
    const Bytes keysAB = ByteWriter().I32(2).Str("a").Str("b").Get();
    CloudFileMap files = TwoChangedFiles();
    CloudLocationMap locations;
    locations.emplace(String("b"), CloudLocation(String("b")));
    locations.emplace(String("a"), CloudLocation(String("cloud_sync_test")));
    locations[String("a")].mFlags = 0x10;
    CloudCallbacksMap callbacks;
    callbacks[String("b")].mpProgressUser = &files;
    callbacks[String("a")];
    CloudFileMap none;
    const struct {
        const char* name;
        MetaClassDescription* type;
        Bytes main;
    } rows[] = {
        {"files", GetTypeDescription<CloudFileMap>(), layouttest::WriteImage(files).mMain},
        {"locations", GetTypeDescription<CloudLocationMap>(), layouttest::WriteImage(locations).mMain},
        {"callbacks", GetTypeDescription<CloudCallbacksMap>(), layouttest::WriteImage(callbacks).mMain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.main, keysAB);
        EXPECT_EQ(layouttest::MemberNames(row.type), std::vector<String>{String("Baseclass_ContainerInterface")});
        EXPECT_EQ(layouttest::OperationIds(row.type), (std::vector<int32_t>{74, 75, 15, 9}));
    }
    EXPECT_EQ(layouttest::WriteImage(none).mMain, ByteWriter().I32(0).Get());
}

// Reading merges: a key already held keeps its record as it is, a new key gets a record with
// the defaults ("unknown" hashes); a count that the bytes left cannot hold fails and adds nothing.
TEST_F(CloudSyncStoredMaps, ReadingMergesKeysIntoTheMap) {
    CloudFileMap empty;
    const layouttest::StreamImage image = layouttest::WriteImage(empty);
    CloudFileMap files;
    files[String("a")].mSize = 77;
    ASSERT_EQ(layouttest::ReadBytes(files, image.With(ByteWriter().I32(2).Str("a").Str("c").Get())), eMetaOp_Succeed);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[String("a")].mSize, 77);
    const NetworkCloudSyncFileManager::CloudFileInfo& added = files[String("c")];
    EXPECT_EQ(added.mSize, 0);
    for (const String* hash : {&added.mHash, &added.mPrevHash, &added.mSavedPrevHash, &added.mServerHash})
        EXPECT_STREQ(hash->c_str(), "unknown");

    CloudFileMap shortRead;
    EXPECT_NE(layouttest::ReadBytes(shortRead, image.With(ByteWriter().I32(1000).Str("a").Get())), eMetaOp_Succeed);
    EXPECT_TRUE(shortRead.empty());
}
