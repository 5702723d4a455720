#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "resource/StreamTestEnvironment.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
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
        ResourcePatchSet::SetPreferences(nullptr);
        ResourcePatchSet::DestroyAll();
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

// Each folder comes through an ordinary resource set of priority 0, enabled, which the set
// queries list and the preferences record.
TEST_F(StandardLocationsTest, EachFolderIsMappedByAnEnabledSet) {
    PropertySet prefs;
    ResourcePatchSet::SetPreferences(&prefs);
    ASSERT_TRUE(RegisterUserFolder(String(mFolder.File("user").c_str())));
    ASSERT_TRUE(RegisterTempFolder(String(mFolder.File("temp").c_str())));
    const struct {
        const char* mpSet;
        const char* mpLogical;
        const char* mpFolder;
    } kSets[] = {{"User Data", "<User>", "<User>/"}, {"Temp Space", "<Temp>", "<Temp>/"}};
    const auto* active = prefs.GetKeyValue<Map<Symbol, int>>(ResourcePatchSet::ActiveSetsKey(), false);
    ASSERT_NE(active, nullptr);
    for (const auto& c : kSets) {
        Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(Symbol(c.mpSet));
        ASSERT_TRUE(set) << c.mpSet;
        EXPECT_TRUE(set->IsEnabled()) << c.mpSet;
        EXPECT_EQ(set->GetPriority(), 0) << c.mpSet;
        EXPECT_EQ(set->Flags(), uint32_t(ResourcePatchSet::eFlag_Enabled)) << c.mpSet;
        DCArray<Symbol> children, entries;
        DCArray<int> priorities;
        ResourceLogicalLocation::Find(Symbol(c.mpLogical))->GetChildren(&children, &entries, &priorities);
        ASSERT_EQ(children.GetSize(), 1) << c.mpSet;
        EXPECT_EQ(children[0], Symbol(c.mpFolder));
        EXPECT_EQ(entries[0], Symbol(c.mpSet));
        EXPECT_EQ(priorities[0], 0);
        const auto found = active->find(Symbol(c.mpSet));
        ASSERT_NE(found, active->end()) << c.mpSet;
        EXPECT_EQ(found->second, 0);
    }
}

TEST_F(StandardLocationsTest, MissingLocationsAreRefused) {
    ConsoleCapture console;
    EXPECT_FALSE(RegisterUserLocation(nullptr));
    EXPECT_FALSE(RegisterTempLocation(nullptr));
    EXPECT_GE(console.GetLineCount(), 2u);
}
