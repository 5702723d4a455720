// The preferences: the merge order of the user's and the project's sets, the start-up keys,
// the callbacks fired once, the first start's empty "prefs.prop", and saving without ever
// losing the stored file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/services/KVPlatform.h"
#include "app/window/DisplaySettings.h"
#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedGameFolder.h"

namespace {

std::map<Symbol, Handle<PropertySet>>& OpenSets() {
    static std::map<Symbol, Handle<PropertySet>> sSets;
    return sSets;
}

Handle<PropertySet> OpenTestSet(const Symbol& name) {
    auto found = OpenSets().find(name);
    return found != OpenSets().end() ? found->second : Handle<PropertySet>();
}

// A set held by the handle cache under `name` (the record of a name that failed to load
// before takes the new set).
Handle<PropertySet> MakeSet(const char* name) {
    auto* object = new PropertySet();
    // Registered under the plain name, where the engine looks the set up.
    HandleBase handle =
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(name), object, GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo(); info != nullptr && !handle.IsLoaded())
        info->SetHandleObjectPointer(object);
    else if (info == nullptr || handle.GetHandleObjectPointer() != object)
        delete object;
    Handle<PropertySet> set(handle);
    OpenSets()[Symbol(name)] = set;
    return set;
}

std::string Text(PropertySet& set, const char* key) {
    const String* value = set.GetKeyValue<String>(Symbol(key), true);
    return value != nullptr ? value->c_str() : "<absent>";
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The engine initialised with its user folders under a temporary home, inside the game
// folder "TestGame", with a root location for the resource search.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mGame.IsEntered());
        mUserFolder = mGame.GetUserFolder();
        new ResourceLogicalLocation(Symbol("<>"));  // deleted with every location at shutdown
    }
    void Start() {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        mbStarted = true;
    }
    void TearDown() override {
        if (mbStarted)
            GameEngine::Shutdown();
        ResourceLogicalLocation::DestroyAll();
        OpenSets().clear();
        GameEngine::SetPrefsSaveRenameFailsForTesting(false);
    }

    ScopedGameFolder mGame;
    std::string mUserFolder;
    bool mbStarted = false;
};

}  // namespace

// A game without a project folder ("<Project>") carries its project's settings in its data:
// its "project_*.prop" sets become parents of its "project.prop", so the preferences see them.
// (First of the tests that start the engine: the handle cache keeps what earlier starts cached.)
TEST_F(PreferencesTest, AGameWithoutAProjectFolderTakesItsProjectSettingsFromItsData) {
    const std::string data = mGame.GetHome().GetPath() + "/TestGame/data/";
    std::filesystem::create_directory(data);
    auto* folder = new ResourceConcreteLocation_Directory(Symbol("<Data>/"), String(data.c_str()));  // deleted with every location
    {
        PropertySet project, acting;
        acting.SetKeyValue(Symbol("Use New Style Idles"), false);
        ASSERT_TRUE(GameEngine::WritePropertySetFile(*folder, String("project.prop"), project));
        ASSERT_TRUE(GameEngine::WritePropertySetFile(*folder, String("project_auto_acting.prop"), acting));
    }
    folder->Rescan();
    ResourceLogicalLocation* root = ResourceLogicalLocation::Find(Symbol("<>")).Get();
    ASSERT_NE(root, nullptr);
    root->AddChild(Symbol("<Data>/"), 0, folder);
    Start();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    const bool* newIdles = prefs->GetKeyValue<bool>(Symbol("Use New Style Idles"), true);
    ASSERT_NE(newIdles, nullptr);
    EXPECT_FALSE(*newIdles);
    EXPECT_EQ(prefs->GetKeyValue<bool>(Symbol("Use New Style Idles"), false), nullptr);  // a parent's key
}  // the folder goes with every location

