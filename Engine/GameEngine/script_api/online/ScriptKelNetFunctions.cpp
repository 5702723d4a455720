#include "script_api/online/ScriptKelNetFunctions.h"

#include <lua.hpp>

#include <limits>

#include "online/kelnet/KelNetCore.h"
#include "online/kelnet/KelNetJson.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"

/// Audience voting: the game joins a room on a voting server, which the audience's web pages
/// (web clients) joined by the room's code; it posts ballots, reads the votes and feedback as
/// JSON text (`HttpParseJson` turns them into tables), closes each vote and leaves. The
/// connection is plain TCP and runs in the background; the room code travels unencrypted.
/// Start with `KelNetConnect`, `KelNetPostBallot` and `KelNetGetWebClientVotingResults`.
KV_SCRIPT_LIBRARY(gScriptLibrary_KelNet, nullptr);

namespace {


int ScriptKelNetAnswer(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int ScriptKelNetAnswerText(lua_State* L, const std::string& text) {
    lua_settop(L, 0);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Every web client of the room, in the client's order.
template <class Step>
void ScriptKelNetEachWebClient(IKelNet& client, Step step) {
    const int32_t count = client.GetWebClientCount();
    for (int32_t i = 0; i < count; ++i)
        if (IKelNetWebClient* webClient = client.GetWebClient(i))
            step(*webClient);
}

// KelNetConnect(host, port, room code) -> whether the connection was started. Missing or
// odd arguments read as empty text (the port as 0): the connection then fails in the
// background, as one to a wrong host does.
int luaKelNetConnect(lua_State* L) {
    const String host = ScriptOnline_ArgText(L, 1);
    const int32_t port = KelNetJson::ToInt(ScriptOnline_ArgText(L, 2).c_str());
    const String room = ScriptOnline_ArgText(L, 3);
    // Cut to 16 bits such a port would name another port of the host than the one asked for.
    // A failed call only answers false: nothing is printed.
    if (port < 0 || port > std::numeric_limits<uint16_t>::max())
        return ScriptKelNetAnswer(L, false);
    IKelNet* client = KelNetGet();
    return ScriptKelNetAnswer(L, client != nullptr && client->Connect(std::string(host.c_str(), host.size()),
                                                                       static_cast<uint16_t>(port),
                                                                       std::string(room.c_str(), room.size())));
}

// KelNetIsConnected() -> in the room (connected, in an episode or voting).
int luaKelNetIsConnected(lua_State* L) {
    IKelNet* client = KelNetGet();
    const int32_t state = client != nullptr ? client->GetState() : KELNET_STATE_SERVER_DISCONNECTED;
    return ScriptKelNetAnswer(L, state >= KELNET_STATE_CONNECTED && state <= KELNET_STATE_VOTING);
}

// KelNetDisconnect() -> whether the room was asked to close.
int luaKelNetDisconnect(lua_State* L) {
    IKelNet* client = KelNetGet();
    return ScriptKelNetAnswer(L, client != nullptr && client->Disconnect());
}

// KelNetIsVoting() -> a ballot is open.
int luaKelNetIsVoting(lua_State* L) {
    IKelNet* client = KelNetGet();
    return ScriptKelNetAnswer(L, client != nullptr && client->GetState() == KELNET_STATE_VOTING);
}

// KelNetGetWebClientList([consume]) -> JSON text; with consume the feedback values go after.
int luaKelNetGetWebClientList(lua_State* L) {
    const bool consume = lua_gettop(L) >= 1 && lua_toboolean(L, 1) != 0;
    IKelNet* client = KelNetGet();
    if (client == nullptr)
        return ScriptKelNetAnswerText(L, std::string());
    const std::string text = client->GetWebClientList();
    if (consume)
        ScriptKelNetEachWebClient(*client, [](IKelNetWebClient& w) { w.RemoveValues(KELNET_VALUE_FEEDBACK); });
    return ScriptKelNetAnswerText(L, text);
}

// KelNetGetWebClientVotingResults([consume]) -> JSON text; with consume the votes go after.
int luaKelNetGetWebClientVotingResults(lua_State* L) {
    const bool consume = lua_gettop(L) >= 1 && lua_toboolean(L, 1) != 0;
    IKelNet* client = KelNetGet();
    if (client == nullptr)
        return ScriptKelNetAnswerText(L, std::string());
    const std::string text = client->GetWebClientVotingResults();
    if (consume)
        ScriptKelNetEachWebClient(*client, [](IKelNetWebClient& w) { w.RemoveValues(KELNET_VALUE_VOTE); });
    return ScriptKelNetAnswerText(L, text);
}

// KelNetPostBallot(ballot JSON text) -> whether it was posted. Feedback resets first, also
// when the text (empty for a missing or odd argument) is no ballot.
int luaKelNetPostBallot(lua_State* L) {
    const String text = ScriptOnline_ArgText(L, 1);
    IKelNet* client = KelNetGet();
    if (client == nullptr)
        return ScriptKelNetAnswer(L, false);
    ScriptKelNetEachWebClient(*client, [](IKelNetWebClient& w) { w.ResetFeedback(); });
    return ScriptKelNetAnswer(L, client->PostBallotJson(std::string(text.c_str(), text.size())));
}

// KelNetEndVotingSession() -> false, whatever became of the vote.
int luaKelNetEndVotingSession(lua_State* L) {
    if (IKelNet* client = KelNetGet())
        client->EndVotingSession();
    return ScriptKelNetAnswer(L, false);
}

// KelNetSetPauseState(paused) -> whether the room has that state now; nothing without a client.
int luaKelNetSetPauseState(lua_State* L) {
    const bool paused = lua_toboolean(L, 1) != 0;
    IKelNet* client = KelNetGet();
    return ScriptKelNetAnswer(L, client != nullptr && client->SetPauseState(paused));
}

// KelNetPostEpisode() -> true: the episode is over.
int luaKelNetPostEpisode(lua_State* L) {
    if (IKelNet* client = KelNetGet())
        client->SetInEpisode(false);
    return ScriptKelNetAnswer(L, true);
}

// KelNetInEpisode() -> true: an episode plays.
int luaKelNetInEpisode(lua_State* L) {
    if (IKelNet* client = KelNetGet())
        client->SetInEpisode(true);
    return ScriptKelNetAnswer(L, true);
}

}  // namespace

// In the order of the library's name table.
/// KelNetConnect(host: string, port: integer, roomCode: string) -> bool
/// Starts connecting to the voting server at `host` and `port` and joining the room `roomCode`,
/// in the background; true when it started (poll `KelNetIsConnected`). False while a connection
/// is already starting or open. The port may be a number or its text.
/// Bad: a missing argument, or one that is neither a string nor a number, counts as empty text
/// (a port as 0): the call still gives true and the connection then fails (`KelNetIsConnected`
/// stays false). A port outside 0..65535 gives false (nothing is printed).
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetConnect", luaKelNetConnect);
/// KelNetIsConnected() -> bool
/// Whether the game is in the room: connected, in an episode or with a vote open. False while
/// connecting and after the connection ended.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetIsConnected", luaKelNetIsConnected);
/// KelNetDisconnect() -> bool
/// Asks the server to close the room and starts leaving; true when asked, false when not
/// connected.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetDisconnect", luaKelNetDisconnect);
/// KelNetIsVoting() -> bool
/// Whether a ballot is open (posted and not yet ended by `KelNetEndVotingSession`).
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetIsVoting", luaKelNetIsVoting);
/// KelNetGetWebClientList([consume: bool = false]) -> string
/// The room's audience as JSON text: {count, message_type, players = [each web client's values],
/// room_code, totals = {thumbsdown, thumbsup}, usetotals}. With `consume` true the feedback
/// values of the web clients are removed after reading. "" without the voting client.
/// Bad: `consume` is read by Lua's truth test (0 counts as true).
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetGetWebClientList", luaKelNetGetWebClientList);
/// KelNetGetWebClientVotingResults([consume: bool = false]) -> string
/// The votes on the last ballot as JSON text: {ballotid, choices = [{id, count, players}],
/// denominator (all votes), message_type, room_code, roomplayers}. With `consume` true the votes
/// of the web clients are removed after reading. "" before any ballot was posted.
/// Bad: `consume` is read by Lua's truth test (0 counts as true).
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetGetWebClientVotingResults", luaKelNetGetWebClientVotingResults);
/// KelNetPostBallot(ballot: string) -> bool
/// Posts a ballot, given as its JSON text, which must be an object with "ballotid",
/// "message_type": "cp_gameclient_postchoices", "room_code" and "choices" (an array of objects
/// of text values); the web clients' feedback and votes are cleared and the vote opens. True when
/// posted. The feedback values are reset first, also when the posting fails.
/// Bad: no connection gives false. Text that is not such a ballot (a missing argument, or one
/// that is neither a string nor a number, counts as empty text) gives false quietly and, while
/// connected, drops the last ballot: `KelNetGetWebClientVotingResults` gives "" until the next.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetPostBallot", luaKelNetPostBallot);
/// KelNetEndVotingSession() -> bool
/// Closes the open vote (the room goes back to the episode, or to connected). Always gives false,
/// whether or not a vote was closed.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetEndVotingSession", luaKelNetEndVotingSession);
/// KelNetSetPauseState(paused: bool) -> bool
/// Tells the room that the game is paused or playing; true when the room has that state now
/// (also when it had it already); false without the voting client. The state is remembered
/// even when the message cannot be sent, so a repeat of it answers true.
/// Bad: `paused` is read by Lua's truth test (0 counts as true; no argument counts as false).
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetSetPauseState", luaKelNetSetPauseState);
/// KelNetPostEpisode() -> bool
/// Tells the room that the episode is over (an open vote stays open). Always true.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetPostEpisode", luaKelNetPostEpisode);
/// KelNetInEpisode() -> bool
/// Tells the room that an episode plays, and gives true. It does not ask whether one does.
/// Spelling: the name reads like a question, but the function sets the state; it is kept as
/// games call it. `KelNetPostEpisode` sets it back.
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetInEpisode", luaKelNetInEpisode);
