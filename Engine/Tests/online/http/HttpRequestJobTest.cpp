/*
 * Sends HTTP requests to a loopback server and checks how their results come back: through a
 * completion callback, a queued script call, or values pushed to Lua. The fixture starts the
 * thread pool before the client and stops them in the reverse order. Each test destroys the client
 * halfway, because that call waits for the requests in flight, and then creates it again so that
 * the fixture ends as it began.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <lua.hpp>

#include "core/threads/ThreadPool.h"
#include "online/http/HttpGetSleepHandler.h"
#include "online/http/HttpRequestJob.h"
#include "online/OnlineTestWorld.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"

namespace {

// The counters are atomic because completions run on pool workers while the test's thread polls
// them.
struct JobTestLog {
    std::atomic<int> mCompletions{0};
    std::atomic<int> mUntouched{0};  // completions that saw no transfer
};

void JobTestCompletion(HttpRequestJob* job, void* user) {
    auto* log = static_cast<JobTestLog*>(user);
    if (job->mRequest.mResponse.mStatusCode == -1 && job->mRequest.mResponse.mError.empty())
        ++log->mUntouched;
    // Raised last, so a test that has seen this count can rely on mUntouched for the same jobs.
    ++log->mCompletions;
}

class HttpRequestJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        ASSERT_TRUE(ThreadPool::Initialize());
        HttpClient::Create();
        mServer.Route("/hello", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "hello"); });
        // The header marks the reply as a document set, but the body is no JSON object, so
        // splitting it has to fail.
        mServer.Route("/docs", [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::Text(200, "[not a document reply]");
            reply.mHeaders.emplace_back("X-KVG-itemKey", "K");
            return reply;
        });
    }
    void TearDown() override {
        HttpClient::Destroy();
        ThreadPool::Shutdown();
    }
    String Url(const char* path) const { return String(mServer.Url(path).c_str()); }

    LoopbackHttpServer mServer;
    ScopedScriptState mState;
};

}  // namespace

TEST_F(HttpRequestJobTest, CompletionRunsOnAWorkerAndTheScriptCallIsQueued) {
    JobTestLog log;
    RunChunk("gReply = nil function OnJob(body) gReply = body end");
    HttpRequestJob::Queue(new HttpRequestJob(Url("/hello"), String("OnJob"), &JobTestCompletion, &log,
                                             eHttpMethod_GET, String(), 5, nullptr));
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return log.mCompletions.load() == 1; }));
    HttpClient::Destroy();  // the job has ended once nothing is in flight
    EXPECT_EQ(RunChunk("return gReply"), "nil");  // only the main thread's update calls it
    ScriptManager::RunQueuedCalls(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return gReply"), "hello");
    HttpClient::Create();
}

TEST_F(HttpRequestJobTest, ShutdownWaitsForQueuedRequestsThatThenSendNothing) {
    JobTestLog log;
    ThreadPool* pool = ThreadPool::GetPool(ThreadPool::kHttpPool);
    ASSERT_NE(pool, nullptr);
    // Pausing keeps both jobs queued, so the shutdown is under way before either of them starts.
    pool->Pause();
    for (int i = 0; i < 2; ++i)
        HttpRequestJob::Queue(new HttpRequestJob(Url("/hello"), String(), &JobTestCompletion, &log,
                                                 eHttpMethod_GET, String(), 5, nullptr));
    // Destroy blocks until the queued jobs have run, and this thread still has to resume the pool,
    // so the call needs a thread of its own.
    std::thread shutdown([] { HttpClient::Destroy(); });
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return HttpClient::IsShuttingDown(); }));
    EXPECT_EQ(log.mCompletions.load(), 0);
    pool->Resume();
    shutdown.join();  // returns only after both jobs ran
    EXPECT_EQ(log.mCompletions.load(), 2);
    EXPECT_EQ(log.mUntouched.load(), 2);
    EXPECT_EQ(mServer.GetRequestCount(), 0u);
    HttpClient::Create();
}

TEST_F(HttpRequestJobTest, WaitingHandlerResults) {
    lua_State* L = ScriptManager::GetState();
    // Renders what PushResults left on the stack, joined by "|": nil, 0 and an empty text give
    // "nil|0|". luaL_tolstring pushes its text as an extra value, so each round pops it to keep
    // the loop's lua_gettop bound right.
    auto results = [L](HttpGetSleepHandler& handler) {
        const int top = lua_gettop(L);
        handler.PushResults(L);
        std::string joined;
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            joined += std::string(i > top + 1 ? "|" : "") + luaL_tolstring(L, i, nullptr), lua_pop(L, 1);
        lua_settop(L, top);
        return joined;
    };
    {
        // An item-key reply that does not split keeps its raw body as the one result.
        HttpGetSleepHandler handler(Url("/docs"), eHttpMethod_GET, String(), 5, nullptr);
        handler.Start();
        ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return handler.IsWorkDone(); }));
        EXPECT_EQ(results(handler), "[not a document reply]");
        EXPECT_FALSE(handler.mRequest.mResponse.mError.empty());
    }
    HttpClient::Destroy();
    {
        // Without a client nothing is sent: nil, 0 and an empty text.
        HttpGetSleepHandler handler(Url("/hello"), eHttpMethod_GET, String(), 5, nullptr);
        handler.Start();
        ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return handler.IsWorkDone(); }));
        EXPECT_EQ(results(handler), "nil|0|");
    }
    HttpClient::Create();
}
