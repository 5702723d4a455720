#pragma once
// What the shell asks of the scene's agents without knowing them: the agent whose selectable
// lies under a screen position (a game-view pixel or a logical position), every agent under a
// logical position with its distance, whether one agent lies under a position, and an agent's
// name. The scene side registers its answers once (Set); until then nothing is ever under the
// pointer and agents have empty names. Agents are seen as weak-pointer targets, so events
// hold them weakly; a scene is only passed through, as a filter.
#include <cstdint>
#include <vector>

#include "core/text/String.h"

class Scene;
class WeakPointerID;
struct lua_State;

class AgentQueries {
public:
    // One agent under a position and its distance along the ray (0 to 1).
    struct Hit {
        WeakPointerID* mpAgent = nullptr;
        float mDistance = 0.0f;
    };

    struct Services {
        // The agent of the nearest selectable hit at a game-view pixel, or null; `scene` null
        // looks in every scene.
        WeakPointerID* (*mPickAtScreenPos)(int32_t x, int32_t y, bool flag, Scene* scene) = nullptr;
        // The best hit at a logical position (0 to 1 across the game view), or null.
        WeakPointerID* (*mPickAtLogicalScreenPos)(float x, float y, bool flag, Scene* scene) = nullptr;
        // Every hit at a logical position, nearest first.
        std::vector<Hit> (*mCollectAtLogicalScreenPos)(float x, float y, bool flag, Scene* scene) = nullptr;
        // Whether the agent's selectable lies under the position; false without one.
        bool (*mIsAgentAtScreenPos)(WeakPointerID* agent, int32_t x, int32_t y) = nullptr;
        bool (*mIsAgentAtLogicalScreenPos)(WeakPointerID* agent, float x, float y) = nullptr;
        // The agent's name.
        String (*mGetAgentName)(WeakPointerID* agent) = nullptr;
        // Pushes the agent's script table onto the script stack.
        void (*mPushScriptObject)(lua_State* L, WeakPointerID* agent) = nullptr;
    };

    // Installs the scene's answers (null removes them). The services must outlive their use.
    static void Set(const Services* services);

    static WeakPointerID* PickAtScreenPos(int32_t x, int32_t y, bool flag, Scene* scene = nullptr);
    static WeakPointerID* PickAtLogicalScreenPos(float x, float y, bool flag, Scene* scene);
    static std::vector<Hit> CollectAtLogicalScreenPos(float x, float y, bool flag, Scene* scene);
    static bool IsAgentAtScreenPos(WeakPointerID* agent, int32_t x, int32_t y);
    static bool IsAgentAtLogicalScreenPos(WeakPointerID* agent, float x, float y);
    // The agent's name; empty for null or without services.
    static String GetAgentName(WeakPointerID* agent);
    // Pushes the agent's script table; false (nothing pushed) for null or without services.
    static bool PushScriptObject(lua_State* L, WeakPointerID* agent);
};
