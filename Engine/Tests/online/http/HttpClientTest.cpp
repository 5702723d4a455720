#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/eventlog/EventLog.h"
#include "online/http/Http_Curl.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/loopback/LoopbackTls.h"
#include "support/host/TempFolder.h"

namespace {

constexpr const char* kMd5OfAbc = "900150983cd24fb0d6963f7d28e17f72";

// A running client, a loopback server and a folder location for file transfers.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        ASSERT_TRUE(mServer.IsRunning());
        HttpClient::SetSettings(HttpClientSettings());
        HttpClient::Create();
        mpLocation = new ResourceConcreteLocation_Directory(Symbol("<HttpTest>/"), String(mFolder.GetPath().c_str()));
    }
    void TearDown() override {
        mpLocation = nullptr;
        HttpClient::Destroy();
        HttpClient::SetSettings(HttpClientSettings());
    }
    void Rescan() { static_cast<ResourceConcreteLocation_Directory*>(mpLocation.Get())->Rescan(); }
    void WriteFile(const char* name, const std::string& bytes) {
        std::ofstream(mFolder.File(name), std::ios::binary) << bytes;
        Rescan();
    }
    std::string ReadFile(const char* name) const {
        std::ifstream file(mFolder.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool FileExists(const char* name) const { return std::filesystem::exists(mFolder.File(name)); }
    bool Fetch(const std::string& path, HttpResponse& response, HttpMethod method = eHttpMethod_GET,
               const String& body = String(), int32_t timeout = 5,
               const Map<String, String>& headers = Map<String, String>()) {
        Map<String, String> sent = headers;
        return HttpFetchString(String(mServer.Url(path).c_str()), method, body, timeout, sent, response);
    }
    bool Download(const std::string& path, const char* name, int32_t expected, HttpResponse& response,
                  HttpProgressFn progress = nullptr, void* user = nullptr) {
        Map<String, String> headers;
        return HttpRequestFile(String(mServer.Url(path).c_str()), mpLocation, String(name), expected, headers,
                               response, progress, user);
    }

    TempFolder mFolder{"httpclient"};
    LoopbackHttpServer mServer;
    Ptr<ResourceConcreteLocation> mpLocation;
};

// True once `done` holds, polled for five seconds at most.
template <typename Condition>
bool HttpTestWaitFor(Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

std::string HttpTestContent(size_t size) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + (i * 7) % 26);
    return content;
}

}  // namespace

TEST_F(HttpClientTest, FetchStringOutcomes) {
    mServer.Route("/ok", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "{\"a\":1}"); });
    mServer.Route("/empty", [](const LoopbackRequest&) { return LoopbackReply::Text(204, ""); });
    mServer.Route("/fail", [](const LoopbackRequest&) { return LoopbackReply::Text(500, "x"); });
    struct Case {
        const char* mPath;
        bool mbOk;
        const char* mBody;
        const char* mError;
        int32_t mStatus;
    };
    const Case cases[] = {
        {"/ok", true, "{\"a\":1}", "", 200},
        {"/empty", false, "kept", "FetchString Empty Result", 204},
        {"/fail", false, "kept", "Http Status: 500; x", 500},
        {"/missing", false, "kept", "Http Status: 404; not found", 404},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mPath);
        HttpResponse response;
        response.mBody = "kept";  // a failure leaves the body as it was
        EXPECT_EQ(Fetch(test.mPath, response), test.mbOk);
        EXPECT_STREQ(response.mBody.c_str(), test.mBody);
        EXPECT_STREQ(response.mError.c_str(), test.mError);
        EXPECT_EQ(response.mStatusCode, test.mStatus);
    }
    // JSON defaults went out with every request.
    LoopbackRequest first = mServer.GetRequests().front();
    EXPECT_EQ(first.Header("content-type"), "application/json");
    EXPECT_EQ(first.Header("accept"), "application/json");
}

TEST(HttpClient, ConnectTimeoutIsHalfTheTimeOut) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {30, 15}, {31, 15}, {-4, 0}};
    for (const auto& [timeout, connect] : cases)
        EXPECT_EQ(HttpClient::GetConnectTimeout(timeout), connect) << timeout;
}

