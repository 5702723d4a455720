#include "script_api/world/agents/ScriptAgentMovieFunctions.h"

#include <lua.hpp>

#include "app/movie/HLSMoviePlayer.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

namespace {

ScriptAgentMovieFunctions::MovieLookup gMovieLookup = nullptr;

// The player of the agent of argument 1; null (no report: a missing agent, movie or player
// all give the neutral answers).
HLSMoviePlayer* MoviePlayerArgument(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    return agent != nullptr && gMovieLookup != nullptr ? gMovieLookup(*agent) : nullptr;
}

}  // namespace

void ScriptAgentMovieFunctions::SetMovieLookup(MovieLookup lookup) {
    gMovieLookup = lookup;
}

// MovieGetStatus(agent) -> status name, position in seconds.
int ScriptAgentMovieFunctions::MovieGetStatus(lua_State* L) {
    HLSMoviePlayer* player = MoviePlayerArgument(L);
    lua_settop(L, 0);
    lua_pushstring(L, HLSMoviePlayer::GetStatusName(player != nullptr ? player->GetStatus() : 0));
    lua_pushnumber(L, player != nullptr ? player->GetTime() : 0.0f);
    return 2;
}

int ScriptAgentMovieFunctions::MovieGetTime(lua_State* L) {
    HLSMoviePlayer* player = MoviePlayerArgument(L);
    lua_settop(L, 0);
    lua_pushnumber(L, player != nullptr ? player->GetTime() : 0.0f);
    return 1;
}

// MovieSetTime(agent, seconds): the player seeks; the time goes to it unchanged.
int ScriptAgentMovieFunctions::MovieSetTime(lua_State* L) {
    HLSMoviePlayer* player = MoviePlayerArgument(L);
    const float seconds = static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (player != nullptr)
        player->SetTime(seconds);
    return 0;
}

int ScriptAgentMovieFunctions::MovieGetDuration(lua_State* L) {
    HLSMoviePlayer* player = MoviePlayerArgument(L);
    lua_settop(L, 0);
    lua_pushnumber(L, player != nullptr ? player->GetDuration() : 0.0f);
    return 1;
}