TEST_F(PreferencesTest, MergesTheProjectChainInItsOrder) {
    Start();
    Handle<PropertySet> prefsHandle = MakeSet("merge_prefs.prop");
    Handle<PropertySet> projectHandle = MakeSet("project.prop");
    PropertySet& prefs = *prefsHandle.GetObject();
    PropertySet& project = *projectHandle.GetObject();
    // The user's file.
    prefs.SetKeyValue<String>(Symbol("Both"), String("user"));
    prefs.SetKeyValue<String>(Symbol("UserAndPart"), String("user"));
    // The project's own keys.
    project.SetKeyValue<String>(Symbol("Both"), String("project"));
    project.SetKeyValue<String>(Symbol("ProjectOnly"), String("project"));
    // Two parts; the one with the smaller Symbol value is searched first.
    const char* names[] = {"project_general.prop", "project_sound.prop"};
    if (Symbol(names[1]) < Symbol(names[0]))
        std::swap(names[0], names[1]);
    Handle<PropertySet> first = MakeSet(names[0]);
    Handle<PropertySet> second = MakeSet(names[1]);
    first->SetKeyValue<String>(Symbol("Shared"), String("first"));
    second->SetKeyValue<String>(Symbol("Shared"), String("second"));
    second->SetKeyValue<String>(Symbol("PartOnly"), String("second"));
    second->SetKeyValue<String>(Symbol("UserAndPart"), String("part"));
    Set<Symbol> parts;
    parts.insert(Symbol(names[1]));
    parts.insert(Symbol(names[0]));
    parts.insert(Symbol("project_missing.prop"));  // does not load: skipped

    GameEngine::MergeProjectProps(prefs, projectHandle, parts, &OpenTestSet);

    // The project's own keys moved into the preferences, overwriting the user's.
    EXPECT_EQ(Text(prefs, "Both"), "project");
    EXPECT_TRUE(prefs.HasKey(Symbol("ProjectOnly"), false));
    // The project set is empty and the preferences' only parent; the parts are its parents.
    EXPECT_EQ(project.GetKeyMapSize(), 0);
    ASSERT_EQ(prefs.GetNumParents(), 1);
    EXPECT_TRUE(prefs.HasParent(projectHandle, false));
    ASSERT_EQ(project.GetNumParents(), 2);
    EXPECT_TRUE(project.GetParentList().front().mhParent == first);
    // Keys only the parts hold are found through the chain; the user's value of a key wins.
    EXPECT_EQ(Text(prefs, "Shared"), "first");
    EXPECT_EQ(Text(prefs, "PartOnly"), "second");
    EXPECT_EQ(Text(prefs, "UserAndPart"), "user");
    { // Merging again adds no part twice.
        GameEngine::MergeProjectProps(prefs, projectHandle, parts, &OpenTestSet);
        EXPECT_EQ(project.GetNumParents(), 2);
    }
    prefs.ReleaseParentHooks(0);
    project.ReleaseParentHooks(0);
}

