#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "app/input/RawInput.h"
#include "app/services/EntryBox.h"
#include "app/services/KVPlatform.h"
#include "app/services/Platform_Linux.h"
#include "app/store/SteamAchievementManager.h"
#include "app/store/SteamClient.h"
#include "core/eventlog/EventLog.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "online/KVFacebook.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"
#include "script/names/ScriptNames.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/platform/ScriptPlatformDeviceFunctions.h"
#include "script_api/platform/ScriptRegistryFunctions.h"
#include "store/StoreLibrary.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"

namespace {

constexpr uint32_t kAppID = 0x2345;

// A Steam client that keeps what the game sends it.
class FakeSteam final : public SteamStoreApi {
public:
    bool Init() override { return true; }
    void RunCallbacks() override {}
    void SetMiniDumpComment(const char*) override {}
    void RegisterCallback(int32_t id, SteamCallbackSink* sink) override { mSinks[id] = sink; }
    void UnregisterCallback(int32_t id, SteamCallbackSink*) override { mSinks.erase(id); }
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool LoggedOn() override { return true; }
    uint64_t GetSteamID() override { return 76561197960265729ull; }
    uint32_t GetAppID() override { return kAppID; }
    bool RequestCurrentStats() override { return true; }
    bool SetAchievement(const char* name) override {
        mAchieved[name] = true;
        return true;
    }
    bool GetAchievement(const char* name, bool* pAchieved) override {
        *pAchieved = mAchieved.count(name) != 0 && mAchieved[name];
        return true;
    }
    bool SetStat(const char* name, int32_t value) override {
        mInts[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) override {
        mFloats[name] = value;
        return true;
    }
    bool GetStat(const char* name, int32_t* pValue) override {
        if (mInts.count(name) == 0)
            return false;
        *pValue = mInts[name];
        return true;
    }
    bool GetStat(const char* name, float* pValue) override {
        if (mFloats.count(name) == 0)
            return false;
        *pValue = mFloats[name];
        return true;
    }
    bool StoreStats() override { return true; }
    bool ResetAllStats(bool) override { return true; }
    bool SetRichPresence(const char* key, const char* value) override {
        mPresence[key] = value;
        return true;
    }
    void ActivateGameOverlay(const char*) override {}
    void ActivateGameOverlayToWebPage(const char*) override {}
    bool IsOverlayEnabled() override { return false; }

    std::map<int32_t, SteamCallbackSink*> mSinks;
    std::map<std::string, bool> mAchieved;
    std::map<std::string, int32_t> mInts;
    std::map<std::string, float> mFloats;
    std::map<std::string, std::string> mPresence;
};

FakeSteam* spSteam = nullptr;

bool ConnectFakeSteam(StoreLibrary&, std::unique_ptr<SteamStoreApi>& outApi) {
    auto fake = std::make_unique<FakeSteam>();
    spSteam = fake.get();
    outApi = std::move(fake);
    return true;
}

// Keeps the item names of the events handed over.
class CapturedEvents : public EventLog {
public:
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            mNames.insert(group->mName);
        return 1;
    }
    std::set<Symbol> mNames;
};

// The platform object over user folders of the test's own; no store client runs.
class ScriptPlatformFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mEnvironment.Set("XDG_CONFIG_HOME", mHome.File("config"));
        mEnvironment.Set("XDG_DATA_HOME", mHome.File("data"));
        mEnvironment.Set("XDG_DOCUMENTS_DIR", mHome.File("documents"));
        KVPlatform::Create();
        SteamClient::ResetProcessState();
        PasswordDlg::ResetResults();
        GenericDlg::ResetResults();
    }
    void TearDown() override {
        SteamClient::ResetProcessState();
        SteamClient::SetConnector(nullptr);
        ScriptRegistryFunctions::SetOpener(nullptr);
        EntryBox::SetPresenter(nullptr);
        PasswordDlg::ResetResults();
        GenericDlg::ResetResults();
        KVPlatform::SetShowNetworkDisconnectMessage(0);
        KVPlatform::Destroy();
        SceneTestGame::TearDown();
    }
    static void RunCases(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (const auto& [chunk, expected] : cases)
            EXPECT_EQ(RunChunk(chunk), expected) << chunk;
    }
    // Starts the fake Steam with its statistics delivered.
    static void StartSteam() {
        SteamClient::SetConnector(&ConnectFakeSteam);
        SteamClient::Create();
        SteamClient::Update();
        ASSERT_TRUE(SteamClient::IsActive());
        spSteam->mSinks.at(kSteamCallback_UserStatsReceived)->OnUserStatsReceived({kAppID, kSteamResultOK, 1});
    }

    TempFolder mHome{"platform"};
    ScopedEnvironment mEnvironment;
};

