// The dialog module files written into a folder: the 29 per-kind files as empty sets, the keyed
// files with their defaults, a second run changing nothing, a stored file keeping its keys, and
// a folder that cannot be written skipped without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/settings/DlgModulePropertyDefaults.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace dlg_module_defaults_test {

// Binary mode keeps newline translation from hiding a changed byte. A file that cannot be opened
// gives an empty string rather than an error, so callers must check for emptiness themselves.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace dlg_module_defaults_test

TEST(DlgModulePropertyDefaults, WritesTheModuleFilesOnceAndKeepsStoredKeys) {
    using namespace dlg_module_defaults_test;
    // The engine stays up for both blocks below. Each block closes before Shutdown, so the
    // locations, property sets and folders they hold are released while the engine still runs.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("dlg-module-defaults");
        // The trailing slash matters twice: the location takes this as its folder path, and the
        // byte comparisons further down append bare file names to it.
        const std::string root = folder.GetPath() + "/";
        Ptr<ResourceConcreteLocation> tools =
            ResourceConcreteLocation_Directory::Create(Symbol("<DlgModules>/"), String(root.c_str()), false);
        ASSERT_TRUE(tools);
        ResourceFinder::GetRootLocation()->AddChild(Symbol("<DlgModules>/"), 0, tools.Get());
        // Stored before the first run, with a key that the other per-kind files do not get. If the
        // writer replaced a file that already exists, the key would be gone and the count below
        // would be 0 instead of 1.
        PropertySet stored;
        stored.SetKeyValue<int32_t>(Symbol("Text Style"), 3);
        ASSERT_TRUE(GameEngine::WritePropertySetFile(*tools, String("module_dlgProps_Text.prop"), stored));
        WriteDlgModulePropertyDefaults(tools);

        int32_t count = 0;
        const DlgPropsModuleEntry* table = GetDlgPropsModuleTable(&count);
        // An ASSERT, because the lines below index the table up to 28, the last entry of 29. A
        // shorter table must end the test here instead of being read past its end.
        ASSERT_EQ(count, 29);
        EXPECT_STREQ(table[0].mFileName.c_str(), "module_dlgProps_all.prop");
        EXPECT_STREQ(table[28].mFileName.c_str(), "module_dlgProps_Folder.prop");
        for (int32_t i = 0; i < count; ++i) {
            PropertySet read;
            // A successful read shows that the file exists, which the key count alone could not: a
            // set that was never filled also has 0 keys.
            ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol(table[i].mFileName), &read))
                << table[i].mFileName.c_str();
            const bool text = table[i].mFileName == String("module_dlgProps_Text.prop");
            EXPECT_EQ(read.GetNumKeys(false), text ? 1 : 0) << table[i].mFileName.c_str();
        }
        PropertySet text;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dlgProps_Text.prop"), &text));
        // GetKeyValue returns a pointer, null when the key is not found, so the check has to stop
        // the test before the next line dereferences it. The same pairing is used for the other
        // defaults.
        ASSERT_NE(text.GetKeyValue<int32_t>(Symbol("Text Style"), false), nullptr);
        EXPECT_EQ(*text.GetKeyValue<int32_t>(Symbol("Text Style"), false), 3);

        PropertySet presentation, output, index, production;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dlg_choice_presentation.prop"), &presentation));
        // The count of 2 together with the two typed lookups pins the whole content: both keys are
        // there and nothing else is.
        EXPECT_EQ(presentation.GetNumKeys(false), 2);
        EXPECT_NE(presentation.GetKeyValue<LanguageResProxy>(Symbol("Choice Display Text"), false), nullptr);
        EXPECT_NE(presentation.GetKeyValue<Handle<K3Texture>>(Symbol("Choice Icon"), false), nullptr);
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dlgProps_ScriptOutput.prop"), &output));
        ASSERT_NE(output.GetKeyValue<bool>(Symbol("Include In Script Output"), false), nullptr);
        EXPECT_TRUE(*output.GetKeyValue<bool>(Symbol("Include In Script Output"), false));
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dlgProps_OutputIndex.prop"), &index));
        ASSERT_NE(index.GetKeyValue<int32_t>(Symbol("Output Index"), false), nullptr);
        EXPECT_EQ(*index.GetKeyValue<int32_t>(Symbol("Output Index"), false), 10000);
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("module_dlgProps_production_exchangeNodes.prop"),
                                                    &production));
        EXPECT_EQ(production.GetNumKeys(false), 2);
        // Both flags must be present and false. A missing key would also read as "not set" to a
        // careless check, so presence is asserted before the value.
        for (const char* key : {"Chore Out Of Date", "Recently Updated"}) {
            ASSERT_NE(production.GetKeyValue<bool>(Symbol(key), false), nullptr) << key;
            EXPECT_FALSE(*production.GetKeyValue<bool>(Symbol(key), false)) << key;
        }
        // These two are written although they have no keys, so the read must succeed and the set
        // must still be empty.
        for (const char* name : {"module_dlgProps_production_allNodes.prop", "module_dlgProps_production_all.prop"}) {
            PropertySet empty;
            ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol(name), &empty)) << name;
            EXPECT_EQ(empty.GetNumKeys(false), 0) << name;
        }

        // A second run leaves every file as it was.
        std::map<std::string, std::string> before;
        // The snapshot is keyed by file name and holds the table's files, the pre-stored text file
        // among them, plus the four files that carry defaults.
        for (int32_t i = 0; i < count; ++i)
            before[table[i].mFileName.c_str()] = FileBytes(root + table[i].mFileName.c_str());
        for (const char* name : {"module_dlg_choice_presentation.prop", "module_dlgProps_ScriptOutput.prop",
                                 "module_dlgProps_OutputIndex.prop", "module_dlgProps_production_exchangeNodes.prop"})
            before[name] = FileBytes(root + name);
        {
            // The capture covers the second run alone and ends with its block, before the
            // comparisons. It looks for one phrase, so other console output would not fail the
            // test.
            ConsoleCapture console;
            WriteDlgModulePropertyDefaults(tools);
            EXPECT_FALSE(console.Contains("could not be written"));
        }
        for (const auto& [name, bytes] : before) {
            // Two failed reads would give two empty strings and compare equal, so emptiness is
            // ruled out first. Even a set without keys is expected to take up some bytes on disk.
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(FileBytes(root + name), bytes) << name;
        }
    }
    {
        // A folder taken away after its location was made: every file is skipped, silently.
        TempFolder folder("dlg-module-defaults-gone");
        // A subfolder is removed rather than the temporary folder itself, which stays in place for
        // its owner to clean up. It has to exist while the location is created and be gone before
        // the write.
        const std::string gone = folder.GetPath() + "/gone/";
        std::filesystem::create_directories(gone);
        Ptr<ResourceConcreteLocation> missing =
            ResourceConcreteLocation_Directory::Create(Symbol("<DlgModulesGone>/"), String(gone.c_str()), false);
        ASSERT_TRUE(missing);
        std::filesystem::remove_all(gone);
        // Capturing starts after the set-up, so the zero lines expected below concern the write
        // alone.
        ConsoleCapture console;
        WriteDlgModulePropertyDefaults(missing);
        EXPECT_EQ(console.GetLineCount(), 0u);
        // Shows that the writer did not bring the folder back and store the table's last file in
        // it.
        EXPECT_FALSE(missing->HasResource(Symbol("module_dlgProps_Folder.prop")));
    }
    GameEngine::Shutdown();
}

// The user map for kind 1, the production map for kind 2, nothing for the others.
TEST(DlgModulePropertyDefaults, TheSettingsMapsByKind) {
    // The addresses are compared, not the contents: the caller gets the settings' own map, so a
    // change made through the pointer lands in the settings.
    DlgSystemSettings settings;
    EXPECT_EQ(settings.GetPropsMap(1), &settings.mPropsMapUser);
    EXPECT_EQ(settings.GetPropsMap(2), &settings.mPropsMapProduction);
    // 0 and 3 sit directly outside the valid range of 1 to 2; -1 and 4 lie further out.
    for (const int32_t kind : {0, 3, -1, 4})
        EXPECT_EQ(settings.GetPropsMap(kind), nullptr) << kind;
}
