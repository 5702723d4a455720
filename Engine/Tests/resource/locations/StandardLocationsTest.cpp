#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "resource/StreamTestEnvironment.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/locations/StandardLocations.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

// A root "<>" with game data mapped at priority 5000 ("<Low>/") and 20000 ("<High>/"), and
// the user's and temporary folders in a temporary folder.
class StandardLocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        for (const char* folder : {"low", "high", "user", "temp"})
            std::filesystem::create_directories(mFolder.File(folder));
        mpRoot = new ResourceLogicalLocation(Symbol("<>"));
        mpRoot->Activate();
        mpRoot->AddChild(Symbol("Low"), 5000, Mount("<Low>/", "low").Get());
        mpRoot->AddChild(Symbol("High"), 20000, Mount("<High>/", "high").Get());
    }
    void TearDown() override {
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseAll();
    }
    Ptr<ResourceConcreteLocation> Mount(const char* name, const char* folder) {
        return ResourceConcreteLocation_Directory::Create(Symbol(name), String(mFolder.File(folder).c_str()), false);
    }
    void Put(const char* folder, const char* file) {
        std::ofstream(mFolder.File(std::string(folder) + "/" + file)) << folder;
    }
    static Symbol Holder(const char* name) {
        Ptr<ResourceConcreteLocation> found = ResourceFinder::LocateConcrete(Symbol(name));
        return found ? found->GetName() : Symbol();
    }

    TempFolder mFolder{"standard"};
    ResourceLogicalLocation* mpRoot = nullptr;
};

}  // namespace

TEST_F(StandardLocationsTest, UserFolderIsSearchedBetweenGameDataPriorities) {
    Put("user", "prefs.prop");
    Put("user", "shared.lua");
    Put("low", "shared.lua");
    Put("user", "top.lua");
    Put("high", "top.lua");
    Put("temp", "scratch.tmp");
    ResourceDirectory::RefreshAll();  // the game-data folders were read before the files came
    // A location of that name made earlier (by a description script) is not the one used.
    auto* stale = new ResourceLogicalLocation(Symbol("<User>"));
    ASSERT_TRUE(RegisterUserFolder(String(mFolder.File("user").c_str())));
    ASSERT_TRUE(RegisterTempFolder(String(mFolder.File("temp").c_str())));

    EXPECT_EQ(Holder("PREFS.PROP"), Symbol("<User>/"));
    EXPECT_EQ(Holder("shared.lua"), Symbol("<User>/")) << "above game data below 10000";
    EXPECT_EQ(Holder("top.lua"), Symbol("<High>/")) << "below game data above 10000";
    EXPECT_EQ(Holder("scratch.tmp"), Symbol()) << "the temporary folder is not searched";

    DCArray<Symbol> children, entries;
    DCArray<int> priorities;
    mpRoot->GetChildren(&children, &entries, &priorities);
    ASSERT_EQ(children.GetSize(), 3);
    EXPECT_EQ(entries[1], Symbol("User"));
    EXPECT_EQ(priorities[1], 10000);
    Ptr<ResourceLogicalLocation> user = ResourceLogicalLocation::Find(Symbol("<User>"));
    EXPECT_NE(user.Get(), stale);
    EXPECT_TRUE(user->IsActive());
    EXPECT_EQ(stale->GetRefCount(), 0);
    Ptr<ResourceLogicalLocation> temp = ResourceLogicalLocation::Find(Symbol("<Temp>"));
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->LocateConcrete(Symbol("scratch.tmp")));
    EXPECT_FALSE(temp->IsActive());
}

TEST_F(StandardLocationsTest, MissingLocationsAreRefused) {
    ConsoleCapture console;
    EXPECT_FALSE(RegisterUserLocation(nullptr));
    EXPECT_FALSE(RegisterTempLocation(nullptr));
    EXPECT_GE(console.GetLineCount(), 2u);
}
