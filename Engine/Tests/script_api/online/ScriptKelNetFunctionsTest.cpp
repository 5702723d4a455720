/*
 * Runs short Lua chunks against the voting functions and compares their answers with the state of
 * the client that the same process holds. The fixture creates and initialises that client for each
 * test; the chunks and the C++ checks both reach it, the latter through KelNetGet. Connecting,
 * receiving and disconnecting take several updates, so the tests call Update in loops with a
 * bounded number of passes. The first test follows a whole session with a loopback room server,
 * the second covers odd arguments and calls after the client is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <lua.hpp>

#include "online/kelnet/KelNetCore.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "support/loopback/LoopbackRoomServer.h"

namespace {

// The script world with the voting functions and the process's client.
class ScriptKelNetFunctionsTest : public SceneTestGame {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        IKelNet* client = nullptr;
        ASSERT_TRUE(KelNetCreate(nullptr, &client));
        ASSERT_TRUE(client->Initialize());
    }
    void TearDown() override {
        // The second test has already destroyed the client when it gets here, so this line also
        // runs with no client left.
        KelNetDestroy(KelNetGet());
        SceneTestGame::TearDown();
    }
    // Updates the client until the Lua expression is true (five seconds at most).
    static bool Until(const std::string& expression) {
        // The comparison needs the text "true" exactly. An expression that yields a position, such
        // as a bare find, would give "5" or the like and never match, which is why callers write
        // find(...) ~= nil.
        const std::string chunk = "return tostring(" + expression + ")";
        // Bounds the number of passes: up to 5000 updates, with a sleep of at least 1 ms after
        // each check that fails. The update comes first, so even the first check sees fresh state.
        for (int i = 0; i < 5000; ++i) {
            KelNetGet()->Update();
            if (RunChunk(chunk.c_str()) == "true")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

// The single quotes are part of the text: they make it a Lua string literal that can be pasted
// into a call. The JSON inside uses double quotes alone, so nothing needs escaping for Lua.
const char kScriptBallot[] =
    "'{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\"},{\"id\":\"2\"}],\"message_type\":\"cp_gameclient_postchoices\","
    "\"room_code\":\"R\"}'";

}  // namespace

TEST_F(ScriptKelNetFunctionsTest, AVoteFromConnectToDisconnect) {
    LoopbackRoomServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string port = std::to_string(server.GetPort());
    EXPECT_EQ(RunChunk(("return KelNetConnect('127.0.0.1', " + port + ", 'R')").c_str()), "true");
    // This call comes while the first connection is under way and is refused. The first attempt
    // survives it, as the wait below shows.
    EXPECT_EQ(RunChunk(("return KelNetConnect('127.0.0.1', '" + port + "', 'R')").c_str()), "false");
    ASSERT_TRUE(Until("KelNetIsConnected()"));
    EXPECT_EQ(RunChunk("return KelNetInEpisode()"), "true");
    EXPECT_EQ(KelNetGet()->GetState(), KELNET_STATE_IN_EPISODE);
    // Two messages go out in one send, each ended by \r\n, so the client has to split them itself.
    // The connect message for "w" stands before the feedback that refers to "w".
    ASSERT_TRUE(server.Send("{\"message_type\":\"cp_webclient_connect_room\",\"room_code\":\"R\",\"uuid\":\"w\"}\r\n"
                            "{\"message_type\":\"cp_webclient_feedback\",\"room_code\":\"R\",\"uuid\":\"w\",\"up\":\"3\"}\r\n"));
    // Polling here passes no flag, so repeated reads leave the feedback in place for the checks
    // that follow.
    ASSERT_TRUE(Until("KelNetGetWebClientList():find('\"up\":\"3\"') ~= nil"));
    // No ballot text: no ballot, but the feedback is reset all the same.
    EXPECT_EQ(RunChunk("return KelNetPostBallot()"), "false");
    // Consuming: the report still has the feedback, the next one has it no more.
    EXPECT_NE(RunChunk("return KelNetGetWebClientList(true)").find("\"up\":\"0\""), std::string::npos);
    EXPECT_EQ(RunChunk("return KelNetGetWebClientList()").find("\"up\""), std::string::npos);

    EXPECT_EQ(RunChunk((std::string("return KelNetPostBallot(") + kScriptBallot + ")").c_str()), "true");
    EXPECT_EQ(RunChunk("return KelNetIsVoting()"), "true");
    // The id names the second choice of the ballot, so the tally to wait for is a count of 1 on id
    // "2".
    ASSERT_TRUE(server.Send("{\"message_type\":\"cp_webclient_vote\",\"room_code\":\"R\",\"uuid\":\"w\",\"id\":\"2\"}\r\n"));
    ASSERT_TRUE(Until("KelNetGetWebClientVotingResults():find('\"count\":1,\"id\":\"2\"') ~= nil"));
    // The flag works as it does for the client list: this report still carries the one vote, and
    // the next starts again from a denominator of 0.
    EXPECT_NE(RunChunk("return KelNetGetWebClientVotingResults(true)").find("\"denominator\":1"), std::string::npos);
    EXPECT_NE(RunChunk("return KelNetGetWebClientVotingResults()").find("\"denominator\":0"), std::string::npos);
    // A table is no ballot text: the client is asked all the same and drops its ballot.
    EXPECT_EQ(RunChunk("return KelNetPostBallot({})"), "false");
    // With the ballot dropped the results are empty text, not a report with a denominator of 0.
    EXPECT_EQ(RunChunk("return KelNetGetWebClientVotingResults()"), "");
    EXPECT_EQ(RunChunk("return KelNetSetPauseState(false)"), "true");
    EXPECT_EQ(RunChunk("return KelNetSetPauseState(true)"), "true");
    EXPECT_EQ(RunChunk("return KelNetSetPauseState()"), "true");  // no flag: playing
    // The table passed above has already ended the ballot, so there is no vote left to close here.
    EXPECT_EQ(RunChunk("return KelNetEndVotingSession()"), "false");
    EXPECT_EQ(RunChunk("return KelNetIsVoting()"), "false");
    EXPECT_EQ(RunChunk("return KelNetPostEpisode()"), "true");
    // Posting the episode leaves the in-episode state but keeps the connection.
    EXPECT_EQ(KelNetGet()->GetState(), KELNET_STATE_CONNECTED);
    EXPECT_EQ(RunChunk("return KelNetDisconnect()"), "true");
    EXPECT_EQ(RunChunk("return KelNetIsConnected()"), "false");  // disconnecting
    // Disconnecting finishes over later updates, although scripts already read it as not
    // connected. The call after the loop expects false because by then there is nothing left to
    // disconnect.
    for (int i = 0; i < 5000 && KelNetGet()->GetState() != KELNET_STATE_SERVER_DISCONNECTED; ++i) {
        KelNetGet()->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(RunChunk("return KelNetDisconnect()"), "false");
    // The wait must come before the indexing below: it stops the test if fewer than six lines
    // arrived, so entries 1 and 3 exist.
    ASSERT_TRUE(server.WaitForLines(6));
    EXPECT_EQ(server.GetLines()[1],
              "{\"ballotid\":\"b\",\"choices\":[{\"id\":\"1\"},{\"id\":\"2\"}],\"message_type\":\"cp_gameclient_postchoices\","
              "\"room_code\":\"R\"}");
    EXPECT_EQ(server.GetLines()[3], "{\"message_type\":\"cp_gameclient_pause\",\"pause\":\"false\",\"room_code\":\"R\"}");
}

TEST_F(ScriptKelNetFunctionsTest, MissingOrWrongArgumentsAndNoClient) {
    // Created before the loop, so the later check for "ScriptError" covers all three odd calls.
    ConsoleCapture console;
    // Odd arguments read as empty text (the port as 0): the connection starts and then fails.
    for (const char* call : {"return KelNetConnect('127.0.0.1')", "return KelNetConnect('127.0.0.1', {}, 'R')",
                             "return KelNetConnect('127.0.0.1', 'x', 'R')"}) {
        EXPECT_EQ(RunChunk(call), "true") << call;
        // Each attempt has to end before the next call, since a connect during a running attempt
        // is refused.
        for (int i = 0; i < 5000 && KelNetGet()->GetState() != KELNET_STATE_SERVER_DISCONNECTED; ++i) {
            KelNetGet()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(KelNetGet()->GetState(), KELNET_STATE_SERVER_DISCONNECTED) << call;
    }
    EXPECT_FALSE(console.Contains("ScriptError"));
    // Ports run from 0 to 65535, so 70000 and -1 are refused at once, while the 0 that odd
    // arguments turn into still starts an attempt.
    for (const char* call : {"return KelNetConnect('127.0.0.1', 70000, 'R')", "return KelNetConnect('127.0.0.1', -1, 'R')"}) {
        console.Clear();
        EXPECT_EQ(RunChunk(call), "false") << call;
        EXPECT_EQ(console.GetLineCount(), 0u) << call;  // a failure only answers false
    }
    EXPECT_EQ(KelNetGet()->GetState(), KELNET_STATE_SERVER_DISCONNECTED);
    EXPECT_EQ(RunChunk("return KelNetPostBallot('not a ballot')"), "false");
    EXPECT_EQ(RunChunk("return KelNetDisconnect()"), "false");
    EXPECT_EQ(RunChunk("return KelNetSetPauseState()"), "true");  // already playing

    // From here on the functions run with no client. Their answers are not uniform: connection and
    // pause queries give false and reports give empty text, but the two episode functions give
    // true.
    KelNetDestroy(KelNetGet());
    EXPECT_EQ(RunChunk("return KelNetIsConnected()"), "false");
    EXPECT_EQ(RunChunk("return KelNetGetWebClientList()"), "");
    EXPECT_EQ(RunChunk("return KelNetGetWebClientVotingResults(true)"), "");
    EXPECT_EQ(RunChunk("return KelNetInEpisode()"), "true");
    EXPECT_EQ(RunChunk("return KelNetPostEpisode()"), "true");
    EXPECT_EQ(RunChunk("return type(KelNetSetPauseState(true))"), "boolean");
    EXPECT_EQ(RunChunk("return KelNetSetPauseState(true)"), "false");
    // The arguments are in range this time, so the false comes from the absent client.
    EXPECT_EQ(RunChunk("return KelNetConnect('127.0.0.1', 1, 'R')"), "false");
}