std::string WriteFile(const std::string& path, const char* text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
}

}  // namespace

TEST_F(ScriptPlatformFunctions, EveryFunctionOfTheLibrariesIsRegistered) {
    const std::set<std::string> kLibrary16Rows = {"MirelSendTracking", "GetInstallPath", "RegistryKeyExists",
                                                  "RegistryGetValue",  "RegistrySetValue", "GetTextFileContents",
                                                  "Execute",           "GetSynchFSLocation"};
    int32_t registered = 0;
    lua_State* L = ScriptManager::GetState();
    for (const ScriptLibraryNames& library : ScriptNames::GetSystemLibraries()) {
        const int32_t n = library.mNumber;
        if (n != 15 && n != 16 && n != 40 && n != 43 && n != 56 && n != 60)
            continue;
        for (const char* name : library.mNames) {
            if (n == 16 && kLibrary16Rows.count(name) == 0)
                continue;
            lua_getglobal(L, name);
            EXPECT_TRUE(lua_isfunction(L, -1)) << name;
            lua_pop(L, 1);
            ++registered;
        }
    }
    EXPECT_EQ(registered, 164);
}

TEST_F(ScriptPlatformFunctions, StoreFeaturesWithoutAndWithAStoreClient) {
    // No store client: nothing is recorded, statistics read nil, the table is empty.
    RunCases({
        {"PlatformSetStat('kills', 3, 'int') return tostring(PlatformGetStat('kills', 'int'))", "nil"},
        {"return next(PlatformGetAchievements({'WIN'})) == nil", "true"},
        {"return next(GetAchievements()) == nil", "true"},
        {"return PlatformUpdateStats() == false and PlatformFlushStats() == false", "true"},
        {"return select('#', PlatformGetStatsByRank()) .. tostring(PlatformGetStatsByXUIDList())", "1nil"},
    });
    EventLog_Initialize();
    {
        CapturedEvents events;
        RunChunk("PlatformUnlockAchievement('WIN')");
        EXPECT_EQ(events.mNames.count(Symbol("Achievement")), 1u);  // logged without a client too
        StartSteam();
        events.mNames.clear();
        RunChunk("PlatformUnlockAchievement('WIN')");
        EXPECT_TRUE(spSteam->mAchieved["WIN"]);
        EXPECT_EQ(events.mNames.count(Symbol("Achievement")), 1u);
        RunChunk("WriteAchievement('LOSE')");  // unlocks without an event
        EXPECT_TRUE(spSteam->mAchieved["LOSE"]);
        EXPECT_EQ(events.mNames.count(Symbol("Achievement")), 1u);
    }
    EventLog_Shutdown();
    ConsoleCapture console;
    RunCases({
        {"PlatformSetStat('kills', '0x10', 'int') return PlatformGetStat('kills', 'int')", "16"},
        {"PlatformSetStat('kills', 2.9, 'int') return PlatformGetStat('kills', 'int')", "2"},
        {"PlatformSetStat('kills', '012', 'int') return PlatformGetStat('kills', 'int')", "10"},  // octal
        {"PlatformSetStat('kills', {}, 'int') return PlatformGetStat('kills', 'int')", "10"},
        {"PlatformSetStat('speed', '1.5') return PlatformGetStat('speed')", "1.5"},
        {"PlatformSetStat('speed', 2.25, 'Int') return PlatformGetStat('speed', 'float')", "2.25"},
        {"return tostring(PlatformGetStat('missing', 'int'))", "nil"},
        {"local t = PlatformGetAchievements({'WIN', 'RARE'}) "
         "return tostring(t.WIN.achieved) .. tostring(t.RARE.achieved) .. t.WIN.id",
         "truefalseWIN"},
        {"local t = GetAchievements() return tostring(t.RARE ~= nil)", "true"},
        {"SetRichPresenceGameState('harbour') PlatformSetUserContext('steam_display', 'x') return 1", "1"},
    });
    EXPECT_TRUE(console.Contains("Int"));
    EXPECT_EQ(spSteam->mPresence["GameState"], "harbour");
    EXPECT_EQ(spSteam->mPresence["steam_display"], "x");
}

