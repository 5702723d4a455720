/*
 * Runs the game's side of a voting room over one TCP connection that carries JSON objects as text
 * lines. A connect thread opens the socket and starts a receive thread, which queues the incoming
 * lines as events; Update takes the events out in order, changes the room's data and calls the
 * listener. Outgoing messages pass through a second locked queue that a send thread empties. The
 * connection state ties these parts together: it decides which calls are accepted, which messages
 * count and when the worker threads end. Initialize must come before Connect, and Update must keep
 * being called, because even the connecting starts there.
 */
#include "online/kelnet/KelNetCore.h"

#include <fcntl.h>
#include <json/json.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "online/kelnet/KelNetJson.h"

namespace {

// The client that KelNetGet hands out. KelNetCreate sets it, and KelNetDestroy clears it when it
// destroys that same client.
std::atomic<CKelNetCore*> gKelNetClient{nullptr};

// Tells the keys that address a message from those that describe a client. Just the key is lowered
// before comparing, so the names passed to same() must be lower case: "Room_Code" matches
// "room_code". With skipUuid the uuid is left out too, which keeps feedback from adding it up as a
// number.
bool KelNetIsMessageKey(const std::string& key, bool skipUuid) {
    auto same = [&key](const char* name) {
        if (key.size() != std::strlen(name))
            return false;
        for (size_t i = 0; i < key.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(key[i])) != name[i])
                return false;
        return true;
    };
    return same("message_type") || same("room_code") || (skipUuid && same("uuid"));
}

// The web client's values as a JSON object of strings.
Json::Value KelNetClientObject(const CKelNetWebClient& client) {
    Json::Value object(Json::objectValue);
    for (const auto& [key, entry] : client.GetValues())
        object[key] = entry.mValue;
    return object;
}

}  // namespace

// The unfinished tail stays in mPending between calls, so a line may arrive in several pieces.
// "ab\r\ncd" yields "ab" and keeps "cd"; the '\n' after the '\r' finds nothing pending and adds no
// empty line. After a false return, the lines completed earlier in the same call are still in
// `lines`.
bool KelNetLineSplitter::Feed(const char* bytes, size_t size, std::vector<std::string>& lines) {
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (!mPending.empty())
                lines.push_back(std::move(mPending));
            // A moved-from string has unspecified content, so it is emptied before the next line
            // is built in it.
            mPending.clear();
            continue;
        }
        // Tested before the append: a line of exactly mMaxLineBytes passes, and one more byte
        // fails.
        if (mPending.size() >= mMaxLineBytes)
            return false;
        mPending.push_back(c);
    }
    return true;
}

CKelNetCore::CKelNetCore(IKelNetListener* listener) : mpListener(listener) {}

CKelNetCore::~CKelNetCore() {
    Shutdown();
}

// The table is indexed by the state's number, so its order must follow the state values 0 to 6.
std::string CKelNetCore::StateName(int32_t state) {
    static const char* const kNames[] = {
        "KELNET_STATE_IDLE",   "KELNET_STATE_SERVER_CONNECTING",    "KELNET_STATE_CONNECTED",
        "KELNET_STATE_IN_EPISODE", "KELNET_STATE_VOTING", "KELNET_STATE_SERVER_DISCONNECTING",
        "KELNET_STATE_SERVER_DISCONNECTED",
    };
    return state >= 0 && state <= 6 ? kNames[state] : "UNKNOWN";
}

bool CKelNetCore::Initialize() {
    if (mbInitialized) {
        mLastError = KELNET_ERROR_NOT_READY;
        return false;
    }
    mbInitialized = true;  // POSIX sockets need no start-up
    mLastError = KELNET_ERROR_NONE;
    return true;
}

// A range test that relies on the numeric order of the states. In-episode, voting and
// disconnecting all count as connected, so messages can still be queued during them.
bool CKelNetCore::IsConnected() const {
    const int32_t state = mState.load();
    return state >= KELNET_STATE_CONNECTED && state <= KELNET_STATE_SERVER_DISCONNECTING;
}

// Also takes in the connecting state, because the receive thread must already run to fetch the
// server's greeting, which is what ends that state.
bool CKelNetCore::IsWorkerState() const {
    const int32_t state = mState.load();
    return state >= KELNET_STATE_SERVER_CONNECTING && state <= KELNET_STATE_SERVER_DISCONNECTING;
}

// mInCount mirrors the queue size and is updated under the lock, so Update can see an empty queue
// without locking.
void CKelNetCore::PushEvent(KelNetEvent event) {
    std::lock_guard<std::mutex> guard(mInLock);
    mInQueue.push_back(std::move(event));
    mInCount.store(mInQueue.size());
}

