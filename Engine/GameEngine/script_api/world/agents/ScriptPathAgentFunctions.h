#pragma once
// The path-agent script functions (library 35): walking agents along walk-box paths
// (PathAgentTo, PathAgentToAndWait, PathAgentWait, PathAgentStop), the walk's speed scale and
// maximum length, queries of the path in progress, where to stand to use another agent, and
// turning an agent toward a point, an agent or the camera about its own up axis. Each agent
// walked has one path mover; every function but the facing ones makes it on first use. With
// no agent a function does nothing and answers nil, false, 0 or the origin. Main thread only.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_PathAgents;

namespace ScriptPathAgentFunctions {
constexpr int kLibraryNumber = 35;
}
