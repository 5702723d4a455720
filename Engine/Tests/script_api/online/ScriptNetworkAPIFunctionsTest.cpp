#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "meta/containers/MapDescription.h"
#include "online/OnlineTestWorld.h"
#include "online/webapi/CredentialContainers.h"
#include "online/webapi/NetworkCredentials.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "support/loopback/LoopbackAuth.h"

namespace {

// The script world with the account functions over a credential store in a fresh user folder,
// its secrets in a folder of their own, and the "auth" fake at the configured API address.
class ScriptNetworkAPIFunctionsTest : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        CredentialContainers_Register();
        mWorld.Start();
        ASSERT_TRUE(mUserFolder.IsValid());
        mpUser = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(mUserFolder.GetPath().c_str()));
        NetworkCredentials::SetSecretsPath(mSecretsFolder.File("private/kvcd.secrets"));
        NetworkCredentials::Create();
        RunChunk("gCalls = '' function OnDone(ok, detail) gCalls = gCalls .. tostring(ok) .. ':' .. detail .. ';' end "
                 "function Fields(t) local keys = {} for k in pairs(t) do keys[#keys + 1] = k end table.sort(keys) "
                 "local out = {} for _, k in ipairs(keys) do local v = t[k] "
                 "if type(v) == 'table' then v = '{' .. Fields(v) .. '}' end out[#out + 1] = k .. '=' .. tostring(v) end "
                 "return table.concat(out, ' ') end");
    }
    void TearDown() override {
        mWorld.Stop();
        NetworkCredentials::Destroy();
        NetworkCredentials::SetSecretsPath(std::string());
        mpUser = nullptr;
        SceneTestGame::TearDown();
    }
    // Until the queued completions ran (a few seconds at most).
    bool WaitForCalls(const char* expected) {
        return OnlineTestWorld::WaitFor([&] { return RunChunk("return gCalls") == expected; }, [] {
            NetworkCredentials::Get()->Update();
            ScriptManager::RunQueuedCalls(ScriptManager::GetState());
        });
    }

    OnlineTestWorld mWorld;
    LoopbackAuth mAuth{mWorld.mServer, "/1/auth/"};
    TempFolder mUserFolder{"script-netapi-user"};
    TempFolder mSecretsFolder{"script-netapi-secrets"};
    Ptr<ResourceConcreteLocation> mpUser;
};

}  // namespace

TEST_F(ScriptNetworkAPIFunctionsTest, CredentialsAreAddedReadListedAndCleared) {
    RunChunk("NetworkAPIAddCredential('steam', {Type = 'PC', n = 3}, {{Item = 'Season Pass'}, 7})"
             "NetworkAPIAddCredential('arcade', {Type = 'Cab'})");
    EXPECT_EQ(RunChunk("return table.concat(NetworkAPIGetCredentialList(), ',')"), "arcade,steam");
    // Data as fields; entitlements in list order, a non-table value as an empty table.
    EXPECT_EQ(RunChunk("return Fields(NetworkAPIGetCredential('steam'))"),
              "Type=PC entitlements={1={Item=Season Pass} 2={}} n=3");
    EXPECT_EQ(RunChunk("return Fields(NetworkAPIGetCredential('arcade'))"), "Type=Cab");  // no entitlements field
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return NetworkAPIGetCredential('nobody')"), "nil");
        EXPECT_TRUE(console.Contains("NetworkAPIGetCredential: Missing 'nobody'"));
    }
    // An empty data table keeps the stored data.
    RunChunk("NetworkAPIAddCredential('arcade', {})");
    EXPECT_EQ(RunChunk("return Fields(NetworkAPIGetCredential('arcade'))"), "Type=Cab");
    RunChunk("NetworkAPIClearCredential('steam') NetworkAPIWriteCredentials()");
    EXPECT_EQ(RunChunk("return table.concat(NetworkAPIGetCredentialList(), ',')"), "arcade");
}

// Loading writes the machine's identifiers into the store, but for the machine identity, which
// each sign-in asks for; the credentials stay as they were.
TEST_F(ScriptNetworkAPIFunctionsTest, LoadingWritesTheMachineIdentifiers) {
    PropertySet* store = NetworkCredentials::Get()->OpenStore();
    ASSERT_NE(store, nullptr);
    store->RemoveKey(Symbol("machineidentifiers"));
    RunChunk("NetworkAPIAddCredential('arcade', {Type = 'Cab'})");
    EXPECT_EQ(RunChunk("NetworkAPILoadCredentials() return select('#', NetworkAPILoadCredentials())"), "0");
    auto* ids = store->GetKeyValue<Map<String, String>>(Symbol("machineidentifiers"), false);
    ASSERT_NE(ids, nullptr);
    for (const char* key : {"machine_user", "app_version", "platform", "system_type", "build_number"})
        EXPECT_NE(ids->FindValue(String(key)), nullptr) << key;
    EXPECT_EQ(ids->FindValue(String("machine_id")), nullptr);
    ASSERT_NE(ids->FindValue(String("non_shipping")), nullptr);
    EXPECT_STREQ(ids->FindValue(String("non_shipping"))->c_str(), "false");
    EXPECT_EQ(RunChunk("return table.concat(NetworkAPIGetCredentialList(), ',')"), "arcade");
}

