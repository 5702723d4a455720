#include <gtest/gtest.h>

#include <string>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "online/http/Http_Curl.h"
#include "online/shared/SharedContainers.h"
#include "online/webapi/NetworkAPI.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/host/TempFolder.h"

namespace {

class NetworkAPITest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        SharedContainers_Register();
        NetworkAPI::ClearHeaders();
        ASSERT_TRUE(mApi.IsRunning());
        mPreferences.SetKeyValue(Symbol("Kelvane API URL"), String(mApi.Url("").c_str()));
        mPreferences.SetKeyValue(Symbol("Project Name"), String("Demo\xC9Game"));
    }
    void TearDown() override { NetworkAPI::ClearHeaders(); }
    Map<String, String> Signed(const std::string& url) {
        Map<String, String> headers;
        NetworkAPI::AddRequestHeadersFrom(&mPreferences, headers, String(url.c_str()));
        return headers;
    }

    LoopbackHttpServer mApi;
    PropertySet mPreferences;
};

}  // namespace

TEST(NetworkAPI, ServiceAddresses) {
    Meta_RegisterAllTypes();
    SharedContainers_Register();
    String url;
    NetworkAPI::BuildServiceUrlFrom(nullptr, eNetworkAPIService_CloudSync, url);
    EXPECT_STREQ(url.c_str(), (std::string(NetworkAPI::kDefaultApiUrl) + "/1/cloudsync/").c_str());

    PropertySet preferences;
    preferences.SetKeyValue(Symbol("Kelvane API URL"), String("https://api.example.test"));
    Map<String, int> versions;
    versions[String("cloudsync")] = 2;
    preferences.SetKeyValue(Symbol("Kelvane Resource API Version"), versions);
    const std::pair<int32_t, const char*> cases[] = {
        {eNetworkAPIService_CloudSync, "https://api.example.test/2/cloudsync/"},
        {eNetworkAPIService_Auth, "https://api.example.test/1/auth/"},
        {eNetworkAPIService_SynchFS, "https://api.example.test/1/synchfs/"},
        {9, "https://api.example.test/1/unknown/"},
    };
    for (const auto& [service, expected] : cases) {
        url = "stale";
        NetworkAPI::BuildServiceUrlFrom(&preferences, static_cast<NetworkAPIService>(service), url);
        EXPECT_STREQ(url.c_str(), expected);
    }
    EXPECT_STREQ(NetworkAPI::GetApplicationVersion().c_str(), "1.0.0.2");
}

TEST_F(NetworkAPITest, SignedHeadersAndTheirLifetime) {
    Map<String, String> first = Signed(mApi.Url("/1/auth/"));
    EXPECT_STREQ(first["X-KVG-game"].c_str(), "demo\xC9game");
    EXPECT_STREQ(first["X-KVG-platform"].c_str(), "pc");
    EXPECT_STREQ(first["X-KVG-applicationVersion"].c_str(), "1.0.0.2");
    EXPECT_FALSE(first["X-KVG-requestTime"].empty());
    { // A header the caller set is kept.
        Map<String, String> own;
        own["X-KVG-game"] = "mine";
        NetworkAPI::AddRequestHeadersFrom(&mPreferences, own, String(mApi.Url("/x").c_str()));
        EXPECT_STREQ(own["X-KVG-game"].c_str(), "mine"); }
    { // One request time per process.
        EXPECT_STREQ(Signed(mApi.Url("/y"))["X-KVG-requestTime"].c_str(), first["X-KVG-requestTime"].c_str()); }
    { // Token and cohort come and go; machine entries entered before the token stay.
        NetworkAPI::SetToken(String("t0k"));
        NetworkAPI::SetCustomerCohort(String("c1"));
        EXPECT_TRUE(NetworkAPI::HasToken());
        Map<String, String> after = Signed(mApi.Url("/z"));
        EXPECT_STREQ(after["X-KVG-token"].c_str(), "t0k");
        EXPECT_STREQ(after["X-KVG-customercohort"].c_str(), "c1");
        EXPECT_EQ(after.find("X-KVG-machineId") != after.end(), first.find("X-KVG-machineId") != first.end());
        NetworkAPI::SetCustomerCohort(String());
        NetworkAPI::SetToken(String());
        EXPECT_FALSE(NetworkAPI::HasToken());
        Map<String, String> cleared = Signed(mApi.Url("/z"));
        EXPECT_EQ(cleared.find("X-KVG-customercohort"), cleared.end());
        EXPECT_EQ(cleared.find("X-KVG-token"), cleared.end()); }
    { // A first signed request made with a token set carries no machine entries.
        NetworkAPI::ClearHeaders();
        NetworkAPI::SetToken(String("t0k"));
        Map<String, String> withToken = Signed(mApi.Url("/z"));
        EXPECT_EQ(withToken.find("X-KVG-machineId"), withToken.end());
        EXPECT_EQ(withToken.find("X-KVG-machineUser"), withToken.end()); }
    { // Another origin gets nothing: other port, other scheme, other host.
        LoopbackHttpServer foreign;
        EXPECT_TRUE(Signed(foreign.Url("/x")).empty());
        std::string port = std::to_string(mApi.GetPort());
        EXPECT_TRUE(Signed("https://127.0.0.1:" + port + "/x").empty());
        EXPECT_TRUE(Signed("http://localhost:" + port + "/x").empty());
        EXPECT_TRUE(Signed("not a url").empty()); }
}