TEST_F(PreferencesTest, FiresEveryCallbackOnceAndWritesTheStartupKeys) {
    Start();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    // The start-up registered the table and the window keys.
    for (const Symbol& key : {kSymVolumeMaster, kSymGameLanguage, kSymUseAgentMetatables, kSymWindowed,
                              Symbol("Window Size"), Symbol("Fullscreen Size")})
        EXPECT_TRUE(prefs->HasKeyCallback(key, nullptr)) << key.AsCString();
    EXPECT_EQ(prefs->GetKeyValue<int32_t>(kSymUsageLaunchCount) != nullptr ? *prefs->GetKeyValue<int32_t>(kSymUsageLaunchCount) : -1, 1);

    // Run the set-up again on chosen values, with one counting callback of our own.
    GameEngine::RemovePreferenceCallbacks(*prefs);
    EXPECT_FALSE(prefs->HasKeyCallback(kSymVolumeMaster, nullptr));
    static int32_t sFired = 0;
    sFired = 0;
    GameEngine::AddPreferenceCallback(*prefs, kSymVolumeMusic, [](const void*, MetaClassDescription*) { ++sFired; });
    Handle<PropertySet> window = MakeSet("project_gamewindow.prop");
    Handle<PropertySet> general = MakeSet("project_general.prop");
    prefs->SetKeyValue<float>(kSymVolumeMusic, 0.25f);
    prefs->SetKeyValue<bool>(kSymMuteVoices, true);
    prefs->SetKeyValue<int32_t>(kSymUsageLaunchCount, 4);
    prefs->SetKeyValue<bool>(kSymEnableDialogSystem20, true);
    prefs->SetKeyValue<bool>(kSymWindowed, true);
    prefs->SetKeyValue<int32_t>(kSymVolumeVoice, 3);  // another type counts as absent
    GetEnginePreferenceValues() = EnginePreferenceValues();
    GameEngine::SetUpGamePreferences();

    EXPECT_EQ(sFired, 1);
    const EnginePreferenceValues& values = GetEnginePreferenceValues();
    EXPECT_EQ(values.mVolumeMusic, 0.25f);
    EXPECT_EQ(values.mVolumeVoice, 1.0f);
    EXPECT_TRUE(values.mbMuteVoices);
    EXPECT_EQ(values.mDialogSystemVersion, 2);
    EXPECT_EQ(*prefs->GetKeyValue<int32_t>(kSymUsageLaunchCount), 5);
    EXPECT_STREQ(prefs->GetKeyValue<String>(kSymUsageDeviceType)->c_str(), "PC");
    EXPECT_NE(prefs->GetKeyValue<String>(kSymSystemLanguage), nullptr);
    // The screen-derived window defaults (the headless display is 1024 by 768).
    const Vector2* fullscreen = window->GetKeyValue<Vector2>(Symbol("Fullscreen Size"));
    const Vector2* windowSize = window->GetKeyValue<Vector2>(Symbol("Window Size"));
    ASSERT_TRUE(fullscreen != nullptr && windowSize != nullptr);
    EXPECT_EQ(fullscreen->x, 1024.0f);
    EXPECT_EQ(fullscreen->y, 768.0f);
    EXPECT_EQ(windowSize->x, 512.0f);
    EXPECT_EQ(windowSize->y, 384.0f);
    EXPECT_FALSE(*window->GetKeyValue<bool>(kSymWindowed));
    EXPECT_FALSE(*general->GetKeyValue<bool>(kSymEnableSubtitles));
    // "Windowed" true in the preferences hides the project's false default.
    EXPECT_TRUE(values.mbWindowed);
    // Readers of values the preferences may not hold.
    EXPECT_EQ(GameEngine::GetTimedTextMinSeconds(), 1.0f);
    prefs->SetKeyValue<float>(kSymTimedTextSecondsPerLetter, 0.5f);
    EXPECT_EQ(GameEngine::GetTimedTextSecondsPerLetter(), 0.5f);
    GetEnginePreferenceValues() = EnginePreferenceValues();
}

// A change of a window key, by a script or a menu, reaches the display at once.
TEST_F(PreferencesTest, WindowKeysDriveTheDisplay) {
    Start();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(DisplaySettings::IsWindowed());  // no "Windowed" true anywhere: full screen
    auto set = [prefs](const char* key, auto value) {
        prefs->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();  // as the frame does
    };
    set("Windowed", true);
    EXPECT_TRUE(DisplaySettings::IsWindowed());
    set("Window Size", Vector2(640.0f, 480.0f));
    EXPECT_EQ(DisplaySettings::GetWindowSize().x, 640.0f);
    EXPECT_EQ(DisplaySettings::GetWindowSize().y, 480.0f);
    set("Fullscreen Size", Vector2(800.0f, 600.0f));
    EXPECT_EQ(DisplaySettings::GetFullscreenSize().x, 800.0f);
    set("Windowed", false);
    EXPECT_FALSE(DisplaySettings::IsWindowed());
    DisplaySettings::Reset();
}