// The event is queued and the state stored under one lock, so the events stand in the order of the
// changes even when several threads make them. The listener hears of a change later, from Update,
// when the state may have moved on again. Setting the present state again queues nothing.
void CKelNetCore::ChangeState(int32_t newState, int32_t reason) {
    std::lock_guard<std::mutex> guard(mInLock);
    const int32_t old = mState.load();
    if (old == newState)
        return;
    KelNetEvent event;
    event.mKind = KelNetEvent::KELNET_EVENT_STATE;
    event.mOldState = old;
    event.mNewState = newState;
    event.mReason = reason;
    mInQueue.push_back(std::move(event));
    mInCount.store(mInQueue.size());
    mState.store(newState);
}

// Starts no thread itself: the host and port travel in an event, and StartConnect runs when Update
// reaches it. A true result means that the attempt is queued, not that it succeeded.
bool CKelNetCore::Connect(const std::string& host, uint16_t port, const std::string& roomCode) {
    const int32_t state = mState.load();
    if (!mbInitialized || (state != KELNET_STATE_IDLE && state != KELNET_STATE_SERVER_DISCONNECTED)) {
        mLastError = KELNET_ERROR_NOT_READY;
        return false;
    }
    mRoomCode = roomCode;
    // Comes before the connect event because StartConnect gives up unless the state is connecting.
    // It also makes a second Connect fail until this attempt has ended.
    ChangeState(KELNET_STATE_SERVER_CONNECTING, KELNET_REASON_NONE);
    KelNetEvent event;
    event.mKind = KelNetEvent::KELNET_EVENT_CONNECT;
    event.mText = host;
    event.mPort = port;
    PushEvent(std::move(event));
    return true;
}

// Adds the line end here, so callers pass the bare message. The text is sent later by TxThread;
// true means queued.
bool CKelNetCore::QueueOutgoing(const std::string& text) {
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    std::lock_guard<std::mutex> guard(mOutLock);
    mOutQueue.push_back(KelNetOutgoing{text + "\r\n"});
    mOutCount.store(mOutQueue.size());
    return true;
}

size_t CKelNetCore::GetOutgoingCount() {
    std::lock_guard<std::mutex> guard(mOutLock);
    return mOutQueue.size();
}

// Puts the room code into the caller's object, then queues it. The result of the queueing is
// dropped, so callers check the connection first.
void CKelNetCore::ComposeAndQueue(Json::Value& message) {
    message["room_code"] = mRoomCode;
    QueueOutgoing(KelNetJson::Write(message));
}

// Returns while the connection is still open. The kill-room message is queued first, and Update
// completes the disconnect once the outgoing queue has drained.
bool CKelNetCore::Disconnect() {
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    Json::Value message(Json::objectValue);
    message["message_type"] = "cp_gameclient_killroom";
    ComposeAndQueue(message);
    ChangeState(KELNET_STATE_SERVER_DISCONNECTING, KELNET_REASON_NONE);
    return true;
}

