#pragma once
// The audience-voting client: one TCP connection to a room server, over which the game joins
// the room that the audience's web pages (web clients) joined by its code, posts ballots,
// hears votes and feedback and closes each vote. Messages are compact JSON lines; the game's
// own end with LF CR LF.
//
// Connecting, receiving and sending run on three threads of the client (the receive and send
// threads poll every 16 ms); everything else, the listener included, on the main thread in
// Update and the operations. The connection is plain TCP: the room code travels in the
// clear, as the room protocol has it, and the console never prints it.
//
// Incoming data is cut into lines at every CR and LF as it arrives, whatever the receives'
// boundaries; a line longer than kMaxLineBytes ends the connection. Threads are joined, never
// detached: a new Connect, a disconnect and Shutdown stop and join the old connection's.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/kelnet/KelNetBallot.h"
#include "online/kelnet/KelNetWebClient.h"

namespace Json {
class Value;
}
struct addrinfo;

enum KelNetState : int32_t {
    KELNET_STATE_IDLE = 0,
    KELNET_STATE_SERVER_CONNECTING = 1,
    KELNET_STATE_CONNECTED = 2,
    KELNET_STATE_IN_EPISODE = 3,
    KELNET_STATE_VOTING = 4,
    KELNET_STATE_SERVER_DISCONNECTING = 5,
    KELNET_STATE_SERVER_DISCONNECTED = 6,
};

enum KelNetError : int32_t {
    KELNET_ERROR_NONE = 0,
    KELNET_ERROR_NOT_READY = 1,
    KELNET_ERROR_NOT_CONNECTED = 6,
    KELNET_ERROR_NOT_FOUND = 7,
    KELNET_ERROR_VOTING = 8,
    KELNET_ERROR_BAD_ARGUMENT = 9,
};

enum KelNetReason : int32_t {
    KELNET_REASON_NONE = 0,
    KELNET_REASON_REFUSED = 2,
    KELNET_REASON_CONNECT_FAILED = 3,
    KELNET_REASON_LOOKUP_FAILED = 4,
    KELNET_REASON_CONNECTION_LOST = 5,
    KELNET_REASON_LINE_TOO_LONG = 6,  // the server sent a line past the client's bound
};

class IKelNetListener {
public:
    virtual void OnStateChanged(int32_t oldState, int32_t newState, int32_t reason) = 0;
    virtual void OnWebClientConnected(IKelNetWebClient* webClient) = 0;
    virtual void OnWebClientDisconnected(IKelNetWebClient* webClient) = 0;
    virtual void OnWebClientFeedback(IKelNetWebClient* webClient) = 0;
    virtual void OnWebClientVote(IKelNetWebClient* webClient) = 0;
    virtual ~IKelNetListener() = default;
};

class IKelNet {
public:
    virtual bool Initialize() = 0;
    virtual void Update() = 0;
    virtual bool Connect(const std::string& host, uint16_t port, const std::string& roomCode) = 0;
    virtual bool Disconnect() = 0;
    virtual int32_t GetWebClientCount() = 0;
    virtual IKelNetWebClient* GetWebClient(int32_t index) = 0;
    virtual IKelNetWebClient* FindWebClient(const std::string& uuid) = 0;
    virtual IKelNetWebClient* FindWebClientByName(const char* name) = 0;
    virtual int32_t GetLastError() = 0;
    virtual int32_t GetState() = 0;
    virtual std::string GetStateName() = 0;
    virtual bool SetPauseState(bool paused) = 0;
    virtual bool IsPaused() = 0;
    virtual CKelNetBallot* CreateBallot(const std::string& ballotId) = 0;
    virtual void DestroyBallot(CKelNetBallot* ballot) = 0;
    virtual bool PostBallot(CKelNetBallot* ballot) = 0;
    virtual bool PostBallotJson(const std::string& text) = 0;
    virtual bool EndVotingSession() = 0;
    virtual std::string GetWebClientList() = 0;
    virtual std::string GetWebClientVotingResults() = 0;
    virtual bool SetInEpisode(bool inEpisode) = 0;
    virtual ~IKelNet() = default;
};

// One text for the send thread: the message followed by CR LF.
struct KelNetOutgoing {
    std::string mBytes;
};

// What the worker threads and the operations hand to Update.
struct KelNetEvent {
    enum Kind : int32_t { KELNET_EVENT_CONNECT = 0, KELNET_EVENT_STATE = 1, KELNET_EVENT_LINE = 2 };
    int32_t mKind = KELNET_EVENT_LINE;
    std::string mText;  // the host of a connect, the line of a line
    uint16_t mPort = 0;
    int32_t mOldState = 0;
    int32_t mNewState = 0;
    int32_t mReason = 0;
};

// Cuts received bytes into lines at every CR and LF, across receives; empty lines are
// skipped. A pending line past the bound fails the feed.
class KelNetLineSplitter {
public:
    explicit KelNetLineSplitter(size_t maxLineBytes) : mMaxLineBytes(maxLineBytes) {}
    // Appends the complete lines of `bytes` to `lines`; false when a line grew past the bound.
    bool Feed(const char* bytes, size_t size, std::vector<std::string>& lines);
    size_t GetPendingSize() const { return mPending.size(); }

private:
    size_t mMaxLineBytes;
    std::string mPending;
};

