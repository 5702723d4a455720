#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "online/OnlineTestWorld.h"
#include "online/webapi/CredentialContainers.h"
#include "online/webapi/NetworkCredentials.h"
#include "resource/handles/ResourceOperations.h"
#include "app/services/KVPlatform.h"
#include "app/store/SteamClient.h"
#include "store/StoreApi.h"
#include "core/time/EngineFrameCounters.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"
#include "support/loopback/LoopbackAuth.h"
#include "meta/MemoryStorage.h"

namespace {

// A Steam client that starts and is signed in; nothing else of it is used here.
class CredTestSteam final : public SteamStoreApi {
public:
    bool Init() override { return true; }
    void RunCallbacks() override {}
    void SetMiniDumpComment(const char*) override {}
    void RegisterCallback(int32_t, SteamCallbackSink*) override {}
    void UnregisterCallback(int32_t, SteamCallbackSink*) override {}
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool LoggedOn() override { return true; }
    uint64_t GetSteamID() override { return 76561197960265728ull; }
    uint32_t GetAppID() override { return 480; }
    bool RequestCurrentStats() override { return true; }
    bool SetAchievement(const char*) override { return false; }
    bool GetAchievement(const char*, bool*) override { return false; }
    bool SetStat(const char*, int32_t) override { return false; }
    bool SetStat(const char*, float) override { return false; }
    bool GetStat(const char*, int32_t*) override { return false; }
    bool GetStat(const char*, float*) override { return false; }
    bool StoreStats() override { return false; }
    bool ResetAllStats(bool) override { return false; }
    bool SetRichPresence(const char*, const char*) override { return false; }
    void ActivateGameOverlay(const char*) override {}
    void ActivateGameOverlayToWebPage(const char*) override {}
    bool IsOverlayEnabled() override { return false; }
};

bool CredTestConnectSteam(StoreLibrary&, std::unique_ptr<SteamStoreApi>& outApi) {
    outApi = std::make_unique<CredTestSteam>();
    return true;
}

// What a sign-in callback saw.
struct CredTestResult {
    bool mbCalled = false;
    std::string mError;
    std::vector<std::string> mNames;
};

void CredTestCallback(const Set<String>& names, const String& error, void* user) {
    auto* result = static_cast<CredTestResult*>(user);
    result->mbCalled = true;
    result->mError = error.c_str();
    for (const String& name : names)
        result->mNames.push_back(name.c_str());
}

std::string CredTestRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint64_t CredTestTypeCrc(MetaClassDescription* type) {
    return type->GetTypeNameSymbol().GetCRC();
}

// The block of a property set: its size first (counting itself), then `body`.
metatest::ByteWriter& CredTestBlock(metatest::ByteWriter& out, const metatest::Bytes& body) {
    return out.I32(int32_t(body.size() + 4)).Append(body);
}

// The main section of a store holding one credential `name` whose "data" is {key = value}:
// a property set (version 2, flags 0) with no parents and the one group of credential maps,
// whose only key "credentials" holds a map of one entry, the credential's property set with
// the one group of text maps and its key "data".
metatest::Bytes CredTestStoreMain(const char* name, const char* key, const char* value) {
    metatest::ByteWriter dataBody;
    dataBody.I32(0).I32(1);
    dataBody.U64(CredTestTypeCrc(GetTypeDescription<Map<String, String>>())).I32(1).U64(Symbol("data").GetCRC());
    dataBody.I32(1).Str(key).Str(value);
    metatest::ByteWriter credential;
    credential.I32(2).U32(0);
    CredTestBlock(credential, dataBody.Get());
    metatest::ByteWriter storeBody;
    storeBody.I32(0).I32(1);
    storeBody.U64(CredTestTypeCrc(GetTypeDescription<CredentialMap>())).I32(1).U64(Symbol("credentials").GetCRC());
    storeBody.I32(1).Str(name).Append(credential.Get());
    metatest::ByteWriter main;
    main.I32(2).U32(0);
    CredTestBlock(main, storeBody.Get());
    return main.Get();
}

class NetworkCredentialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        CredentialContainers_Register();
        mbOwnsCache = HandleObjectCache::Create();
        mWorld.Start();
        ASSERT_TRUE(mUserFolder.IsValid());
        NetworkCredentials::SetSecretsPath(mSecretsFolder.File("private/kvcd.secrets"));
        StartRun();
    }
    void TearDown() override {
        mWorld.Stop();
        NetworkCredentials::Destroy();
        NetworkCredentials::SetSecretsPath(std::string());
        mpUser = nullptr;
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    void AddUserFolder() {
        mpUser = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(mUserFolder.GetPath().c_str()));
    }
    void AddSteam() {
        Map<String, String> data;
        data[String("Type")] = String("PC");
        data[String("password")] = String("s3cr3t-pw");
        data[String("quote")] = String("a\"b\\c");
        EntitlementArray entitlements;
        Map<String, String> entitlement;
        entitlement[String("Item")] = String("Season Pass");
        entitlements.AddElement(entitlement);
        mpCredentials->AddCredential(String("steam"), data, entitlements, false, nullptr, nullptr);
    }
    // Ends this run's credentials and unloads the store, so that the next Create reads its files.
    void EndRun() {
        NetworkCredentials::Destroy();
        const ResourceAddress address = mpUser->GetAddress().GetChildAddress(Symbol("kvcd.prop"));
        HandleBase handle = HandleObjectCache::Get()->FindHandle(address);
        ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
        EngineFrameCounters::AdvanceRenderFrame();
        EngineFrameCounters::AdvanceRenderFrame();
        ASSERT_TRUE(HandleObjectCache::Get()->UnloadHandle(handle));
    }
    void StartRun() {
        NetworkCredentials::Create();
        mpCredentials = NetworkCredentials::Get();
    }
    bool SignIn(CredTestResult& result) {
        mpCredentials->UploadCredentials(&CredTestCallback, &result);
        return OnlineTestWorld::WaitFor([&] { return result.mbCalled; }, [&] { mpCredentials->Update(); });
    }
    std::string Header(const char* name) {
        Map<String, String> entries = NetworkAPIHeaderSet::Get().GetEntries();
        auto found = entries.find(String(name));
        return found != entries.end() ? found->second.c_str() : "";
    }

    bool mbOwnsCache = false;
    OnlineTestWorld mWorld;
    LoopbackAuth mAuth{mWorld.mServer, "/1/auth/"};
    TempFolder mUserFolder{"credentials"};
    TempFolder mSecretsFolder{"credsecrets"};
    Ptr<ResourceConcreteLocation> mpUser;
    NetworkCredentials* mpCredentials = nullptr;
};

}  // namespace