// The index counts along the map's own order, so a client that joins or leaves can shift the
// others. The pointer stays owned by the map.
IKelNetWebClient* CKelNetCore::GetWebClient(int32_t index) {
    if (index < 0 || index >= GetWebClientCount()) {
        mLastError = KELNET_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    auto it = mWebClients.begin();
    std::advance(it, index);
    mLastError = KELNET_ERROR_NONE;
    return it->second.get();
}

CKelNetWebClient* CKelNetCore::FindClient(const std::string& uuid) {
    auto found = mWebClients.find(uuid);
    return found != mWebClients.end() ? found->second.get() : nullptr;
}

IKelNetWebClient* CKelNetCore::FindWebClient(const std::string& uuid) {
    CKelNetWebClient* client = FindClient(uuid);
    mLastError = client != nullptr ? KELNET_ERROR_NONE : KELNET_ERROR_NOT_FOUND;
    return client;
}

// Walks the clients in map order; when two share a name, the first one found is returned.
IKelNetWebClient* CKelNetCore::FindWebClientByName(const char* name) {
    if (name == nullptr) {
        mLastError = KELNET_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    for (auto& [uuid, client] : mWebClients) {
        if (client->GetValue("name") == name) {
            mLastError = KELNET_ERROR_NONE;
            return client.get();
        }
    }
    mLastError = KELNET_ERROR_NOT_FOUND;
    return nullptr;
}

bool CKelNetCore::SetPauseState(bool paused) {
    if (paused == mbPaused)
        return true;
    // Stored before the connection check, so a pause set while offline is still reported when the
    // room later asks for the state.
    mbPaused = paused;
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    Json::Value message(Json::objectValue);
    message["message_type"] = "cp_gameclient_pause";
    message["pause"] = paused ? "true" : "false";
    message["room_code"] = mRoomCode;
    return QueueOutgoing(KelNetJson::Write(message));
}

void CKelNetCore::RemoveVotes() {
    for (auto& [uuid, client] : mWebClients)
        client->SetValue("vote", nullptr, KELNET_VALUE_LOCAL);
}

// The caller keeps its ballot: the message is built from it and parsed back, and that copy becomes
// mpBallot. Later changes to the caller's ballot therefore do not reach the running vote.
bool CKelNetCore::PostBallot(CKelNetBallot* ballot) {
    if (ballot == nullptr) {
        mLastError = KELNET_ERROR_BAD_ARGUMENT;
        return false;
    }
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    if (mState.load() == KELNET_STATE_VOTING) {
        mLastError = KELNET_ERROR_VOTING;
        return false;
    }
    Json::Value message(Json::objectValue);
    message["ballotid"] = ballot->GetId();
    if (!ballot->GetChoices().empty()) {
        Json::Value choices(Json::arrayValue);
        for (const auto& choice : ballot->GetChoices()) {
            // A choice without values is written as null instead of {}. ParseBallot keeps an empty
            // choice for it, so the positions of the others do not move.
            Json::Value object = choice->GetValues().empty() ? Json::Value() : Json::Value(Json::objectValue);
            for (const auto& [key, value] : choice->GetValues())
                object[key] = value;
            choices.append(object);
        }
        message["choices"] = choices;
    }
    message["message_type"] = "cp_gameclient_postchoices";
    message["room_code"] = mRoomCode;
    const std::string text = KelNetJson::Write(message);
    ChangeState(KELNET_STATE_VOTING, KELNET_REASON_NONE);
    QueueOutgoing(text);
    RemoveVotes();
    mpBallot.reset(ParseBallot(text));
    // Totals are matched to choices by id number, so a count left from the previous ballot would
    // be credited to a new choice with the same id.
    mVoteTotals.clear();
    return true;
}

// The text goes out unchanged, so it must already carry the ballot id, message type and room code
// that ParseBallot asks for. Nothing is sent when it does not parse.
bool CKelNetCore::PostBallotJson(const std::string& text) {
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    mpBallot.reset(ParseBallot(text));
    if (mpBallot == nullptr)
        return false;
    RemoveVotes();
    ChangeState(KELNET_STATE_VOTING, KELNET_REASON_NONE);
    QueueOutgoing(text);
    return true;
}

bool CKelNetCore::EndVotingSession() {
    if (!IsConnected()) {
        mLastError = KELNET_ERROR_NOT_CONNECTED;
        return false;
    }
    if (mState.load() != KELNET_STATE_VOTING) {
        mLastError = KELNET_ERROR_VOTING;
        return false;
    }
    Json::Value message(Json::objectValue);
    message["message_type"] = "cp_gameclient_closevote";
    ComposeAndQueue(message);
    // The flag picks the state to return to, because SetInEpisode may have changed it during the
    // vote without touching the state.
    ChangeState(mbInEpisode ? KELNET_STATE_IN_EPISODE : KELNET_STATE_CONNECTED, KELNET_REASON_NONE);
    return true;
}

// Moves the state just between connected and in-episode. In other states the flag is merely kept:
// EndVotingSession uses it after a vote, and HandleLine after the server's greeting.
bool CKelNetCore::SetInEpisode(bool inEpisode) {
    mbInEpisode = inEpisode;
    const int32_t state = mState.load();
    if (inEpisode && state == KELNET_STATE_CONNECTED)
        ChangeState(KELNET_STATE_IN_EPISODE, KELNET_REASON_NONE);
    else if (!inEpisode && state == KELNET_STATE_IN_EPISODE)
        ChangeState(KELNET_STATE_CONNECTED, KELNET_REASON_NONE);
    return true;
}

// Returns a new ballot that the caller must own, or null. "invalid" stands for a missing member,
// so a ballot whose id is that very word is refused as well. A message without a choices array
// still gives a ballot, with no choices.
CKelNetBallot* CKelNetCore::ParseBallot(const std::string& text) {
    Json::Value message;
    if (!KelNetJson::ParsesWhole(text, message) || !message.isObject())
        return nullptr;
    const std::string id = KelNetJson::ReadText(message, "ballotid", "invalid");
    if (id == "invalid" || KelNetJson::ReadText(message, "message_type", "invalid") != "cp_gameclient_postchoices" ||
        KelNetJson::ReadText(message, "room_code", "invalid") == "invalid")
        return nullptr;
    auto ballot = std::make_unique<CKelNetBallot>(id);
    const Json::Value& choices = message["choices"];
    if (choices.isArray()) {
        for (const Json::Value& element : choices) {
            IKelNetBallotChoice* choice = ballot->AddChoice();
            // The choices past the limit are dropped, and the ballot stays valid with those read
            // so far.
            if (choice == nullptr)
                break;
            // The choice was added before this test, so an element that is no object still takes
            // its place in the list, empty.
            if (!element.isObject())
                continue;
            // Values that are not strings are skipped: {"id":"1","n":2} gives a choice holding
            // just "id".
            for (const std::string& key : element.getMemberNames())
                if (element[key].isString())
                    choice->SetValue(key, element[key].asString());
        }
    }
    return ballot.release();
}

std::string CKelNetCore::GetWebClientList() {
    Json::Value document(Json::objectValue);
    // The figure last sent by the server. The players below are the clients known here, so their
    // number can differ from it.
    document["count"] = mWebClientCount;
    document["message_type"] = "kelnet_webclient_list";
    if (!mWebClients.empty()) {
        Json::Value players(Json::arrayValue);
        for (const auto& [uuid, client] : mWebClients)
            players.append(KelNetClientObject(*client));
        document["players"] = players;
    }
    document["room_code"] = mRoomCode;
    Json::Value totals(Json::objectValue);
    totals["thumbsdown"] = mThumbsDown;
    totals["thumbsup"] = mThumbsUp;
    document["totals"] = totals;
    document["usetotals"] = "true";
    return KelNetJson::Write(document);
}

// Gives an empty text when no ballot is held. Otherwise each choice lists the clients whose "id"
// value equals the choice's id, with a vote count taken from that list and the server's totals.
std::string CKelNetCore::GetWebClientVotingResults() {
    if (mpBallot == nullptr)
        return std::string();
    Json::Value document(Json::objectValue);
    document["ballotid"] = mpBallot->GetId();
    int32_t denominator = 0;
    if (!mpBallot->GetChoices().empty()) {
        Json::Value choices(Json::arrayValue);
        for (const auto& choice : mpBallot->GetChoices()) {
            const std::string id = choice->GetValue("id");
            Json::Value players(Json::arrayValue);
            for (const auto& [uuid, client] : mWebClients)
                if (client->GetValue("id") == id)
                    players.append(KelNetClientObject(*client));
            // Clients are matched by the id's text, server totals by its number. A choice that the
            // totals do not name counts 0 from the server.
            auto total = mVoteTotals.find(KelNetJson::ToInt(id));
            const int32_t server = total != mVoteTotals.end() ? total->second : 0;
            const int32_t local = static_cast<int32_t>(players.size());
            // The larger figure wins: with 7 votes from the server and 3 matching clients the
            // count is 7; with no server total it is 3.
            const int32_t count = server > local ? server : local;
            Json::Value object(Json::objectValue);
            object["count"] = count;
            object["id"] = id;
            object["players"] = players;
            choices.append(object);
            // The sum of the counts shown, so counts of 7 and 2 give 9. It saturates instead of
            // overflowing on huge server figures.
            denominator = KelNetJson::SaturatedAdd(denominator, count);
        }
        document["choices"] = choices;
    }
    document["denominator"] = denominator;
    document["message_type"] = "cp_webclient_vote";
    document["room_code"] = mRoomCode;
    if (!mWebClients.empty()) {
        Json::Value players(Json::arrayValue);
        for (const auto& [uuid, client] : mWebClients)
            players.append(KelNetClientObject(*client));
        document["roomplayers"] = players;
    }
    return KelNetJson::Write(document);
}

// A message without a room code reads as "invalid", which fails unless the room's own code is that
// word.
bool CKelNetCore::RoomMatches(const Json::Value& message) const {
    return KelNetJson::ReadText(message, "room_code", "invalid") == mRoomCode;
}

bool CKelNetCore::HandleConnectRoom(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    const std::string uuid = KelNetJson::ReadText(message, "uuid", "Invalid");
    // A uuid already known is refused, so a repeated join leaves the client and its collected
    // values as they are. The size limit bounds what a flood of joins can add.
    if (uuid == "Invalid" || FindClient(uuid) != nullptr || mWebClients.size() >= kMaxWebClients)
        return false;
    auto client = std::make_unique<CKelNetWebClient>();
    for (const std::string& key : message.getMemberNames()) {
        std::string text;
        if (KelNetIsMessageKey(key, false) || !KelNetJson::ValueText(message[key], text))
            continue;
        client->SetValue(key, &text, KELNET_VALUE_ROOM);
    }
    // Taken before the move, which leaves `client` null. The listener is called after the
    // insertion, so it can already look the client up.
    CKelNetWebClient* added = client.get();
    mWebClients[uuid] = std::move(client);
    if (mpListener != nullptr)
        mpListener->OnWebClientConnected(added);
    return true;
}

// Adds to the client's values where a vote replaces them: an old "3" and a new "2" are stored as
// "5". A key without an earlier value starts from 0, and the sum saturates.
bool CKelNetCore::HandleFeedback(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    CKelNetWebClient* client = FindClient(KelNetJson::ReadRaw(message, "uuid", "Invalid"));
    if (client == nullptr)
        return false;
    for (const std::string& key : message.getMemberNames()) {
        std::string text;
        if (KelNetIsMessageKey(key, true) || !KelNetJson::ValueText(message[key], text))
            continue;
        const std::string old = client->GetValue(key);
        const int32_t sum = KelNetJson::SaturatedAdd(KelNetJson::ToInt(text), old.empty() ? 0 : KelNetJson::ToInt(old));
        const std::string value = std::to_string(sum);
        client->SetValue(key, &value, KELNET_VALUE_FEEDBACK);
    }
    if (mpListener != nullptr)
        mpListener->OnWebClientFeedback(client);
    return true;
}

bool CKelNetCore::HandleWebClientDisconnect(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    auto found = mWebClients.find(KelNetJson::ReadRaw(message, "uuid", "Invalid"));
    if (found == mWebClients.end())
        return false;
    // The listener is told before the erase, because the erase destroys the client; it must not
    // keep the pointer after the call.
    if (mpListener != nullptr)
        mpListener->OnWebClientDisconnected(found->second.get());
    mWebClients.erase(found);
    return true;
}

// Each string value replaces the client's earlier one, so a second vote overrides the first.
// HandleLine calls this just while voting is open.
bool CKelNetCore::HandleVote(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    CKelNetWebClient* client = FindClient(KelNetJson::ReadRaw(message, "uuid", "Invalid"));
    if (client == nullptr)
        return false;
    for (const std::string& key : message.getMemberNames()) {
        if (KelNetIsMessageKey(key, false) || !message[key].isString())
            continue;
        const std::string value = message[key].asString();
        client->SetValue(key, &value, KELNET_VALUE_VOTE);
    }
    if (mpListener != nullptr)
        mpListener->OnWebClientVote(client);
    return true;
}

// Replaces the server's count; a message without one leaves the previous figure in place.
bool CKelNetCore::HandleWebClientCount(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    const std::string count = KelNetJson::ReadText(message, "count", "Invalid");
    if (count == "Invalid")
        return false;
    mWebClientCount = KelNetJson::ToInt(count);
    return true;
}

bool CKelNetCore::HandleFeedbackTotals(const Json::Value& message) {
    if (!RoomMatches(message))
        return false;
    const std::string up = KelNetJson::ReadText(message, "thumbsup", "Invalid");
    const std::string down = KelNetJson::ReadText(message, "thumbsdown", "Invalid");
    // One of the two figures is enough for the message to be accepted. They are totals, so they
    // replace the old ones and are not added.
    if (up == "Invalid" && down == "Invalid")
        return false;
    mThumbsUp = KelNetJson::ToInt(up);
    mThumbsDown = KelNetJson::ToInt(down);
    return true;
}

// Totals must name the ballot now held, so late ones for an earlier ballot are dropped. The voting
// state is not asked for, so totals that arrive after the vote closed still count. Each accepted
// message replaces the whole set, and one without a choices array just empties it.
bool CKelNetCore::HandleVoteTotals(const Json::Value& message) {
    if (mpBallot == nullptr)
        return false;
    const std::string room = KelNetJson::ReadText(message, "room_code", "invalid");
    const std::string ballot = KelNetJson::ReadText(message, "ballotid", "invalid");
    if (room == "invalid" || ballot == "invalid" || room != mRoomCode || ballot != mpBallot->GetId())
        return false;
    mVoteTotals.clear();
    const Json::Value& choices = message["choices"];
    if (!choices.isArray())
        return true;
    for (const Json::Value& element : choices) {
        const std::string id = KelNetJson::ReadText(element, "id", "invalid");
        const std::string count = KelNetJson::ReadText(element, "count", "invalid");
        if (id == "invalid" || count == "invalid")
            continue;
        const int32_t number = KelNetJson::ToInt(id);
        // The limit holds back new ids alone; an id already in the map is still updated, and when
        // one is repeated the later count stays.
        if (mVoteTotals.count(number) == 0 && mVoteTotals.size() >= kMaxVoteTotals)
            continue;
        mVoteTotals[number] = KelNetJson::ToInt(count);
    }
    return true;
}

// While connecting, a line is taken as the server's greeting and must hold the status "connected".
// Once connected, the message type picks the handler, and unknown types are ignored.
void CKelNetCore::HandleLine(const std::string& line) {
    const Json::Value message = KelNetJson::Parse(line);
    const int32_t state = mState.load();
    if (state == KELNET_STATE_SERVER_CONNECTING) {
        if (KelNetJson::ReadText(message, "status", "invalid") != "connected") {
            ChangeState(KELNET_STATE_SERVER_DISCONNECTED, KELNET_REASON_REFUSED);
            // Shut down, not closed: the receive thread may still be polling this descriptor, and
            // StopThreads closes it after joining that thread.
            if (const int socket = mSocket.load(); socket >= 0)
                ::shutdown(socket, SHUT_RDWR);  // the receive thread ends; the next Connect joins it
            return;
        }
        mWebClientCount = 0;
        mThumbsUp = 0;
        mThumbsDown = 0;
        ChangeState(KELNET_STATE_CONNECTED, KELNET_REASON_NONE);
        // A second change rather than a direct jump, so the listener hears of the connection first
        // and of the episode next.
        if (mbInEpisode)
            ChangeState(KELNET_STATE_IN_EPISODE, KELNET_REASON_NONE);
        // The send thread starts after the greeting, since QueueOutgoing accepts nothing before
        // the connected state.
        if (!mTxThread.joinable())
            mTxThread = std::thread([this] { TxThread(); });
        Json::Value reply(Json::objectValue);
        reply["message_type"] = "cp_gameclient_connected";
        ComposeAndQueue(reply);
        return;
    }
    // Lines of an ended connection can still be waiting in the event queue; this drops them.
    if (state < KELNET_STATE_CONNECTED || state > KELNET_STATE_SERVER_DISCONNECTING)
        return;
    const std::string type = KelNetJson::ReadText(message, "message_type", "invalid");
    if (type == "cp_webclient_connect_room")
        HandleConnectRoom(message);
    else if (type == "cp_webclient_feedback")
        HandleFeedback(message);
    else if (type == "cp_webclient_disconnect")
        HandleWebClientDisconnect(message);
    else if (type == "cp_webclient_vote") {
        if (state == KELNET_STATE_VOTING)
            HandleVote(message);
    } else if (type == "cp_request_kelnet_state") {
        Json::Value reply(Json::objectValue);
        reply["message_type"] = "cp_kelnet_state";
        reply["paused"] = mbPaused ? "true" : "false";
        reply["room_code"] = mRoomCode;
        reply["state"] = GetStateName();
        QueueOutgoing(KelNetJson::Write(reply));
    } else if (type == "cp_server_webclient_count")
        HandleWebClientCount(message);
    else if (type == "cp_server_feedback_totals")
        HandleFeedbackTotals(message);
    else if (type == "cp_server_vote_totals")
        HandleVoteTotals(message);
}

// Drains the event queue on the caller's thread, including events that the handlers add meanwhile,
// and then completes a pending disconnect.
void CKelNetCore::Update() {
    while (mInCount.load() != 0) {
        KelNetEvent event;
        {
            // The lock covers just the taking of the event. The handlers call ChangeState and
            // PushEvent, which lock mInLock themselves and would deadlock if it were still held.
            std::lock_guard<std::mutex> guard(mInLock);
            if (mInQueue.empty())
                break;
            event = std::move(mInQueue.front());
            mInQueue.pop_front();
            mInCount.store(mInQueue.size());
        }
        switch (event.mKind) {
        case KelNetEvent::KELNET_EVENT_CONNECT:
            StartConnect(event.mText, event.mPort);
            break;
        case KelNetEvent::KELNET_EVENT_STATE:
            if (mpListener != nullptr)
                mpListener->OnStateChanged(event.mOldState, event.mNewState, event.mReason);
            break;
        default:
            HandleLine(event.mText);
            break;
        }
    }
    // TxThread removes a message after its send has ended, so a count of 0 means that the
    // kill-room message is no longer waiting or being sent.
    if (mState.load() == KELNET_STATE_SERVER_DISCONNECTING && mOutCount.load() == 0)
        FinishDisconnect();
}

void CKelNetCore::FinishDisconnect() {
    {
        // Looked at again under the lock, because a message can still be queued while
        // disconnecting. If one is there, a later Update tries again.
        std::lock_guard<std::mutex> guard(mOutLock);
        if (!mOutQueue.empty())
            return;
    }
    for (auto& [uuid, client] : mWebClients)
        if (mpListener != nullptr)
            mpListener->OnWebClientDisconnected(client.get());
    // Set before the threads are stopped: a receive thread that now sees the connection end asks
    // for the same state, which queues nothing, so the listener gets no connection-lost reason.
    ChangeState(KELNET_STATE_SERVER_DISCONNECTED, KELNET_REASON_NONE);
    StopThreads();
    mWebClients.clear();
}

void CKelNetCore::StartConnect(const std::string& host, uint16_t port) {
    StopThreads();  // the old connection's threads share the socket and the state
    // While the old threads were ending, one of them may have reported a disconnect. The attempt
    // is then dropped, and the listener learns of it from that state event.
    if (mState.load() != KELNET_STATE_SERVER_CONNECTING)
        return;
    // No worker runs at this point, so the host and port can be written without a lock before the
    // new thread reads them.
    mHost = host;
    mPort = port;
    mbStopping.store(false);
    mConnectThread = std::thread([this] { ConnectToServer(); });
}

// Ends the workers and returns the socket and outgoing queue to their unused state. It joins all
// three threads, so none of them may call it.
void CKelNetCore::StopThreads() {
    mbStopping.store(true);
    if (const int socket = mSocket.load(); socket >= 0)
        ::shutdown(socket, SHUT_RDWR);  // wakes a blocked send or receive
    // The connect thread goes first because it is the one that starts the receive thread; once it
    // is joined, no new one can appear.
    if (mConnectThread.joinable())
        mConnectThread.join();
    std::thread rx;
    {
        // Moved out under the lock and joined outside it, so the lock is not held during the wait.
        std::lock_guard<std::mutex> guard(mThreadLock);
        rx = std::move(mRxThread);
    }
    if (rx.joinable())
        rx.join();
    if (mTxThread.joinable())
        mTxThread.join();
    // Closed after the joins: the system can give a closed descriptor's number to another file,
    // which a running worker would then read or write. The exchange makes a repeated call find no
    // socket.
    const int socket = mSocket.exchange(-1);
    if (socket >= 0)
        ::close(socket);
    {
        std::lock_guard<std::mutex> guard(mOutLock);
        // Unsent messages are dropped here; otherwise they would go to the next server.
        mOutQueue.clear();
        mOutCount.store(0);
    }
    mbStopping.store(false);
}

// A blocking connect to a host that drops the handshake waits for the kernel's retries, some
// two minutes, and Shutdown joins this thread: the connect polls instead, so a stop ends it.
// The socket is blocking again once connected.
bool CKelNetCore::ConnectSocket(int socket, const addrinfo& address) {
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect whose handshake is still
        // under way.
        if (errno != EINPROGRESS)
            return false;
        for (;;) {
            if (mbStopping.load())
                return false;
            // Waits in slices of kPollMs so that the stop flag is looked at between them.
            pollfd descriptor{socket, POLLOUT, 0};
            const int ready = ::poll(&descriptor, 1, kPollMs);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0)
                break;
        }
        // Writable means just that the attempt is over, and a refused connection reports it too.
        // SO_ERROR tells which it was.
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }
    return ::fcntl(socket, F_SETFL, flags) == 0;
}