TEST_F(ScriptPlatformFunctions, GlobalDataAndRegistryValuesLiveInThePrivateStore) {
    RunCases({
        {"return PlatformGlobalData_Set('Harbour', 'level', 5)", "true"},
        {"return pgdg('Harbour', 'level')", "5"},
        {"return pgds('Harbour', 'level', 'six') and PlatformGlobalData_Get('Harbour', 'level')", "six"},
        {"return PlatformGlobalData_Set('Harbour', 'level', true)", "false"},
        {"return pgdg('Harbour', 'level') .. '|' .. pgdg('Harbour', 'never')", "six|"},
    });
    // Values as scripts read them back.
    const std::pair<const char*, const char*> kValues[] = {
        {"'42'", "42 number"},  {"'-7'", "-7 number"},  {"'1.5'", "1.5 number"}, {"'1.2.3'", "1.2 number"},
        {"true", "true boolean"}, {"false", "false boolean"}, {"'v2'", "v2 string"}, {"'12-3'", "12 number"},
        {"nil", "0 number"},
    };
    for (const auto& [value, expected] : kValues) {
        const std::string chunk = std::string("RegistrySetValue('Game', 'v', ") + value +
                                  ") local v = RegistryGetValue('Game', 'v') return tostring(v) .. ' ' .. type(v)";
        EXPECT_EQ(RunChunk(chunk.c_str()), expected) << value;
    }
    RunCases({
        {"return RegistryGetValue('Game', 'missing')", "0"},
        {"return tostring(RegistryKeyExists('Game'))", "false"},
        {"RegistrySetValue('Game', 'Install Location', '/games/harbour/') return InstallGetPath('Game')",
         "/games/harbour/"},
        {"RegistrySetValue('Game', 'Manual', 'manual.pdf') return InstallGetManual('Game')", "manual.pdf"},
        {"return tostring(InstallGetReadme('Game')) .. tostring(InstallGetLanguage('Other'))", "nilnil"},
        {"RegistrySetValue('Game', 'Uninstaller', '') return tostring(InstallGetUninstaller('Game'))", "nil"},
    });
    struct stat info {};
    ASSERT_EQ(stat(Platform_Linux::GetRegistryStorePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ScriptPlatformFunctions, EntryBoxesAnswerWhenTheyAreDone) {
    RunCases({
        {"return tostring(IsPasswordBoxFinished()) .. tostring(IsGenericTextBoxFinished())", "truetrue"},
        {"return select('#', GetPasswordBoxResults()) .. tostring(GetPasswordBoxResults())", "3nil"},
        {"return tostring(GetGenericTextBoxResults())", "nil"},
        {"ShowPasswordBox('me@example.com', 'Sign in') return tostring(IsPasswordBoxFinished())", "false"},
    });
    // The player types a password and confirms.
    EntryBox::SetPresenter([](EntryBox& box) {
        box.SetFieldText(PasswordDlg::kPasswordField, String("secret"));
        box.Confirm();
    });
    GameEngine::OpenRequestedEntryBox();
    RunCases({
        {"local e, p, c = GetPasswordBoxResults() return e .. '|' .. p .. '|' .. c", "me@example.com|secret|"},
        // The answers stay for a second query.
        {"local e, p, c = GetPasswordBoxResults() return e .. '|' .. p .. '|' .. c", "me@example.com|secret|"},
        {"ShowGenericTextBox('Bob', 'Name?', true, 3, false) return tostring(IsGenericTextBoxFinished())", "false"},
    });
    GameEngine::OpenRequestedEntryBox();
    EXPECT_EQ(RunChunk("return GetGenericTextBoxResults()"), "Bob");
    // A cancelled box gives nils, not the answers of the box before.
    EntryBox::SetPresenter(nullptr);
    RunChunk("ShowGenericTextBox('Ann', '') ShowPasswordBox('x', 'y', true)");  // the later request wins
    GameEngine::OpenRequestedEntryBox();
    RunCases({
        {"return tostring(IsPasswordBoxFinished()) .. tostring(GetPasswordBoxResults())", "truenil"},
        {"return GetGenericTextBoxResults()", "Bob"},  // the text box never opened
        {"return tostring(IsPasswordBoxSupported())", "true"},
    });
}

TEST_F(ScriptPlatformFunctions, DeviceAnswersAndTheQualityTable) {
    const std::pair<int32_t, int32_t> kTiers[] = {{0, 2},  {-3, 2}, {1, 0},  {28, 0}, {29, 1}, {31, 1}, {32, 2},
                                                  {34, 3}, {35, 3}, {36, 2}, {40, 2}, {46, 2}, {47, 3}, {50, 3},
                                                  {52, 3}, {53, 4}, {57, 4}};
    for (const auto& [gpuClass, tier] : kTiers)
        EXPECT_EQ(ScriptPlatformDeviceFunctions::GPUQualityTier(gpuClass), tier) << gpuClass;
    EXPECT_EQ(ScriptPlatformDeviceFunctions::VideoMemoryMegabytes(3072ull << 20), 3072.0f);
    EXPECT_EQ(ScriptPlatformDeviceFunctions::VideoMemoryMegabytes((4096ull << 20) + 1000), 4096.0f);
    RunCases({
        {"return PlatformGetGPUQuality()", "2"},  // no render device: class 0
        {"return PlatformGetGPUMemory()", "0"},
        {"return PlatformGetDeviceType() .. PlatformGetDeviceModel()", "PCPC"},
        {"return PlatformGetIOSDeviceType() .. PlatformGetTextureFormat()", "unknownunknown"},
        {"return IOSGetCountryCode('ignored') .. select('#', IOSGetCountryCode())", "US1"},
        {"return PlatformGetUserID() .. '|' .. PlatformGetUserName() .. '|' .. PlatformGetLaunchURL()", "||"},
        {"return tostring(PlatformIsTitleUpdateRequired()) .. tostring(PlatformIsSystemUpdateRequired())",
         "falsefalse"},
        {"return tostring(PlatformGetShowNetworkDisconnectMessage())", "false"},
        {"PlatformSetShowNetworkDisconnectMessage(true) return tostring(PlatformGetShowNetworkDisconnectMessage())",
         "true"},
        {"return tostring(PlatformSupportsHLSVideo()) .. tostring(PlatformCanOpenURL())", "truefalse"},
        {"return select('#', PlatformGetFriends()) .. select('#', PlatformShowKeyboard(1, 2))", "00"},
        {"return tostring(PlatformUpdateNotification()) .. tostring(PlatformVideoRecordingReady())", "falsefalse"},
        {"return select('#', PlatformRequestSignIn(true)) .. select('#', PlatformOpenHelpUI())", "00"},
        {"return tostring(IsUserOnline()) .. GetConnectionStatus() .. GetCurrentUserXUID()", "trueConnected"},
        {"return tostring(IsSaveGameCorrupt()) .. tostring(GetProfile()) .. tostring(ShowSystemMessageUI())",
         "falsenilfalse"},
        {"return tostring(IsStorageSelected()) .. tostring(IsUserSignedIn()) .. tostring(GetPrefsLoaded())",
         "truetruetrue"},
    });
    // The joystick switch and the cursor limits of the input layer.
    RunChunk("InputEnableJoystick(false)");
    EXPECT_EQ(RunChunk("return InputIsJoystickEnabled()"), "false");
    RunChunk("InputEnableJoystick(true)");
    float limits[4] = {};
    RunChunk("InputSetCursorLimits(-1, 0.5, 2, 0.5)");
    RawInput::GetCursorLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ(limits[0] + limits[1] + limits[2] + limits[3], 0.0f);  // no "Fullscreen Size"
    const Handle<PropertySet> saved = *GameEngine::GetPreferences();
    PropertySet& prefs = CachedSet("cursor-prefs.prop");
    prefs.SetKeyValue(Symbol("Fullscreen Size"), Vector2(1280.0f, 720.0f));
    *GameEngine::GetPreferences() = SetHandle("cursor-prefs.prop");
    RunChunk("InputSetCursorLimits(-1, 0.5, 2, 0.5)");
    RawInput::GetCursorLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ(limits[0], 0.0f);
    EXPECT_EQ(limits[1], 360.0f);
    EXPECT_EQ(limits[2], 1280.0f);
    EXPECT_EQ(limits[3], 360.0f);
    *GameEngine::GetPreferences() = saved;
    RawInput::SetCursorLimits(0.0f, 0.0f, 1280.0f, 960.0f);
}

TEST_F(ScriptPlatformFunctions, MailAndSocialLoginAnswerAsEmptyServices) {
    KVFacebook_Browser::Create();
    RunCases({
        {"return MailCreateEmail('Console_APP')", "0"},
        {"return tostring(MailCreateEmail('email'))", "nil"},
        {"return #MailGetMailboxEmailIDs('OUTBOX') .. tostring(MailGetMailboxEmailIDs('drafts'))", "0nil"},
        {"return MailSendAllEmails() .. tostring(MailCanBeSent(0)) .. tostring(MailBeginSession())", "0falsefalse"},
        {"return table.concat({MailInit(1, 'two', 3)}, ',')", "1,two,3"},
        {"return #MailGetAllContactIDs() .. MailGetContactName(0) .. MailGetNumMailboxEmails('inbox', 'x', true)",
         "00"},
        {"return tostring(FacebookEnabled())", "true"},
        {"local ok, token = FacebookRequestAccessToken() "
         "return select('#', FacebookRequestAccessToken()) .. tostring(ok) .. '[' .. token .. ']' .. "
         "tostring(FacebookGetAccessToken())",
         "2true[]false"},
    });
    const std::pair<const char*, int64_t> kIds[] = {
        {"123456789012345678", 123456789012345678ll}, {"  42abc", 42}, {"-7", -7}, {"abc", 0}, {"", 0}};
    for (const auto& [text, id] : kIds) {
        RunChunk((std::string("FacebookSetAppId('") + text + "')").c_str());
        EXPECT_EQ(KVFacebook_Browser::Get()->mAppId, id) << text;
    }
    RunChunk("FacebookSetPermissions('email,public_profile')");
    EXPECT_EQ(KVFacebook_Browser::Get()->mPermissions, "email,public_profile");
    KVFacebook_Browser::Destroy();
    EXPECT_EQ(RunChunk("return tostring(FacebookEnabled())"), "false");
}

TEST_F(ScriptPlatformFunctions, ExecuteOpensOnlyDocumentsAndWebAddresses) {
    static std::vector<std::string> sOpened;
    sOpened.clear();
    ScriptRegistryFunctions::SetOpener([](const std::string& target) {
        sOpened.push_back(target);
        return true;
    });
    // The user folder holds a document and a program.
    String userFolder;
    KVPlatform::Get()->GetUserFolder(userFolder, String());
    const std::string user(userFolder.c_str());
    std::filesystem::create_directories(user);
    const std::string document = WriteFile(user + "notes.txt", "hello\r\n\r\n", 0644);
    const std::string program = WriteFile(user + "run.sh", "#!/bin/sh\n", 0755);
    const std::string launcher = WriteFile(user + "game.desktop", "[Desktop Entry]\n", 0644);
    const std::string outside = WriteFile(mHome.File("outside.txt"), "x", 0644);
    ConsoleCapture console;
    const std::pair<std::string, std::string> kCases[] = {
        {"return Execute('https://example.com/help')", "33"},
        {"return Execute('" + document + "')", "33"},
        {"return Execute('" + document + "', '', 'open')", "33"},
        {"return Execute('" + program + "')", "-1"},                     // a program
        {"return Execute('/bin/sh')", "-1"},                             // a program outside
        {"return Execute('" + launcher + "')", "-1"},                    // a launcher
        {"return Execute('" + outside + "')", "-1"},                     // outside the folders
        {"return Execute('" + user + "../outside.txt')", "-1"},          // climbing out
        {"return Execute('" + document + "; rm -rf ~')", "-1"},          // shell text
        {"return Execute('" + document + "', '--print')", "-1"},          // parameters
        {"return Execute('" + document + "', '', 'runas')", "-1"},        // another verb
        {"return Execute('ftp://example.com/x')", "-1"},
        {"return Execute()", "-1"},
    };
    for (const auto& [chunk, expected] : kCases)
        EXPECT_EQ(RunChunk(chunk.c_str()), expected) << chunk;
    EXPECT_EQ(sOpened, (std::vector<std::string>{"https://example.com/help", document, document}));
    EXPECT_TRUE(console.Contains("Execute: refused"));
    for (const ConsoleCapture::Line& line : console.GetLines())  // a shell failure is no script error
        EXPECT_FALSE(line.mbHasChannel) << line.mText;
    RunCases({
        {"return GetSynchFSLocation():sub(-7)", "SyncFs/"},
        {"return select('#', MirelSendTracking('Harbour', '', true))", "0"},
        {"return tostring(GetInstallPath('no-such-program'))", "nil"},
    });
}

TEST_F(ScriptPlatformFunctions, TextFilesAndTheExternalUserSpace) {
    WriteBytes("readme.txt", {'a', '\r', '\n', 'b', '\r', '\n', '\r', '\n'});
    RunCases({
        {"return GetTextFileContents('readme.txt') == 'a\\r\\nb'", "true"},
        {"return GetTextFileContents('readme.txt', true) == 'a\\r\\nb\\r\\n\\r\\n'", "true"},
        {"return GetTextFileContents('missing.txt') .. GetTextFileContents('/etc/passwd')", ""},
    });
    RunChunk("mounted = 0 function OnMount(ok) mounted = mounted + 1 return 'first', ok end");
    RunCases({
        {"return table.concat({tostring(select(1, PlatformMountExternalUserSpace('docs', "
         "{directory_name = 'Harbour'}, 'OnMount'))), tostring(select(3, PlatformMountExternalUserSpace('docs', "
         "{directory_name = 'Harbour'}, OnMount)))}, ',')",
         "first,true"},
        {"return mounted", "2"},
        {"return PlatformMountExternalUserSpace('up', {directory_name = '..'}, OnMount)", "false"},
        {"return PlatformMountExternalUserSpace('deep', {directory_name = 'a/b'}, OnMount)", "false"},
        // A callback that is no function is not called; the folder is mounted all the same.
        {"return PlatformMountExternalUserSpace('other', {directory_name = 'Other'}, 42)", "true"},
        {"return mounted", "2"},
        {"return select(3, PlatformRequestExternalUserResource('docs', 'x', OnMount))", "true"},
        {"return PlatformRequestExternalUserResource('docs', 'x', function() error('boom') end)", "true"},
    });
    struct stat info {};
    EXPECT_EQ(stat(mHome.File("documents/Kelvane Games/Harbour").c_str(), &info), 0);
    EXPECT_EQ(stat(mHome.File("documents/Kelvane Games/Other").c_str(), &info), 0);
}