TEST_F(HttpClientTest, ReusesTheConnectionUnlessItBroke) {
    mServer.Route("/ok", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "ok"); });
    mServer.Route("/fail", [](const LoopbackRequest&) { return LoopbackReply::Text(500, "no"); });
    mServer.Route("/cut", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, std::string(100, 'x'));
        reply.mDropAfter = 10;
        return reply;
    });
    HttpResponse response;
    ASSERT_TRUE(Fetch("/ok", response));
    ASSERT_TRUE(Fetch("/ok", response));
    EXPECT_FALSE(Fetch("/fail", response));  // a whole error reply leaves the connection usable
    ASSERT_TRUE(Fetch("/ok", response));
    EXPECT_FALSE(Fetch("/cut", response));
    ASSERT_TRUE(Fetch("/ok", response));
    EXPECT_EQ(HttpClient::Get()->GetHandleCount(), 0);  // a handle lives for one transfer
    std::vector<LoopbackRequest> requests = mServer.GetRequests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(requests[i].mConnection, requests[0].mConnection) << i;
    EXPECT_NE(requests[5].mConnection, requests[4].mConnection);  // the cut one was closed
}

// A reply whose first header line continues a header that is not there (an obsolete fold),
// after the client had made a successful request: libcurl 7.88 read freed memory on a handle
// it had used before. Now it is a failed transfer, and the next request goes on as usual.
TEST_F(HttpClientTest, AReplyWhoseFirstHeaderIsAFoldFails) {
    const std::string folded = "HTTP/1.1 200 X\r\n :\r\nContent-Length: 5\r\n\r\nhello";
    mServer.Route("/ok", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "ok"); });
    mServer.Route("/folded", [&](const LoopbackRequest&) { return LoopbackReply::Raw(folded); });
    mServer.Route("/to-folded", [this](const LoopbackRequest&) { return LoopbackReply::Redirect(302, mServer.Url("/folded")); });
    struct Case {
        const char* mName;
        const char* mPath;
        bool mbSigned;  // redirects followed hop by hop
        const char* mError;
    };
    // libcurl refuses the fold itself (43) unless an earlier reply of the transfer has a header
    // it could join it to; the header sink refuses it then (a write error, 23).
    for (const Case& test : {Case{"plain", "/folded", false, "FetchString Curl Error Code: 43"},
                             Case{"followed redirect", "/to-folded", false, "FetchString Curl Error Code: 23"},
                             Case{"signed redirect", "/to-folded", true, "FetchString Curl Error Code: 43"}}) {
        SCOPED_TRACE(test.mName);
        HttpResponse response;
        ASSERT_TRUE(Fetch("/ok", response));
        Map<String, String> headers;
        if (test.mbSigned)
            headers["X-KVG-token"] = "t";
        EXPECT_FALSE(HttpFetchString(String(mServer.Url(test.mPath).c_str()), eHttpMethod_GET, String(), 5, headers,
                                     response));
        EXPECT_STREQ(response.mError.c_str(), test.mError);
        ASSERT_TRUE(Fetch("/ok", response));
        EXPECT_STREQ(response.mBody.c_str(), "ok");
    }
}

// A time-out of 0 or less is the settings' default, never no limit.
TEST_F(HttpClientTest, ATimeOutOfNoneIsTheDefault) {
    mServer.Route("/silent", [](const LoopbackRequest&) { return LoopbackReply::Silence(); });
    HttpClientSettings settings;
    EXPECT_EQ(settings.mDefaultTimeout, 30);
    settings.mDefaultTimeout = 1;
    HttpClient::SetSettings(settings);
    EXPECT_EQ(HttpClient::GetEffectiveTimeout(0), 1);
    EXPECT_EQ(HttpClient::GetEffectiveTimeout(-3), 1);
    EXPECT_EQ(HttpClient::GetEffectiveTimeout(7), 7);
    for (int32_t timeout : {0, -5}) {
        SCOPED_TRACE(timeout);
        HttpResponse response;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Fetch("/silent", response, eHttpMethod_GET, String(), timeout));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 28");
        // The default time-out, plus a margin for a loaded machine; well below the usual default.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(settings.mDefaultTimeout) + std::chrono::seconds(15));
    }
}