class CKelNetCore final : public IKelNet {
public:
    static constexpr int32_t kRxBufferSize = 4096;
    static constexpr size_t kMaxLineBytes = 65536;
    static constexpr size_t kMaxWebClients = 10000;
    static constexpr size_t kMaxVoteTotals = 1024;
    static constexpr int32_t kPollMs = 16;

    explicit CKelNetCore(IKelNetListener* listener);
    ~CKelNetCore() override;

    bool Initialize() override;
    void Update() override;
    bool Connect(const std::string& host, uint16_t port, const std::string& roomCode) override;
    bool Disconnect() override;
    int32_t GetWebClientCount() override { return static_cast<int32_t>(mWebClients.size()); }
    IKelNetWebClient* GetWebClient(int32_t index) override;
    IKelNetWebClient* FindWebClient(const std::string& uuid) override;
    IKelNetWebClient* FindWebClientByName(const char* name) override;
    int32_t GetLastError() override { return mLastError; }
    int32_t GetState() override { return mState.load(); }
    std::string GetStateName() override { return StateName(mState.load()); }
    bool SetPauseState(bool paused) override;
    bool IsPaused() override { return mbPaused; }
    CKelNetBallot* CreateBallot(const std::string& ballotId) override { return new CKelNetBallot(ballotId); }
    void DestroyBallot(CKelNetBallot* ballot) override { delete ballot; }
    bool PostBallot(CKelNetBallot* ballot) override;
    bool PostBallotJson(const std::string& text) override;
    bool EndVotingSession() override;
    std::string GetWebClientList() override;
    std::string GetWebClientVotingResults() override;
    bool SetInEpisode(bool inEpisode) override;

    static std::string StateName(int32_t state);
    void ChangeState(int32_t newState, int32_t reason);
    bool QueueOutgoing(const std::string& text);
    bool IsConnected() const;
    // Stops and joins the threads, closes the socket and forgets the web clients. True.
    bool Shutdown();
    CKelNetBallot* ParseBallot(const std::string& text);
    const CKelNetBallot* GetCurrentBallot() const { return mpBallot.get(); }
    const std::map<int32_t, int32_t>& GetVoteTotals() const { return mVoteTotals; }
    int32_t GetServerWebClientCount() const { return mWebClientCount; }
    int32_t GetThumbsUp() const { return mThumbsUp; }
    int32_t GetThumbsDown() const { return mThumbsDown; }
    size_t GetOutgoingCount();
    // Handles one received line as Update does (tests and the fuzz target drive it directly).
    void HandleLine(const std::string& line);

    bool HandleConnectRoom(const Json::Value& message);
    bool HandleFeedback(const Json::Value& message);
    bool HandleWebClientDisconnect(const Json::Value& message);
    bool HandleVote(const Json::Value& message);
    bool HandleWebClientCount(const Json::Value& message);
    bool HandleFeedbackTotals(const Json::Value& message);
    bool HandleVoteTotals(const Json::Value& message);

private:
    void PushEvent(KelNetEvent event);
    void StartConnect(const std::string& host, uint16_t port);
    void StopThreads();
    void ConnectToServer();
    bool ConnectSocket(int socket, const addrinfo& address);
    void ServerRxThread();
    void TxThread();
    bool IsWorkerState() const;
    bool RoomMatches(const Json::Value& message) const;
    void ComposeAndQueue(Json::Value& message);
    void RemoveVotes();
    void FinishDisconnect();
    CKelNetWebClient* FindClient(const std::string& uuid);

    bool mbInitialized = false;
    bool mbPaused = false;
    int32_t mLastError = KELNET_ERROR_NONE;
    IKelNetListener* mpListener;
    std::atomic<int32_t> mState{KELNET_STATE_SERVER_DISCONNECTED};
    std::string mHost;
    uint16_t mPort = 0;
    std::mutex mInLock;
    std::deque<KelNetEvent> mInQueue;
    std::atomic<size_t> mInCount{0};
    std::mutex mOutLock;
    std::deque<KelNetOutgoing> mOutQueue;
    std::atomic<size_t> mOutCount{0};
    std::atomic<int> mSocket{-1};
    std::string mRoomCode = "Disconnected";
    std::unique_ptr<CKelNetBallot> mpBallot;
    int32_t mWebClientCount = 0;
    int32_t mThumbsUp = 0;
    int32_t mThumbsDown = 0;
    bool mbInEpisode = false;
    std::map<std::string, std::unique_ptr<CKelNetWebClient>> mWebClients;
    std::map<int32_t, int32_t> mVoteTotals;

    std::atomic<bool> mbStopping{false};
    std::mutex mThreadLock;  // the receive thread, which the connect thread starts
    std::thread mConnectThread;
    std::thread mRxThread;
    std::thread mTxThread;
};

// The one client of the process.
bool KelNetCreate(IKelNetListener* listener, IKelNet** out);
IKelNet* KelNetGet();
bool KelNetDestroy(IKelNet* client);
// The engine's steps: the client made and initialised, updated, destroyed.
void KelNetEngineCreate();
void KelNetEngineUpdate();
void KelNetEngineDestroy();
