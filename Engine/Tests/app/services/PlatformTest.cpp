// The platform object of this system: kinds and languages, the platform properties, registry
// values, the user's folder rules, the network check and the web-page check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/window/PlatformLayer.h"
#include "app/input/RawInput.h"
#include "app/services/Platform_Linux.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"

namespace {

// A path that does not exist makes stat fail and gives false, and st_mode is then not looked at. A
// plain file gives false as well.
bool IsFolder(const std::string& path) {
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Runs the test inside a game folder named `name` below the temporary home, with the
// executable at "/opt/games/Playhost".
class GameFolderScope {
public:
    // Declare this after the ScopedUserHome it uses. Destruction runs in reverse order, so the
    // working directory leaves the game folder before the temporary home goes away.
    GameFolderScope(const ScopedUserHome& home, const char* name) {
        char old[PATH_MAX] = {};
        if (getcwd(old, sizeof(old)) != nullptr)
            mOld = old;
        const std::string folder = home.GetPath() + "/" + name;
        mkdir(folder.c_str(), 0700);
        // The result of mkdir is not looked at; a folder that could not be made shows up here,
        // when entering it fails.
        EXPECT_EQ(chdir(folder.c_str()), 0);
        // The executable's file name matters as well as the folder: the user folder rules look up
        // their registry value under "Playhost".
        GameEngine::SetExecutablePath("/opt/games/Playhost");
    }
    ~GameFolderScope() {
        // mOld is empty when getcwd failed in the constructor, and then there is no folder to
        // return to.
        if (!mOld.empty()) {
            EXPECT_EQ(chdir(mOld.c_str()), 0);
        }
        GameEngine::SetExecutablePath("");
    }

private:
    std::string mOld;
};

// Records the message boxes shown.
class RecordingLayer : public PlatformLayer {
public:
    RecordingLayer() { PlatformLayer::Install(this); }
    // The layer is uninstalled before its memory goes, so that no message box can reach a
    // destroyed object.
    ~RecordingLayer() override { PlatformLayer::Install(nullptr); }
    void ShowMessageBox(const char* text, const char* caption) override {
        // The caption comes first, so a box reads "Error|text" in the expectations.
        mBoxes.push_back(std::string(caption) + "|" + text);
    }
    std::vector<std::string> mBoxes;
};

}  // namespace

TEST(Platform, NamesKindsAndLanguages) {
    EXPECT_EQ(KVPlatform::GetPlatformType(), 2);
    EXPECT_STREQ(KVPlatform::GetPlatformTypeName(0), "None");
    EXPECT_STREQ(KVPlatform::GetPlatformTypeName(10), "Linux");
    EXPECT_STREQ(KVPlatform::GetPlatformTypeName(14), "Win10");
    // 14 is the last kind with a name. The first number past it and a negative one both give
    // "Unknown" instead of reading outside the names.
    EXPECT_STREQ(KVPlatform::GetPlatformTypeName(15), "Unknown");
    EXPECT_STREQ(KVPlatform::GetPlatformTypeName(-1), "Unknown");
    EXPECT_EQ(KVPlatform::GetPlatformTypeByName("pc"), 2);  // by Symbol: case ignored
    EXPECT_EQ(KVPlatform::GetPlatformTypeByName("XBOne"), 12);
    EXPECT_EQ(KVPlatform::GetPlatformTypeByName("Amiga"), 0);
    EXPECT_EQ(KVPlatform::GetPlatformTypeByName(nullptr), 0);
    for (int32_t type = 0; type < 16; ++type)
        EXPECT_EQ(KVPlatform::IsBigEndianPlatform(type), type == 3 || type == 4 || type == 5 || type == 13) << type;
    EXPECT_STREQ(KVPlatform::GetLanguageName(13), "arabic");
    EXPECT_STREQ(KVPlatform::GetLanguageName(12), "traditional_chinese");
    // Languages behave differently from kinds: a number outside 0 to 13 falls back to "english",
    // not to an unknown marker.
    EXPECT_STREQ(KVPlatform::GetLanguageName(14), "english");
    EXPECT_STREQ(KVPlatform::GetLanguageName(-1), "english");

    struct Case {
        const char* mpLang;
        int32_t mLanguage;
        const char* mpName;
    };
    // The part before the underscore decides: zh_TW and zh_CN both give 7, although 12 is the
    // number of traditional Chinese. A language without a number, such as sv, and the plain "C"
    // locale end at 0.
    const Case cases[] = {
        {"fr_FR.UTF-8", 1, "french"}, {"zh_TW.UTF-8", 7, "chinese"}, {"zh_CN", 7, "chinese"},
        {"ko_KR", 8, "korean"},       {"nl_NL", 6, "dutch"},          {"pl_PL", 11, "polish"},
        {"ar_EG", 13, "arabic"},      {"pt_BR", 9, "portuguese"},     {"sv_SE", 0, "english"},
        {"C", 0, "english"},
    };
    // One platform object serves all the cases, so a passing run also shows that the language is
    // worked out from the environment again on each query.
    Platform_Linux platform;
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        // By POSIX rules LC_ALL and LC_MESSAGES outrank LANG. Left set by the host, they would
        // hide the value under test.
        environment.Unset("LC_ALL");
        environment.Unset("LC_MESSAGES");
        environment.Set("LANG", c.mpLang);
        EXPECT_EQ(platform.GetLanguage(), c.mLanguage) << c.mpLang;
        EXPECT_STREQ(platform.GetSystemLanguage().c_str(), c.mpName) << c.mpLang;
    }
}

