#pragma once
// What the shell asks of the scene's agents without knowing them: the agent whose selectable
// lies under a screen position, and an agent's name. The scene side registers its answers
// once (Set); until then nothing is ever under the pointer and agents have empty names.
// Agents are seen as weak-pointer targets, so events hold them weakly.
#include <cstdint>

#include "core/text/String.h"

class WeakPointerID;

class AgentQueries {
public:
    struct Services {
        // The agent of the nearest selectable hit at a game-view pixel, or null.
        WeakPointerID* (*mPickAtScreenPos)(int32_t x, int32_t y, bool flag) = nullptr;
        // The agent's name.
        String (*mGetAgentName)(WeakPointerID* agent) = nullptr;
    };

    // Installs the scene's answers (null removes them). The services must outlive their use.
    static void Set(const Services* services);

    static WeakPointerID* PickAtScreenPos(int32_t x, int32_t y, bool flag);
    // The agent's name; empty for null or without services.
    static String GetAgentName(WeakPointerID* agent);
};
