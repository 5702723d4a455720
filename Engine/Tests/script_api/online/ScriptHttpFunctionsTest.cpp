/*
 * Runs the HTTP, JSON and document functions of the script API against servers on the local
 * machine. Script requests come in two kinds: the AndWait functions suspend a script thread until
 * the reply is there, the Async functions return at once and call a named Lua function later. Both
 * need the main loop, which Pump plays while a test waits. Results travel back through the Lua
 * globals gResult and gCalls, which RunChunk reads as text. Replies with an error, stalled servers
 * and quitting are covered as well as plain successes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <lua.hpp>

#include "core/tlsf/StringHeap.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "online/OnlineTestWorld.h"
#include "scene/SceneTestGame.h"
#include "script/sleep/ScriptSleepHandler.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptThread.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The script world with the HTTP functions, a loopback server with a few routes, the
// "bulkresource" fake and the network resource manager.
class ScriptHttpFunctionsTest : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mWorld.Start();
        LoopbackHttpServer& server = mWorld.mServer;
        server.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
        server.Route("/missing", [](const LoopbackRequest&) { return LoopbackReply::Text(404, "x"); });
        server.Route("/fail", [](const LoopbackRequest&) { return LoopbackReply::Text(500, "oops"); });
        // Sends back method, body and Accept header joined by colons, so a test can read off what
        // the client really sent.
        server.Route("/echo", [](const LoopbackRequest& request) {
            return LoopbackReply::Text(200, request.mMethod + ":" + request.mBody + ":" + request.Header("accept"));
        });
        // The connection ends after 100 of the 4000 bytes, which curl reports as a partial
        // transfer, code 18.
        server.Route("/cut", [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::Text(200, std::string(4000, 'z'));
            reply.mDropAfter = 100;
            return reply;
        });
        // The delay of 1.5 s lies just above the 1 s time-out that the test passes, so the request
        // times out without a long wait.
        server.Route("/slow", [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::Text(200, "late");
            reply.mDelayMs = 1500;
            return reply;
        });
        // Several documents in one reply; the header gives the text their keys start with. "K_b"
        // stands before "K_a" on purpose, so that picking by name and picking by position give
        // different results.
        server.Route("/docs", [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::Text(
                200, "{\"K_b\":{\"second\":2},\"K_a\":{\"first\":1},\"K_manifest\":{\"doclist\":[]}}");
            reply.mHeaders.emplace_back("X-KVG-itemKey", "K_");
            return reply;
        });
        RunChunk("gResult = nil gCalls = 0");
    }
    // The client's settings are global, so the short limits of one test would otherwise reach the
    // next. The orphan poll comes after the world has stopped and before the script world goes, so
    // that handlers whose requests have ended can be dropped.
    void TearDown() override {
        mWorld.Stop();
        HttpClient::SetSettings(HttpClientSettings());
        ScriptSleepHandler::PollOrphans();
        SceneTestGame::TearDown();
    }
    // One turn of the main loop: resume script threads, run the calls queued for scripts, then
    // drop finished handlers. It is static so that it can be passed to WaitFor as a plain
    // function.
    static void Pump() {
        lua_State* L = ScriptManager::GetState();
        ScriptManager::UpdateThreads(L);
        ScriptManager::RunQueuedCalls(L);
        ScriptSleepHandler::PollOrphans();
    }
    // Runs `call` (an expression of Lua) in a script thread and answers its results joined by
    // '|' once the thread ended.
    std::string InThread(const std::string& call) {
        // Clears the result of an earlier call, which would otherwise end the wait below at once.
        RunChunk("gResult = nil");
        // table.pack keeps the number of results in r.n, so a nil in front does not cut the list
        // short: nil, 404 and a text become "nil|404|text". tostring is needed because
        // table.concat refuses nil.
        const std::string chunk = "ThreadStart(function() local r = table.pack(" + call +
                                  ") local t = {} for i = 1, r.n do t[i] = tostring(r[i]) end "
                                  "gResult = table.concat(t, '|') end)";
        EXPECT_EQ(RunChunk(chunk.c_str()).rfind("error", 0), std::string::npos) << chunk;
        // An unset gResult reads as "nil". A call whose only result is nil looks just the same, so
        // such a call cannot be run through this helper.
        EXPECT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gResult") != "nil"; }, &Pump)) << call;
        return RunChunk("return gResult");
    }
    // Includes the single quotes, so the result can be pasted into a chunk as a Lua string.
    std::string Url(const char* path) const { return "'" + mWorld.Url(path) + "'"; }

    OnlineTestWorld mWorld;
};

}  // namespace

// A success gives the body alone. A failure gives nil, the HTTP status and an error text; the
// status is 0 when curl failed, even if part of a reply had arrived.
TEST_F(ScriptHttpFunctionsTest, WaitingRequestsResumeWithTheReplyOrTheFailure) {
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/hello") + ")"), "hello");
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/missing") + ")"), "nil|404|Http Status: 404; x");
    EXPECT_EQ(InThread("HttpSignedGetAndWait(" + Url("/fail") + ")"), "nil|500|Http Status: 500; oops");
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/cut") + ")"), "nil|0|FetchString Curl Error Code: 18");
    // Curl's code 28 is a time-out.
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/slow") + ", 1)"), "nil|0|FetchString Curl Error Code: 28");
    // Body as argument 2 and time-out as argument 3; a header table replaces "Accept".
    EXPECT_EQ(InThread("HttpPostAndWait(" + Url("/echo") + ", 'data', 5, {Accept = 'text/plain'})"),
              "POST:data:text/plain");
    // Without a header table the request asks for application/json.
    EXPECT_EQ(InThread("HttpDeleteAndWait(" + Url("/echo") + ", 'gone')"), "DELETE:gone:application/json");
    { // A delete is not sent on to another port; the script gets the redirect's status.
        // The route holds a reference to this server, so "/away" must not be requested after the
        // block ends.
        LoopbackHttpServer other;
        mWorld.mServer.Route("/away", [&other](const LoopbackRequest&) { return LoopbackReply::Redirect(308, other.Url("/echo")); });
        EXPECT_EQ(InThread("HttpDeleteAndWait(" + Url("/away") + ", 'gone')"), "nil|308|Http Status: 308; ");
        // Proves that the redirect was not followed; the status alone would not rule out a second
        // request.
        EXPECT_EQ(other.GetRequestCount(), 0u);
    }
    // A time-out need not be a whole number.
    EXPECT_EQ(InThread("HttpSignedPostAndWait(" + Url("/echo") + ", 'b', 2.9)"), "POST:b:application/json");
    // A multi-document reply gives the first document in name order.
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/docs") + ")"), "{\"first\":1}");
    // A port nobody listens on.
    const std::string closed = "'http://127.0.0.1:1/'";
    // Curl's code 7 means that no connection could be made.
    EXPECT_EQ(InThread("HttpGetAndWait(" + closed + ")"), "nil|0|FetchString Curl Error Code: 7");
}

// A waiting request's texts and headers end before the thread yields: the string heap holds
// as much after a few hundred waiting calls as before them (a yield is a long jump, which
// runs no destructor).
TEST_F(ScriptHttpFunctionsTest, WaitingRequestsLeaveTheStringHeapAsTheyFoundIt) {
    // Long enough for a buffer of its own in the string heap, and the header table's too.
    const std::string url = Url(("/hello?pad=" + std::string(120, 'p')).c_str());
    mWorld.mServer.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
    // The loop is one Lua function that returns "done", so InThread gets a result it can tell from
    // nil. %d is filled in by run.
    const std::string loop = "function() for i = 1, %d do HttpPostAndWait(" + url +
                             ", string.rep('b', 80), 5, {Custom = string.rep('h', 60)}) end return 'done' end";
    auto run = [&](int calls) {
        std::string call = "(" + loop + ")()";
        call.replace(call.find("%d"), 2, std::to_string(calls));
        return InThread(call);
    };
    // Two calls first, so that memory set up once is already part of the starting figure.
    ASSERT_EQ(run(2), "done");  // the client's and the thread's first-use state
    const uint64_t before = StringHeap::GetBytesInUse();
    // The URL, the 80-byte body and the 60-byte header value come to more than 260 bytes a call.
    // Lost in 300 calls, that is over 78,000 bytes, far above the 4096 allowed for noise.
    ASSERT_EQ(run(300), "done");
    // The 2 warm-up calls plus 300. Without this check the heap figure could look good simply
    // because requests never left.
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), 302u);
    // A leak would lose at least three buffers a call (URL, body, header value).
    EXPECT_LT(StringHeap::GetBytesInUse(), before + 4096) << "before " << before;
}

// Servers that fail in every way end the request with its error, and the game plays on. The
// limits are short here: the stalling server would wait 30 s, the silent one never answers.
TEST_F(ScriptHttpFunctionsTest, FailingServersEndRequestsWithTheirErrors) {
    // Routes are added to the running server; the client's limits are set before the first request
    // that depends on them.
    LoopbackHttpServer& server = mWorld.mServer;
    server.Route("/stall", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::Text(200, "late");
        reply.mDelayMs = 30000;
        return reply;
    });
    // The head lacks the blank line that ends it, so the client never gets to the body and only
    // its time-out can end the request.
    server.Route("/endless-head", [](const LoopbackRequest&) {
        return LoopbackReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: 1\r\n", 30000);
    });
    server.Route("/big", [](const LoopbackRequest&) { return LoopbackReply::Text(200, std::string(4096, 'b')); });
    server.Route("/damaged", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "{\"a\": [1, 2"); });
    server.Route("/silent", [](const LoopbackRequest&) { return LoopbackReply::Silence(); });
    HttpClientSettings settings;
    // "/big" sends 4096 bytes against this limit. "/cut" delivers only 100 before it breaks off,
    // so it still fails as a partial transfer and not for its size.
    settings.mMaxReplyBytes = 1024;
    settings.mDefaultTimeout = 1;
    HttpClient::SetSettings(settings);
    struct Case {
        const char* mCall;
        const char* mPath;
        const char* mResult;
    };
    // Code 23 is curl's write error, which it gives when the receiving side does not accept the
    // data. The damaged JSON is a success at this level: the body is passed on as it came, and
    // only parsing it fails.
    const Case cases[] = {
        {"HttpGetAndWait(%s)", "/cut", "nil|0|FetchString Curl Error Code: 18"},
        {"HttpGetAndWait(%s, 1)", "/stall", "nil|0|FetchString Curl Error Code: 28"},
        {"HttpPostAndWait(%s, 'x', 1)", "/endless-head", "nil|0|FetchString Curl Error Code: 28"},
        {"HttpGetAndWait(%s)", "/big", "nil|0|FetchString Curl Error Code: 23"},
        // A time-out of none is the client's default (1 s here, 30 s in a game).
        {"HttpGetAndWait(%s, 0)", "/silent", "nil|0|FetchString Curl Error Code: 28"},
        {"HttpSignedGetAndWait(%s, -1)", "/silent", "nil|0|FetchString Curl Error Code: 28"},
        {"HttpGetAndWait(%s)", "/damaged", "{\"a\": [1, 2"},
    };
    ConsoleCapture console;
    for (const Case& test : cases) {
        std::string call = test.mCall;
        // The path becomes a quoted URL in place of %s; the other arguments stay as written in the
        // row.
        call.replace(call.find("%s"), 2, Url(test.mPath));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(InThread(call), test.mResult) << call;
        // The 1 s default time-out, plus a margin for a loaded machine; well below the usual 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(16)) << call;
    }
    // The damaged reply, parsed as a script does next: nil and the parse error's line.
    RunChunk("gDamaged = nil");
    // The body stays in a Lua global of its own, so HttpParseJson gets exactly the string the
    // request returned.
    RunChunk(("ThreadStart(function() gDamaged = HttpGetAndWait(" + Url("/damaged") + ") end)").c_str());
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gDamaged") != "nil"; }, &Pump));
    EXPECT_EQ(RunChunk("return HttpParseJson(gDamaged)"), "nil");
    EXPECT_TRUE(console.Contains("HttpParseJson: parse error"));
    // After all these failures an ordinary request still succeeds, under the same short limits.
    EXPECT_EQ(InThread("HttpGetAndWait(" + Url("/hello") + ")"), "hello");
}

// Quitting while script requests hang (no time-out given, on a server that never answers)
// takes a few seconds at most; the waiting thread resumes with the abort's error.
TEST_F(ScriptHttpFunctionsTest, QuittingAbandonsHangingScriptRequests) {
    mWorld.mServer.Route("/silent", [](const LoopbackRequest&) { return LoopbackReply::Silence(); });
    ConsoleCapture console;
    // InThread would block until the result is there, but this thread has to be still waiting when
    // the client quits. The three results are therefore joined by hand.
    RunChunk(("ThreadStart(function() local r = table.pack(HttpGetAndWait(" + Url("/silent") +
              ", 0)) gResult = tostring(r[1]) .. '|' .. tostring(r[2]) .. '|' .. tostring(r[3]) end)").c_str());
    RunChunk("function OnSilent(body) gCalls = gCalls + 1 end");
    // The second kind of request hangs next to the first, so quitting has to deal with both.
    RunChunk(("HttpGetAsync(" + Url("/silent") + ", 'OnSilent', 0)").c_str());
    // Both requests must have reached the server before the client goes, or the test would not
    // show that running transfers are abandoned.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 2; }, &Pump));
    const auto start = std::chrono::steady_clock::now();
    HttpClient::Destroy();
    // Within the quit wait, plus a margin for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(HttpClient::GetSettings().mQuitWaitMs) + std::chrono::seconds(10));
    // One line for each of the two requests.
    EXPECT_EQ(console.CountContaining("HTTP: quitting abandoned the request to"), 2);
    // The waiting thread is not resumed by Destroy itself as far as the script can see; it takes
    // turns of the main loop until gResult is set. Code 42 is curl's code for a transfer stopped
    // by a callback.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gResult") != "nil"; }, &Pump));
    EXPECT_EQ(RunChunk("return gResult"), "nil|0|FetchString Curl Error Code: 42");
}

TEST_F(ScriptHttpFunctionsTest, AsynchronousRequestsCallTheirFunctionOnTheMainThread) {
    // Replies may arrive in any order, so the bodies are collected and sorted before they are
    // compared.
    RunChunk("gBodies = {} function OnReply(body) gCalls = gCalls + 1 gBodies[#gBodies + 1] = body end");
    RunChunk(("HttpGetAsync(" + Url("/hello") + ", 'OnReply')").c_str());
    // The Async functions take the function name second and the time-out third, with the body
    // after them, unlike the AndWait forms.
    RunChunk(("HttpPostAsync(" + Url("/echo") + ", 'OnReply', 5, 'p')").c_str());
    RunChunk(("HttpDeleteAsync(" + Url("/echo") + ", 'OnReply', 5, 'd', {})").c_str());
    RunChunk(("HttpSignedGetAsync(" + Url("/docs") + ", 'OnReply')").c_str());
    // A failed request calls its function too, with an empty body. It sorts first, which is why
    // the expected text starts with a comma.
    RunChunk(("HttpSignedPostAsync(" + Url("/missing") + ", 'OnReply', 5, 'q')").c_str());
    RunChunk(("HttpGetAsync(" + Url("/hello") + ", '')").c_str());  // runs, calls nothing
    // Five calls for six requests, since the one with the empty function name has nobody to tell.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gCalls") == "5"; }, &Pump));
    EXPECT_EQ(RunChunk("table.sort(gBodies) return table.concat(gBodies, ',')"),
              ",DELETE:d:application/json,POST:p:application/json,hello,{\"first\":1}");
    // The sixth request gives no sign in Lua, so the server's count is the only way to see that it
    // ran.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 6; }));
}

TEST_F(ScriptHttpFunctionsTest, EngineHeadersFollowTheArgumentCount) {
    // Each request is awaited before the next is sent, so they never overlap.
    RunChunk(("HttpGetAsync(" + Url("/hello") + ", '', 5, {}, false)").c_str());  // five arguments
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 1; }));
    RunChunk(("HttpSignedGetAsync(" + Url("/hello") + ", '')").c_str());
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 2; }));
    RunChunk(("HttpGetAsync(" + Url("/hello") + ", '', 5, {Custom = 7})").c_str());
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mServer.GetRequestCount() == 3; }));
    const std::vector<LoopbackRequest> requests = mWorld.mServer.GetRequests();
    // Header names are compared in lower case. rfind with position 0 can match only at the start,
    // which makes it a test for the prefix.
    auto hasEngineHeaders = [](const LoopbackRequest& request) {
        for (const auto& header : request.mHeaders)
            if (header.first.rfind("x-kvg-", 0) == 0)
                return true;
        return false;
    };
    int withHeaders = 0;
    for (const LoopbackRequest& request : requests) {
        withHeaders += hasEngineHeaders(request) ? 1 : 0;
        // A number in the header table is sent as its text. The check sits behind HasHeader
        // because only the third request carries this header.
        if (request.HasHeader("custom")) {
            EXPECT_EQ(request.Header("custom"), "7");
        }
    }
    // Exactly one of the three argument lists leads to the engine's own headers.
    EXPECT_EQ(withHeaders, 1);
}

TEST_F(ScriptHttpFunctionsTest, MissingArgumentsAreScriptErrorsNeverCrashes) {
    // select('#', ...) counts results, so 0 means that the call returned nothing, which printing
    // alone could not tell from nil.
    for (const char* name : {"HttpGetAsync", "HttpPostAsync", "HttpDeleteAsync", "HttpSignedGetAsync",
                             "HttpSignedPostAsync"})
        EXPECT_EQ(RunChunk((std::string("return select('#', ") + name + "())").c_str()), "0") << name;
    for (const char* name : {"HttpGetAndWait", "HttpPostAndWait", "HttpDeleteAndWait", "HttpSignedGetAndWait",
                             "HttpSignedPostAndWait"})
        EXPECT_EQ(RunChunk((std::string("return ") + name + "()").c_str()), "nil") << name;
    {  // A waiting request outside a script thread: nothing waits, the script goes on, and the
       // handler lives on until its transfer ended.
        ConsoleCapture console;
        // The main script cannot be suspended, so the call returns no values at once while the
        // request goes on.
        EXPECT_EQ(RunChunk(("return select('#', HttpGetAndWait(" + Url("/hello") + "))").c_str()), "0");
        EXPECT_TRUE(console.Contains("HttpGetAndWait outside a script thread does not wait"));
        // The handler is left without a thread; Pump polls until its transfer has ended and the
        // count is back at zero. Ending the test earlier would leave it to TearDown.
        EXPECT_TRUE(OnlineTestWorld::WaitFor([] { return ScriptSleepHandler::GetOrphanCount() == 0; }, &Pump));
    }
    // 0/0 is not a number, and comparisons with it are false, so a time-out like this must not
    // upset the client.
    EXPECT_EQ(RunChunk(("return select('#', HttpGetAsync(" + Url("/hello") + ", '', 0/0))").c_str()), "0");
    EXPECT_EQ(RunChunk("return HttpGetLastError()"), "");
    EXPECT_EQ(RunChunk("return GetKelvaneApplicationID(1, 2)"), "");
    EXPECT_EQ(RunChunk("return select('#', UploadPendingObjectsToServer())"), "0");
    EXPECT_EQ(RunChunk("return select('#', UploadCachedObjectToServer())"), "0");
    EXPECT_EQ(RunChunk("return select('#', UploadCachedObjectToServer('nothing.prop', 'x', true))"), "0");
    EXPECT_EQ(RunChunk("return select('#', SerializeDownloadedObject({}, 5))"), "0");
    // Nothing has been downloaded in this test, so the document functions answer nil or false
    // without raising an error.
    EXPECT_EQ(RunChunk("return DownloadDocumentRetrieve()"), "nil");
    EXPECT_EQ(RunChunk("return SaveDownloadedDocumentAsPropertySet()"), "false");
    EXPECT_EQ(RunChunk("return SaveDownloadedDocumentAsPropertySet('x', 'y.prop')"), "false");
    EXPECT_EQ(RunChunk("return select('#', DownloadDocumentsFromServer(nil, 'not a table'))"), "0");
}

TEST_F(ScriptHttpFunctionsTest, JsonFunctionsRoundTripAndRefuseBadText) {
    // A null element is left out and later ones move up: [1,null,3] becomes {1, 3}, so the length
    // 2 and the second value 3 print as "23".
    EXPECT_EQ(RunChunk("local v = HttpParseJson('[1,null,3]') return #v .. v[2]"), "23");
    // Keys made of digits become numbers and the empty key becomes 0, so a script has to look up
    // v[7], not v["7"].
    EXPECT_EQ(RunChunk("local v = HttpParseJson('{\"7\":1,\"\":2}') return v[7] .. v[0]"), "12");
    EXPECT_EQ(RunChunk("return HttpParseJson('[1,')"), "nil");
    EXPECT_EQ(RunChunk("return HttpParseJson('')"), "nil");
    EXPECT_EQ(RunChunk("return HttpParseJson()"), "nil");
    EXPECT_EQ(RunChunk("return HttpParseJson({})"), "nil");
    EXPECT_EQ(RunChunk("return HttpToJson()"), "null");
    EXPECT_EQ(RunChunk("return HttpToJson({1, 2, 3})"), "[1,2,3]");
    // Numbers are written in a short form that turns to an exponent at a million.
    EXPECT_EQ(RunChunk("return HttpToJson(1000000)"), "1e+06");
    // One key of a kind JSON cannot hold makes the whole result empty; the valid entry is not
    // written alone.
    EXPECT_EQ(RunChunk("return '[' .. HttpToJson({[true] = 1, a = 2}) .. ']'"), "[]");
    EXPECT_EQ(RunChunk("local t = HttpParseJson(HttpToJson({a = {b = 'c'}, n = 2})) return t.a.b .. t.n"), "c2");
}

TEST_F(ScriptHttpFunctionsTest, DocumentsTravelThroughTheBulkResourceService) {
    CachedSet("upload.prop").SetKeyValue(Symbol("score"), 42);
    // The third argument keeps the object waiting until UploadPendingObjectsToServer is called.
    // The request count of 0 shows that nothing left early.
    RunChunk("UploadCachedObjectToServer('upload.prop', 'saved', true)");
    EXPECT_EQ(mWorld.mServer.GetRequestCount(), 0u);  // kept pending
    RunChunk("UploadPendingObjectsToServer()");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mBulk.GetDocuments().count("saved") == 1; }));
    EXPECT_NE(mWorld.mBulk.GetDocuments()["saved"].find("42"), std::string::npos);

    // A set on disk that nothing has loaded is loaded for the upload.
    {
        // The set is written straight to a file and never put in the cache, so the upload can only
        // find it by loading it.
        PropertySet onDisk;
        onDisk.SetKeyValue(Symbol("score"), 9137);
        Ptr<DataStream> target = mpDirectory->Create(String("ondisk.prop"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(target);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&stream, &onDisk, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        // Closing completes the file, and the end of the block lets go of the stream before the
        // upload reads it. The returned size also shows that something was written.
        ASSERT_GT(stream.Close(), 0u);
    }
    // Without the third argument the upload starts at once.
    RunChunk("UploadCachedObjectToServer('ondisk.prop', 'fromdisk')");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return mWorld.mBulk.GetDocuments().count("fromdisk") == 1; }));
    EXPECT_NE(mWorld.mBulk.GetDocuments()["fromdisk"].find("9137"), std::string::npos);

    mWorld.mBulk.Put("text", "{\"hello\":\"world\"}");
    mWorld.mBulk.Put("props", "{\"level\":3}");
    mWorld.mBulk.Fail("broken", "gone");
    RunChunk("function OnDocs(ok, err) gCalls = gCalls + 1 gResult = tostring(ok) .. tostring(err) end");
    // "text" is asked for twice and "broken" fails on the service, yet the batch ends in a single
    // call. One failed document does not make it a failure: ok is true and the error nil.
    RunChunk("DownloadDocumentsFromServer('OnDocs', {'text', 'props', 'broken', 'text'})");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gCalls") == "1"; }, &Pump));
    EXPECT_EQ(RunChunk("return gResult"), "truenil");
    // The names go out sorted and without the duplicate.
    EXPECT_EQ(mWorld.mServer.GetRequests().back().Header("x-kvg-includeonly"), "broken,props,text");
    EXPECT_EQ(RunChunk("return DownloadDocumentRetrieve('text')"), "{\"hello\":\"world\"}");
    EXPECT_EQ(RunChunk("return DownloadDocumentRetrieve('text')"), "nil");  // consumed
    EXPECT_EQ(RunChunk("return DownloadDocumentRetrieve('broken')"), "nil");
    // Saving uses up the downloaded document just as retrieving does, so the second attempt
    // further down answers false.
    EXPECT_EQ(RunChunk("return SaveDownloadedDocumentAsPropertySet('props', 'fromweb.prop')"), "true");
    Handle<PropertySet> saved;
    saved.SetObject(ResourceAddress(Symbol("fromweb.prop")), GetTypeDescription<PropertySet>());
    ASSERT_NE(saved.GetObject(), nullptr);
    // The JSON number 3 has to arrive as a 32-bit integer, or the typed lookup gives null.
    EXPECT_NE(saved.GetObject()->GetKeyValue<int32_t>(Symbol("level"), false), nullptr);
    EXPECT_EQ(RunChunk("return SaveDownloadedDocumentAsPropertySet('props', 'again.prop')"), "false");

    // An object uploaded as JSON comes back into another resource's object.
    CachedSet("target.prop").SetKeyValue(Symbol("score"), 1);
    mWorld.mBulk.Put("garbage", "{\"not\": [a meta stream");
    RunChunk("DownloadDocumentsFromServer('OnDocs', {'saved', 'garbage'})");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gCalls") == "2"; }, &Pump));
    RunChunk("SerializeDownloadedObject('target.prop', 'saved')");
    Handle<PropertySet> target;
    target.SetObject(ResourceAddress(Symbol("target.prop")), GetTypeDescription<PropertySet>());
    ASSERT_NE(target.GetObject(), nullptr);
    const int32_t* score = target.GetObject()->GetKeyValue<int32_t>(Symbol("score"), false);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(*score, 42);
    // A successful read uses up the document.
    EXPECT_FALSE(NetworkResourceManager::Get()->HasDocument(String("saved"), false));
    // A document that is no meta stream fails, and stays for another try.
    RunChunk("SerializeDownloadedObject('target.prop', 'garbage')");
    EXPECT_TRUE(NetworkResourceManager::Get()->HasDocument(String("garbage"), false));

    // A failed download still calls back, with false and the error text.
    mWorld.mBulk.FailRequests(503, "busy");
    // Without a list of names the call is still valid and still reports to its function.
    RunChunk("DownloadDocumentsFromServer('OnDocs')");
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return RunChunk("return gCalls") == "3"; }, &Pump));
    EXPECT_EQ(RunChunk("return gResult"), "falseHttp Status: 503; busy");
}
