/*
 * Drives the bundle functions of the script API against a real bundle file and checks what comes
 * back as text. SetUp writes the bundle, a table of Lua chunks then lists, reads, creates and
 * removes entries, and the end of the test saves the bundle from C++ and loads it anew. The chunks
 * share one Lua state and one bundle, so later rows build on what earlier rows did.
 */
#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

// "<Game>/mine.bundle" holds the property set "hero.prop" (key Health 5).
class ScriptBundleBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        ResourceBundle written;
        written.CreateResource<PropertySet>(String("hero.prop"))->SetKeyValue<int32_t>(Symbol("Health"), 5);
        ASSERT_TRUE(written.Save(*mpDirectory, String("mine.bundle")));
        mpDirectory->Rescan();
    }
    // The handle's address is a child of the game folder's own address, so it reaches the bundle
    // the scripts call 'mine', with the changes they made and have not saved.
    HandleBase Mine() {
        HandleBase handle;
        handle.SetObject(mpDirectory->GetAddress().GetChildAddress(Symbol("mine.bundle")),
                         GetTypeDescription<ResourceBundle>());
        return handle;
    }
};

TEST_F(ScriptBundleBindings, EntriesAreCreatedReadListedAndRemoved) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The order of the rows counts: hero.prop alone gives 1, extra.prop makes it 2, and removing
    // hero.prop at the end brings it back to 1. The refused names in between must not change the
    // count.
    const Case kCases[] = {
        {"return #BundleGetResources('mine')", "1"},
        {"return BundleGetResource('mine', 'hero.prop').Health", "5"},
        {"gA = BundleCreateResource('mine', 'extra.prop') return gA ~= nil", "true"},
        {"return BundleCreateResource('mine', 'extra.prop') == gA", "true"},  // the same resource
        {"return #BundleGetResources('mine')", "2"},                         // one entry added
        {"return #BundleGetResources('mine.bundle', 'prop')", "2"},
        {"return #BundleGetResources('mine', 'nosuchtype')", "2"},  // no such type: every entry
        {"return BundleGetResource('mine', 'extra.prop') == gA", "true"},
        {"return BundleGetResource('mine', 'nobody.prop')", "nil"},
        {"return BundleRemoveResource('mine', 'nobody.prop')", "false"},
        {"return BundleCreateResource('mine', 'thing.zzz')", "nil"},  // no type for the extension
        {"return BundleCreateResource('mine', '../out.prop')", "nil"},
        {"return BundleCreateResource('mine')", "nil"},
        {"return #BundleGetResources('none')", "0"},
        {"return BundleGetResource('none', 'hero.prop')", "nil"},
        {"return BundleRemoveResource('none', 'hero.prop')", "false"},
        {"return BundleCreateResource('none', 'x.prop')", "nil"},
        {"return #BundleGetResources()", "0"},
        {"return BundleRemoveResource('mine', 'hero.prop')", "true"},
        {"return #BundleGetResources('mine')", "1"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // Saved, the created entry reaches storage with the value given to it.
    lua_State* L = ScriptManager::GetState();
    // gA still refers to the created entry; popping the global afterwards leaves the Lua stack as
    // it was.
    lua_getglobal(L, "gA");
    HandleBase extra = ScriptManager::GetHandle(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(extra.GetHandleObjectPointer(), nullptr);
    static_cast<PropertySet*>(extra.GetHandleObjectPointer())->SetKeyValue<int32_t>(Symbol("Health"), 12);
    HandleBase mine = Mine();
    ASSERT_TRUE(mine.Save());
    // A second bundle object reads the file itself, so only what Save wrote can satisfy the
    // checks: one entry, extra.prop, with Health 12.
    ResourceBundle check;
    ASSERT_TRUE(check.Load(*mpDirectory, String("mine.bundle")));
    EXPECT_EQ(check.GetResourceCount(), 1);
    PropertySet read;
    ASSERT_TRUE(check.ReadResource(Symbol("extra.prop"), &read));
    const int32_t* health = read.GetKeyValue<int32_t>(Symbol("Health"), false);
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(*health, 12);
}