TEST(Platform, AnswersForTheMachineAndItsDefaults) {
    KVPlatform::Create();
    KVPlatform* platform = KVPlatform::Get();
    ASSERT_NE(platform, nullptr);
    PlatformDeviceInfo info;
    platform->GetDeviceInfo(info);
    EXPECT_GE(info.mProcessorCount, 1);
    EXPECT_STREQ(info.mDeviceType.c_str(), "PC");
    EXPECT_STREQ(info.mDeviceModel.c_str(), "PC");
    EXPECT_FALSE(info.mDeviceName.empty());
    String text;
    platform->GetPlatformName(text);
    EXPECT_STREQ(text.c_str(), "PC");
    platform->GetApplicationVersion(text);
    EXPECT_STREQ(text.c_str(), GameEngine::GetProductVersion().c_str());
    EXPECT_FALSE(platform->IsDebuggerAttached());
    EXPECT_FALSE(platform->IsRunningFromPack());
    EXPECT_FALSE(platform->IsVirtualKeyPressed(65));
    Ptr<ResourceConcreteLocation> location;
    // This platform offers no disk cache location, so the pointer must still be empty after the
    // call.
    platform->CreateDiskCacheLocation(location, Symbol("<DiskCache>/"), String("default"));
    EXPECT_FALSE(location);

    // The platform properties keep their defaults until "platform.prop" says otherwise.
    EXPECT_STREQ(KVPlatform::GetSaveGameTitle().c_str(), "Kelvane Games");
    EXPECT_TRUE(KVPlatform::GetSaveGameSubtitle().empty());
    EXPECT_STREQ(KVPlatform::GetSaveGameFile().c_str(), "KVG");
    EXPECT_STREQ(KVPlatform::GetSaveGameIcon().c_str(), "icon.png");
    EXPECT_EQ(KVPlatform::GetSaveGameSize(), 0x4000000);
    EXPECT_FALSE(KVPlatform::GetRequireSignIn());
    // The property is static and outlives the platform object, so the test puts the value back to
    // 0 for whatever runs next.
    KVPlatform::SetShowNetworkDisconnectMessage(3);
    EXPECT_EQ(KVPlatform::GetShowNetworkDisconnectMessage(), 3);
    KVPlatform::SetShowNetworkDisconnectMessage(0);

    // The network check is off while no host is named, so it never reaches the network.
    EXPECT_TRUE(KVPlatform::GetNetworkCheckHost().empty());
    EXPECT_FALSE(platform->IsConnectedToInternet());
    // The name "localhost" normally resolves on the machine itself, so the check can succeed
    // without a connection to the outside.
    KVPlatform::SetNetworkCheckHost(String("localhost"));
    EXPECT_TRUE(platform->IsConnectedToInternet());
    KVPlatform::Destroy();
    EXPECT_EQ(KVPlatform::Get(), nullptr);
    // Destroy also drops the host named above. Without that, the network check would stay switched
    // on for later tests.
    EXPECT_TRUE(KVPlatform::GetNetworkCheckHost().empty());
}