void CKelNetCore::ConnectToServer() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(mPort);
    const int lookup = ::getaddrinfo(mHost.c_str(), service.c_str(), &hints, &addresses);
    if (lookup != 0) {
        std::printf("getaddrinfo failed: %d\n", lookup);
        ChangeState(KELNET_STATE_SERVER_DISCONNECTED, KELNET_REASON_LOOKUP_FAILED);
        return;
    }
    int connected = -1;
    // The host may have several addresses, such as one for IPv6 and one for IPv4. They are tried
    // in the order of the lookup until one connects or a stop is asked for.
    for (addrinfo* address = addresses; address != nullptr && !mbStopping.load(); address = address->ai_next) {
        // SOCK_CLOEXEC keeps the socket from passing to a program that this process starts.
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            std::printf("Error at socket(): %d\n", errno);
            continue;
        }
        if (ConnectSocket(socket, *address)) {
            connected = socket;
            break;
        }
        ::close(socket);
    }
    ::freeaddrinfo(addresses);
    if (connected < 0) {
        ChangeState(KELNET_STATE_SERVER_DISCONNECTED, KELNET_REASON_CONNECT_FAILED);
        return;
    }
    // Stored before the receive thread starts, since that thread reads the descriptor from here.
    mSocket.store(connected);
    std::lock_guard<std::mutex> guard(mThreadLock);
    // A stop may have been asked for while the connect was finishing, and then no receive thread
    // must be started.
    if (mbStopping.load())
        return;  // StopThreads closes the socket
    mRxThread = std::thread([this] { ServerRxThread(); });
}