// The token never travels in the clear to another machine: an http base that is not this
// machine gets no "X-KVG-" header even on its own origin; https and http to this machine do.
TEST_F(NetworkAPITest, SignedHeadersGoOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* mpBase;
        const char* mpUrl;
        bool mbSigned;
    };
    for (const Case& c : {Case{"https://api.example.test", "https://api.example.test/1/auth/", true},
                          Case{"http://api.example.test", "http://api.example.test/1/auth/", false},
                          Case{"http://localhost:8080", "http://localhost:8080/x", true},
                          Case{"http://[::1]:8080", "http://[::1]:8080/x", true},
                          Case{"http://10.0.0.1:8080", "http://10.0.0.1:8080/x", false}}) {
        PropertySet preferences;
        preferences.SetKeyValue(Symbol("Kelvane API URL"), String(c.mpBase));
        Map<String, String> headers;
        NetworkAPI::AddRequestHeadersFrom(&preferences, headers, String(c.mpUrl));
        EXPECT_EQ(!headers.empty(), c.mbSigned) << c.mpUrl;
    }
}

TEST_F(NetworkAPITest, SignedHeadersDoNotFollowARedirectToAnotherOrigin) {
    LoopbackHttpServer foreign;
    foreign.Route("/land", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "foreign"); });
    mApi.Route("/away", [&](const LoopbackRequest&) { return LoopbackReply::Redirect(302, foreign.Url("/land")); });
    mApi.Route("/near", [&](const LoopbackRequest&) { return LoopbackReply::Redirect(302, mApi.Url("/home")); });
    mApi.Route("/home", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "home"); });
    HttpClient::Create();
    NetworkAPI::SetToken(String("secret"));
    for (const char* path : {"/away", "/near"}) {
        Map<String, String> headers = Signed(mApi.Url(path));
        HttpResponse response;
        EXPECT_TRUE(HttpFetchString(String(mApi.Url(path).c_str()), eHttpMethod_GET, String(), 5, headers, response))
            << response.mError.c_str();
    }
    { // A signed download is not redirected at all.
        TempFolder folder("networkapi");
        Ptr<ResourceConcreteLocation> location =
            new ResourceConcreteLocation_Directory(Symbol("<NetworkApiTest>/"), String(folder.GetPath().c_str()));
        Map<String, String> headers = Signed(mApi.Url("/away"));
        HttpResponse response;
        EXPECT_FALSE(HttpRequestFile(String(mApi.Url("/away").c_str()), location, String("x.bin"), 0, headers,
                                     response, nullptr, nullptr));
        EXPECT_STREQ(response.mError.c_str(), "Http Status: 302"); }
    HttpClient::Destroy();
    ASSERT_EQ(foreign.GetRequestCount(), 1u);
    EXPECT_FALSE(foreign.GetRequests()[0].HasHeader("x-kvg-token"));
    EXPECT_FALSE(foreign.GetRequests()[0].HasHeader("x-kvg-game"));
    std::vector<LoopbackRequest> own = mApi.GetRequests();
    ASSERT_EQ(own.size(), 4u);
    for (const LoopbackRequest& request : own)
        EXPECT_EQ(request.Header("x-kvg-token"), "secret") << request.mTarget;
}

TEST(NetworkAPI, ItemKeyOfAReply) {
    Map<String, String> headers;
    EXPECT_TRUE(NetworkAPI::GetItemKey(headers).empty());
    headers["X-KVG-itemKey"] = "k_";
    EXPECT_STREQ(NetworkAPI::GetItemKey(headers).c_str(), "k_");
}
