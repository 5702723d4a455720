/*
 * Turns the text of an agent map into entries of an AgentMap in one pass. Each line is trimmed and
 * split at its first blank into a statement word and a value, and the value goes to the agent
 * named last. The first fault ends the pass and reports its line number; entries made before it
 * stay in the map, so the map is complete only when the result is true.
 */
#include "GameData/AgentMapSource.h"

#include <sstream>

#include "animation/locomotion/AgentMap.h"

namespace {

bool AgentMapSourceFail(std::string* pError, int line, const std::string& why) {
    if (pError != nullptr)
        *pError = "line " + std::to_string(line) + ": " + why;
    return false;
}

std::string AgentMapSourceTrim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool BuildAgentMapFromText(const std::string& text, AgentMap& map, std::string* pError) {
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    String agent;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = AgentMapSourceTrim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first run of blanks separates: "agent  Old Crab" gives the word "agent" and the
        // value "Old Crab", with the inner blank kept.
        const size_t blank = line.find_first_of(" \t");
        const std::string word = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : AgentMapSourceTrim(line.substr(blank));
        if (value.empty())
            return AgentMapSourceFail(pError, number, "\"" + word + "\" needs a value");
        const String name(value.c_str(), value.size());
        if (word == "agent") {
            if (map.maAgents.find(name) != map.maAgents.end())
                return AgentMapSourceFail(pError, number, "agent \"" + value + "\" is listed twice");
            map.maAgents[name].mzName = name;
            agent = name;
            continue;
        }
        if (agent.empty())
            return AgentMapSourceFail(pError, number, "\"" + word + "\" before the first agent");
        // `agent` is set only after its entry was made, so this finds that entry and creates none.
        AgentMap::AgentMapEntry& entry = map.maAgents[agent];
        if (word == "actor") {
            if (!entry.mzActor.empty())
                return AgentMapSourceFail(pError, number, "a second actor for \"" + std::string(agent.c_str()) + "\"");
            entry.mzActor = name;
        } else if (word == "model") {
            entry.mazModels.insert(name);
        } else if (word == "guide") {
            entry.mazGuides.insert(name);
        } else if (word == "styleidle") {
            entry.mazStyleIdles.insert(name);
        } else {
            return AgentMapSourceFail(pError, number, "unknown statement \"" + word + "\"");
        }
    }
    return true;
}
