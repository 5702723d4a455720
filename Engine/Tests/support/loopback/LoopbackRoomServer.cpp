/*
 * Runs one accept thread plus one reader thread per connection, and lets the test thread steer and
 * observe them. The accept thread greets a client, records its socket and starts its reader, which
 * turns incoming bytes into lines, asks the responder for answers and wakes waiting tests.
 * Sockets, lines, bytes, greeting and responder are shared under mLock, and mChanged signals every
 * new connection or batch of input. Threads notice shutdown through mbStopping, which they test
 * between polls of 20 ms.
 */
#include "support/loopback/LoopbackRoomServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {
// Bounds both Wait methods: 60000 ms, so a client that stays silent fails a test after a minute
// instead of hanging it.
constexpr int kRoomWaitMs = 60000;
}

LoopbackRoomServer::LoopbackRoomServer(std::string greeting) : mGreeting(std::move(greeting)) {
    mListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenSocket < 0)
        return;
    // The port stays 0 from the zero initialisation, which makes bind pick a free one; getsockname
    // then reads it back for GetPort.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(mListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(mListenSocket, 8) != 0 ||
        ::getsockname(mListenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(mListenSocket);
        mListenSocket = -1;
        return;
    }
    mPort = ntohs(address.sin_port);
    // Started last, when the socket already listens, so a client may connect as soon as the
    // constructor returns. On the failure paths above no thread exists and IsRunning is false.
    mAcceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackRoomServer::~LoopbackRoomServer() {
    mbStopping.store(true);
    // The accept thread ends first, since it is the one that adds to mSockets and mReaders; after
    // this join both lists are stable.
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (int socket : mSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    // Joined without mLock, because a reader may need it to finish its last batch. Descriptors are
    // closed only afterwards, so no reader can poll a number the system has reused.
    for (std::thread& reader : mReaders)
        reader.join();
    for (int socket : mSockets)
        ::close(socket);
    if (mListenSocket >= 0)
        ::close(mListenSocket);
}

void LoopbackRoomServer::SetGreeting(const std::string& greeting) {
    std::lock_guard<std::mutex> guard(mLock);
    mGreeting = greeting;
}

void LoopbackRoomServer::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> guard(mLock);
    mResponder = std::move(responder);
}

void LoopbackRoomServer::AcceptLoop() {
    while (!mbStopping.load()) {
        pollfd descriptor{mListenSocket, POLLIN, 0};
        if (::poll(&descriptor, 1, 20) <= 0)
            continue;
        const int socket = ::accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::lock_guard<std::mutex> guard(mLock);
        // The greeting goes out before the socket enters mSockets and under the same lock, so
        // bytes from Send cannot overtake it.
        if (!mGreeting.empty())
            ::send(socket, mGreeting.data(), mGreeting.size(), MSG_NOSIGNAL);
        mSockets.push_back(socket);
        mReaders.emplace_back([this, socket] { ReadLoop(socket); });
        ++mConnections;
        mChanged.notify_all();
    }
}

void LoopbackRoomServer::ReadLoop(int socket) {
    char buffer[4096];
    while (!mbStopping.load()) {
        pollfd descriptor{socket, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 20);
        if (ready == 0)
            continue;
        // A failed poll is folded into -1 and a closed peer gives 0; both end the thread but leave
        // the descriptor to the destructor.
        const ssize_t received = ready > 0 ? ::recv(socket, buffer, sizeof(buffer), 0) : -1;
        if (received <= 0)
            return;
        std::lock_guard<std::mutex> guard(mLock);
        mBytes.append(buffer, static_cast<size_t>(received));
        std::string answer;
        for (ssize_t i = 0; i < received; ++i) {
            // CR and LF each end a line and empty lines are dropped: "ab\r\ncd\n" yields "ab" and
            // "cd", with nothing for the gap between CR and LF.
            if (buffer[i] == '\r' || buffer[i] == '\n') {
                if (!mPending.empty()) {
                    mLines.push_back(mPending);
                    // The responder runs with mLock held, so it must not call methods of this
                    // server that take the lock, such as Send or GetLines.
                    if (mResponder)
                        answer += mResponder(mPending);
                }
                mPending.clear();
            } else {
                mPending.push_back(buffer[i]);
            }
        }
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        mChanged.notify_all();
    }
}

bool LoopbackRoomServer::Send(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mSockets.empty())
        return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // After CloseClient the socket is still listed, so sending fails here and gives false;
        // MSG_NOSIGNAL keeps that from raising SIGPIPE.
        const ssize_t n = ::send(mSockets.back(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Shuts down rather than closes: the reader still polls this descriptor, sees the end of the
// stream and returns.
void LoopbackRoomServer::CloseClient() {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mSockets.empty())
        ::shutdown(mSockets.back(), SHUT_RDWR);
}

bool LoopbackRoomServer::WaitForLines(size_t count) {
    std::unique_lock<std::mutex> guard(mLock);
    // Counts lines since the server started, not since the last wait, so a count already reached
    // returns true at once.
    return mChanged.wait_for(guard, std::chrono::milliseconds(kRoomWaitMs), [&] { return mLines.size() >= count; });
}

bool LoopbackRoomServer::WaitForConnections(int32_t count) {
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, std::chrono::milliseconds(kRoomWaitMs),
                             [&] { return mConnections.load() >= count; });
}

std::vector<std::string> LoopbackRoomServer::GetLines() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
}

std::string LoopbackRoomServer::GetBytes() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mBytes;
}