TEST_F(HttpClientTest, MethodsAndBodiesGoOutAsAsked) {
    mServer.Route("/m", [](const LoopbackRequest& request) { return LoopbackReply::Text(200, request.mMethod); });
    HttpResponse response;
    // DELETE goes out as DELETE with its body; NONE as a GET.
    ASSERT_TRUE(Fetch("/m", response, eHttpMethod_DELETE, String("gone")));
    EXPECT_STREQ(response.mBody.c_str(), "DELETE");
    ASSERT_TRUE(Fetch("/m", response, eHttpMethod_NONE));
    EXPECT_STREQ(response.mBody.c_str(), "GET");
    ASSERT_TRUE(Fetch("/m", response, eHttpMethod_PUT, String("put")));
    EXPECT_STREQ(response.mBody.c_str(), "PUT");
    // A body with a zero byte inside goes out whole.
    ASSERT_TRUE(Fetch("/m", response, eHttpMethod_POST, String("a\0b", 3)));
    EXPECT_STREQ(response.mBody.c_str(), "POST");
    std::vector<LoopbackRequest> requests = mServer.GetRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].mBody, "gone");
    EXPECT_EQ(requests[2].mBody, "put");
    EXPECT_EQ(requests[3].mBody, std::string("a\0b", 3));
}

