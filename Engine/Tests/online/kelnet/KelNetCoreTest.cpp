/*
 * Tests the room client CKelNetCore both without a connection and over a real one. The offline
 * tests put the client in room R by hand and pass message lines straight to HandleLine, then read
 * back its counters, web clients and JSON documents. The others connect to a loopback server,
 * where network threads do the waiting and queue state changes that Update later hands to the
 * listener. A state can therefore be visible before the listener has heard of it, so tests call
 * Update once more before they compare the last events. Several tests also bound the time that
 * destroying a client may take.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/kelnet/KelNetCore.h"
#include "support/loopback/LoopbackRoomServer.h"

namespace {

// What the client told its listener, as "old>new:reason" and "+uuid" / "-uuid" / "f" / "v".
struct KelNetTestListener : IKelNetListener {
    std::vector<std::string> mEvents;
    void OnStateChanged(int32_t oldState, int32_t newState, int32_t reason) override {
        mEvents.push_back(std::to_string(oldState) + ">" + std::to_string(newState) + ":" + std::to_string(reason));
    }
    void OnWebClientConnected(IKelNetWebClient* client) override { mEvents.push_back("+" + client->GetValue("uuid")); }
    // The web client still has to answer GetValue here, so the callback must come before the
    // object is destroyed.
    void OnWebClientDisconnected(IKelNetWebClient* client) override { mEvents.push_back("-" + client->GetValue("uuid")); }
    void OnWebClientFeedback(IKelNetWebClient*) override { mEvents.push_back("f"); }
    void OnWebClientVote(IKelNetWebClient*) override { mEvents.push_back("v"); }
    std::string Joined() const {
        std::string text;
        for (const std::string& event : mEvents)
            text += (text.empty() ? "" : " ") + event;
        return text;
    }
};

// Runs Update before each look at the condition, since a connected client makes progress there. It
// gives up after 60000 rounds of at least 1 ms, so a failure takes a minute or more while a
// success returns at once.
bool KelNetWaitFor(CKelNetCore& client, const std::function<bool()>& done) {
    for (int i = 0; i < 60000; ++i) {
        client.Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The extra text goes in unchanged before the closing brace, so it has to start with a comma:
// ",\"age\":7" gives ...,"uuid":"u1","age":7}.
std::string JoinRoom(const std::string& uuid, const std::string& extra = std::string()) {
    return "{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"R\",\"uuid\":\"" + uuid + "\"" + extra + "}";
}

// A client in the room without a connection: its handlers and documents only.
struct KelNetOffline {
    // Declared before mClient so that it is constructed first and destroyed last: the client holds
    // its address for its whole life.
    KelNetTestListener mListener;
    CKelNetCore mClient{&mListener};
    explicit KelNetOffline(int32_t state = KELNET_STATE_CONNECTED) {
        mClient.Initialize();
        // Called for the room code, which incoming lines have to match. Names under .invalid are
        // reserved and do not resolve, so no server can answer.
        mClient.Connect("unused.invalid", 1, "R");
        // Sets the state by hand, because the handlers depend on it: votes, for example, count
        // only in the voting state.
        mClient.ChangeState(state, KELNET_REASON_NONE);
    }
};

}  // namespace

TEST(KelNetCore, OperationsOutsideTheRoomFailWithTheirErrors) {
    KelNetTestListener listener;
    CKelNetCore client(&listener);
    EXPECT_EQ(client.GetState(), KELNET_STATE_SERVER_DISCONNECTED);
    EXPECT_EQ(client.GetStateName(), "KELNET_STATE_SERVER_DISCONNECTED");
    // The highest state in the event texts of this file is 6, disconnected, so 7 and -1 lie on
    // either side of the range.
    EXPECT_EQ(CKelNetCore::StateName(7), "UNKNOWN");
    EXPECT_EQ(CKelNetCore::StateName(-1), "UNKNOWN");
    // Connect needs Initialize first. A second Initialize fails with the same error.
    EXPECT_FALSE(client.Connect("127.0.0.1", 1, "R"));
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_READY);
    EXPECT_TRUE(client.Initialize());
    EXPECT_FALSE(client.Initialize());
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_READY);

    EXPECT_TRUE(client.SetPauseState(false));  // the current value: nothing to send
    // The result tells whether the message could be sent. The flag itself is stored even when
    // sending fails, as IsPaused shows below.
    EXPECT_FALSE(client.SetPauseState(true));
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_CONNECTED);
    EXPECT_TRUE(client.IsPaused());
    EXPECT_EQ(client.GetWebClient(-1), nullptr);
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_BAD_ARGUMENT);
    // Index 0 is already out of range while the room is empty.
    EXPECT_EQ(client.GetWebClient(0), nullptr);
    EXPECT_EQ(client.FindWebClientByName(nullptr), nullptr);
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(client.FindWebClient("x"), nullptr);
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_FOUND);
    EXPECT_FALSE(client.Disconnect());
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_CONNECTED);
    EXPECT_FALSE(client.PostBallot(nullptr));
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_BAD_ARGUMENT);
    EXPECT_FALSE(client.EndVotingSession());
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_CONNECTED);
    EXPECT_EQ(client.GetWebClientVotingResults(), "");
    // Accepted outside a room, but only remembered: the state stays as it is. The session test
    // sets it before connecting and then reaches the episode state by itself.
    EXPECT_TRUE(client.SetInEpisode(true));
    EXPECT_EQ(client.GetState(), KELNET_STATE_SERVER_DISCONNECTED);
    EXPECT_EQ(listener.Joined(), "");
}

TEST(KelNetCore, RoomMessagesChangeWebClientsCountersAndTotals) {
    KelNetOffline room;
    CKelNetCore& client = room.mClient;
    // The number 7 is kept as the text "7", while MESSAGE_TYPE is not kept as a value, even in
    // capitals.
    client.HandleLine(JoinRoom("u1", ",\"name\":\"Ann\",\"MESSAGE_TYPE\":\"x\",\"age\":7"));
    client.HandleLine(JoinRoom("u2", ",\"name\":\"Bob\""));
    client.HandleLine(JoinRoom("u1", ",\"name\":\"Other\""));  // present already: unchanged
    // The uuid "Invalid" is refused, as is a join without a uuid.
    client.HandleLine(JoinRoom("Invalid"));
    client.HandleLine("{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"R\"}");
    // Swaps the three characters "R", quotes included, for "S", so the line names a room this
    // client is not in.
    client.HandleLine(JoinRoom("u3").replace(JoinRoom("u3").find("\"R\""), 3, "\"S\""));  // another room
    // Of the six joins, only the first u1 and u2 count.
    ASSERT_EQ(client.GetWebClientCount(), 2);
    IKelNetWebClient* ann = client.FindWebClientByName("Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->GetValue("age"), "7");
    EXPECT_EQ(ann->GetValue("MESSAGE_TYPE"), "");
    EXPECT_EQ(ann->GetValue("missing"), "");
    std::string other = "Zed";
    // Values that identify the web client cannot be replaced or removed through this interface;
    // its name and uuid stay as they joined.
    EXPECT_FALSE(ann->SetValue("name", &other));
    EXPECT_FALSE(ann->SetValue("uuid", nullptr));
    EXPECT_FALSE(ann->RemoveValues(KELNET_VALUE_ROOM));

    // Feedback adds up, saturating; a text that is no number adds 0.
    const std::string feedback = "{\"message_type\":\"cp_webclient_feedback\",\"room_code\":\"R\",\"uuid\":\"u1\",";
    // The "name" in a feedback line is no counter: it neither adds to the name nor replaces it,
    // and Ann stays Ann. The two lines with thumbsup "2" add up to 4.
    client.HandleLine(feedback + "\"thumbsup\":\"2\",\"name\":\"9\"}");
    client.HandleLine(feedback + "\"thumbsup\":\"2\",\"wave\":\"abc\"}");
    client.HandleLine(feedback + "\"big\":\"2147483647\"}");
    // big already stands at the largest 32-bit value, so adding 5 leaves it there. low starts at
    // the smallest, and the -9 of the next line cannot take it lower.
    client.HandleLine(feedback + "\"big\":\"5\",\"low\":\"-2147483648\"}");
    client.HandleLine(feedback + "\"low\":\"-9\"}");
    EXPECT_EQ(ann->GetValue("thumbsup"), "4");
    EXPECT_EQ(ann->GetValue("wave"), "0");
    EXPECT_EQ(ann->GetValue("name"), "Ann");
    EXPECT_EQ(ann->GetValue("big"), "2147483647");
    EXPECT_EQ(ann->GetValue("low"), "-2147483648");
    // Resetting sets the counters to 0 and does not remove them, so they read "0" and not the
    // empty text of a missing value.
    EXPECT_TRUE(ann->ResetFeedback());
    EXPECT_EQ(ann->GetValue("thumbsup"), "0");

    // The count may come as a number, as here, or as text, as in the damaged line below.
    client.HandleLine("{\"message_type\":\"cp_server_webclient_count\",\"room_code\":\"R\",\"count\":12}");
    EXPECT_EQ(client.GetServerWebClientCount(), 12);
    // A line cut short: what was read before the damage counts.
    client.HandleLine("{\"message_type\":\"cp_server_webclient_count\",\"room_code\":\"R\",\"count\":\"15\",\"x\":");
    EXPECT_EQ(client.GetServerWebClientCount(), 15);
    // A total that the line does not mention keeps its value, here the initial 0 for thumbs down.
    client.HandleLine("{\"message_type\":\"cp_server_feedback_totals\",\"room_code\":\"R\",\"thumbsup\":\"5\"}");
    EXPECT_EQ(client.GetThumbsUp(), 5);
    EXPECT_EQ(client.GetThumbsDown(), 0);
    // The text is beyond the 32-bit range and is clamped to the largest value instead of wrapping
    // around.
    client.HandleLine("{\"message_type\":\"cp_server_feedback_totals\",\"room_code\":\"R\",\"thumbsup\":\"99999999999\"}");
    EXPECT_EQ(client.GetThumbsUp(), 2147483647);

    // Votes count only while voting; totals only for the current ballot.
    const std::string vote = "{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\",\"uuid\":\"u2\",\"id\":\"1\"}";
    // The client is connected but not voting, so this vote leaves no id and no event. The same
    // line counts once the ballot is posted.
    client.HandleLine(vote);
    EXPECT_EQ(client.FindWebClient("u2")->GetValue("id"), "");
    // A ballot is accepted even with a choice that has no id. Posting it moves the client to the
    // voting state at once, without waiting for an Update.
    EXPECT_TRUE(client.PostBallotJson(
        "{\"ballotid\":\"b1\",\"choices\":[{\"id\":\"1\"},{\"id\":\"2\"},{}],\"message_type\":\"cp_gameclient_postchoices\","
        "\"room_code\":\"R\"}"));
    EXPECT_EQ(client.GetState(), KELNET_STATE_VOTING);
    client.HandleLine(vote);
    EXPECT_EQ(client.FindWebClient("u2")->GetValue("id"), "1");
    client.HandleLine("{\"message_type\":\"cp_server_vote_totals\",\"room_code\":\"R\",\"ballotid\":\"other\","
                      "\"choices\":[{\"id\":1,\"count\":3}]}");
    EXPECT_TRUE(client.GetVoteTotals().empty());
    // An id may be a number or a text, and both address the same choice. The two entries for 2
    // therefore make one total, and the map holds 1 and 2.
    client.HandleLine("{\"message_type\":\"cp_server_vote_totals\",\"room_code\":\"R\",\"ballotid\":\"b1\","
                      "\"choices\":[{\"id\":1,\"count\":7},{\"id\":\"2\"},{\"id\":2,\"count\":\"0\"}]}");
    ASSERT_EQ(client.GetVoteTotals().size(), 2u);
    EXPECT_EQ(client.GetVoteTotals().at(1), 7);

    // The events below hold one f for each of the five feedback lines, however many counters a
    // line names, and a single v, because the vote before the ballot was ignored.
    client.HandleLine("{\"message_type\":\"cp_webclient_disconnect\",\"room_code\":\"R\",\"uuid\":\"u1\"}");
    EXPECT_EQ(client.GetWebClientCount(), 1);
    // State changes reach the listener in Update, which this client never runs.
    EXPECT_EQ(room.mListener.Joined(), "+u1 +u2 f f f f f v -u1");
    // Damaged lines change nothing.
    for (const char* line : {"not json", "[1,2]", "{\"message_type\":\"cp_unknown\"}", "{\"message_type\":7}",
                             "{\"message_type\":\"cp_webclient_feedback\",\"room_code\":\"R\",\"uuid\":{}}"})
        client.HandleLine(line);
    // Neither the web clients nor the voting state may suffer from the unusable lines.
    EXPECT_EQ(client.GetWebClientCount(), 1);
    EXPECT_EQ(client.GetState(), KELNET_STATE_VOTING);
}

TEST(KelNetCore, DocumentsAreTheCompactTextsTheScriptsRead) {
    KelNetOffline empty;
    // The expected texts are compared byte for byte: members in alphabetical order, no spaces, one
    // newline at the end. An empty room has no "players" member at all.
    EXPECT_EQ(empty.mClient.GetWebClientList(),
              "{\"count\":0,\"message_type\":\"kelnet_webclient_list\",\"room_code\":\"R\","
              "\"totals\":{\"thumbsdown\":0,\"thumbsup\":0},\"usetotals\":\"true\"}\n");

    KelNetOffline room;
    CKelNetCore& client = room.mClient;
    client.HandleLine(JoinRoom("a"));
    client.HandleLine(JoinRoom("b"));
    // The second choice has no id on purpose: web clients that have not voted are counted under
    // it.
    ASSERT_TRUE(client.PostBallotJson("{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\",\"label\":\"Ship\"},{\"label\":\"Nobody\"}],"
                                      "\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}"));
    client.HandleLine("{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\",\"uuid\":\"a\",\"id\":\"1\"}");
    // Choice 1 takes the larger of the server's 7 and the one local vote. With one web client
    // under the choice without an id, the denominator becomes 7 + 1 = 8.
    client.HandleLine("{\"message_type\":\"cp_server_vote_totals\",\"room_code\":\"R\",\"ballotid\":\"b\","
                      "\"choices\":[{\"id\":\"1\",\"count\":\"7\"}]}");
    // Choice 1: the server's 7 over one local vote. The choice without "id" counts "b", which
    // has none.
    EXPECT_EQ(client.GetWebClientVotingResults(),
              "{\"ballotid\":\"b\",\"choices\":[{\"count\":7,\"id\":\"1\",\"players\":[{\"id\":\"1\",\"uuid\":\"a\"}]},"
              "{\"count\":1,\"id\":\"\",\"players\":[{\"uuid\":\"b\"}]}],\"denominator\":8,"
              "\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\","
              "\"roomplayers\":[{\"id\":\"1\",\"uuid\":\"a\"},{\"uuid\":\"b\"}]}\n");
    // "count" is the number the server last reported, not the length of "players". No such report
    // came here, so it stays 0 beside two players.
    EXPECT_EQ(client.GetWebClientList(),
              "{\"count\":0,\"message_type\":\"kelnet_webclient_list\",\"players\":[{\"id\":\"1\",\"uuid\":\"a\"},"
              "{\"uuid\":\"b\"}],\"room_code\":\"R\",\"totals\":{\"thumbsdown\":0,\"thumbsup\":0},\"usetotals\":\"true\"}\n");
    // A text that is no ballot leaves none.
    EXPECT_FALSE(client.PostBallotJson("{\"ballotid\":\"c\",\"message_type\":\"cp_other\",\"room_code\":\"R\"}"));
    // A ballot without a ballotid is refused, just like one with a different message_type.
    EXPECT_FALSE(client.PostBallotJson("{\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}"));
    EXPECT_EQ(client.GetWebClientVotingResults(), "");
}

TEST(KelNetLineSplitter, LinesComeWholeWhereverTheBytesAreCut) {
    // Holds all the line ends the splitter has to accept: CR LF, LF alone and CR alone. Empty
    // lines are dropped, so a cut between CR and LF does not produce an extra line.
    const std::string bytes = "{\"a\":1}\r\n\r\n{\"b\":2}\n{\"c\":3}\r";
    // Cuts at 0 and at the full size are included, which makes one of the two Feed calls empty.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        KelNetLineSplitter splitter(1024);
        std::vector<std::string> lines;
        ASSERT_TRUE(splitter.Feed(bytes.data(), cut, lines));
        ASSERT_TRUE(splitter.Feed(bytes.data() + cut, bytes.size() - cut, lines));
        EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"})) << cut;
    }
    // Nine bytes without a line end exceed the limit of 8, and Feed reports that by returning
    // false. On a connection this corresponds to the line-too-long reason.
    KelNetLineSplitter bounded(8);
    std::vector<std::string> lines;
    EXPECT_FALSE(bounded.Feed("123456789", 9, lines));
}

TEST(KelNetCore, ARoomSessionAgainstTheServer) {
    LoopbackRoomServer server;
    ASSERT_TRUE(server.IsRunning());
    KelNetTestListener listener;
    CKelNetCore client(&listener);
    ASSERT_TRUE(client.Initialize());
    // Set before Connect, so that the client goes on from connected to the episode state without
    // another call.
    client.SetInEpisode(true);
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "R"));
    // A client that is already connecting refuses a second Connect and carries on with the first.
    EXPECT_FALSE(client.Connect("127.0.0.1", server.GetPort(), "R"));
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_NOT_READY);
    ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetState() == KELNET_STATE_IN_EPISODE; }));
    ASSERT_TRUE(server.WaitForLines(1));
    // The document ends in its own newline and the line end CR LF is added after it, which
    // explains the \n\r\n.
    EXPECT_EQ(server.GetBytes(), "{\"message_type\":\"cp_gameclient_connected\",\"room_code\":\"R\"}\n\r\n");

    EXPECT_TRUE(client.SetPauseState(true));
    ASSERT_TRUE(server.WaitForLines(2));
    // GetLines leaves out the blank line between the two messages, so the pause message has index
    // 1.
    EXPECT_EQ(server.GetLines()[1], "{\"message_type\":\"cp_gameclient_pause\",\"pause\":\"true\",\"room_code\":\"R\"}");

    // A join sent a byte at a time, then two lines in one send.
    const std::string join = JoinRoom("w1", ",\"name\":\"Ann\"") + "\r\n";
    // The line has to be assembled from many small receives before it can be handled.
    for (char c : join)
        ASSERT_TRUE(server.Send(std::string(1, c)));
    // The state request names room X and is answered all the same, with the client's own room R.
    ASSERT_TRUE(server.Send(JoinRoom("w2") + "\r\n{\"message_type\":\"cp_request_kelnet_state\",\"room_code\":\"X\"}\r\n"));
    ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetWebClientCount() == 2; }));
    ASSERT_TRUE(server.WaitForLines(3));
    EXPECT_EQ(server.GetLines()[2],
              "{\"message_type\":\"cp_kelnet_state\",\"paused\":\"true\",\"room_code\":\"R\",\"state\":\"KELNET_STATE_IN_EPISODE\"}");

    CKelNetBallot* ballot = client.CreateBallot("b1");
    ballot->AddChoice()->SetValue("id", "1");
    // A choice without values is sent as null, as the line received below shows.
    ballot->AddChoice();
    ASSERT_TRUE(client.PostBallot(ballot));
    // PostBallot is refused while a vote is running.
    EXPECT_FALSE(client.PostBallot(ballot));
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_VOTING);
    // The ballot belongs to the caller, who may destroy it once it is posted even though voting
    // goes on.
    client.DestroyBallot(ballot);
    ASSERT_TRUE(server.WaitForLines(4));
    EXPECT_EQ(server.GetLines()[3],
              "{\"ballotid\":\"b1\",\"choices\":[{\"id\":\"1\"},null],\"message_type\":\"cp_gameclient_postchoices\","
              "\"room_code\":\"R\"}");
    const std::string posted = "{\"ballotid\":\"b2\",\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}";
    // Unlike PostBallot, this is accepted during a vote. The listener sees no second change to
    // voting, because the state stays the same.
    EXPECT_TRUE(client.PostBallotJson(posted));
    ASSERT_TRUE(server.WaitForLines(5));
    EXPECT_NE(server.GetBytes().find(posted + "\r\n"), std::string::npos);
    // The caller's text goes out as it is, followed by CR LF. The client's own documents bring a
    // newline of their own, which must not appear here.
    EXPECT_EQ(server.GetBytes().find(posted + "\n"), std::string::npos);
    // Voting ends in the episode state and not in the connected one, because the episode flag is
    // still set.
    EXPECT_TRUE(client.EndVotingSession());
    EXPECT_EQ(client.GetState(), KELNET_STATE_IN_EPISODE);
    // The same error covers both sides: posting while a vote runs and ending one when none does.
    EXPECT_FALSE(client.EndVotingSession());
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_VOTING);

    // Disconnect only starts the process: the state is disconnecting at first, and further updates
    // are needed to reach disconnected.
    EXPECT_TRUE(client.Disconnect());
    EXPECT_EQ(client.GetState(), KELNET_STATE_SERVER_DISCONNECTING);
    ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetState() == KELNET_STATE_SERVER_DISCONNECTED; }));
    // A requested disconnect empties the room, and the listener gets -w1 and -w2 before the final
    // state change. A lost connection keeps its web clients instead.
    EXPECT_EQ(client.GetWebClientCount(), 0);
    EXPECT_NE(server.GetBytes().find("{\"message_type\":\"cp_gameclient_killroom\",\"room_code\":\"R\"}\n\r\n"),
              std::string::npos);
    client.Update();  // the last change reaches the listener
    // Read as states: 1 connecting, 2 connected, 3 in the episode, 4 voting, 5 disconnecting, 6
    // disconnected. So 3>4 and 4>3 are the vote, and the 0 after each colon says that no change
    // had a failure as its reason.
    EXPECT_EQ(listener.Joined(), "6>1:0 1>2:0 2>3:0 +w1 +w2 3>4:0 4>3:0 3>5:0 -w1 -w2 5>6:0");

    // Connect again on the same client: the old threads were joined.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "R2"));
    // The episode flag outlives the disconnect, so the second session reaches this state by itself
    // as well.
    ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetState() == KELNET_STATE_IN_EPISODE; }));
    EXPECT_TRUE(server.WaitForConnections(2));
}

TEST(KelNetCore, FailedAndLostConnectionsEndDisconnectedWithTheirReasons) {
    struct Case {
        const char* mLabel;
        // Runs only in the cases that get into the room. The others fail while connecting, so
        // their steps are empty.
        std::function<void(LoopbackRoomServer&)> mServerStep;
        const char* mHost;
        bool mbClosedPort;
        int32_t mReason;
    };
    // The first three cases fail before the client is in the room and the last three after. The
    // endless line is ten bytes over the limit and has no line end, so the client has to give up
    // without waiting for one.
    const Case cases[] = {
        {"refused first line", [](LoopbackRoomServer&) {}, "127.0.0.1", false, KELNET_REASON_REFUSED},
        {"unknown host", [](LoopbackRoomServer&) {}, "no-such-host.invalid", false, KELNET_REASON_LOOKUP_FAILED},
        {"closed port", [](LoopbackRoomServer&) {}, "127.0.0.1", true, KELNET_REASON_CONNECT_FAILED},
        {"lost", [](LoopbackRoomServer& s) { s.CloseClient(); }, "127.0.0.1", false, KELNET_REASON_CONNECTION_LOST},
        {"closed mid-line",
         [](LoopbackRoomServer& s) {
             // The line stops in the middle of a member name and has no line end. It adds no web
             // client: the count is still 1 afterwards.
             s.Send("{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"R\",\"uu");
             s.CloseClient();
         },
         "127.0.0.1", false, KELNET_REASON_CONNECTION_LOST},
        {"endless line", [](LoopbackRoomServer& s) { s.Send(std::string(CKelNetCore::kMaxLineBytes + 10, 'x')); },
         "127.0.0.1", false, KELNET_REASON_LINE_TOO_LONG},
    };
    for (const Case& c : cases) {
        const bool refuse = c.mReason == KELNET_REASON_REFUSED;
        // The server's first line decides the outcome: a status of "full" makes the client report
        // a refusal.
        LoopbackRoomServer server(refuse ? "{\"status\":\"full\"}\r\n" : LoopbackRoomServer::kConnected);
        uint16_t port = server.GetPort();
        if (c.mbClosedPort) {
            // The server takes a free port and gives it up at the end of this block, so the
            // connection attempt finds no listener there.
            LoopbackRoomServer gone;
            port = gone.GetPort();
        }
        KelNetTestListener listener;
        CKelNetCore client(&listener);
        client.Initialize();
        ASSERT_TRUE(client.Connect(c.mHost, port, "R")) << c.mLabel;
        // Relies on the order of the reason constants: those from KELNET_REASON_CONNECTION_LOST on
        // arise inside the room, the smaller ones while connecting. A new reason has to be placed
        // on the right side of it.
        if (c.mReason >= KELNET_REASON_CONNECTION_LOST) {
            ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetState() == KELNET_STATE_CONNECTED; })) << c.mLabel;
            // Brings one web client into the room so that the end of the test can tell whether it
            // survives the failure.
            server.Send(JoinRoom("w") + "\r\n");
            ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetWebClientCount() == 1; })) << c.mLabel;
            c.mServerStep(server);
        }
        ASSERT_TRUE(KelNetWaitFor(client, [&] { return client.GetState() == KELNET_STATE_SERVER_DISCONNECTED; }))
            << c.mLabel;
        // The network thread queues the state's event before it stores the state: a state seen
        // just after an update has its event still queued, handed to the listener by the next.
        client.Update();
        // A failure inside the room leaves from state 2, connected; a failure before that leaves
        // from 1, connecting.
        const std::string from = c.mReason >= KELNET_REASON_CONNECTION_LOST ? "2" : "1";
        EXPECT_EQ(listener.mEvents.back(), from + ">6:" + std::to_string(c.mReason)) << c.mLabel;
        if (c.mReason >= KELNET_REASON_CONNECTION_LOST) {
            EXPECT_EQ(client.GetWebClientCount(), 1) << c.mLabel;  // a lost connection keeps them
        }
    }
}

TEST(KelNetCore, ShutdownDuringABlockedReceiveJoinsTheThreadsWithinABound) {
    for (const char* greeting : {"", LoopbackRoomServer::kConnected}) {
        LoopbackRoomServer server(greeting);  // "" stays silent: the client waits in connecting
        // The client runs without a listener here, so a null one has to be accepted.
        auto client = std::make_unique<CKelNetCore>(nullptr);
        client->Initialize();
        ASSERT_TRUE(client->Connect("127.0.0.1", server.GetPort(), "R"));
        client->Update();
        // Waits until the server has seen the connection, so that the shutdown meets a client past
        // its connect and waiting for data.
        ASSERT_TRUE(server.WaitForConnections(1));
        if (*greeting != '\0') {
            ASSERT_TRUE(KelNetWaitFor(*client, [&] { return client->GetState() == KELNET_STATE_CONNECTED; }));
        }
        const auto start = std::chrono::steady_clock::now();
        // Destroying the client joins its threads, so this call returns only when the blocked
        // receive has been broken off.
        client.reset();
        // Unblocked, the threads end at once; blocked, never: the margin is for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << greeting;
    }
}

TEST(KelNetCore, ShutdownWhileTheHandshakeIsDroppedEndsWithinABound) {
    // A listener whose accept queue is full drops further handshakes: the client's connect
    // hangs in the kernel's retries.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // The address was bound with port 0, which lets the kernel choose one. Reading it back puts
    // the chosen port into address for the connects below.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that finds the queue full would hang this thread too. On
        // Linux a backlog of 0 still admits one waiting connection, hence two fillers. They stay
        // open to the end, so the queue remains full.
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    auto client = std::make_unique<CKelNetCore>(nullptr);
    client->Initialize();
    ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(address.sin_port), "R"));
    // Nothing visible tells when the thread has entered connect, so the test allows a fixed number
    // of rounds, at least 200 ms in all.
    for (int i = 0; i < 200; ++i) {  // lets the connect thread reach its connect
        client->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Still connecting: the attempt has neither succeeded nor failed, so it is the destructor that
    // has to end it.
    EXPECT_EQ(client->GetState(), KELNET_STATE_SERVER_CONNECTING);
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (int filler : fillers)
        ::close(filler);
    ::close(listener);
}

TEST(KelNetCore, ChoicesKeepTheirFirstValuesAndCountsTakeTheLargerOfServerAndRoom) {
    CKelNetBallotChoice choice;
    // The first value given to a name stays. A second SetValue returns false and changes nothing,
    // and a name that was not set reads as an empty text.
    EXPECT_TRUE(choice.SetValue("id", "1"));
    EXPECT_FALSE(choice.SetValue("id", "2"));
    EXPECT_EQ(choice.GetValue("id"), "1");
    EXPECT_EQ(choice.GetValue("label"), "");

    KelNetOffline room;
    CKelNetCore& client = room.mClient;
    // Nine web clients join and, below, all vote for choice 1, which puts the local count above
    // the 7 the server reports.
    for (int i = 0; i < 9; ++i)
        client.HandleLine(JoinRoom("w" + std::to_string(i)));
    ASSERT_TRUE(client.PostBallotJson("{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\"},{\"id\":\"2\"}],"
                                      "\"message_type\":\"cp_gameclient_postchoices\",\"room_code\":\"R\"}"));
    for (int i = 0; i < 9; ++i)
        client.HandleLine("{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\",\"uuid\":\"w" + std::to_string(i) +
                          "\",\"id\":\"1\"}");
    // Choice 1 gets the larger of 7 and 9 and choice 2 the larger of 4 and 0, so the denominator
    // is 9 + 4 = 13. Choice 2 lists no players, although its count is 4.
    client.HandleLine("{\"message_type\":\"cp_server_vote_totals\",\"room_code\":\"R\",\"ballotid\":\"b\","
                      "\"choices\":[{\"id\":\"1\",\"count\":\"7\"},{\"id\":\"2\",\"count\":\"4\"}]}");
    const std::string results = client.GetWebClientVotingResults();
    EXPECT_NE(results.find("{\"count\":9,\"id\":\"1\""), std::string::npos) << results;
    EXPECT_NE(results.find("{\"count\":4,\"id\":\"2\",\"players\":[]}"), std::string::npos) << results;
    EXPECT_NE(results.find("\"denominator\":13"), std::string::npos) << results;
    // An index equal to the count is the first one out of range.
    EXPECT_EQ(client.GetWebClient(client.GetWebClientCount()), nullptr);
    EXPECT_EQ(client.GetLastError(), KELNET_ERROR_BAD_ARGUMENT);
    ASSERT_NE(client.GetWebClient(8), nullptr);
    // Web clients keep the order in which they joined, so the last index belongs to w8.
    EXPECT_EQ(client.GetWebClient(8)->GetValue("uuid"), "w8");
}
