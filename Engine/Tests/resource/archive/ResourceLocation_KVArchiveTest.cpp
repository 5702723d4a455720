#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "resource/StreamTestEnvironment.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/archive/KVArchive2.h"
#include "resource/archive/KVArchiveWriter.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Location = ResourceConcreteLocation;

// A folder "<Data>/" holding the archive "Game.KVARCH" with two resources.
class ArchiveLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        mpData = ResourceConcreteLocation_Directory::Create(Symbol("<Data>/"), String(mFolder.GetPath().c_str()), false);
        ASSERT_TRUE(mpData);
        KVArchiveWriter writer;
        ASSERT_TRUE(writer.AddResource(String("Intro.scene"), MemoryStreamOf(NoiseBytes(300000))));
        ASSERT_TRUE(writer.AddResource(String("a.lua"), MemoryStreamOf(Bytes{'x', 'y'})));
        Ptr<DataStream> file = mpData->Create(String("Game.KVARCH"), Location::eStreamMode_Write);
        ASSERT_TRUE(file);
        ASSERT_GT(writer.Write(file, true), 0u);
    }
    void TearDown() override {
        mpData = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseAll();
    }
    Ptr<DataStream> ArchiveFile() { return mpData->OpenStream(Symbol("game.kvarch"), Location::eStreamMode_Read, 0); }
    ResourceLocation_KVArchive* Mount(const char* name, int32_t mode = -1) {
        Ptr<Location> location = ResourceLocation_KVArchive::Create(Symbol(name), ArchiveFile(), mode);
        return static_cast<ResourceLocation_KVArchive*>(location.Get());
    }

    TempFolder mFolder{"archives"};
    Ptr<Location> mpData;
};

}  // namespace

TEST_F(ArchiveLocationTest, ServesTheArchiveReadOnlyAndReloadsAfterDisable) {
    ResourceLocation_KVArchive* archive = Mount("<Game>");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ResourceLocation_KVArchive::Create(Symbol("<Game>"), nullptr, 0).Get(), archive)
        << "a registered name gives the registered location";
    // The archive file is held by a location, so the index waits for the first use.
    EXPECT_FALSE(archive->GetArchive()->IsLoaded());
    EXPECT_EQ(archive->GetFileName(), String("Game.KVARCH"));
    EXPECT_FALSE(archive->IsActive());

    auto* root = new ResourceLogicalLocation(Symbol("<>"));
    root->Activate();
    root->AddChild(Symbol("Game"), 0, archive);
    EXPECT_TRUE(archive->IsActive());
    EXPECT_TRUE(archive->GetArchive()->IsLoaded());
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("INTRO.SCENE")).Get(), archive);
    EXPECT_EQ(archive->GetResourceName(Symbol("intro.scene")), String("Intro.scene"));
    EXPECT_EQ(archive->GetResourceAccess(Symbol("a.lua")), Location::eAccess_Readable);
    EXPECT_EQ(archive->GetResourceAccess(Symbol("b.lua")), 0);
    EXPECT_EQ(ReadAll(archive->OpenStream(Symbol("a.lua"), Location::eStreamMode_Read, 0)), (Bytes{'x', 'y'}));

    // Read-only: nothing is written, created, renamed or deleted.
    EXPECT_FALSE(archive->OpenStream(Symbol("a.lua"), Location::eStreamMode_ReadWrite, 0));
    EXPECT_FALSE(archive->Create(String("new.lua"), Location::eStreamMode_Write));
    EXPECT_FALSE(archive->DeleteResource(Symbol("a.lua")));
    EXPECT_FALSE(archive->RenameResource(Symbol("a.lua"), String("b.lua")));
    EXPECT_FALSE(archive->SetResourceAccess(Symbol("a.lua"), Location::eAccess_Writable));

    // A member's address leads back to the archive location.
    Ptr<DataStream> member = archive->OpenStream(Symbol("intro.scene"), Location::eStreamMode_Read, 0);
    ASSERT_TRUE(member);
    const ResourceAddress* holder = member->GetAddress().GetLocationAddress();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Location::FindByAddress(*holder).Get(), archive);
    member = nullptr;

    Set<String> names;
    const String mask("*.LUA");
    archive->GetResourceNameStrings(&names, &mask);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(names.contains(String("a.lua")));

    // Disabling drops the index; the next question loads it again.
    root->RemoveChild(Symbol("Game"), archive);
    EXPECT_FALSE(archive->IsActive());
    EXPECT_FALSE(archive->GetArchive()->IsLoaded());
    EXPECT_TRUE(archive->HasResource(Symbol("intro.scene")));
    EXPECT_TRUE(archive->GetArchive()->IsLoaded());
}

TEST_F(ArchiveLocationTest, FindsArchivesByFileName) {
    Mount("<Game>");
    EXPECT_TRUE(ResourceLocation_KVArchive::FindByFileName(String("Game.KVARCH")));
    EXPECT_FALSE(ResourceLocation_KVArchive::FindByFileName(String("game.kvarch")));
    Set<String> found;
    ResourceLocation_KVArchive::FindMatching(String("game.kvarch"), &found);
    ResourceLocation_KVArchive::FindMatching(String("*.zip"), &found);
    EXPECT_EQ(found.size(), 1u);
}

