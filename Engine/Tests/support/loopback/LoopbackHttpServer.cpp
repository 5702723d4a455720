/*
 * Runs a small scripted HTTP/1.1 server over plain sockets or OpenSSL. An accept thread gives each
 * connection its own thread, which loops in Serve: read the head, read the body, log the request,
 * look up the route, send the reply. The helper functions return false when the connection cannot
 * go on, and that ends the loop. Routes, the request log, open sockets and connection threads are
 * shared under mLock, while handlers and replies run outside it.
 */
#include "support/loopback/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "support/loopback/LoopbackTls.h"

namespace {

std::string LoopbackLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A status that is not listed still gets a valid status line: 503 goes out as "HTTP/1.1 503
// Status".
const char* LoopbackReason(int32_t status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// One accepted connection, plain or TLS, with a read buffer. Every read waits at most the
// server's read time-out.
class LoopbackConnection {
public:
    // Takes over `ssl` and frees it in the destructor, but only borrows the socket, which Forget
    // closes.
    LoopbackConnection(int socket, SSL* ssl) : mSocket(socket), mpSsl(ssl) {}
    ~LoopbackConnection() {
        if (mpSsl != nullptr)
            SSL_free(mpSsl);
    }

    // False when the peer closed or nothing came in time.
    bool Fill() {
        // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling while
        // some are pending could wait the full time-out for data that is already here. The
        // time-out covers one fill, not the whole request.
        if (mpSsl == nullptr || SSL_pending(mpSsl) == 0) {
            pollfd poller{mSocket, POLLIN, 0};
            if (poll(&poller, 1, LoopbackHttpServer::kReadTimeoutMs) <= 0)
                return false;
        }
        char block[16384];
        ssize_t got = mpSsl != nullptr ? SSL_read(mpSsl, block, sizeof block)
                                       : recv(mSocket, block, sizeof block, 0);
        if (got <= 0)
            return false;
        mBuffer.append(block, static_cast<size_t>(got));
        return true;
    }
    // A line without its CR LF.
    bool ReadLine(std::string& line) {
        size_t end;
        // The search runs over the whole buffer after each fill, so a CR LF split between two
        // reads is still found. The size check stops a peer that never ends its line.
        while ((end = mBuffer.find("\r\n")) == std::string::npos) {
            if (mBuffer.size() > 65536 || !Fill())
                return false;
        }
        line = mBuffer.substr(0, end);
        mBuffer.erase(0, end + 2);
        return true;
    }
    // Appends to `out`, which lets the chunked reader gather a body piece by piece. Bytes past
    // `count` stay buffered for the next read, and on failure `out` is unchanged.
    bool ReadBytes(size_t count, std::string& out) {
        while (mBuffer.size() < count) {
            if (!Fill())
                return false;
        }
        out.append(mBuffer, 0, count);
        mBuffer.erase(0, count);
        return true;
    }
    // One call may take only part of the data, so it loops until all is sent. An empty write
    // succeeds without touching the socket, which Silence relies on.
    bool Write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t sent = mpSsl != nullptr ? SSL_write(mpSsl, data, static_cast<int>(size))
                                            : send(mSocket, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

private:
    int mSocket;
    SSL* mpSsl;
    std::string mBuffer;
};

// Fills in method, target and headers up to the empty line. For "GET /a?x=1 HTTP/1.1" the spaces
// are at 3 and 10, so the target is the 6 characters from 4, "/a?x=1". False means a malformed
// head, or a peer that closed or went quiet.
bool LoopbackReadHead(LoopbackConnection& connection, LoopbackRequest& request) {
    std::string line;
    if (!connection.ReadLine(line))
        return false;
    size_t first = line.find(' ');
    size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    request.mMethod = line.substr(0, first);
    request.mTarget = line.substr(first + 1, second - first - 1);
    while (connection.ReadLine(line)) {
        if (line.empty())
            return true;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        // A header with nothing but blanks after the colon gives npos here and is stored with an
        // empty value, since substr would throw on npos.
        size_t value = line.find_first_not_of(" \t", colon + 1);
        request.mHeaders.emplace_back(LoopbackLower(line.substr(0, colon)),
                                      value == std::string::npos ? std::string() : line.substr(value));
    }
    return false;
}

// Chunked encoding is checked first and wins over a Content-Length.
bool LoopbackReadBody(LoopbackConnection& connection, LoopbackRequest& request) {
    if (LoopbackLower(request.Header("transfer-encoding")) == "chunked") {
        request.mbChunked = true;
        std::string line;
        for (;;) {
            if (!connection.ReadLine(line))
                return false;
            // Chunk sizes are hexadecimal: "1a" means 26 bytes. Parsing stops at the first other
            // character, so an extension after ';' is ignored.
            size_t size = std::strtoul(line.c_str(), nullptr, 16);
            if (size == 0)
                return connection.ReadLine(line);  // no trailers are sent by the client
            // The last ReadLine consumes the CR LF that follows the chunk's data; otherwise it
            // would be read as the next size line, parse as 0 and end the body early.
            if (size > (64u << 20) || !connection.ReadBytes(size, request.mBody) || !connection.ReadLine(line))
                return false;
        }
    }
    std::string length = request.Header("content-length");
    // With neither header there is no body. Waiting for one would stall an ordinary GET until the
    // time-out.
    if (length.empty())
        return true;
    size_t size = std::strtoul(length.c_str(), nullptr, 10);
    return size <= (256u << 20) && connection.ReadBytes(size, request.mBody);
}

// Waits `milliseconds`, or less once `stopping` is set.
void LoopbackWait(int32_t milliseconds, const std::atomic<bool>& stopping) {
    // Sleeps in 5 ms steps so that a stopping server does not have to sit out a long delay before
    // it can join this thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Returns true only when the connection can carry another request; on false, Serve closes it.
bool LoopbackSendReply(LoopbackConnection& connection, const LoopbackReply& reply, const std::atomic<bool>& stopping) {
    if (reply.mDelayMs > 0)
        LoopbackWait(reply.mDelayMs, stopping);
    if (reply.mbRaw) {
        if (connection.Write(reply.mRawBytes) && reply.mHoldMs > 0)
            LoopbackWait(reply.mHoldMs, stopping);
        return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.mStatus) + " " + LoopbackReason(reply.mStatus) + "\r\n";
    for (const auto& header : reply.mHeaders)
        head += header.first + ": " + header.second + "\r\n";
    // Without a length, the client can tell the end of the body only by the connection closing, so
    // the return value below is false in that case.
    if (reply.mbContentLength)
        head += "Content-Length: " + std::to_string(reply.mBody.size()) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!connection.Write(head))
        return false;
    // The head has already announced the full size. With a 10-byte body and mDropAfter 4, the
    // client is promised 10 bytes, gets 4 and then sees the connection close.
    size_t count = std::min(reply.mBody.size(), reply.mDropAfter);
    // A 10-byte body with mSlowChunkBytes 4 goes out as 4, 4 and 2 bytes with a pause before the
    // second and third. An empty body makes `piece` 0, but then the loop does not run at all.
    size_t piece = reply.mSlowChunkBytes > 0 ? static_cast<size_t>(reply.mSlowChunkBytes) : count;
    for (size_t done = 0; done < count; done += piece) {
        if (done > 0 && reply.mSlowDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.mSlowDelayMs));
        if (!connection.Write(reply.mBody.data() + done, std::min(piece, count - done)))
            return false;
    }
    return count == reply.mBody.size() && reply.mbContentLength && !reply.mbClose;
}

}  // namespace

std::string LoopbackRequest::Header(const std::string& name) const {
    for (const auto& header : mHeaders) {
        if (header.first == name)
            return header.second;
    }
    return std::string();
}

// Tells an absent header from one sent with an empty value, which Header returns alike.
bool LoopbackRequest::HasHeader(const std::string& name) const {
    return std::any_of(mHeaders.begin(), mHeaders.end(), [&](const auto& header) { return header.first == name; });
}

LoopbackReply LoopbackReply::Text(int32_t status, std::string body) {
    LoopbackReply reply;
    reply.mStatus = status;
    reply.mBody = std::move(body);
    return reply;
}

LoopbackReply LoopbackReply::Serve(const LoopbackRequest& request, const std::string& content,
                                   const std::string& etag) {
    LoopbackReply reply;
    if (!etag.empty()) {
        reply.mHeaders.emplace_back("ETag", "\"" + etag + "\"");
        // Checked before the range, so a matching tag gives 304 even when the request also asks
        // for a part.
        if (request.Header("if-none-match") == "\"" + etag + "\"") {
            reply.mStatus = 304;
            return reply;
        }
    }
    std::string range = request.Header("range");
    if (range.rfind("bytes=", 0) == 0) {
        size_t from = std::strtoull(range.c_str() + 6, nullptr, 10);
        // Empty content ends here for any start, which also keeps `content.size() - 1` below from
        // wrapping around.
        if (from >= content.size()) {
            reply.mStatus = 416;
            reply.mHeaders.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
            return reply;
        }
        // For 10 bytes of content, "bytes=4-" gives "bytes 4-9/10" and a body of 6 bytes.
        reply.mStatus = 206;
        reply.mHeaders.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                         std::to_string(content.size() - 1) + "/" +
                                                         std::to_string(content.size()));
        reply.mBody = content.substr(from);
        return reply;
    }
    reply.mBody = content;
    return reply;
}