// Turns received bytes into line events and leaves the parsing to Update. When the connection ends
// unasked, it sets the disconnected state with the reason; the socket itself is left for
// StopThreads.
void CKelNetCore::ServerRxThread() {
    KelNetLineSplitter splitter(kMaxLineBytes);
    std::vector<char> buffer(kRxBufferSize);
    std::vector<std::string> lines;
    int32_t reason = KELNET_REASON_CONNECTION_LOST;
    while (!mbStopping.load() && IsWorkerState()) {
        pollfd descriptor{mSocket.load(), POLLIN, 0};
        // The timeout lets the loop notice a stop or a state change while the server is silent.
        const int ready = ::poll(&descriptor, 1, kPollMs);
        if (ready == 0)
            continue;
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t received = ready > 0 ? ::recv(descriptor.fd, buffer.data(), buffer.size(), 0) : -1;
        if (received > 0) {
            lines.clear();
            const bool fits = splitter.Feed(buffer.data(), static_cast<size_t>(received), lines);
            // Queued even when Feed failed, so the complete lines ahead of an overlong one are not
            // lost.
            for (std::string& line : lines) {
                KelNetEvent event;
                event.mKind = KelNetEvent::KELNET_EVENT_LINE;
                event.mText = std::move(line);
                PushEvent(std::move(event));
            }
            if (fits)
                continue;
            std::printf("ServerRxThread: a line longer than %zu bytes - Connection closed\n", kMaxLineBytes);
            reason = KELNET_REASON_LINE_TOO_LONG;
        } else if (received == 0) {
            std::printf("ServerRxThread: recv() returned 0 bytes - Connection closed\n");
        } else {
            // An error after a disconnect or during a stop is expected and is not reported as a
            // lost connection.
            if (mState.load() == KELNET_STATE_SERVER_DISCONNECTED || mbStopping.load())
                break;
            std::printf("ServerRxThread: recv() failed (%d)\n", errno);
        }
        if (!mbStopping.load())
            ChangeState(KELNET_STATE_SERVER_DISCONNECTED, reason);
        break;
    }
    std::printf("RxThread: Completed\n");
}

