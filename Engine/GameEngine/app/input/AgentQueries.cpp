/*
 * Forwards each question about the scene's agents to a table of function pointers installed
 * through Set, so callers depend on this interface alone. Each query first checks the table and
 * its own entry, and answers null, empty or false when either is missing.
 */
#include "app/input/AgentQueries.h"

namespace {
// Not owned: only the pointer is kept, so the table has to stay alive while it is installed.
const AgentQueries::Services* gpServices = nullptr;
}

void AgentQueries::Set(const Services* services) { gpServices = services; }

WeakPointerID* AgentQueries::PickAtScreenPos(int32_t x, int32_t y, bool flag, Scene* scene) {
    // A partly filled table is allowed, because each entry defaults to null and is tested
    // separately.
    if (gpServices == nullptr || gpServices->mPickAtScreenPos == nullptr)
        return nullptr;
    return gpServices->mPickAtScreenPos(x, y, flag, scene);
}

WeakPointerID* AgentQueries::PickAtLogicalScreenPos(float x, float y, bool flag, Scene* scene) {
    if (gpServices == nullptr || gpServices->mPickAtLogicalScreenPos == nullptr)
        return nullptr;
    return gpServices->mPickAtLogicalScreenPos(x, y, flag, scene);
}

std::vector<AgentQueries::Hit> AgentQueries::CollectAtLogicalScreenPos(float x, float y, bool flag, Scene* scene) {
    if (gpServices == nullptr || gpServices->mCollectAtLogicalScreenPos == nullptr)
        return {};
    return gpServices->mCollectAtLogicalScreenPos(x, y, flag, scene);
}

bool AgentQueries::IsAgentAtScreenPos(WeakPointerID* agent, int32_t x, int32_t y) {
    if (agent == nullptr || gpServices == nullptr || gpServices->mIsAgentAtScreenPos == nullptr)
        return false;
    return gpServices->mIsAgentAtScreenPos(agent, x, y);
}

bool AgentQueries::IsAgentAtLogicalScreenPos(WeakPointerID* agent, float x, float y) {
    if (agent == nullptr || gpServices == nullptr || gpServices->mIsAgentAtLogicalScreenPos == nullptr)
        return false;
    return gpServices->mIsAgentAtLogicalScreenPos(agent, x, y);
}

bool AgentQueries::PushScriptObject(lua_State* L, WeakPointerID* agent) {
    if (agent == nullptr || gpServices == nullptr || gpServices->mPushScriptObject == nullptr)
        return false;
    // The registered function returns nothing, so the true below means that it was called, not
    // that it reported success.
    gpServices->mPushScriptObject(L, agent);
    return true;
}

String AgentQueries::GetAgentName(WeakPointerID* agent) {
    if (agent == nullptr || gpServices == nullptr || gpServices->mGetAgentName == nullptr)
        return String();
    return gpServices->mGetAgentName(agent);
}