LoopbackReply LoopbackReply::Redirect(int32_t status, std::string location) {
    LoopbackReply reply;
    reply.mStatus = status;
    reply.mHeaders.emplace_back("Location", std::move(location));
    return reply;
}

LoopbackReply LoopbackReply::Raw(std::string bytes, int32_t holdMs) {
    LoopbackReply reply;
    reply.mbRaw = true;
    reply.mRawBytes = std::move(bytes);
    reply.mHoldMs = holdMs;
    return reply;
}

LoopbackReply LoopbackReply::Silence() {
    // Writing the empty string succeeds, so the reply goes straight to its hold of 60000 ms.
    return Raw(std::string(), 60000);
}

// When any socket call fails, mListenSocket stays -1, no thread starts and IsRunning returns
// false.
LoopbackHttpServer::LoopbackHttpServer(const LoopbackTlsIdentity* tls) : mpTls(tls) {
    // TLS writes to a peer that hung up would raise SIGPIPE (plain sends pass MSG_NOSIGNAL).
    signal(SIGPIPE, SIG_IGN);
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // `address`.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener);
        return;
    }
    mPort = ntohs(address.sin_port);
    // Set before the thread starts, because AcceptLoop reads it without a lock.
    mListenSocket = listener;
    mAcceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters. The accept thread is joined first, so no connection can be added afterwards;
