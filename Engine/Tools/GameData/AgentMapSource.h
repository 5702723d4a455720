#pragma once
// The readable source of a project's agent map ("<name>.amap.txt") and the AgentMap built
// from it. One statement a line; '#' starts a comment line; each statement after "agent"
// belongs to that agent:
//
//     agent crab                      a new entry (its name is its key)
//     actor CRAB                      the dialog actor the agent plays
//     model crab.d3dmesh              one of its models (as many as it has)
//     guide crab.style                one of its style guides
//     styleidle crab_idles.prop       one of its style-idle property sets
//
// Unknown statements, statements before the first agent, empty values, a second actor and a
// repeated agent are refused with the line's number.
#include <string>

class AgentMap;

// Fills `map` from the text; false with `pError` filled on a fault.
bool BuildAgentMapFromText(const std::string& text, AgentMap& map, std::string* pError);
