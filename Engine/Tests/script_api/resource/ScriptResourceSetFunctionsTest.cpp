#include <gtest/gtest.h>

#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/resource/ScriptResourceSetFunctions.h"
#include "support/ConsoleCapture.h"

// The game folder as "<Game>/" under the root, and a resource set "extra" mapping the logical
// location "<Extra>" (holding "<Game>/") into the root.
class ScriptResourceSetBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        WriteBytes("a.txt", {'a'});
    }
    void TearDown() override {
        ResourcePatchSet::DestroyAll();
        SceneTestGame::TearDown();
    }
};

TEST_F(ScriptResourceSetBindings, SetsAreCreatedQueriedAndListed) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    const Case kCases[] = {
        {"ResourceSetCreate('plain') return ResourceSetExists('plain')", "true"},
        {"return ResourceSetIsDynamic('plain')", "true"},
        {"return ResourceSetIsBootable('plain')", "false"},
        {"return ResourceSetIsSticky('plain')", "false"},
        {"ResourceSetCreate('fixed', 3, nil, true, true) return ResourceSetIsDynamic('fixed')", "false"},
        {"return ResourceSetIsBootable('fixed')", "true"},
        {"return ResourceSetIsSticky('fixed')", "true"},
        {"return ResourceSetExists('none')", "false"},
        {"return ResourceSetEnabled('plain')", "false"},
        {"return ResourceSetEnabled('none')", "false"},
        {"return select('#', ResourceSetIsBootable('none'))", "0"},
        {"return ResourceSetDisable('none')", "nil"},
        {"return ResourceSetResourceExists('none', 'a.txt')", "true"},
        {"return ResourceSetResourceGetLocationID('none', 'a.txt')", "nil"},
        {"return ResourceSetResourceGetURL('plain', 'a.txt')", "nil"},
        {"return #ResourceSetGetAll()", "2"},
        {"return #ResourceSetGetAll('x')", "0"},  // a filter takes no set
        {"return #ResourceSetGetAll('', false, true)", "1"},
        {"return #ResourceSetGetAll('', true)", "1"},
        {"return select('#', ResourceInitializeSubprojects(1, 2))", "2"},
        {"return ResourceInitializeLegacySubproject('x')", "x"},
        {"return ResourceInitializeWritebackCache(true)", "true"},
        {"ResourceSetChangePriority('plain', 9) ResourceSetChangePriority('none', 1) return 1", "1"},
        {"return #ResourceAchiveFind('*.kvarch')", "0"},
        {"return ResourceArchiveIsActive('none.kvarch')", "false"},
        {"ResourceArchiveWaitForCaching('none.kvarch') return 1", "1"},
        {"ResourceArchiveSetCacheMode('none.kvarch', 'mem') ResourceArchiveSetCacheMode('x', 'fast') return 1", "1"},
        {"return ResourceLocationInjectIntoResourceSystem('')", "false"},
        {"ResourceCreateLogicalLocation('<Made>') return ResourceExistsLogicalLocation('<Made>')", "true"},
        {"return ResourceCreateConcreteDirectoryLocation('<Game>/', '/nowhere')", "true"},  // exists already
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("plain"))->GetPriority(), 9);
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("fixed"))->GetPriority(), 3);
}

TEST_F(ScriptResourceSetBindings, DefaultLocationAndCacheModeWords) {
    RunChunk("ResourceSetDefaultLocation('<Game>/')");
    EXPECT_EQ(ResourceFinder::GetDefaultLocation().Get(), mpDirectory);
    RunChunk("ResourceSetDefaultLocation('<Nowhere>/')");  // unknown: unchanged
    EXPECT_EQ(ResourceFinder::GetDefaultLocation().Get(), mpDirectory);
    ResourceFinder::SetDefaultLocation(nullptr);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("mem"), 0);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("HDDSYNC"), 1);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("hddasync"), 2);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("fast"), -1);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord(nullptr), -1);
}
