/*
 * Runs the module defaults writer against a temporary folder and reads the result back. A property
 * set with one key is stored first, WriteDialogModuleDefaults then completes that file through the
 * location it is given, and a second set, filled directly by BuildDialogModuleDefaults, shows the
 * default name with nothing stored before. The engine has to run throughout.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "dialog/classic/DialogModuleDefaults.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"

// "module_dialog.prop" holds its three keys with their types and defaults; a stored copy keeps
// a value it already has and gains the keys it lacks.
TEST(DialogModuleDefaults, TheModuleFileHoldsTheDialogKeys) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        // The inner block ends before Shutdown, so its local folder, location handle and property
        // sets are destroyed while the engine still runs.
        TempFolder folder("dialog-module");
        Ptr<ResourceConcreteLocation> tools = ResourceConcreteLocation_Directory::Create(
            Symbol("<DialogModule>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        ResourceFinder::GetRootLocation()->AddChild(Symbol("<DialogModule>/"), 0, tools.Get());
        PropertySet stored;
        // The name differs from the built-in "default", so the check below can tell a kept value
        // from a rewritten one.
        stored.SetKeyValue(Symbol("Dialog Name"), String("quay"));
        ASSERT_TRUE(GameEngine::WritePropertySetFile(*tools, String("module_dialog.prop"), stored));
        WriteDialogModuleDefaults(tools);
        PropertySet written;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dialog.prop"), &written));
        EXPECT_EQ(written.GetNumKeys(false), 3);
        EXPECT_NE(written.GetKeyValue<Handle<DialogResource>>(Symbol("Dialog Resource"), false), nullptr);
        ASSERT_NE(written.GetKeyValue<String>(Symbol("Dialog Name"), false), nullptr);
        EXPECT_STREQ(written.GetKeyValue<String>(Symbol("Dialog Name"), false)->c_str(), "quay");  // kept
        ASSERT_NE(written.GetKeyValue<String>(Symbol("Dialog Branch"), false), nullptr);
        EXPECT_TRUE(written.GetKeyValue<String>(Symbol("Dialog Branch"), false)->empty());

        PropertySet fresh;
        BuildDialogModuleDefaults(fresh);
        EXPECT_STREQ(fresh.GetKeyValue<String>(Symbol("Dialog Name"), false)->c_str(), "default");
    }
    GameEngine::Shutdown();
}
