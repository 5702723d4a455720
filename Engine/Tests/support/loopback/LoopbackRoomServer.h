#pragma once
// A plain TCP room server of the audience-voting service inside the test process, on
// 127.0.0.1 at a port the system picks. It greets each accepted connection with the scripted
// first line, keeps every line the client sends (cut at CR and LF) and its raw bytes, and
// lets the test send bytes, close the connection or stay silent:
//
//     LoopbackRoomServer room;                       // greets with {"status":"connected"}
//     client.Connect("127.0.0.1", room.GetPort(), "R");
//     room.WaitForLines(1);
//     room.Send("{\"message_type\":\"cp_webclient_connect_room\",...}\r\n");
//
// Every wait is bounded; the destructor closes the connections and joins its threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackRoomServer {
public:
    static constexpr const char* kConnected = "{\"status\":\"connected\"}\r\n";

    explicit LoopbackRoomServer(std::string greeting = kConnected);
    ~LoopbackRoomServer();
    LoopbackRoomServer(const LoopbackRoomServer&) = delete;
    LoopbackRoomServer& operator=(const LoopbackRoomServer&) = delete;

    bool IsRunning() const { return mListenSocket >= 0; }
    uint16_t GetPort() const { return mPort; }
    void SetGreeting(const std::string& greeting);
    // Called with every line the client sends (on the connection's thread); what it returns
    // goes back to the client at once. Scripted web clients answer this way.
    using Responder = std::function<std::string(const std::string& line)>;
    void SetResponder(Responder responder);

    // Sends bytes to the newest connection; false when there is none.
    bool Send(const std::string& bytes);
    // Closes the newest connection.
    void CloseClient();
    // Waits (five seconds at most) until the client sent `count` lines or connected `count` times.
    bool WaitForLines(size_t count);
    bool WaitForConnections(int32_t count);
    std::vector<std::string> GetLines() const;
    std::string GetBytes() const;
    int32_t GetConnectionCount() const { return mConnections.load(); }

private:
    void AcceptLoop();
    void ReadLoop(int socket);

    int mListenSocket = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mbStopping{false};
    std::atomic<int32_t> mConnections{0};
    std::thread mAcceptThread;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::string mGreeting;
    std::vector<int> mSockets;
    std::vector<std::thread> mReaders;
    std::vector<std::string> mLines;
    std::string mBytes;
    std::string mPending;
    Responder mResponder;
};