TEST_F(PreferencesTest, FirstStartCreatesAnEmptyPrefsFile) {
    Start();
    EXPECT_TRUE(std::filesystem::is_regular_file(mUserFolder + "prefs.prop"));
    EXPECT_TRUE(std::filesystem::is_directory(mUserFolder + "Temp"));
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(*prefs->GetKeyValue<int32_t>(kSymUsageLaunchCount), 1);
    prefs->SetKeyValue<String>(Symbol("Player Choice"), String("kept"));
    // The shutdown saves the preferences.
    GameEngine::Shutdown();
    mbStarted = false;
    const std::string stored = ReadAll(mUserFolder + "prefs.prop");
    { // Saves that a stopped process left unfinished (the preferences', a save game's): their
      // temporary files go, the stored file is read as it was.
        std::ofstream(mUserFolder + "prefs.prop.saving-7", std::ios::binary) << "half";
        std::ofstream(mUserFolder + "slot1.bundle.saving", std::ios::binary) << "half";
        new ResourceLogicalLocation(Symbol("<>"));
        Start();
        EXPECT_EQ(FilesIn(mUserFolder), (std::vector<std::string>{"Temp", "prefs.prop"}));
        EXPECT_EQ(ReadAll(mUserFolder + "prefs.prop"), stored);
    }
    // The second start read what the first saved.
    prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(*prefs->GetKeyValue<int32_t>(kSymUsageLaunchCount), 2);
    EXPECT_EQ(Text(*prefs, "Player Choice"), "kept");
    ASSERT_NE(prefs->GetKeyValue<int32_t>(kSymUsageShutdownCount), nullptr);
}

// A preferences file that cannot be read is moved aside before anything is saved: the saves of
// the play (here the shutdown's) write a new file beside it, and the newest damaged one is kept.
// The console names the file and the key at fault, never by their numbers.
TEST_F(PreferencesTest, ADamagedPrefsFileIsKeptBesideTheNewOne) {
    Start();
    GameEngine::GetPreferenceSet()->SetKeyValue<String>(Symbol("Player Choice"), String("kept"));
    GameEngine::GetPreferenceSet()->SetKeyValue<Vector2>(Symbol("Fullscreen Size"), Vector2(960, 540));
    GameEngine::Shutdown();
    mbStarted = false;
    const std::string path = mUserFolder + "prefs.prop";
    const std::string good = ReadAll(path);
    ASSERT_GT(good.size(), 32u);
    // The stream's version entry of the only Vector2 value's type, whose bits are flipped.
    const uint64_t vector2 = GetTypeDescription<Vector2>()->GetTypeNameSymbol().GetCRC();
    const size_t entry = good.find(std::string(reinterpret_cast<const char*>(&vector2), sizeof(vector2)));
    ASSERT_NE(entry, std::string::npos);
    std::string flipped = good;
    flipped[entry] = static_cast<char>(~flipped[entry]);
    std::string random(good.size(), '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919u + 13u) >> 3);
    const struct {
        const char* what;
        std::string bytes;
        const char* line;  // what the reader says about the damage
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "Meta stream 'prefs.prop' is corrupt"},
        {"one byte short", good.substr(0, good.size() - 1), "Meta stream 'prefs.prop' is corrupt"},
        {"empty", std::string(), "Meta stream 'prefs.prop' is too short"},
        {"random", random, "'prefs.prop' is not a meta stream"},
        {"head zeroed", std::string(16, '\0') + good.substr(16), "'prefs.prop' is not a meta stream"},
        {"8 bits flipped", flipped, "Property set 'prefs.prop': the value of key Fullscreen Size cannot be read"},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.bytes;
        new ResourceLogicalLocation(Symbol("<>"));
        {
            ConsoleCapture console;
            Start();
            EXPECT_TRUE(console.Contains(damage.line));
            EXPECT_TRUE(console.Contains("'prefs.prop' could not be read; it is kept as 'prefs.prop.damaged'"));
            EXPECT_EQ(console.FindBareNumber(), "");
        }
        EXPECT_EQ(Text(*GameEngine::GetPreferenceSet(), "Player Choice"), "<absent>");
        GameEngine::Shutdown();
        mbStarted = false;
        EXPECT_EQ(ReadAll(mUserFolder + "prefs.prop.damaged"), damage.bytes);
        // The new file reads: the next start keeps it and leaves the damaged one alone.
        new ResourceLogicalLocation(Symbol("<>"));
        {
            ConsoleCapture console;
            Start();
            EXPECT_FALSE(console.Contains("could not be read"));
        }
        EXPECT_EQ(*GameEngine::GetPreferenceSet()->GetKeyValue<int32_t>(kSymUsageLaunchCount), 2);
        GameEngine::Shutdown();
        mbStarted = false;
        EXPECT_EQ(ReadAll(mUserFolder + "prefs.prop.damaged"), damage.bytes);
    }
}

