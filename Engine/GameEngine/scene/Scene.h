#pragma once
// The least of a scene that its agents need: its name, the agent priority that decides which
// of two agents of the same name holds it, and whether it is active or opening or closing
// step by step. The scene itself (opening, updating, rendering settings) completes this class.
#include <cstdint>

#include "core/String.h"

class Scene {
public:
    Scene() = default;
    explicit Scene(const String& name, int32_t agentPriority = 0) : mName(name), mAgentPriority(agentPriority) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Agents of a scene take their names when it is active or not opening or closing step
    // by step.
    bool QualifiesForNames() const { return mbActive || !mbStepByStep; }

    String mName;
    int32_t mAgentPriority = 0;
    bool mbActive = true;
    bool mbStepByStep = false;
};