TEST_F(HttpClientTest, TransferFailures) {
    mServer.Route("/slow", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "late");
        reply.mDelayMs = 1500;
        return reply;
    });
    mServer.Route("/cut", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, std::string(1000, 'x'));
        reply.mDropAfter = 10;
        return reply;
    });
    mServer.Route("/big", [](const LoopbackRequest&) { return LoopbackReply::Text(200, std::string(4096, 'x')); });
    mServer.Route("/to-file", [](const LoopbackRequest&) { return LoopbackReply::Redirect(302, "file:///etc/passwd"); });
    mServer.Route("/to-ok", [this](const LoopbackRequest&) { return LoopbackReply::Redirect(302, mServer.Url("/ok")); });
    mServer.Route("/ok", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "landed");
        reply.mHeaders.emplace_back("X-Hop", "final");
        return reply;
    });
    HttpClientSettings settings;
    settings.mMaxReplyBytes = 1024;
    HttpClient::SetSettings(settings);
    HttpResponse response;
    { // The time-out of one second ends a reply that waits longer.
        EXPECT_FALSE(Fetch("/slow", response, eHttpMethod_GET, String(), 1));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 28"); }
    { // A body cut short of its length.
        EXPECT_FALSE(Fetch("/cut", response));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 18"); }
    { // A body over the cap.
        EXPECT_FALSE(Fetch("/big", response));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 23"); }
    { // Only http and https, for requests and for redirects.
        Map<String, String> headers;
        EXPECT_FALSE(HttpFetchString(String("file:///etc/passwd"), eHttpMethod_GET, String(), 5, headers, response));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 1");
        EXPECT_FALSE(Fetch("/to-file", response));
        EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 1"); }
    { // An http redirect is followed; the headers are those of the final reply.
        ASSERT_TRUE(Fetch("/to-ok", response));
        EXPECT_STREQ(response.mBody.c_str(), "landed");
        EXPECT_STREQ(HttpFindHeader(response.mHeaders, "X-Hop").c_str(), "final");
        EXPECT_STREQ(HttpFindHeader(response.mHeaders, "Location").c_str(), ""); }
}

TEST_F(HttpClientTest, ETagOfTheReply) {
    mServer.Route("/quoted", [](const LoopbackRequest& request) { return LoopbackReply::Serve(request, "body", "abc"); });
    mServer.Route("/bare", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "body");
        reply.mHeaders.emplace_back("ETag", "abc");
        return reply;
    });
    HttpResponse response;
    ASSERT_TRUE(Fetch("/quoted", response));
    EXPECT_STREQ(HttpGetETag(response).c_str(), "abc");
    ASSERT_TRUE(Fetch("/bare", response));
    EXPECT_STREQ(HttpGetETag(response).c_str(), "");
    { // A 304 has no body: an empty result.
        Map<String, String> headers;
        headers["If-None-Match"] = "\"abc\"";
        EXPECT_FALSE(HttpFetchString(String(mServer.Url("/quoted").c_str()), eHttpMethod_GET, String(), 5, headers, response));
        EXPECT_EQ(response.mStatusCode, 304);
        EXPECT_STREQ(response.mError.c_str(), "FetchString Empty Result"); }
}

TEST_F(HttpClientTest, DownloadsWithResumptionAndDigest) {
    const std::string content = HttpTestContent(100000);
    mServer.Route("/file", [&](const LoopbackRequest& request) { return LoopbackReply::Serve(request, content); });
    HttpResponse whole;
    ASSERT_TRUE(Download("/file", "whole.bin", 0, whole)) << whole.mError.c_str();
    EXPECT_EQ(ReadFile("whole.bin"), content);
    EXPECT_FALSE(FileExists("whole.bin.part"));
    const std::string digest = whole.mBody.c_str();
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(whole.mPayloadBytes, 100000);

    { // A complete file of the expected size: its digest, no request.
        size_t before = mServer.GetRequestCount();
        HttpResponse response;
        ASSERT_TRUE(Download("/file", "whole.bin", 100000, response));
        EXPECT_EQ(std::string(response.mBody.c_str()), digest);
        EXPECT_EQ(mServer.GetRequestCount(), before); }
    { // A ".part" file of k bytes continues from k; the digest covers the whole file.
        WriteFile("resumed.bin.part", content.substr(0, 4321));
        HttpResponse response;
        ASSERT_TRUE(Download("/file", "resumed.bin", 100000, response)) << response.mError.c_str();
        EXPECT_EQ(mServer.GetRequests().back().Header("range"), "bytes=4321-");
        EXPECT_EQ(std::string(response.mBody.c_str()), digest);
        EXPECT_EQ(ReadFile("resumed.bin"), content);
        EXPECT_FALSE(FileExists("resumed.bin.part")); }
    { // A ".part" longer than the file starts over from byte 0.
        WriteFile("long.bin.part", std::string(200000, 'z'));
        HttpResponse response;
        ASSERT_TRUE(Download("/file", "long.bin", 100000, response));
        EXPECT_FALSE(mServer.GetRequests().back().HasHeader("range"));
        EXPECT_EQ(ReadFile("long.bin"), content); }
    { // An error page never lands in the file; its first bytes are the preview.
        HttpResponse response;
        response.mBody.reserve(64);
        EXPECT_FALSE(Download("/nothing", "missing.bin", 100, response));
        EXPECT_STREQ(response.mError.c_str(), "Http Status: 404");
        EXPECT_STREQ(response.mBody.c_str(), "not found");
        EXPECT_FALSE(FileExists("missing.bin"));
        EXPECT_FALSE(FileExists("missing.bin.part")); }
}

TEST_F(HttpClientTest, ADroppedDownloadResumesFromItsPartFile) {
    const std::string content = HttpTestContent(50000);
    std::atomic<bool> drop{true};
    mServer.Route("/file", [&](const LoopbackRequest& request) {
        LoopbackReply reply = LoopbackReply::Serve(request, content);
        if (drop.exchange(false))
            reply.mDropAfter = 20000;
        return reply;
    });
    HttpResponse response;
    EXPECT_FALSE(Download("/file", "game.bin", 50000, response));
    EXPECT_STREQ(response.mError.c_str(), "Curl Error Code: 18");
    EXPECT_EQ(ReadFile("game.bin.part"), content.substr(0, 20000));
    EXPECT_FALSE(FileExists("game.bin"));
    Rescan();
    ASSERT_TRUE(Download("/file", "game.bin", 50000, response)) << response.mError.c_str();
    EXPECT_EQ(mServer.GetRequests().back().Header("range"), "bytes=20000-");
    EXPECT_EQ(ReadFile("game.bin"), content);
}

TEST_F(HttpClientTest, ProgressAbortAndLowSpeedAbort) {
    mServer.Route("/slow", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, std::string(400, 'x'));
        reply.mSlowChunkBytes = 10;
        reply.mSlowDelayMs = 100;
        return reply;
    });
    HttpResponse response;
    auto abort = [](void*, uint64_t, uint64_t) { return true; };
    EXPECT_FALSE(Download("/slow", "a.bin", 0, response, abort));
    EXPECT_STREQ(response.mError.c_str(), "Curl Error Code: 42");

    HttpClientSettings settings;
    settings.mLowSpeedLimit = 1000;
    settings.mLowSpeedTime = 1;
    HttpClient::SetSettings(settings);
    EXPECT_FALSE(Download("/slow", "b.bin", 0, response));
    EXPECT_STREQ(response.mError.c_str(), "Curl Error Code: 28");
}