TEST_F(ScriptNetworkAPIFunctionsTest, UploadsReportThroughTheNamedFunctionAndSetTheAccount) {
    mAuth.SetToken("{\"account\":\"tok-1\",\"urltoken\":\"url-2\",\"customercohort\":\"c-3\"}");
    EXPECT_EQ(RunChunk("return NetworkAPIGetKVGAccountURLToken()"), "nil");
    RunChunk("NetworkAPIAddCredential('steam', {Type = 'PC'}, {}, true, 'OnDone')");
    ASSERT_TRUE(WaitForCalls("true:0;"));
    EXPECT_EQ(RunChunk("return NetworkAPIGetKVGAccountURLToken('ignored', 5)"), "url-2");
    RunChunk("NetworkAPIUploadCredentials('OnDone')");
    ASSERT_TRUE(WaitForCalls("true:0;true:0;"));
    EXPECT_EQ(mAuth.GetBodies().size(), 2u);
    // A callback that is no text counts as none: the credential is stored and sent all the same.
    const auto sent = [&](size_t count) {
        return OnlineTestWorld::WaitFor([&] { return mAuth.GetBodies().size() >= count; },
                                        [] { NetworkCredentials::Get()->Update(); });
    };
    {
        ConsoleCapture console;
        RunChunk("NetworkAPIAddCredential('gog', {Type = 'PC'}, {}, true, {})");
        EXPECT_TRUE(console.Contains("NetworkAPIAddCredential: argument 5 must be the name of a global function"));
        ASSERT_TRUE(sent(3));
        EXPECT_EQ(RunChunk("return NetworkAPIGetCredential('gog').Type"), "PC");
        RunChunk("NetworkAPIUploadCredentials({})");
        EXPECT_TRUE(console.Contains("NetworkAPIUploadCredentials: argument 1 must be the name of a global function"));
        ASSERT_TRUE(sent(4));
    }

    mAuth.Fail(500);
    RunChunk("NetworkAPIUploadCredentials('OnDone')");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return RunChunk("return gCalls").find("false:") != std::string::npos; },
                                         [] {
                                             NetworkCredentials::Get()->Update();
                                             ScriptManager::RunQueuedCalls(ScriptManager::GetState());
                                         }));

    RunChunk("NetworkAPISetCustomerCohort('c-9')");
    EXPECT_STREQ(NetworkAPIHeaderSet::Get().GetEntries()[String("X-KVG-customercohort")].c_str(), "c-9");
    RunChunk("NetworkAPISetCustomerCohort('')");
    EXPECT_EQ(NetworkAPIHeaderSet::Get().GetEntries().count(String("X-KVG-customercohort")), 0u);
    // Without a cohort text it is removed as well.
    RunChunk("NetworkAPISetCustomerCohort('c-9') NetworkAPISetCustomerCohort()");
    EXPECT_EQ(NetworkAPIHeaderSet::Get().GetEntries().count(String("X-KVG-customercohort")), 0u);
}

TEST_F(ScriptNetworkAPIFunctionsTest, MissingOrWrongArgumentsAreScriptErrors) {
    struct Case {
        const char* mpChunk;
        const char* mpReport;
    };
    const Case kCases[] = {
        {"NetworkAPIAddCredential()", "NetworkAPIAddCredential: argument 1 must be a credential name"},
        {"NetworkAPIAddCredential('x', 5)", "NetworkAPIAddCredential: argument 2 must be a table of data"},
        {"NetworkAPIAddCredential('x', {}, 'y')", "NetworkAPIAddCredential: argument 3 must be a table of entitlements"},
        {"return NetworkAPIGetCredential()", "NetworkAPIGetCredential: argument 1 must be a credential name"},
        {"NetworkAPIClearCredential({})", "NetworkAPIClearCredential: argument 1 must be a credential name"},
    };
    for (const Case& c : kCases) {
        ConsoleCapture console;
        RunChunk(c.mpChunk);
        EXPECT_TRUE(console.Contains(c.mpReport)) << c.mpChunk;
    }
    EXPECT_EQ(RunChunk("return #NetworkAPIGetCredentialList()"), "0");  // nothing was stored
    // Without the store every function does nothing.
    NetworkCredentials::Destroy();
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("NetworkAPIAddCredential('x', {}) return #NetworkAPIGetCredentialList()"), "0");
    EXPECT_TRUE(console.Contains("NetworkAPIAddCredential: the credential store is not running"));
    EXPECT_EQ(RunChunk("return NetworkAPIGetKVGAccountURLToken()"), "nil");
}