// The triggers count as buttons only on a controller of the Logitech layout; a controller is
// there only when the controller start-up found one.
TEST(Platform, TriggerButtonsExistOnlyOnTheLogitechLayout) {
    Platform_Linux platform;
    // Start-up in an earlier test may have left a controller behind, so the state is cleared
    // before the first expectation.
    RawInput::ShutdownJoystick();
    EXPECT_FALSE(platform.HasJoystick());
    // Codes 520 and 521 are the triggers. Their neighbours 519 and 522 are supported without the
    // Logitech layout, which pins the exception to exactly these two codes.
    const struct {
        bool mbLogitech;
        int32_t mCode;
        bool mbSupported;
    } cases[] = {{false, 520, false}, {false, 521, false}, {false, 519, true}, {false, 522, true},
                 {true, 520, true},   {true, 521, true},   {true, 512, true}};
    for (const auto& c : cases) {
        // The two layout flags are passed as opposites, so one of them is set in each case, and
        // the controller counts as present under both layouts.
        RawInput::SetControllerLayout(true, !c.mbLogitech, c.mbLogitech);
        EXPECT_EQ(platform.SupportsInputEvent(c.mCode), c.mbSupported) << c.mCode << " " << c.mbLogitech;
        EXPECT_TRUE(platform.HasJoystick());
    }
    RawInput::ShutdownJoystick();
    EXPECT_FALSE(platform.HasJoystick());
}

TEST(Platform, RefusesAddressesThatAreNotWebPages) {
    Platform_Linux platform;
    ScopedEnvironment environment;
    environment.Set("PATH", "/nonexistent");  // nothing may start in this test
    // The last address has an accepted scheme but contains a space, so the scheme alone is not
    // enough. "--version" would otherwise reach the browser starter as an option.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--version", "http://a b"}) {
        ConsoleCapture console;
        platform.OpenURL(String(url));
        EXPECT_TRUE(console.Contains("only http: and https: addresses are opened")) << url;
    }
    ConsoleCapture console;
    // A proper address passes the check and gets as far as starting the program, which then fails
    // because PATH leads nowhere. The different message proves that the refusals above came from
    // the address check.
    platform.OpenURL(String("https://example.com"));
    EXPECT_TRUE(console.Contains("could not start xdg-open"));
}

TEST(Platform, ShowsFatalErrorsAndMarksTheStartFailed) {
    RecordingLayer layer;
    ConsoleCapture console;
    Platform_Linux platform;
    EXPECT_FALSE(platform.HasFatalError());
    // An unlisted number such as 7 is put into the general text, and a second box follows. The
    // boxes land in `layer` because its constructor installed it.
    platform.ShowFatalError(7);
    EXPECT_TRUE(platform.HasFatalError());
    ASSERT_EQ(layer.mBoxes.size(), 2u);
    EXPECT_EQ(layer.mBoxes[0], "Error|Unknown error has occured: 7");
    EXPECT_EQ(layer.mBoxes[1], "Error|Unfortunately, this error cannot be recovered.");
    platform.ShowFatalError(3);
    // Two boxes were recorded before, so the first box of this error has index 2. Searching
    // backwards from position 0 can match only at the start, which makes rfind a prefix test; the
    // rest of the text is left open.
    EXPECT_EQ(layer.mBoxes[2].rfind("Error|Could not load game data!\n", 0), 0u);
}

TEST(Platform, KeepsRegistryValuesInTheStore) {
    ScopedUserHome home;
    Platform_Linux platform;
    EXPECT_EQ(std::string(Platform_Linux::GetRegistryStorePath().c_str()),
              home.GetPath() + "/.config/Kelvane Games/registry");
    String value("untouched");
    // A missing value answers false and leaves the caller's string as it was, so callers can fill
    // in a default beforehand.
    EXPECT_FALSE(platform.GetRegistryString(String("Game"), String("Missing"), value));
    EXPECT_STREQ(value.c_str(), "untouched");
    ASSERT_TRUE(platform.SetRegistryInt(String("Game"), String("Count"), -5));
    // Integers are kept as text: -5 written as a number reads back as the string "-5".
    ASSERT_TRUE(platform.GetRegistryString(String("Game"), String("Count"), value));
    EXPECT_STREQ(value.c_str(), "-5");
    { // A damaged store is reported on the console and read as empty.
        // The stream is a temporary that closes at the end of the statement, so the damaged
        // content is on disk before the next read.
        std::ofstream(Platform_Linux::GetRegistryStorePath().c_str()) << "not a registry";
        ConsoleCapture console;
        EXPECT_FALSE(platform.GetRegistryString(String("Game"), String("Count"), value));
        EXPECT_TRUE(console.Contains("damaged"));
    }
}