TEST_F(HttpClientTest, UploadsAResourceWithItsDigest) {
    mServer.Route("/up", [](const LoopbackRequest& request) {
        return LoopbackReply::Text(request.mBody == "abc" ? 201 : 400, "stored");
    });
    WriteFile("save.bin", "abc");
    HttpResponse response;
    Map<String, String> headers;
    String url(mServer.Url("/up").c_str());
    ASSERT_TRUE(HttpPushFile(url, mpLocation, String("save.bin"), 3, headers, response, nullptr, nullptr));
    EXPECT_STREQ(response.mBody.c_str(), kMd5OfAbc);
    LoopbackRequest request = mServer.GetRequests().back();
    EXPECT_EQ(request.mMethod, "PUT");
    EXPECT_TRUE(request.mbChunked);
    EXPECT_EQ(request.Header("content-type"), "application/octet-stream");
    EXPECT_EQ(request.Header("accept"), "application/json");
    { // Missing resource, empty size or no location: nothing is sent.
        size_t before = mServer.GetRequestCount();
        EXPECT_FALSE(HttpPushFile(url, mpLocation, String("gone.bin"), 3, headers, response, nullptr, nullptr));
        EXPECT_STREQ(response.mError.c_str(), "ErrorFile");
        EXPECT_FALSE(HttpPushFile(url, mpLocation, String("save.bin"), 0, headers, response, nullptr, nullptr));
        EXPECT_FALSE(HttpPushFile(url, nullptr, String("save.bin"), 3, headers, response, nullptr, nullptr));
        EXPECT_EQ(mServer.GetRequestCount(), before); }
}

TEST_F(HttpClientTest, ShutdownRefusesNewTransfersAndWaitsForRunningOnes) {
    mServer.Route("/slow", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, std::string(2000, 'x'));
        reply.mSlowChunkBytes = 10;
        reply.mSlowDelayMs = 50;
        return reply;
    });
    std::atomic<bool> started{false};
    HttpResponse running;
    std::thread download([&] {
        Download("/slow", "slow.bin", 0, running, [](void* user, uint64_t, uint64_t) {
            static_cast<std::atomic<bool>*>(user)->store(true);
            return false;
        }, &started);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    HttpClient::Destroy();  // the file transfer sees the flag and aborts
    download.join();
    EXPECT_STREQ(running.mError.c_str(), "Curl Error Code: 42");
    EXPECT_EQ(HttpClient::Get(), nullptr);

    HttpResponse untouched;
    untouched.mBody = "same";
    Map<String, String> headers;
    EXPECT_FALSE(Fetch("/slow", untouched));
    EXPECT_FALSE(HttpRequestFile(String("http://127.0.0.1:1/"), mpLocation, String("x"), 0, headers, untouched, nullptr, nullptr));
    EXPECT_STREQ(untouched.mBody.c_str(), "same");
    EXPECT_TRUE(untouched.mError.empty());
    EXPECT_TRUE(headers.empty());
}

TEST_F(HttpClientTest, TlsVerificationIsAlwaysOn) {
    LoopbackTlsIdentity trusted, unknown, wrongHost, expired;
    ASSERT_TRUE(trusted.Make(mFolder.GetPath(), "trusted"));
    ASSERT_TRUE(unknown.Make(mFolder.GetPath(), "unknown"));
    ASSERT_TRUE(wrongHost.Make(mFolder.GetPath(), "wronghost", {"elsewhere.test", false}));
    ASSERT_TRUE(expired.Make(mFolder.GetPath(), "expired", {"localhost", true}));
    HttpClientSettings settings;
    settings.mCaFile = trusted.mCaFile.c_str();
    HttpClient::SetSettings(settings);
    struct Case {
        const char* mName;
        const LoopbackTlsIdentity* mpIdentity;
        bool mbCaTrusted;
        const char* mError;
    };
    const Case cases[] = {
        {"trusted", &trusted, true, ""},
        {"unknown authority", &unknown, false, "FetchString Curl Error Code: 60"},
        {"wrong host name", &wrongHost, true, "FetchString Curl Error Code: 60"},
        {"expired", &expired, true, "FetchString Curl Error Code: 60"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mName);
        // Each server's own authority is the one trusted, except for the unknown one.
        settings.mCaFile = (test.mbCaTrusted ? test.mpIdentity : &trusted)->mCaFile.c_str();
        HttpClient::SetSettings(settings);
        LoopbackHttpServer server(test.mpIdentity);
        server.Route("/s", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "secure"); });
        HttpResponse response;
        Map<String, String> headers;
        // A generous limit: a TLS handshake in the sanitizer build on a loaded machine takes seconds.
        bool ok = HttpFetchString(String(server.Url("/s").c_str()), eHttpMethod_GET, String(), 60, headers, response);
        EXPECT_EQ(ok, test.mError[0] == '\0');
        EXPECT_STREQ(response.mError.c_str(), test.mError);
    }
}

