#pragma once
// An HTTP/1.1 server inside the test process, on 127.0.0.1 at a port the system picks. Each
// test scripts its routes (status, headers, body, delays, dropped and slow bodies, Range and
// ETag handling) and reads back the log of every request it received:
//
//     LoopbackHttpServer server;
//     server.Route("/a", [](const LoopbackRequest&) { return LoopbackReply::Text(200, "x"); });
//     Fetch(server.Url("/a"));
//     EXPECT_EQ(server.GetRequests().size(), 1u);
//
// Keep-alive connections are served one thread each; every read waits at most a few
// seconds, the server accepts a bounded number of requests, and the destructor closes every
// connection and joins its threads. With `LoopbackTls` the connections speak TLS with a
// certificate the test made (see LoopbackTls).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct LoopbackTlsIdentity;

// One request as received; header names lower-cased.
struct LoopbackRequest {
    std::string mMethod;
    std::string mTarget;  // path and query
    std::vector<std::pair<std::string, std::string>> mHeaders;
    std::string mBody;         // de-chunked
    bool mbChunked = false;    // the body came with Transfer-Encoding: chunked
    int32_t mConnection = 0;   // 1 for the first accepted connection, and so on

    // The first value of header `name` (lower case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// What the server sends back.
struct LoopbackReply {
    int32_t mStatus = 200;
    std::vector<std::pair<std::string, std::string>> mHeaders;  // sent in this order
    std::string mBody;
    bool mbContentLength = true;      // send "Content-Length" with the whole body's size
    size_t mDropAfter = std::string::npos;  // close the connection after this many body bytes
    int32_t mDelayMs = 0;             // wait before the status line (cut short when the server stops)
    int32_t mSlowChunkBytes = 0;      // with mSlowDelayMs: the body trickles out in pieces
    int32_t mSlowDelayMs = 0;
    bool mbClose = false;             // close the connection after this reply
    // With mbRaw: mRawBytes go out as they are in place of a reply made of the fields above,
    // then the connection stays open mHoldMs (cut short when the server stops) and closes.
    bool mbRaw = false;
    std::string mRawBytes;
    int32_t mHoldMs = 0;

    static LoopbackReply Text(int32_t status, std::string body);
    // `content` answered as the request asks: 206 from "Range: bytes=k-", 416 past the end,
    // else 200 whole; the ETag given is sent quoted, and "If-None-Match" equal to it gives 304.
    static LoopbackReply Serve(const LoopbackRequest& request, const std::string& content,
                               const std::string& etag = std::string());
    static LoopbackReply Redirect(int32_t status, std::string location);
    static LoopbackReply Raw(std::string bytes, int32_t holdMs = 0);
    // No reply at all: the connection stays silent until the server stops (a minute at most).
    static LoopbackReply Silence();
};

using LoopbackRoute = std::function<LoopbackReply(const LoopbackRequest&)>;

class LoopbackHttpServer {
public:
    // Starts listening at once; `tls` (optional) makes it an HTTPS server.
    explicit LoopbackHttpServer(const LoopbackTlsIdentity* tls = nullptr);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool IsRunning() const { return mListenSocket >= 0; }
    uint16_t GetPort() const { return mPort; }
    // "http://127.0.0.1:<port>" + path (or https://localhost:<port> with TLS).
    std::string Url(const std::string& path) const;

    // Routes by exact path (the target before '?'); unknown paths get 404 "not found".
    void Route(const std::string& path, LoopbackRoute route);
    std::vector<LoopbackRequest> GetRequests() const;
    size_t GetRequestCount() const;
    int32_t GetConnectionCount() const { return mConnections.load(); }
    // Closes every open connection at once (the server keeps listening).
    void DropConnections();

    // Requests past the limit are refused (the connection closes); benchmarks raise it.
    void SetRequestLimit(size_t limit) { mRequestLimit = limit; }
    static constexpr size_t kDefaultRequestLimit = 4096;
    static constexpr int32_t kReadTimeoutMs = 5000;

private:
    void AcceptLoop();
    void Serve(int socket, int32_t connection);
    LoopbackRoute FindRoute(const std::string& target) const;
    void Forget(int socket);

    const LoopbackTlsIdentity* mpTls;
    int mListenSocket = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mbStopping{false};
    std::atomic<int32_t> mConnections{0};
    std::atomic<size_t> mRequestLimit{kDefaultRequestLimit};
    std::thread mAcceptThread;
    mutable std::mutex mLock;
    std::map<std::string, LoopbackRoute> mRoutes;
    std::vector<LoopbackRequest> mRequests;
    std::vector<int> mOpenSockets;
    std::vector<std::thread> mConnectionThreads;
};
