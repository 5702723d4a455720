#pragma once
// The movie functions of the agent library: the status, position and length of the movie an
// agent shows, and seeking it. An agent's movie player is found through a lookup that the
// layer attaching movies to agents installs; without one (or without a player) the functions
// answer "none", 0 and 0 and seek nothing. Registered by the agent library.
struct lua_State;
class Agent;
class HLSMoviePlayer;

namespace ScriptAgentMovieFunctions {

// The movie player of an agent, or null.
using MovieLookup = HLSMoviePlayer* (*)(Agent& agent);
// Installs `lookup` (null removes it).
void SetMovieLookup(MovieLookup lookup);

int MovieGetStatus(lua_State* L);
int MovieGetTime(lua_State* L);
int MovieSetTime(lua_State* L);
int MovieGetDuration(lua_State* L);

}  // namespace ScriptAgentMovieFunctions