// A save through the preferences' own record (as a script's Save of the preferences) is the
// preferences' save: written by the saver into the user's "prefs.prop".
TEST_F(PreferencesTest, SavingThePreferencesRecordIsThePreferencesSave) {
    Start();
    const std::string path = mUserFolder + "prefs.prop";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "OLD";
    GameEngine::GetPreferenceSet()->SetKeyValue<float>(kSymVolumeMaster, 0.375f);
    HandleObjectInfo* info = GameEngine::GetPreferences()->GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->Save());
    EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 1);
    GameEngine::CompletePendingPrefsSaves();
    EXPECT_EQ(ReadAll(path).substr(0, 4), "6VSM");
}

TEST_F(PreferencesTest, SavesReplaceTheFileAndAFailedSaveKeepsIt) {
    Start();
    const std::string path = mUserFolder + "prefs.prop";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "OLD";
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    prefs->SetKeyValue<float>(kSymVolumeMaster, 0.5f);
    { // The rename fails, as when the process ends between the write and the rename.
        GameEngine::SetPrefsSaveRenameFailsForTesting(true);
        ConsoleCapture console;
        ASSERT_TRUE(GameEngine::SavePrefs());
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 1);
        GameEngine::CompletePendingPrefsSaves();
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 0);
        EXPECT_TRUE(console.Contains("the previous file is kept"));
        EXPECT_EQ(ReadAll(path), "OLD");
        GameEngine::SetPrefsSaveRenameFailsForTesting(false);
    }
    { // The save's job replaces the file itself once it is flushed: the shutdown's wait for
      // the save, the completion, finds the disk work done and only retires the record.
        prefs->SetKeyValue<float>(kSymVolumeMaster, 0.625f);
        ConsoleCapture console;
        ASSERT_TRUE(GameEngine::SavePrefs());
        bool replaced = false;
        for (int wait = 0; wait < 500 && !replaced; ++wait) {
            replaced = ReadAll(path).substr(0, 4) == "6VSM";
            if (!replaced)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(replaced);
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 1);
        GameEngine::CompletePendingPrefsSaves();
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 0);
        EXPECT_FALSE(console.Contains("failed"));
        PropertySet readBack;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*ResourceConcreteLocation::Find(Symbol("<User>/")),
                                                    Symbol("prefs.prop"), &readBack));
        ASSERT_NE(readBack.GetKeyValue<float>(kSymVolumeMaster), nullptr);
        EXPECT_EQ(*readBack.GetKeyValue<float>(kSymVolumeMaster), 0.625f);
        prefs->SetKeyValue<float>(kSymVolumeMaster, 0.5f);  // the next save has something to write
    }
    { // Two saves in flight are kept apart, each retired by its own completion.
        ASSERT_TRUE(GameEngine::SavePrefs());
        prefs->SetKeyValue<float>(kSymVolumeMaster, 0.75f);  // not in the first snapshot
        ASSERT_TRUE(GameEngine::SavePrefs());
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 2);
        GameEngine::CompletePendingPrefsSaves();
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 0);
        const std::string saved = ReadAll(path);
        EXPECT_EQ(saved.substr(0, 4), "6VSM");
        // The later snapshot is the file's content.
        PropertySet readBack;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*ResourceConcreteLocation::Find(Symbol("<User>/")),
                                                    Symbol("prefs.prop"), &readBack));
        ASSERT_NE(readBack.GetKeyValue<float>(kSymVolumeMaster), nullptr);
        EXPECT_EQ(*readBack.GetKeyValue<float>(kSymVolumeMaster), 0.75f);
    }
    { // A save that would write what the file already holds writes nothing; a change is saved.
        const std::string saved = ReadAll(path);
        ASSERT_TRUE(GameEngine::SavePrefs());
        EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 0);
        EXPECT_EQ(ReadAll(path), saved);
        prefs->SetKeyValue<float>(kSymVolumeMaster, 0.25f);
        ASSERT_TRUE(GameEngine::SavePrefs());
        GameEngine::CompletePendingPrefsSaves();
        EXPECT_NE(ReadAll(path), saved);
    }
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(mUserFolder), (std::vector<std::string>{"Temp", "prefs.prop"}));
    { // Under the executable name "autorun.exe" nothing is saved.
        GameEngine::SetExecutablePath("/games/autorun.exe");
        EXPECT_FALSE(GameEngine::SavePrefs());
        GameEngine::SetExecutablePath("");
    }
}