// then the open sockets are shut down, which wakes threads blocked in a read, and those threads
// are joined.
LoopbackHttpServer::~LoopbackHttpServer() {
    mbStopping = true;
    if (mListenSocket >= 0)
        shutdown(mListenSocket, SHUT_RDWR);
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    DropConnections();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The threads are moved out so they can be joined without mLock. Each one needs that lock
        // in Forget, so joining while holding it would deadlock.
        threads.swap(mConnectionThreads);
    }
    for (std::thread& thread : threads)
        thread.join();
    if (mListenSocket >= 0)
        close(mListenSocket);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return (mpTls != nullptr ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(mPort) + path;
}

void LoopbackHttpServer::Route(const std::string& path, LoopbackRoute route) {
    std::lock_guard<std::mutex> guard(mLock);
    mRoutes[path] = std::move(route);
}

std::vector<LoopbackRequest> LoopbackHttpServer::GetRequests() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests;
}

size_t LoopbackHttpServer::GetRequestCount() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests.size();
}

// Shuts the sockets down without closing them: each descriptor belongs to its connection thread,
// which notices the end of the stream and closes it through Forget.
void LoopbackHttpServer::DropConnections() {
    std::lock_guard<std::mutex> guard(mLock);
    for (int socket : mOpenSockets)
        shutdown(socket, SHUT_RDWR);
}

void LoopbackHttpServer::AcceptLoop() {
    while (!mbStopping) {
        pollfd poller{mListenSocket, POLLIN, 0};
        // The 100 ms limit makes the loop look at mbStopping regularly even when nobody connects.
        if (poll(&poller, 1, 100) <= 0)
            continue;
        int socket = accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Replies go out as head and body writes: without this the second waits for an ACK.
        int noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        int32_t connection = ++mConnections;
        std::lock_guard<std::mutex> guard(mLock);
        // Listed before its thread starts, so the Forget that ends the thread finds the socket
        // here.
        mOpenSockets.push_back(socket);
        mConnectionThreads.emplace_back([this, socket, connection] { Serve(socket, connection); });
    }
}

// Returns a copy of the handler, so it runs after the lock is released and may itself call Route
// or GetRequests. The query is cut off first: "/a?x=1" finds the route "/a".
LoopbackRoute LoopbackHttpServer::FindRoute(const std::string& target) const {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mRoutes.find(target.substr(0, target.find('?')));
    if (found != mRoutes.end())
        return found->second;
    return [](const LoopbackRequest&) { return LoopbackReply::Text(404, "not found"); };
}

// Removal and close happen under one lock. The system may reuse a closed descriptor number at
// once, and DropConnections must not shut down a newer connection through a stale entry.
void LoopbackHttpServer::Forget(int socket) {
    std::lock_guard<std::mutex> guard(mLock);
    mOpenSockets.erase(std::remove(mOpenSockets.begin(), mOpenSockets.end(), socket), mOpenSockets.end());
    close(socket);
}

void LoopbackHttpServer::Serve(int socket, int32_t connectionNumber) {
    SSL* ssl = nullptr;
    if (mpTls != nullptr) {
        ssl = SSL_new(mpTls->mpServerContext);
        SSL_set_fd(ssl, socket);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            Forget(socket);
            return;
        }
    }
    {
        // The inner scope destroys the connection, and with it the SSL object, before Forget
        // closes the socket underneath.
        LoopbackConnection connection(socket, ssl);
        while (!mbStopping) {
            LoopbackRequest request;
            request.mConnection = connectionNumber;
            if (!LoopbackReadHead(connection, request))
                break;
            // A client that sends this header may hold its body back until the interim reply
            // arrives, so it has to go out before the body is read.
            if (LoopbackLower(request.Header("expect")) == "100-continue" && !connection.Write("HTTP/1.1 100 Continue\r\n\r\n"))
                break;
            bool complete = LoopbackReadBody(connection, request);
            {
                std::lock_guard<std::mutex> guard(mLock);
                // A request over the limit is neither logged nor answered.
                if (mRequests.size() >= mRequestLimit)
                    break;
                // Logged before the reply is sent, so a test that has its answer also finds the
                // request in the log. A request whose body broke off is logged too, but gets no
                // reply.
                mRequests.push_back(request);
            }
            if (!complete || !LoopbackSendReply(connection, FindRoute(request.mTarget)(request), mbStopping))
                break;
        }
        if (ssl != nullptr)
            SSL_shutdown(ssl);
    }
    Forget(socket);
}