// A damaged archive is reported once and then holds nothing; once it is enabled again its file
// is read afresh, so a file replaced meanwhile is served.
TEST_F(ArchiveLocationTest, ADamagedArchiveIsReadAgainWhenEnabledAgain) {
    const Bytes good = ReadAll(ArchiveFile());
    auto rewrite = [&](const Bytes& bytes) {
        Ptr<DataStream> file = mpData->OpenStream(Symbol("game.kvarch"), Location::eStreamMode_Write, 1);
        ASSERT_TRUE(file);
        DataStreamOp op;
        op.mpBuffer = const_cast<uint8_t*>(bytes.data());
        op.mSize = bytes.size();
        ASSERT_TRUE(file->Write(op));
    };
    ConsoleCapture console;
    rewrite(Bytes(64, 0xAB));
    ResourceLocation_KVArchive* archive = Mount("<Game>");
    ASSERT_NE(archive, nullptr);
    archive->Activate();
    EXPECT_FALSE(archive->GetArchive()->IsLoaded());
    EXPECT_FALSE(archive->HasResource(Symbol("a.lua")));
    EXPECT_GT(console.GetLineCount(), 0u);
    rewrite(good);
    EXPECT_FALSE(archive->HasResource(Symbol("a.lua"))) << "not read again on every lookup";
    archive->Deactivate();
    archive->Activate();
    EXPECT_TRUE(archive->GetArchive()->IsLoaded());
    EXPECT_EQ(ReadAll(archive->OpenStream(Symbol("a.lua"), Location::eStreamMode_Read, 0)), (Bytes{'x', 'y'}));
}

TEST_F(ArchiveLocationTest, MemoryModeReadsTheArchiveFromMemory) {
    ResourceLocation_KVArchive* archive = Mount("<Game>", ResourceLocation_KVArchive::eCacheMode_Memory);
    archive->Activate();
    ResourceLocation_KVArchive* plain = Mount("<Plain>");
    plain->Activate();
    EXPECT_TRUE(archive->IsCachingStarted());
    EXPECT_FALSE(archive->IsCachingPending());
    // Empty the file on disk: the copy in memory still serves the archive.
    ASSERT_TRUE(mpData->OpenStream(Symbol("game.kvarch"), Location::eStreamMode_Write, 1));
    EXPECT_EQ(ReadAll(archive->OpenStream(Symbol("intro.scene"), Location::eStreamMode_Read, 0)),
              NoiseBytes(300000));
    // The same read from an archive without a cache fails on the emptied file.
    bool ok = true;
    ReadRange(plain->OpenStream(Symbol("intro.scene"), Location::eStreamMode_Read, 0), 0, 300000, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveLocationTest, CacheModeChangesOnceCachingRuns) {
    struct Case {
        int32_t mFirst;
        int32_t mSecond;
        int32_t mExpected;
        bool mStarted;
    };
    const Case cases[] = {
        {2, 1, 1, true},    // the queued copy becomes synchronous
        {1, 2, 1, true},    // no way back to asynchronous
        {0, 1, 0, true},    // no change between memory and disk
        {-1, 1, 1, true},   // nothing started yet: the new mode starts
        {2, -1, -1, false}, // stopping is always taken
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string name = "<Mode" + std::to_string(index++) + ">";
        ResourceLocation_KVArchive* archive = Mount(name.c_str());
        EXPECT_FALSE(archive->IsCachingPending());
        archive->SetCacheMode(c.mFirst);
        archive->SetCacheMode(c.mSecond);
        EXPECT_EQ(archive->GetCacheMode(), c.mExpected);
        EXPECT_EQ(archive->IsCachingStarted(), c.mStarted);
    }
}

// A lookup holds the concrete lock while it asks the archive (whose lock it then takes); a
// reload of the archive's index finds the archive file's location through the concrete lock.
// Were the index lock held across that, the two threads below could wait on each other for good.
TEST_F(ArchiveLocationTest, LookupsAndReloadsOnTwoThreadsDoNotDeadlock) {
    ResourceLocation_KVArchive* archive = Mount("<Game>");
    ASSERT_NE(archive, nullptr);
    const ResourceAddress holder = *ArchiveFile()->GetAddress().GetLocationAddress();
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::thread finder([&] {
        while (!done.load(std::memory_order_acquire)) {
            archive->LocateConcrete(Symbol("a.lua"));
            Location::FindByAddress(holder);
            lookups.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int served = 0;
    for (int i = 0; i < kRounds; ++i) {
        archive->GetArchive()->Unload();
        if (ReadAll(archive->OpenStream(Symbol("a.lua"), Location::eStreamMode_Read, 0)) == Bytes{'x', 'y'})
            ++served;
    }
    done.store(true, std::memory_order_release);
    finder.join();
    EXPECT_EQ(served, kRounds);
    EXPECT_GT(lookups.load(), 0);
}