TEST(Platform, FindsTheUserFolder) {
    // The temporary home keeps the folders made here out of the real user's home, and it must
    // exist before the game folder is placed inside it.
    ScopedUserHome home;
    GameFolderScope game(home, "MyGame");
    Platform_Linux platform;
    const std::string maker = home.GetPath() + "/.local/share/Kelvane Games/";
    String folder;
    { // The game folder's name below the maker's folder in the data home; the maker's folder
      // exists afterwards, the game's folder not yet.
        platform.GetUserFolderPath(folder, String("Project"));
        EXPECT_EQ(std::string(folder.c_str()), maker + "MyGame/");
        EXPECT_TRUE(IsFolder(maker));
        EXPECT_FALSE(IsFolder(maker + "MyGame"));
    }
    { // XDG_DATA_HOME moves it.
        // The override ends with this block, so the cases below are again measured against the
        // data home under the temporary home.
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", home.GetPath() + "/data");
        platform.GetUserFolder(folder, String());
        EXPECT_EQ(std::string(folder.c_str()), home.GetPath() + "/data/Kelvane Games/MyGame/");
    }
    // mExpected is a std::string because it is put together at run time from the temporary home's
    // path. mbRefused tells whether a complaint on the console is due.
    struct Case {
        const char* mpStored;
        std::string mExpected;
        bool mbRefused;
    };
    // A refused value does not fail the call. With "../../escape" stored, the result is the same
    // as with no stored value: the maker's folder plus the game folder's name, "MyGame/".
    const Case cases[] = {
        {"Saved Games", maker + "Saved Games/", false},
        {"", maker, false},  // empty: the maker's folder itself
        {"../../escape", maker + "MyGame/", true},
        {"/etc", maker + "MyGame/", true},
        {"a/b", maker + "MyGame/", true},
        {"..", maker + "MyGame/", true},
    };
    for (const Case& c : cases) {
        // The value lives under the executable's file name.
        ASSERT_TRUE(platform.SetRegistryString(String("Playhost"), String("SaveGameFolderName"), String(c.mpStored)));
        // A fresh capture for each case keeps the complaint of a refused name from being counted
        // for the next one.
        ConsoleCapture console;
        platform.GetUserFolder(folder, String());
        EXPECT_EQ(std::string(folder.c_str()), c.mExpected) << c.mpStored;
        EXPECT_EQ(console.Contains("is not a folder name"), c.mbRefused) << c.mpStored;
    }
}

TEST(Platform, CreatesTheUserAndTemporaryLocations) {
    ScopedUserHome home;
    GameFolderScope game(home, "MyGame");
    Platform_Linux platform;
    const std::string user = home.GetPath() + "/.local/share/Kelvane Games/MyGame/";
    Ptr<ResourceConcreteLocation> location;
    platform.CreateUserLocation(location, Symbol("<User>/"), String("default"));
    ASSERT_TRUE(location);
    // Asking for the path leaves the game's folder unmade; creating the location is what makes it.
    EXPECT_TRUE(IsFolder(user));
    // Creation also registers the location under its name, and the lookup must find the very same
    // object.
    EXPECT_EQ(ResourceConcreteLocation::Find(Symbol("<User>/")).Get(), location.Get());
    Ptr<ResourceConcreteLocation> temp;
    platform.CreateTempLocation(temp, Symbol("<Temp>/"), String("default"));
    ASSERT_TRUE(temp);
    EXPECT_NE(temp.Get(), location.Get());
    // The temporary location is a folder of its own inside the user folder, not a separate place
    // in the system.
    EXPECT_TRUE(IsFolder(user + "Temp"));
    // Both references are given up before DestroyAll clears the registered locations, so the test
    // holds none of them during the clean-up.
    location = nullptr;
    temp = nullptr;
    ResourceLogicalLocation::DestroyAll();
}
