/*
 * Checks how the dialog tools read the local-only database preference, how they record a resource
 * conflict, what their database connection answers, and how text is quoted for SQL. The conflict
 * settings are one shared property set, reached through both GetDialogConflictSettings and
 * GetToolStateProps and written by CheckResourceConflict, so the tests destroy it when done. The
 * connection's ids and name table are static as well and are reset at the end of their test. Where
 * the engine runs, the work sits in an inner block, so handles and locations are released before
 * Shutdown.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "dialog/classic/DialogDatabaseSettings.h"
#include "dialog/classic/DialogToolSettings.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"

namespace dialog_database_settings_test {

TEST(DialogDatabaseSettings, LocalOnlyFollowsThePreferencesThroughTheirParents) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        // Kept so that the engine's own preferences can be put back before the block ends.
        Handle<PropertySet> saved = *GameEngine::GetPreferences();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        EXPECT_FALSE(UseOnlyLocalDatabase());  // no preferences

        auto* parent = new PropertySet();
        Handle<PropertySet> parentHandle = parent->GetHandle();
        auto* prefs = new PropertySet();
        *GameEngine::GetPreferences() = prefs->GetHandle();
        EXPECT_FALSE(UseOnlyLocalDatabase());  // no key
        ASSERT_TRUE(prefs->AddParent(parentHandle, false, false, false, false));
        // The key is written to the parent after the two sets were linked, and never to the child.
        // A true answer therefore shows that the lookup goes through to the parent at the time of
        // the call.
        parent->SetKeyValue<bool>(Symbol("SQL Use Only Local Database"), true);
        EXPECT_TRUE(UseOnlyLocalDatabase());
        *GameEngine::GetPreferences() = saved;
    }
    GameEngine::Shutdown();
}

// Writes the settings file to a real folder, reads it back, and then uses that same file as the
// resource that is in the way.
TEST(DialogDatabaseSettings, TheSqlSettingsFileHoldsTheLocalOnlyKey) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("dialog-sql");
        Ptr<ResourceConcreteLocation> tools = ResourceConcreteLocation_Directory::Create(
            Symbol("<SqlTools>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        Ptr<ResourceLogicalLocation> root = ResourceFinder::GetRootLocation();
        ASSERT_TRUE(root);
        // The conflict checks below give only a file name, so the folder has to hang under the
        // root location for the name to be found.
        root->AddChild(Symbol("<SqlTools>/"), 0, tools.Get());
        WriteSqlSettings(tools);
        // The file is read into a separate empty set, so the key can only have come from disk.
        PropertySet written;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("tool_sql.prop"), &written));
        const bool* local = written.GetKeyValue<bool>(Symbol("SQL Use Only Local Database"), false);
        ASSERT_NE(local, nullptr);
        EXPECT_TRUE(*local);

        // A located resource is a conflict; the tool state is reset unless it applies to all.
        EXPECT_FALSE(CheckResourceConflict(String("nowhere.dlg")));
        // A name that is not located gives false and leaves the state unwritten: there is not even
        // a default action yet.
        EXPECT_EQ(GetToolStateProps().GetKeyValue<int32_t>(kSymConflictAction), nullptr);
        EXPECT_TRUE(CheckResourceConflict(String("tool_sql.prop")));
        ASSERT_NE(GetToolStateProps().GetKeyValue<int32_t>(kSymConflictAction), nullptr);
        // A conflict with no standing answer resets the action to -1 and "apply to all" to false.
        EXPECT_EQ(*GetToolStateProps().GetKeyValue<int32_t>(kSymConflictAction), -1);
        EXPECT_FALSE(*GetToolStateProps().GetKeyValue<bool>(kSymApplyConflictToAll));
        GetToolStateProps().SetKeyValue<bool>(kSymApplyConflictToAll, true);
        // With "apply to all" set beforehand, the next check still reports the conflict but keeps
        // action 2 instead of resetting it to -1.
        GetToolStateProps().SetKeyValue<int32_t>(kSymConflictAction, 2);
        EXPECT_TRUE(CheckResourceConflict(String("tool_sql.prop")));
        EXPECT_EQ(*GetToolStateProps().GetKeyValue<int32_t>(kSymConflictAction), 2);
        // The tool state outlives this block unless it is destroyed, and the next test expects to
        // start without it.
        DestroyToolStateProps();
    }
    GameEngine::Shutdown();
}

// Follows the shared set through its life: created on request, filled by a conflict check, cleared
// in place, then destroyed and made anew.
TEST(DialogDatabaseSettings, TheConflictSettingsAreOneSetUntilDestroyedAndTheCheckWritesThem) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("dialog-conflict");
        Ptr<ResourceConcreteLocation> tools = ResourceConcreteLocation_Directory::Create(
            Symbol("<ConflictTools>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        ResourceFinder::GetRootLocation()->AddChild(Symbol("<ConflictTools>/"), 0, tools.Get());
        WriteSqlSettings(tools);

        Handle<PropertySet> first = GetDialogConflictSettings();
        Handle<PropertySet> second = GetDialogConflictSettings();
        ASSERT_NE(first.GetObject(), nullptr);
        EXPECT_EQ(first.GetObject(), second.GetObject());
        // Both accessors lead to the same object, so what the conflict check writes to the tool
        // state is visible through the handle.
        EXPECT_EQ(first.GetObject(), &GetToolStateProps());
        EXPECT_TRUE(CheckResourceConflict(String("tool_sql.prop")));
        ASSERT_NE(first->GetKeyValue<int32_t>(kSymConflictAction), nullptr);
        EXPECT_EQ(*first->GetKeyValue<int32_t>(kSymConflictAction), -1);
        // Clearing empties the set and keeps it.
        ClearDialogConflictSettings();
        // The old handle still reaches the set, which has no keys of its own left.
        EXPECT_EQ(first->GetNumKeys(false), 0);
        EXPECT_EQ(GetDialogConflictSettings().GetObject(), first.GetObject());
        // Leaves a mark in the set, so that its absence below shows the next request did not
        // return the old contents.
        first->SetKeyValue<bool>(kSymApplyConflictToAll, true);
        // Destroyed, the next request makes a new empty set: "apply conflict to all" reads false.
        DestroyDialogConflictSettings();
        Handle<PropertySet> fresh = GetDialogConflictSettings();
        ASSERT_NE(fresh.GetObject(), nullptr);
        EXPECT_EQ(fresh->GetKeyValue<bool>(kSymApplyConflictToAll, true), nullptr);
        EXPECT_TRUE(CheckResourceConflict(String("tool_sql.prop")));
        // The check has written its defaults into the new set, and the true stored in the old one
        // has no effect.
        EXPECT_FALSE(*fresh->GetKeyValue<bool>(kSymApplyConflictToAll, true));
        DestroyDialogConflictSettings();
        ClearDialogConflictSettings();  // no set: nothing happens
    }
    GameEngine::Shutdown();
}

TEST(DialogDatabaseConnection, IsNeverConnected) {
    using C = DialogDatabaseConnection;
    // Opening is accepted but changes nothing: the checks that follow still find no connection.
    C::OpenConnection();
    EXPECT_FALSE(C::IsConnected());
    EXPECT_FALSE(C::HasConnection());
    EXPECT_EQ(C::GetConnection(), nullptr);
    EXPECT_FALSE(C::IsLoggedIn());
    struct Case {
        int32_t id1, id2;
        bool loggedIn;
    };
    // Being logged in depends on the two ids and not on a connection. Of these pairs only 1 and 1
    // passes; a zero or a negative number in either place tried here is enough to fail.
    for (const Case& c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 3, false}, Case{-1, 2, false}}) {
        C::SetIDs(c.id1, c.id2);
        EXPECT_EQ(C::IsLoggedIn(), c.loggedIn) << c.id1 << "," << c.id2;
    }
    // Inserted as "b" then "a" but read back with "a" at position 0, so positions follow the order
    // of the names. Positions outside the table give an empty string.
    C::GetNameTable1().insert({String("b"), 2});
    C::GetNameTable1().insert({String("a"), 1});
    EXPECT_EQ(C::GetNameAt1(0), String("a"));
    EXPECT_EQ(C::GetNameAt1(2), String(""));
    EXPECT_EQ(C::GetNameAt1(-1), String(""));
    EXPECT_EQ(C::GetNameCount1(), 2);
    // The table and the ids are static, so they are emptied here or they would carry over into
    // later tests.
    C::GetNameTable1().clear();
    C::SetIDs(0, 0);
    C::CloseConnection();
}

TEST(DialogDatabaseConnection, QuotingDoublesQuotesUpToItsLimit) {
    String out;
    QuoteSqlText(String("O'Brien"), out);
    EXPECT_EQ(out, String("O''Brien"));
    struct Case {
        std::string text;
        size_t expected;
    };
    // Copying stops once the output has reached 4094 characters, and a quote adds two at once.
    // After 4093 letters there is room to start a quote, giving 4095, and the "b" is dropped;
    // after 4094 letters the quote is dropped instead. Of 3000 quotes, 2047 pairs fit exactly.
    const Case cases[] = {
        {std::string(5000, 'a'), 4094},
        {std::string(4093, 'a') + "'b", 4095},   // the doubled quote may pass the limit by one
        {std::string(4094, 'a') + "'", 4094},
        {std::string(3000, '\''), 4094},
    };
    for (const Case& c : cases) {
        // The same string is reused for each row, so the sizes also show that the output is
        // replaced and not appended to.
        QuoteSqlText(String(c.text.c_str()), out);
        EXPECT_EQ(out.size(), c.expected);
    }
}

}  // namespace dialog_database_settings_test
