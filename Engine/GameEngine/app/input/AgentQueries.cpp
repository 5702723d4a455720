#include "app/input/AgentQueries.h"

namespace {
const AgentQueries::Services* gpServices = nullptr;
}

void AgentQueries::Set(const Services* services) { gpServices = services; }

WeakPointerID* AgentQueries::PickAtScreenPos(int32_t x, int32_t y, bool flag) {
    if (gpServices == nullptr || gpServices->mPickAtScreenPos == nullptr)
        return nullptr;
    return gpServices->mPickAtScreenPos(x, y, flag);
}

String AgentQueries::GetAgentName(WeakPointerID* agent) {
    if (agent == nullptr || gpServices == nullptr || gpServices->mGetAgentName == nullptr)
        return String();
    return gpServices->mGetAgentName(agent);
}