namespace {

// The items of every finished event, by name.
class HttpEventRecorder : public EventLog {
public:
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        std::vector<std::pair<Symbol, EventDataItem>> items;
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext)
                items.emplace_back(group->mName, *item);
        mEvents.push_back(items);
        return 1;
    }
    const EventDataItem* Find(size_t event, const char* name) const {
        for (const auto& [itemName, item] : mEvents.at(event))
            if (itemName == Symbol(name))
                return &item;
        return nullptr;
    }
    std::vector<std::vector<std::pair<Symbol, EventDataItem>>> mEvents;
};

}  // namespace

TEST_F(HttpClientTest, EveryTransferIsAnEvent) {
    EventLog_Initialize();
    {
        HttpEventRecorder recorder;
        mServer.Route("/ok", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "ok"); });
        mServer.Route("/fail", [](const LoopbackRequest&) { return LoopbackReply::Text(503, "busy"); });
        HttpResponse response;
        ASSERT_TRUE(Fetch("/ok", response, eHttpMethod_POST, String("{}")));
        EXPECT_FALSE(Fetch("/fail", response));
        EXPECT_FALSE(Download("/ok", "f.bin", 0, response, [](void*, uint64_t, uint64_t) { return true; }));
        ASSERT_EQ(recorder.mEvents.size(), 3u);

        // The items in the order they were added (the event keeps its newest group first):
        // what the transfer was, then how it went.
        std::vector<Symbol> order;
        for (const auto& entry : recorder.mEvents.at(0))
            order.insert(order.begin(), entry.first);
        const std::vector<Symbol> head = {Symbol("event category"), Symbol("Http URL"), Symbol("Http Method"),
                                          Symbol("Http Elapsed Time")};
        ASSERT_GE(order.size(), head.size());
        EXPECT_EQ(std::vector<Symbol>(order.begin(), order.begin() + head.size()), head);
        EXPECT_EQ(recorder.Find(0, "event category")->GetSymbol(), Symbol("HTTP"));
        EXPECT_EQ(recorder.Find(0, "Http URL")->GetSymbol(), Symbol(String(mServer.Url("/ok").c_str())));
        EXPECT_EQ(recorder.Find(0, "Http Method")->GetSymbol(), Symbol("POST"));
        EXPECT_EQ(recorder.Find(0, "Http Response Code")->AsInt(), 200);
        EXPECT_EQ(recorder.Find(0, "Http Response Code")->mSeverity, 10);
        EXPECT_NE(recorder.Find(0, "Http Elapsed Time"), nullptr);
        for (const char* name : {"ms name lookup", "ms connect", "ms start transfer", "ms total elapsed", "payload bytes",
                                 "payload bytes/second"})
            EXPECT_EQ(recorder.Find(0, name)->mSeverity, 0) << name;
        EXPECT_EQ(recorder.Find(0, "payload bytes")->AsInt(), 2);  // the POST body sent
        EXPECT_EQ(recorder.Find(0, "Http Curl Error"), nullptr);
        // A failure status is severity 20.
        EXPECT_EQ(recorder.Find(1, "Http Response Code")->AsInt(), 503);
        EXPECT_EQ(recorder.Find(1, "Http Response Code")->mSeverity, 20);
        // A libcurl error: its code, no statistics.
        EXPECT_EQ(recorder.Find(2, "Http File Request")->GetSymbol(), Symbol("f.bin"));
        EXPECT_EQ(recorder.Find(2, "Http Curl Error")->AsInt(), 42);
        EXPECT_EQ(recorder.Find(2, "payload bytes"), nullptr);
    }
    EventLog_Shutdown();
}