TEST_F(NetworkCredentialsTest, WithoutTheUserFolderThereAreNoCredentials) {
    CredTestResult result;
    mpCredentials->UploadCredentials(&CredTestCallback, &result);
    EXPECT_TRUE(result.mbCalled);
    EXPECT_EQ(result.mError, "No Credentials");
    EXPECT_FALSE(mpCredentials->WriteCredentials());
    Set<String> names;
    mpCredentials->GetCredentialList(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(NetworkCredentialsTest, NoSignInGoesInTheClearToAnotherMachine) {
    AddUserFolder();
    AddSteam();
    // Plain http to another address (one of this machine's that nothing listens on).
    auto* prefs = GameEngine::GetPreferences()->GetObject();
    prefs->SetKeyValue(Symbol("Kelvane API URL"), String("http://127.0.0.2:9"));
    ConsoleCapture console;
    CredTestResult result;
    mpCredentials->UploadCredentials(&CredTestCallback, &result);
    EXPECT_TRUE(result.mbCalled);
    EXPECT_EQ(result.mError, "Insecure Address");
    EXPECT_EQ(console.CountContaining("neither https nor this machine"), 1);
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), 0u);
}

TEST_F(NetworkCredentialsTest, SecretsStayOutOfTheStoreInAPrivateFile) {
    AddUserFolder();
    ConsoleCapture console;
    AddSteam();
    mpCredentials->LoadCredentials();
    const std::string store = CredTestRead(mUserFolder.File("kvcd.prop"));
    ASSERT_FALSE(store.empty());
    EXPECT_NE(store.find("Season Pass"), std::string::npos);
    EXPECT_EQ(store.find("s3cr3t-pw"), std::string::npos);
    const std::string secretsPath = mSecretsFolder.File("private/kvcd.secrets");
    EXPECT_NE(CredTestRead(secretsPath).find("s3cr3t-pw"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(secretsPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The credential reads back whole, its secret included.
    Map<String, String> data;
    EntitlementArray entitlements;
    String error;
    mpCredentials->GetCredential(String("steam"), data, entitlements, error);
    EXPECT_TRUE(error.empty());
    EXPECT_STREQ(data[String("password")].c_str(), "s3cr3t-pw");
    EXPECT_STREQ(data[String("Type")].c_str(), "PC");
    ASSERT_EQ(entitlements.GetSize(), 1);
    mpCredentials->GetCredential(String("absent"), data, entitlements, error);
    EXPECT_STREQ(error.c_str(), "Missing");

    // The machine-identifier record keeps its keys but the machine identity.
    Map<String, String>* ids = mpCredentials->OpenStore()->GetKeyValue<Map<String, String>>(Symbol("machineidentifiers"));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->size(), 16u);
    EXPECT_STREQ((*ids)[String("non_shipping")].c_str(), "false");
    EXPECT_EQ((*ids)[String("build_number")].size(), 40u);

    // A second writer of the codec's text reads it back; damage is refused.
    std::map<std::string, std::string> secrets{{std::string("a\x1f") + "password", "x"}};
    const std::string bytes = NetworkCredentials::EncodeSecrets(secrets);
    std::map<std::string, std::string> read;
    EXPECT_TRUE(NetworkCredentials::DecodeSecrets(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read));
    EXPECT_EQ(read, secrets);
    EXPECT_FALSE(NetworkCredentials::DecodeSecrets(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 1, read));
    EXPECT_FALSE(console.Contains("s3cr3t-pw"));
}

// The machine identity travels in each sign-in body, asked afresh, and is never written into
// the store, which goes wherever the save folder goes; an older run's copy is dropped.
TEST_F(NetworkCredentialsTest, TheMachineIdentityIsSentButNeverStored) {
    ScopedUserHome home;
    KVPlatform::Create();
    ASSERT_NE(KVPlatform::Get(), nullptr);
    AddUserFolder();
    Map<String, String> older;
    older[String("machine_id")] = String("4242");
    mpCredentials->OpenStore()->SetKeyValue(Symbol("machineidentifiers"), older);
    mpCredentials->LoadCredentials();
    EXPECT_EQ(CredTestRead(mUserFolder.File("kvcd.prop")).find("machine_id"), std::string::npos);

    String machineId;
    KVPlatform::Get()->GetMachineID(machineId);
    CredTestResult result;
    ASSERT_TRUE(SignIn(result));
    ASSERT_EQ(mAuth.GetBodies().size(), 1u);
    const std::string body = mAuth.GetBodies()[0];
    EXPECT_NE(body.find(std::string("\"machine_id\":\"") + machineId.c_str() + "\""), std::string::npos) << body;
    EXPECT_EQ(body.find("4242"), std::string::npos) << body;
    EXPECT_EQ(CredTestRead(mUserFolder.File("kvcd.prop")).find("machine_id"), std::string::npos);
    KVPlatform::Destroy();
}

// With a store client running, the record names the store's user but the platform stays the
// build's platform type.
TEST_F(NetworkCredentialsTest, TheRecordsPlatformIsThePlatformTypeWhateverStoreRuns) {
    ScopedUserHome home;
    SteamClient::ResetProcessState();
    SteamClient::SetConnector(&CredTestConnectSteam);
    SteamClient::Create();
    SteamClient::Update();
    ASSERT_TRUE(SteamClient::IsActive());
    KVPlatform::Create();
    AddUserFolder();
    mpCredentials->LoadCredentials();
    Map<String, String>* ids = mpCredentials->OpenStore()->GetKeyValue<Map<String, String>>(Symbol("machineidentifiers"));
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ((*ids)[String("platform")].c_str(), "PC");
    EXPECT_STREQ((*ids)[String("machine_user")].c_str(), "76561197960265728");
    KVPlatform::Destroy();
    SteamClient::Destroy();
    SteamClient::ResetProcessState();
    SteamClient::SetConnector(nullptr);
}

TEST_F(NetworkCredentialsTest, ADamagedStoreIsKeptAside) {
    {
        std::ofstream(mUserFolder.File("kvcd.prop"), std::ios::binary) << "not a property set";
    }
    AddUserFolder();
    ASSERT_NE(mpCredentials->OpenStore(), nullptr);
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(mUserFolder.GetPath()))
        aside = aside || (entry.path().filename().string().rfind("kvcd_damaged_", 0) == 0 &&
                          CredTestRead(entry.path()) == "not a property set");
    EXPECT_TRUE(aside);
    AddSteam();
    Set<String> names;
    mpCredentials->GetCredentialList(names);
    EXPECT_EQ(names.size(), 1u);
}

TEST_F(NetworkCredentialsTest, SignInSetsTheHeadersAndStoresTheReplyCredentials) {
    AddUserFolder();
    AddSteam();
    mAuth.SetToken("{\"account\":\"tok-123\",\"urltoken\":\"url-456\",\"customercohort\":\"cohort-7\"}");
    mAuth.AddDocument("machineidentifiers", "{\"ignored\":\"yes\"}");
    mAuth.AddDocument("xbox", "{\"type\":\"NEW\",\"n\":42,\"f\":3.5,\"b\":true,\"z\":null,"
                              "\"ENTITLEMENTS\":[{\"A\":\"x\",\"k\":1},{\"n\":1},7]}");
    ConsoleCapture console;
    CredTestResult result;
    ASSERT_TRUE(SignIn(result));
    EXPECT_EQ(result.mError, "");
    EXPECT_EQ(result.mNames, (std::vector<std::string>{"kvgaccount", "steam", "xbox"}));
    EXPECT_EQ(Header("X-KVG-token"), "tok-123");
    EXPECT_EQ(Header("X-KVG-customercohort"), "cohort-7");
    EXPECT_STREQ(mpCredentials->GetKVGAccountURLToken().c_str(), "url-456");

    Map<String, String> data;
    EntitlementArray entitlements;
    String error;
    mpCredentials->GetCredential(String("xbox"), data, entitlements, error);
    EXPECT_STREQ(data[String("n")].c_str(), "42");
    EXPECT_STREQ(data[String("type")].c_str(), "NEW");
    EXPECT_EQ(data.find(String("f")), data.end());
    EXPECT_EQ(data.find(String("b")), data.end());
    EXPECT_EQ(data.find(String("z")), data.end());
    ASSERT_EQ(entitlements.GetSize(), 1);
    EXPECT_EQ(entitlements[0].size(), 1u);

    // The request: data keys keep their case, entitlement keys are lower-cased, texts escaped.
    ASSERT_EQ(mAuth.GetBodies().size(), 1u);
    const std::string body = mAuth.GetBodies()[0];
    EXPECT_NE(body.find("\"steam\":{\"Type\":\"PC\",\"password\":\"s3cr3t-pw\",\"quote\":\"a\\\"b\\\\c\","
                        "\"entitlements\":[{\"item\":\"Season Pass\"}]}"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("\"machineidentifiers\":{"), std::string::npos);
    // Neither the token nor the secrets reach the console or the store.
    EXPECT_FALSE(console.Contains("tok-123"));
    EXPECT_FALSE(console.Contains("url-456"));
    EXPECT_FALSE(console.Contains("s3cr3t-pw"));
    const std::string store = CredTestRead(mUserFolder.File("kvcd.prop"));
    EXPECT_EQ(store.find("url-456"), std::string::npos);
    EXPECT_EQ(store.find("tok-123"), std::string::npos);

    // A reply without "token" leaves the headers and the URL token as they were.
    mAuth.SetToken("");
    CredTestResult second;
    ASSERT_TRUE(SignIn(second));
    EXPECT_EQ(Header("X-KVG-token"), "tok-123");
    EXPECT_STREQ(mpCredentials->GetKVGAccountURLToken().c_str(), "url-456");
}

TEST_F(NetworkCredentialsTest, FailedSignInsChangeNothing) {
    AddUserFolder();
    AddSteam();
    struct Case {
        const char* mName;
        int mStatus;
        bool mbTruncate;
    };
    for (const Case& c : {Case{"500", 500, false}, Case{"truncated", 0, true}, Case{"time-out", -1, false}}) {
        SCOPED_TRACE(c.mName);
        mAuth.SetToken("{\"account\":\"never\"}");
        if (c.mStatus > 0)
            mAuth.Fail(c.mStatus);
        if (c.mStatus < 0) {
            mAuth.Fail(0);
            mAuth.Delay(1500);
            mpCredentials->SetSignInTimeout(1);
        }
        if (c.mbTruncate) {
            mAuth.Fail(0);
            mAuth.Truncate();
        }
        CredTestResult result;
        ASSERT_TRUE(SignIn(result));
        EXPECT_NE(result.mError, "");
        EXPECT_EQ(Header("X-KVG-token"), "");
        EXPECT_TRUE(mpCredentials->GetKVGAccountURLToken().empty());
    }
}

TEST_F(NetworkCredentialsTest, TheLauncherAccountComesFromItsRegistryValues) {
    ScopedUserHome home;
    KVPlatform::Create();
    KVPlatform* platform = KVPlatform::Get();
    ASSERT_NE(platform, nullptr);
    AddUserFolder();
    auto account = [&] {
        Map<String, String> data;
        EntitlementArray entitlements;
        String error;
        mpCredentials->GetCredential(String("kvgaccount"), data, entitlements, error);
        return error.empty() ? std::string(data[String("username")].c_str()) + "/" + data[String("password")].c_str()
                             : std::string("missing");
    };
    // Only a login without a password: no account.
    ASSERT_TRUE(platform->SetRegistryString(String("Launcher"), String("login"), String("player")));
    mpCredentials->LoadCredentials();
    EXPECT_EQ(account(), "missing");
    ASSERT_TRUE(platform->SetRegistryString(String("Launcher"), String("pwd"), String("enciphered-pw")));
    mpCredentials->LoadCredentials();
    EXPECT_EQ(account(), "player/enciphered-pw");
    EXPECT_EQ(CredTestRead(mUserFolder.File("kvcd.prop")).find("enciphered-pw"), std::string::npos);

    // A new account ("type" NEW in any case) is dropped; the launcher is read again next time.
    Map<String, String> data;
    data[String("type")] = String("New");
    mpCredentials->AddCredential(String("kvgaccount"), data, EntitlementArray(), false, nullptr, nullptr);
    mpCredentials->LoadCredentials();
    EXPECT_EQ(account(), "missing");
    mpCredentials->LoadCredentials();
    EXPECT_EQ(account(), "player/enciphered-pw");
    KVPlatform::Destroy();
}

TEST_F(NetworkCredentialsTest, KeysThePreferenceNamesAreSecretsToo) {
    GameEngine::GetPreferenceSet()->SetKeyValue(Symbol(NetworkCredentials::kSecretKeysPreference),
                                                String("pin, Recovery Code"));
    EXPECT_TRUE(NetworkCredentials::IsSecretKey(String("PIN")));
    EXPECT_TRUE(NetworkCredentials::IsSecretKey(String("recovery code")));
    EXPECT_TRUE(NetworkCredentials::IsSecretKey(String("Password")));
    EXPECT_FALSE(NetworkCredentials::IsSecretKey(String("pin2")));
    AddUserFolder();
    Map<String, String> data;
    data[String("pin")] = String("9911");
    data[String("name")] = String("visible");
    mpCredentials->AddCredential(String("bank"), data, EntitlementArray(), false, nullptr, nullptr);
    const std::string store = CredTestRead(mUserFolder.File("kvcd.prop"));
    EXPECT_NE(store.find("visible"), std::string::npos);
    EXPECT_EQ(store.find("9911"), std::string::npos);
}

TEST_F(NetworkCredentialsTest, TheStoreIsReadBackFromItsFiles) {
    AddUserFolder();
    AddSteam();
    // A later run: the store and its secrets come from the files.
    ASSERT_NO_FATAL_FAILURE(EndRun());
    StartRun();
    Map<String, String> data;
    EntitlementArray entitlements;
    String error;
    mpCredentials->GetCredential(String("steam"), data, entitlements, error);
    EXPECT_TRUE(error.empty());
    EXPECT_STREQ(data[String("Type")].c_str(), "PC");
    EXPECT_STREQ(data[String("quote")].c_str(), "a\"b\\c");
    EXPECT_STREQ(data[String("password")].c_str(), "s3cr3t-pw");
    ASSERT_EQ(entitlements.GetSize(), 1);
    EXPECT_STREQ(entitlements[0][String("Item")].c_str(), "Season Pass");
}

TEST_F(NetworkCredentialsTest, TheStoreFileIsAPropertySetWrittenAndReadByHand) {
    AddUserFolder();
    Map<String, String> data;
    data[String("Type")] = String("PC");
    mpCredentials->AddCredential(String("steam"), data, EntitlementArray(), false, nullptr, nullptr);
    const std::string file = CredTestRead(mUserFolder.File("kvcd.prop"));
    ASSERT_GE(file.size(), 20u);
    ASSERT_EQ(file.compare(0, 4, "6VSM"), 0);
    uint32_t mainSize = 0, entries = 0;
    std::memcpy(&mainSize, file.data() + 4, 4);
    std::memcpy(&entries, file.data() + 16, 4);
    const size_t head = 20 + 12 * size_t(entries);
    ASSERT_LE(head + mainSize, file.size());
    const metatest::Bytes main(file.begin() + head, file.begin() + head + mainSize);
    EXPECT_EQ(main, CredTestStoreMain("steam", "Type", "PC"));

    // A later run reads a store written by hand (same shape, so the same header and names).
    ASSERT_NO_FATAL_FAILURE(EndRun());
    const metatest::Bytes hand = CredTestStoreMain("gog", "Tier", "gold");
    ASSERT_EQ(hand.size(), main.size());
    std::string written = file;
    written.replace(head, mainSize, reinterpret_cast<const char*>(hand.data()), hand.size());
    std::ofstream(mUserFolder.File("kvcd.prop"), std::ios::binary | std::ios::trunc) << written;
    StartRun();
    Map<String, String> read;
    EntitlementArray entitlements;
    String error;
    mpCredentials->GetCredential(String("gog"), read, entitlements, error);
    EXPECT_TRUE(error.empty());
    EXPECT_STREQ(read[String("Tier")].c_str(), "gold");
    EXPECT_EQ(entitlements.GetSize(), 0);
    mpCredentials->GetCredential(String("steam"), read, entitlements, error);
    EXPECT_STREQ(error.c_str(), "Missing");
}

// A sign-in against a server slower than any quit (its own time-out is 2000 s): quitting
// abandons it within a few seconds, names it on the console, and the sign-in fails.
TEST_F(NetworkCredentialsTest, QuittingAbandonsASlowSignIn) {
    AddUserFolder();
    AddSteam();
    mAuth.SetToken("{\"account\":\"late\"}");
    mAuth.Delay(60000);
    ConsoleCapture console;
    CredTestResult result;
    mpCredentials->UploadCredentials(&CredTestCallback, &result);
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    HttpClient::Destroy();
    // Within the quit wait, plus a margin for a loaded machine; far below the server's delay.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(HttpClient::GetSettings().mQuitWaitMs) + std::chrono::seconds(10));
    const std::string line = "HTTP: quitting abandoned the request to " + mWorld.Url("/1/auth/");
    EXPECT_TRUE(console.Contains(line.c_str()));
    mpCredentials->Update();
    EXPECT_TRUE(result.mbCalled);
    EXPECT_NE(result.mError, "");
    EXPECT_EQ(Header("X-KVG-token"), "");
}

// The sign-in reply's documents as written by hand: the top-level object's strings and 32-bit
// whole numbers, the entitlements' string members, the token's first members of each name.
// Damaged or non-object text, nesting too deep for any stack, gives nothing.
TEST(NetworkCredentialsDocuments, ReadsTheReplysDocuments) {
    struct Case {
        const char* mWhat;
        std::string mText;
        const char* mPairs;         // key=value;... of the credential document
        const char* mEntitlements;  // key=value,...;... one group per entitlement
    };
    const Case cases[] = {
        {"strings and numbers", R"({"type":"NEW","n":42,"m":-7,"f":3.5,"e":1e2,"big":99999999999999999999,"b":true,"z":null})",
         "m=-7;n=42;type=NEW;", ""},
        {"entitlements", R"({"Entitlements":[{"A":"x","n":1,"deep":{"B":"y"}},7,{},{"C":"z"}],"id":"p"})", "id=p;", "A=x;C=z;"},
        {"entitlements that are no array", R"({"entitlements":"none","k":"v"})", "k=v;", ""},
        {"a later member of a name wins", R"({"k":"1","k":"2"})", "k=2;", ""},
        {"an escaped string", R"({"k":"a\"b\u00e9"})", "k=a\"b\xc3\xa9;", ""},
        {"damaged", R"({"k":"v",)", "", ""},
        {"trailing text", R"({"k":"v"} x)", "", ""},
        {"not an object", R"(["k","v"])", "", ""},
        {"empty", "", "", ""},
        {"a zero byte", std::string("{\"k\":\"v\"}\0{", 11), "", ""},
        {"deep nesting", "{\"k\":\"v\",\"d\":" + std::string(200000, '[') + std::string(200000, ']') + "}", "k=v;", ""},
        {"JSON's whitespace", " {\t\"k\"\r:\n\"v\" } ", "k=v;", ""},
        {"a form feed between tokens", "{\"k\":\f\"v\"}", "", ""},
        {"a vertical tab between tokens", "{\"k\":\"v\"}\v", "", ""},
        {"a form feed in a string", "{\"k\":\"a\fb\"}", "", ""},
        {"a vertical tab in a string", "{\"k\":\"a\vb\"}", "", ""},
    };
    for (const Case& c : cases) {
        Map<String, String> pairs;
        EntitlementArray entitlements;
        NetworkCredentials::ParseCredentialDocument(String(c.mText.data(), c.mText.size()), pairs, entitlements);
        std::string seen;
        for (const auto& pair : pairs)
            seen += std::string(pair.first.c_str()) + "=" + pair.second.c_str() + ";";
        EXPECT_EQ(seen, c.mPairs) << c.mWhat;
        std::string seenEntitlements;
        for (const Map<String, String>& entitlement : entitlements) {
            for (const auto& pair : entitlement)
                seenEntitlements += std::string(pair.first.c_str()) + "=" + pair.second.c_str() + ";";
        }
        EXPECT_EQ(seenEntitlements, c.mEntitlements) << c.mWhat;
    }
    String account, urlToken, cohort;
    NetworkCredentials::ParseTokenDocument(String(R"({"account":"a","urltoken":7,"urltoken":"late","customercohort":"c"})"),
                                           account, urlToken, cohort);
    EXPECT_EQ(std::string(account.c_str()), "a");
    EXPECT_EQ(std::string(urlToken.c_str()), "");  // the first "urltoken" is no string
    EXPECT_EQ(std::string(cohort.c_str()), "c");
    NetworkCredentials::ParseTokenDocument(String(R"({"account":"a")"), account, urlToken, cohort);
    EXPECT_EQ(std::string(account.c_str()), "");
}