void CKelNetCore::TxThread() {
    while (!mbStopping.load() && IsWorkerState()) {
        // Sleeps before each message too, so at most one leaves per kPollMs: five queued messages
        // need five rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        if (mOutCount.load() == 0)
            continue;
        std::string bytes;
        {
            std::lock_guard<std::mutex> guard(mOutLock);
            if (mOutQueue.empty())
                continue;
            // Copied and left in the queue until the send has ended. Removing it now would bring
            // the count to 0 too early, and Update could close the connection in the middle of the
            // last message.
            bytes = mOutQueue.front().mBytes;
        }
        // A short send goes on from where it stopped; a failed one ends the sending (the
        // receive thread sees the broken connection).
        size_t sent = 0;
        while (sent < bytes.size() && !mbStopping.load()) {
            // MSG_NOSIGNAL turns a broken connection into an error result; without it, SIGPIPE
            // would by default end the process.
            const ssize_t n = ::send(mSocket.load(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        std::lock_guard<std::mutex> guard(mOutLock);
        // New messages join at the back, so the front is still the one just handled, whether or
        // not its send succeeded.
        if (!mOutQueue.empty())
            mOutQueue.pop_front();
        mOutCount.store(mOutQueue.size());
    }
    std::printf("TxThread: Completed\n");
}

// Joins the workers before the clients go and does not tell the listener about them. A second call
// finds nothing left to stop, which matters because KelNetDestroy calls it and the destructor then
// does so again.
bool CKelNetCore::Shutdown() {
    StopThreads();
    mWebClients.clear();
    return true;
}

// Makes the new client the one KelNetGet returns; `out` may be null. The listener is not owned and
// must outlive the client. Initialize is left to the caller.
bool KelNetCreate(IKelNetListener* listener, IKelNet** out) {
    auto* client = new CKelNetCore(listener);
    if (client->GetLastError() != KELNET_ERROR_NONE) {
        delete client;
        gKelNetClient.store(nullptr);
        if (out != nullptr)
            *out = nullptr;
        return false;
    }
    gKelNetClient.store(client);
    if (out != nullptr)
        *out = client;
    return true;
}

IKelNet* KelNetGet() {
    return gKelNetClient.load();
}

bool KelNetDestroy(IKelNet* client) {
    if (client == nullptr)
        return false;
    // The cast holds as long as each IKelNet passed in is a CKelNetCore, as those from
    // KelNetCreate are.
    auto* core = static_cast<CKelNetCore*>(client);
    core->Shutdown();
    // Cleared before the delete so that KelNetGet does not return a freed client; when another
    // client is registered, it stays.
    if (gKelNetClient.load() == core)
        gKelNetClient.store(nullptr);
    delete core;
    return true;
}

// Creates a client without a listener unless one is registered already, so repeated calls change
// nothing.
void KelNetEngineCreate() {
    IKelNet* client = nullptr;
    if (KelNetGet() == nullptr && KelNetCreate(nullptr, &client))
        client->Initialize();
}

void KelNetEngineUpdate() {
    if (IKelNet* client = KelNetGet())
        client->Update();
}

// Without a client this passes null, which KelNetDestroy answers with false.
void KelNetEngineDestroy() {
    KelNetDestroy(KelNetGet());
}