// The logs are stored and uploaded: an address keeps no credentials, query or fragment there.
TEST_F(HttpClientTest, TheEventLogsAddressesWithoutTheirSecrets) {
    EventLog_Initialize();
    {
        HttpEventRecorder recorder;
        mServer.Route("/file", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "ok"); });
        const std::string plain = mServer.Url("/file");
        const std::string withUser = "http://player:pw@" + plain.substr(std::string("http://").size());
        HttpResponse response;
        Map<String, String> headers;
        for (const std::string& url : {plain + "?signature=s3cr3t&expires=9", withUser + "#part", plain})
            ASSERT_TRUE(HttpFetchString(String(url.c_str()), eHttpMethod_GET, String(), 5, headers, response)) << url;
        ASSERT_EQ(recorder.mEvents.size(), 3u);
        for (size_t event = 0; event < 3; ++event)
            EXPECT_EQ(recorder.Find(event, "Http URL")->GetSymbol(), Symbol(String(plain.c_str()))) << event;
        // The request itself still carries its query.
        EXPECT_EQ(mServer.GetRequests().at(0).mTarget, "/file?signature=s3cr3t&expires=9");
    }
    EventLog_Shutdown();
}

TEST_F(HttpClientTest, ShutdownWaitsForBracketedRequests) {
    HttpPendingRequestBegin();
    std::atomic<bool> destroyed{false};
    std::thread shutdown([&] {
        HttpClient::Destroy();
        destroyed = true;
    });
    while (!HttpClient::IsShuttingDown())
        std::this_thread::yield();
    // New transfers are refused while the bracketed request keeps the client alive.
    HttpResponse response;
    EXPECT_FALSE(Fetch("/any", response));
    EXPECT_EQ(mServer.GetRequestCount(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(destroyed);
    EXPECT_NE(HttpClient::Get(), nullptr);
    HttpPendingRequestEnd();
    shutdown.join();
    EXPECT_EQ(HttpClient::Get(), nullptr);
}

// Quitting while requests hang on a server that never answers: each transfer aborts within a
// second or so, with a console line naming what was abandoned, whatever its own time-out.
TEST_F(HttpClientTest, QuittingAbandonsHangingRequests) {
    mServer.Route("/silent", [](const LoopbackRequest&) { return LoopbackReply::Silence(); });
    ConsoleCapture console;
    HttpResponse fetched, downloaded;
    std::thread fetch([&] { Fetch("/silent?token=secret", fetched, eHttpMethod_GET, String(), 600); });
    std::thread download([&] { Download("/silent", "hang.bin", 0, downloaded); });
    ASSERT_TRUE(HttpTestWaitFor([&] { return mServer.GetRequestCount() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    HttpClient::Destroy();
    // Within the quit wait, plus a margin for a loaded machine; far below the fetch's 600 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(HttpClient::GetSettings().mQuitWaitMs) + std::chrono::seconds(10));
    fetch.join();
    download.join();
    EXPECT_EQ(HttpClient::Get(), nullptr);
    EXPECT_STREQ(fetched.mError.c_str(), "FetchString Curl Error Code: 42");
    EXPECT_STREQ(downloaded.mError.c_str(), "Curl Error Code: 42");
    const std::string line = "HTTP: quitting abandoned the request to " + mServer.Url("/silent");
    EXPECT_EQ(console.CountContaining(line.c_str()), 2);
    EXPECT_FALSE(console.Contains("secret"));  // the query stays off the console
}

// What stays in flight past the quit wait (here a bracketed request that never ends) is
// abandoned with a line: the wait has a limit. Starting the client again while the request
// runs keeps it counted, so the quit still waits for it.
TEST_F(HttpClientTest, TheQuitWaitHasALimit) {
    HttpClientSettings settings;
    settings.mQuitWaitMs = 200;
    HttpClient::SetSettings(settings);
    ConsoleCapture console;
    HttpPendingRequestBegin();
    HttpClient::Create();
    const auto start = std::chrono::steady_clock::now();
    HttpClient::Destroy();
    // The quit wait, plus a margin for a loaded machine: the request itself never ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(settings.mQuitWaitMs) + std::chrono::seconds(10));
    EXPECT_EQ(HttpClient::Get(), nullptr);
    EXPECT_TRUE(console.Contains("HTTP: quitting abandoned 1 requests and 0 transfers still running after 200 ms"));
    HttpPendingRequestEnd();
}

// Signed requests follow their redirects hop by hop: a 303 (or a 301/302 to a POST) is followed
// with GET, a 307 keeps the method, and every hop counts against the request's one time-out.
TEST_F(HttpClientTest, SignedRedirectsChangeMethodAsBrowsersDoAndShareTheTimeOut) {
    mServer.Route("/m", [](const LoopbackRequest& request) { return LoopbackReply::Text(200, request.mMethod); });
    for (int32_t status : {301, 302, 303, 307})
        mServer.Route("/to-m-" + std::to_string(status),
                      [this, status](const LoopbackRequest&) { return LoopbackReply::Redirect(status, mServer.Url("/m")); });
    Map<String, String> headers;
    headers["X-KVG-token"] = "t";
    struct Case {
        int32_t mStatus;
        HttpMethod mMethod;
        const char* mExpected;
    };
    for (const Case& c : {Case{303, eHttpMethod_POST, "GET"}, Case{302, eHttpMethod_POST, "GET"},
                          Case{301, eHttpMethod_POST, "GET"}, Case{307, eHttpMethod_POST, "POST"},
                          Case{303, eHttpMethod_PUT, "GET"}}) {
        HttpResponse response;
        ASSERT_TRUE(Fetch(("/to-m-" + std::to_string(c.mStatus)).c_str(), response, c.mMethod, String("body"), 5,
                          headers))
            << c.mStatus << " " << response.mError.c_str();
        EXPECT_STREQ(response.mBody.c_str(), c.mExpected) << c.mStatus;
    }

    // Two hops of 1.5 s each under a time-out of 2 s: the second runs out of the time left.
    mServer.Route("/slow-hop", [this](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Redirect(302, mServer.Url("/slow-end"));
        reply.mDelayMs = 1500;
        return reply;
    });
    mServer.Route("/slow-end", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "late");
        reply.mDelayMs = 1500;
        return reply;
    });
    HttpResponse response;
    EXPECT_FALSE(Fetch("/slow-hop", response, eHttpMethod_GET, String(), 2, headers));
    EXPECT_STREQ(response.mError.c_str(), "FetchString Curl Error Code: 28");
}

// A DELETE follows a redirect within its own scheme, host and port, still as DELETE with its
// body; a redirect to another port is not followed, and its 3xx status is the outcome.
TEST_F(HttpClientTest, ADeleteFollowsRedirectsOnlyWithinItsOrigin) {
    LoopbackHttpServer other;
    ASSERT_TRUE(other.IsRunning());
    const auto echo = [](const LoopbackRequest& request) {
        return LoopbackReply::Text(200, request.mMethod + ":" + request.mBody);
    };
    mServer.Route("/m", echo);
    other.Route("/m", echo);
    mServer.Route("/here", [this](const LoopbackRequest&) { return LoopbackReply::Redirect(307, mServer.Url("/m")); });
    mServer.Route("/see", [this](const LoopbackRequest&) { return LoopbackReply::Redirect(303, mServer.Url("/m")); });
    mServer.Route("/away", [&other](const LoopbackRequest&) { return LoopbackReply::Redirect(307, other.Url("/m")); });

    HttpResponse response;
    ASSERT_TRUE(Fetch("/here", response, eHttpMethod_DELETE, String("gone"))) << response.mError.c_str();
    EXPECT_STREQ(response.mBody.c_str(), "DELETE:gone");
    ASSERT_TRUE(Fetch("/see", response, eHttpMethod_DELETE, String("gone"))) << response.mError.c_str();
    EXPECT_STREQ(response.mBody.c_str(), "GET:");

    response.mBody = "kept";
    EXPECT_FALSE(Fetch("/away", response, eHttpMethod_DELETE, String("gone")));
    EXPECT_EQ(response.mStatusCode, 307);
    EXPECT_STREQ(response.mError.c_str(), "Http Status: 307; ");
    EXPECT_STREQ(response.mBody.c_str(), "kept");
    EXPECT_EQ(other.GetRequestCount(), 0u);
    // Other methods still follow it.
    ASSERT_TRUE(Fetch("/away", response, eHttpMethod_POST, String("p")));
    EXPECT_STREQ(response.mBody.c_str(), "POST:p");
}
