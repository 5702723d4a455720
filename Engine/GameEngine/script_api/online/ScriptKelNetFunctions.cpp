#include "script_api/online/ScriptKelNetFunctions.h"

#include <lua.hpp>

#include <limits>

#include "online/kelnet/KelNetCore.h"
#include "online/kelnet/KelNetJson.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/online/ScriptOnlineText.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_KelNet, nullptr);

namespace {

constexpr const char kScriptKelNetErrorChannel[] = "ScriptError";

bool ScriptKelNetIsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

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

// KelNetConnect(host, port, room code) -> whether the connection was started.
int luaKelNetConnect(lua_State* L) {
    if (lua_gettop(L) < 3 || !ScriptKelNetIsText(L, 1) || !ScriptKelNetIsText(L, 2) || !ScriptKelNetIsText(L, 3)) {
        ScriptManager::Report(kScriptKelNetErrorChannel, "KelNetConnect: wants a host, a port and a room code\n");
        return ScriptKelNetAnswer(L, false);
    }
    const String host = ScriptOnline_ArgText(L, 1);
    const int32_t port = KelNetJson::ToInt(ScriptOnline_ArgText(L, 2).c_str());
    const String room = ScriptOnline_ArgText(L, 3);
    if (port <= 0 || port > std::numeric_limits<uint16_t>::max()) {
        ScriptManager::Report(kScriptKelNetErrorChannel, "KelNetConnect: the port must be 1 to 65535\n");
        return ScriptKelNetAnswer(L, false);
    }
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

// KelNetPostBallot(ballot JSON text) -> whether it was posted. Feedback resets first.
int luaKelNetPostBallot(lua_State* L) {
    if (lua_gettop(L) < 1 || !ScriptKelNetIsText(L, 1)) {
        ScriptManager::Report(kScriptKelNetErrorChannel, "KelNetPostBallot: wants the ballot's JSON text\n");
        return ScriptKelNetAnswer(L, false);
    }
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
    if (lua_gettop(L) < 1) {
        ScriptManager::Report(kScriptKelNetErrorChannel, "KelNetSetPauseState: wants a pause flag\n");
        return ScriptKelNetAnswer(L, false);
    }
    const bool paused = lua_toboolean(L, 1) != 0;
    IKelNet* client = KelNetGet();
    if (client == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    return ScriptKelNetAnswer(L, client->SetPauseState(paused));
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
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetConnect", luaKelNetConnect);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetIsConnected", luaKelNetIsConnected);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetDisconnect", luaKelNetDisconnect);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetIsVoting", luaKelNetIsVoting);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetGetWebClientList", luaKelNetGetWebClientList);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetGetWebClientVotingResults", luaKelNetGetWebClientVotingResults);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetPostBallot", luaKelNetPostBallot);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetEndVotingSession", luaKelNetEndVotingSession);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetSetPauseState", luaKelNetSetPauseState);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetPostEpisode", luaKelNetPostEpisode);
KV_SCRIPT_FUNCTION(gScriptLibrary_KelNet, "KelNetInEpisode", luaKelNetInEpisode);