// The descriptors the process holds open.
size_t OpenDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(PreferencesTest, SavesCloseTheirFiles) {
    Start();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    // A first save opens whatever saving opens once (folders, worker threads).
    prefs->SetKeyValue<float>(kSymVolumeMaster, 0.5f);
    ASSERT_TRUE(GameEngine::SavePrefs());
    GameEngine::CompletePendingPrefsSaves();
    const size_t before = OpenDescriptorCount();
    constexpr int kSaves = 300;
    for (int save = 0; save < kSaves; ++save) {
        prefs->SetKeyValue<float>(kSymVolumeMaster, save % 2 == 0 ? 0.25f : 0.75f);  // each save writes
        ASSERT_TRUE(GameEngine::SavePrefs());
        if (save % 3 == 0)
            GameEngine::CompletePendingPrefsSaves();  // the others finish in their own time
    }
    GameEngine::CompletePendingPrefsSaves();
    EXPECT_EQ(OpenDescriptorCount(), before) << "a save leaves its file open";
    EXPECT_EQ(FilesIn(mUserFolder), (std::vector<std::string>{"Temp", "prefs.prop"}));
}

// The saves' jobs copy, flush and replace the file on the workers; only retiring the saves'
// records waits for the main loop, which does not run here. A save's file is closed when it
// replaces the stored one, not when its record is retired.
TEST_F(PreferencesTest, SavesCloseTheirFilesBeforeTheMainLoopRetiresThem) {
    Start();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    prefs->SetKeyValue<float>(kSymVolumeMaster, 0.5f);
    ASSERT_TRUE(GameEngine::SavePrefs());
    GameEngine::CompletePendingPrefsSaves();
    const size_t before = OpenDescriptorCount();
    constexpr int kSaves = 20;
    for (int save = 0; save < kSaves; ++save) {
        prefs->SetKeyValue<float>(kSymVolumeMaster, save % 2 == 0 ? 0.25f : 0.75f);
        ASSERT_TRUE(GameEngine::SavePrefs());
    }
    const auto saving = [&] {
        const std::vector<std::string> files = FilesIn(mUserFolder);
        return std::any_of(files.begin(), files.end(),
                           [](const std::string& f) { return f.find(".saving-") != std::string::npos; });
    };
    for (int wait = 0; wait < 10000 && saving(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(saving()) << "the saves' jobs did not replace the file within 10 s";
    EXPECT_GT(GameEngine::GetPendingPrefsSaveCount(), 0);
    EXPECT_EQ(OpenDescriptorCount(), before) << "a save keeps its file open after replacing the stored one";
    GameEngine::CompletePendingPrefsSaves();
    EXPECT_EQ(GameEngine::GetPendingPrefsSaveCount(), 0);
    EXPECT_EQ(FilesIn(mUserFolder), (std::vector<std::string>{"Temp", "prefs.prop"}));
}

TEST_F(PreferencesTest, DefaultSetsAddOnlyWhatTheStoredFileLacks) {
    Start();
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol("<User>/"));
    ASSERT_TRUE(user);
    const Symbol name("module_test.prop");
    auto readBack = [&](PropertySet* out) {
        return GameEngine::ReadPropertySetFile(*user, name, out);
    };
    PropertySet defaults;
    defaults.SetKeyValue<int32_t>(Symbol("Count"), 5);
    defaults.SetKeyValue<bool>(Symbol("Shown"), false);

    // A new name is written whole and left read-only.
    SavePropertySetToLocation(user, String("module_test.prop"), &defaults);
    ASSERT_TRUE(user->HasResource(name));
    EXPECT_EQ(user->GetResourceAccess(name), int32_t(ResourceConcreteLocation::eAccess_Readable));
    PropertySet first;
    ASSERT_TRUE(readBack(&first));
    ASSERT_NE(first.GetKeyValue<int32_t>(Symbol("Count")), nullptr);
    EXPECT_EQ(*first.GetKeyValue<int32_t>(Symbol("Count")), 5);

    // The user's value stays; defaults the file already has write nothing.
    user->SetResourceAccess(name, ResourceConcreteLocation::eAccess_Readable | ResourceConcreteLocation::eAccess_Writable);
    PropertySet userValue;
    userValue.SetKeyValue<int32_t>(Symbol("Count"), 7);
    userValue.SetKeyValue<bool>(Symbol("Shown"), true);
    Ptr<DataStream> out = user->OpenStream(name, ResourceConcreteLocation::eStreamMode_Write, 1);
    ASSERT_TRUE(out);
    {
        MetaStream meta;
        ASSERT_TRUE(meta.OpenOnStream(out, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&meta, &userValue, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        meta.Close();
    }
    out = nullptr;
    const std::string path = mUserFolder + "module_test.prop";
    const std::string stored = ReadAll(path);
    SavePropertySetToLocation(user, String("module_test.prop"), &defaults);
    EXPECT_EQ(ReadAll(path), stored);
    EXPECT_NE(user->GetResourceAccess(name) & ResourceConcreteLocation::eAccess_Writable, 0) << "left as it was";

    // A missing key is added, a key of another type converted; the file is read-only again.
    defaults.SetKeyValue<int32_t>(Symbol("Shown"), 0);
    defaults.SetKeyValue<bool>(Symbol("Enabled"), true);
    SavePropertySetToLocation(user, String("module_test.prop"), &defaults);
    EXPECT_EQ(user->GetResourceAccess(name), int32_t(ResourceConcreteLocation::eAccess_Readable));
    PropertySet merged;
    ASSERT_TRUE(readBack(&merged));
    ASSERT_NE(merged.GetKeyValue<int32_t>(Symbol("Count")), nullptr);
    EXPECT_EQ(*merged.GetKeyValue<int32_t>(Symbol("Count")), 7);
    ASSERT_NE(merged.GetKeyValue<int32_t>(Symbol("Shown")), nullptr);
    EXPECT_EQ(*merged.GetKeyValue<int32_t>(Symbol("Shown")), 1);  // true, converted
    ASSERT_NE(merged.GetKeyValue<bool>(Symbol("Enabled")), nullptr);
    EXPECT_TRUE(*merged.GetKeyValue<bool>(Symbol("Enabled")));

    // An int stored where the default is a float keeps its value through the save (converted
    // by value); a value that does not convert keeps its own type and value.
    user->SetResourceAccess(name, ResourceConcreteLocation::eAccess_Readable | ResourceConcreteLocation::eAccess_Writable);
    merged.SetKeyValue<int32_t>(Symbol("Volume"), 7);
    merged.SetKeyValue<String>(Symbol("Title"), String("mine"));
    out = user->OpenStream(name, ResourceConcreteLocation::eStreamMode_Write, 1);
    ASSERT_TRUE(out);
    {
        MetaStream meta;
        ASSERT_TRUE(meta.OpenOnStream(out, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&meta, &merged, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        meta.Close();
    }
    out = nullptr;
    { // The set loaded by the last save is read again from the new file.
        Handle<PropertySet> cached;
        cached.SetObject(user->GetAddress().GetChildAddress(name), GetTypeDescription<PropertySet>());
        HandleObjectCache::Get()->UnloadHandle(cached);
    }
    defaults.SetKeyValue<float>(Symbol("Volume"), 0.5f);
    defaults.SetKeyValue<int32_t>(Symbol("Title"), 3);
    SavePropertySetToLocation(user, String("module_test.prop"), &defaults);
    PropertySet conformed;
    ASSERT_TRUE(readBack(&conformed));
    ASSERT_NE(conformed.GetKeyValue<float>(Symbol("Volume")), nullptr);
    EXPECT_EQ(*conformed.GetKeyValue<float>(Symbol("Volume")), 7.0f);
    ASSERT_NE(conformed.GetKeyValue<String>(Symbol("Title")), nullptr);
    EXPECT_STREQ(conformed.GetKeyValue<String>(Symbol("Title"))->c_str(), "mine");
    ASSERT_NE(conformed.GetKeyValue<int32_t>(Symbol("Count")), nullptr);
    EXPECT_EQ(*conformed.GetKeyValue<int32_t>(Symbol("Count")), 7);
    for (const std::string& file : FilesIn(mUserFolder))
        EXPECT_EQ(file.find(".saving"), std::string::npos) << file;
}

TEST(GameName, KeepsAtMost511Characters) {
    const std::string exact(511, 'n');
    GameEngine::SetGameName(exact.c_str());
    EXPECT_EQ(std::string(GameEngine::GetGameName()), exact);
    GameEngine::SetGameName(std::string(600, 'm').c_str());
    EXPECT_EQ(std::string(GameEngine::GetGameName()), std::string(511, 'm'));
    GameEngine::SetGameName(nullptr);
    EXPECT_STREQ(GameEngine::GetGameName(), "");
}

TEST_F(PreferencesTest, ReadsThePlatformProperties) {
    Start();
    Handle<PropertySet> platform = MakeSet("platform.prop");
    platform->SetKeyValue<String>(Symbol("Save Game Title french"), String("Titre"));
    platform->SetKeyValue<String>(Symbol("Save Game Subtitle french"), String("Sous-titre"));
    platform->SetKeyValue<String>(Symbol("Save Game Subtitle"), String("Subtitle"));
    platform->SetKeyValue<String>(Symbol("Save Game File"), String("SAV"));
    platform->SetKeyValue<int32_t>(Symbol("Save Game Size"), 1024);
    platform->SetKeyValue<float>(Symbol("Require Sign In"), 1.0f);  // not a bool: the default stays
    platform->SetKeyValue<String>(Symbol("Network Check Host"), String("localhost"));
    KVPlatform::LoadPlatformSettings();
    EXPECT_STREQ(KVPlatform::GetSaveGameFile().c_str(), "SAV");
    EXPECT_EQ(KVPlatform::GetSaveGameSize(), 1024);
    EXPECT_FALSE(KVPlatform::GetRequireSignIn());
    EXPECT_STREQ(KVPlatform::GetNetworkCheckHost().c_str(), "localhost");
    ScopedEnvironment environment;
    environment.Unset("LC_ALL");
    environment.Unset("LC_MESSAGES");
    { // French has a title: its texts are used.
        environment.Set("LANG", "fr_FR.UTF-8");
        EXPECT_STREQ(KVPlatform::GetSaveGameTitle().c_str(), "Titre");
        EXPECT_STREQ(KVPlatform::GetSaveGameSubtitle().c_str(), "Sous-titre");
    }
    { // German has none: entry 0 for all three, whatever else German has.
        environment.Set("LANG", "de_DE.UTF-8");
        EXPECT_STREQ(KVPlatform::GetSaveGameTitle().c_str(), "Kelvane Games");
        EXPECT_STREQ(KVPlatform::GetSaveGameSubtitle().c_str(), "Subtitle");
    }
}
