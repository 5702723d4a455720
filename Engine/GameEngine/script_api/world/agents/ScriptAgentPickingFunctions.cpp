#include "script_api/world/agents/ScriptAgentPickingFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "core/math/vectors/Vector2.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/modules/Selectable.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

constexpr float kNearPlane = 0.001f;
const Symbol kGameSelectableKey("Game Selectable");

// Corner `k` of the box: bit 1 picks the minimum x, bit 2 the minimum y, bit 4 the minimum z;
// only the low three bits count.
Vector3 BoxCorner(const BoundingBox& box, int32_t k) {
    return Vector3((k & 1) ? box.mMin.x : box.mMax.x, (k & 2) ? box.mMin.y : box.mMax.y,
                   (k & 4) ? box.mMin.z : box.mMax.z);
}

// The eight corners in the order 0 (x0, y0, z0), 1 (x0, y0, z1), 2 (x0, y1, z1), 3 (x0, y1, z0),
// 4 (x1, y0, z0), 5 (x1, y0, z1), 6 (x1, y1, z1), 7 (x1, y1, z0).
void BoxCorners(const BoundingBox& box, Vector3 (&out)[8]) {
    const Vector3& a = box.mMin;
    const Vector3& b = box.mMax;
    out[0] = {a.x, a.y, a.z};
    out[1] = {a.x, a.y, b.z};
    out[2] = {a.x, b.y, b.z};
    out[3] = {a.x, b.y, a.z};
    out[4] = {b.x, a.y, a.z};
    out[5] = {b.x, a.y, b.z};
    out[6] = {b.x, b.y, b.z};
    out[7] = {b.x, b.y, a.z};
}

// The agent of argument `index` and its selection module; null module (agent reported when
// missing) when either is missing.
Selectable* ModuleArgument(lua_State* L, int index, const char* function, Agent** ppAgent = nullptr) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, index, function);
    if (ppAgent != nullptr)
        *ppAgent = agent;
    return agent != nullptr ? Selectable::FindForAgent(agent) : nullptr;
}

Camera* SceneCamera(Agent* agent) {
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    return camera != nullptr && camera->GetAgent() != nullptr ? camera : nullptr;
}

// The screen position of argument `index` (x, y table or a Vector3); false, reported, when it
// gives none.
bool PickScreenArgument(lua_State* L, int index, const char* function, Vector2* pOut) {
    if (lua_gettop(L) < index || !ScriptManager::ToVector2(L, index, pOut)) {
        ScriptManager::Report("ScriptError", "%s: screen position expected for argument %d\n", function, index);
        return false;
    }
    return true;
}

// Cursor 0 in game-view pixels; false without an active game window.
bool CursorInGameView(int32_t* pX, int32_t* pY) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr || !window->IsActive())
        return false;
    const NativePoint cursor = window->GetCursorPos(0);
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    *pX = cursor.x - static_cast<int32_t>(offset.x);
    *pY = cursor.y - static_cast<int32_t>(offset.y);
    return true;
}

// The picking options after the position: selectable only (default true) when two or more
// arguments are given, the scene when three or more are.
void PickOptions(lua_State* L, bool* pSelectableOnly, Scene** ppScene) {
    const int count = lua_gettop(L);
    *pSelectableOnly = count >= 2 ? lua_toboolean(L, 2) != 0 : true;
    *ppScene = count >= 3 ? ScriptWorldArguments::ToScene(L, 3) : nullptr;
}

// An oriented box in the world: centre, the three unit axes and the half lengths along them.
struct OrientedBox {
    Vector3 mCentre;
    Vector3 mAxes[3];
    float mHalf[3];
};

OrientedBox PlaceBox(const BoundingBox& box, const Transform& placement) {
    OrientedBox out;
    out.mCentre = placement.TransformPoint((box.mMin + box.mMax) * 0.5f);
    const Vector3 half = (box.mMax - box.mMin) * 0.5f;
    out.mAxes[0] = placement.mRot * Vector3(1.0f, 0.0f, 0.0f);
    out.mAxes[1] = placement.mRot * Vector3(0.0f, 1.0f, 0.0f);
    out.mAxes[2] = placement.mRot * Vector3(0.0f, 0.0f, 1.0f);
    out.mHalf[0] = std::fabs(half.x);
    out.mHalf[1] = std::fabs(half.y);
    out.mHalf[2] = std::fabs(half.z);
    return out;
}

float ProjectedRadius(const OrientedBox& box, const Vector3& axis) {
    float r = 0.0f;
    for (int i = 0; i < 3; ++i)
        r += box.mHalf[i] * std::fabs(Vector3::Dot(box.mAxes[i], axis));
    return r;
}

// Whether two oriented boxes overlap (touching counts): the separating-axis test over the six
// face normals and the nine edge cross products.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
    const Vector3 between = b.mCentre - a.mCentre;
    std::vector<Vector3> axes;
    axes.reserve(15);
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.mAxes[i]);
        axes.push_back(b.mAxes[i]);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Vector3 cross = Vector3::Cross(a.mAxes[i], b.mAxes[j]);
            if (cross.LengthSquared() > 1e-10f)
                axes.push_back(cross);
        }
    for (const Vector3& axis : axes) {
        const float distance = std::fabs(Vector3::Dot(between, axis));
        if (distance > ProjectedRadius(a, axis) + ProjectedRadius(b, axis) + 1e-6f * axis.Length())
            return false;
    }
    return true;
}

float BoxRadius(const BoundingBox& box) {
    return std::max(box.mMin.Length(), box.mMax.Length());
}

// A float truncated into the int32 range (NaN gives 0).
int32_t TruncateToInt(float value) {
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// One segment of the projected box outline.
struct ScreenSegment {
    Vector3 mStart;
    Vector3 mEnd;
};

Vector3 Flat(const Vector3& v) {
    return Vector3(v.x, v.y, 0.0f);
}

float Side(const Vector3& s, const Vector3& direction, const Vector3& point) {
    return direction.x * (s.y - point.y) - (s.x - point.x) * direction.y;
}

}  // namespace

// AgentAtCursorPos() -> the game-selectable agent under cursor 0, or nil.
int ScriptAgentPickingFunctions::AgentAtCursorPos(lua_State* L) {
    int32_t x = 0;
    int32_t y = 0;
    Selectable* module = CursorInGameView(&x, &y) ? Selectable::PickAtScreenPos(x, y, true, nullptr) : nullptr;
    return ScriptAgentArguments::AnswerAgent(L, module != nullptr ? module->GetAgent() : nullptr);
}

// AgentIsUnderCursor(agent) -> whether the ray through cursor 0 meets the agent's box.
int ScriptAgentPickingFunctions::AgentIsUnderCursor(lua_State* L) {
    Selectable* module = ModuleArgument(L, 1, "AgentIsUnderCursor");
    int32_t x = 0;
    int32_t y = 0;
    const bool hit = module != nullptr && CursorInGameView(&x, &y) && module->HitTest(x, y);
    return ScriptAgentArguments::AnswerBoolean(L, hit);
}

// AgentAtScreenPos(position, [selectable only], [scene]): the logical position taken to a
// pixel of the game view; nil without a game window.
int ScriptAgentPickingFunctions::AgentAtScreenPos(lua_State* L) {
    Vector2 p;
    if (!PickScreenArgument(L, 1, "AgentAtScreenPos", &p))
        return ScriptAgentArguments::AnswerAgent(L, nullptr);
    bool selectableOnly = true;
    Scene* scene = nullptr;
    PickOptions(L, &selectableOnly, &scene);
    GameWindow* window = GameWindow::Get();
    if (window == nullptr || !window->IsActive())
        return ScriptAgentArguments::AnswerAgent(L, nullptr);
    const Vector2 size = DisplaySettings::GetGameViewSize();
    Selectable* module = Selectable::PickAtScreenPos(TruncateToInt(size.x * p.x), TruncateToInt(size.y * p.y),
                                                     selectableOnly, scene);
    return ScriptAgentArguments::AnswerAgent(L, module != nullptr ? module->GetAgent() : nullptr);
}

// AgentAtLogicalScreenPos(position, [selectable only], [scene]).
int ScriptAgentPickingFunctions::AgentAtLogicalScreenPos(lua_State* L) {
    Vector2 p;
    if (!PickScreenArgument(L, 1, "AgentAtLogicalScreenPos", &p))
        return ScriptAgentArguments::AnswerAgent(L, nullptr);
    bool selectableOnly = true;
    Scene* scene = nullptr;
    PickOptions(L, &selectableOnly, &scene);
    Selectable* module = Selectable::PickAtLogicalScreenPos(p.x, p.y, selectableOnly, scene);
    return ScriptAgentArguments::AnswerAgent(L, module != nullptr ? module->GetAgent() : nullptr);
}

// AgentsAtLogicalScreenPos(position, [selectable only], [scene]) -> every agent hit, nearest
// first (one per distance), or nil when none is.
int ScriptAgentPickingFunctions::AgentsAtLogicalScreenPos(lua_State* L) {
    Vector2 p;
    if (!PickScreenArgument(L, 1, "AgentsAtLogicalScreenPos", &p))
        return ScriptAgentArguments::AnswerAgent(L, nullptr);
    bool selectableOnly = true;
    Scene* scene = nullptr;
    PickOptions(L, &selectableOnly, &scene);
    const std::vector<Selectable::Hit> hits = Selectable::CollectAtLogicalScreenPos(p.x, p.y, selectableOnly, scene);
    lua_settop(L, 0);
    if (hits.empty()) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(hits.size()), 0);
    int key = 1;
    for (const Selectable::Hit& hit : hits) {
        if (hit.mpAgent == nullptr)
            continue;
        hit.mpAgent->PushScriptObject(L);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// IsAgentAtLogicalScreenPos(agent, position).
int ScriptAgentPickingFunctions::IsAgentAtLogicalScreenPos(lua_State* L) {
    Selectable* module = ModuleArgument(L, 1, "IsAgentAtLogicalScreenPos");
    Vector2 p;
    const bool given = PickScreenArgument(L, 2, "IsAgentAtLogicalScreenPos", &p);
    return ScriptAgentArguments::AnswerBoolean(L, module != nullptr && given && module->HitTestLogical(p.x, p.y));
}

// AgentSelectionIsOccluded(agent) -> whether blockers hide the agent's box.
int ScriptAgentPickingFunctions::AgentSelectionIsOccluded(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSelectionIsOccluded");
    return ScriptAgentArguments::AnswerBoolean(L, agent != nullptr && Selectable::IsOccluded(agent));
}

// AgentCollide(agent, other) -> whether the two placed boxes overlap.
int ScriptAgentPickingFunctions::AgentCollide(lua_State* L) {
    Agent* a = nullptr;
    Agent* b = nullptr;
    Selectable* first = ModuleArgument(L, 1, "AgentCollide", &a);
    Selectable* second = ModuleArgument(L, 2, "AgentCollide", &b);
    if (first == nullptr || second == nullptr)
        return ScriptAgentArguments::AnswerBoolean(L, false);
    const BoundingBox& boxA = first->GetBoundingBox();
    const BoundingBox& boxB = second->GetBoundingBox();
    const Transform placeA = a->GetWorldTransform();
    const Transform placeB = b->GetWorldTransform();
    // Far apart: the bounding spheres around the agents' origins do not meet.
    if ((placeB.mTrans - placeA.mTrans).Length() >= BoxRadius(boxA) + BoxRadius(boxB))
        return ScriptAgentArguments::AnswerBoolean(L, false);
    return ScriptAgentArguments::AnswerBoolean(L, OrientedBoxesOverlap(PlaceBox(boxA, placeA), PlaceBox(boxB, placeB)));
}

// AgentContaining(agent, other) -> whether the other's placed box lies wholly inside the
// agent's (bounds included).
int ScriptAgentPickingFunctions::AgentContaining(lua_State* L) {
    Agent* a = nullptr;
    Agent* b = nullptr;
    Selectable* outer = ModuleArgument(L, 1, "AgentContaining", &a);
    Selectable* inner = ModuleArgument(L, 2, "AgentContaining", &b);
    if (outer == nullptr || inner == nullptr)
        return ScriptAgentArguments::AnswerBoolean(L, false);
    const Transform relative = b->GetWorldTransform() / a->GetWorldTransform();
    const BoundingBox& box = outer->GetBoundingBox();
    constexpr float kSlack = 1e-5f;
    Vector3 corners[8];
    BoxCorners(inner->GetBoundingBox(), corners);
    for (const Vector3& corner : corners) {
        const Vector3 p = relative.TransformPoint(corner);
        if (p.x < box.mMin.x - kSlack || p.y < box.mMin.y - kSlack || p.z < box.mMin.z - kSlack ||
            p.x > box.mMax.x + kSlack || p.y > box.mMax.y + kSlack || p.z > box.mMax.z + kSlack)
            return ScriptAgentArguments::AnswerBoolean(L, false);
    }
    return ScriptAgentArguments::AnswerBoolean(L, true);
}

// AgentSetSelectable(agent, value): the agent's "Game Selectable" key, converted to the key's
// type; nothing when neither the set nor a parent has the key.
int ScriptAgentPickingFunctions::AgentSetSelectable(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetSelectable");
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props != nullptr && lua_gettop(L) >= 2)
        ScriptManager::SetPropertyValue(L, props, kGameSelectableKey, 2);
    lua_settop(L, 0);
    return 0;
}

// AgentDistanceToScreenPos(agent, position) -> the distance from the logical position to the
// agent's outline on screen: 0 inside it (and for a box wholly behind the camera), infinity
// without a box or a camera.
int ScriptAgentPickingFunctions::AgentDistanceToScreenPos(lua_State* L) {
    Agent* agent = nullptr;
    Selectable* module = ModuleArgument(L, 1, "AgentDistanceToScreenPos", &agent);
    Vector3 q;
    if (!ScriptAgentArguments::ReadVector3(L, 2, &q))
        ScriptManager::Report("ScriptError", "AgentDistanceToScreenPos: Vector3 expected for argument 2\n");
    q.z = 0.0f;
    lua_settop(L, 0);
    Camera* camera = SceneCamera(agent);
    if (module == nullptr || camera == nullptr) {
        lua_pushnumber(L, std::numeric_limits<float>::infinity());
        return 1;
    }
    const Transform cameraPlace = camera->GetAgent()->GetWorldTransform();
    const Transform relative = agent->GetWorldTransform() / cameraPlace;
    Vector3 local[8];
    Vector3 view[8];
    Vector3 screen[8];
    BoxCorners(module->GetBoundingBox(), local);
    auto project = [&](const Vector3& inView) {
        return Flat(camera->WorldPosToLogicalScreenPos(cameraPlace.TransformPoint(inView)));
    };
    for (int i = 0; i < 8; ++i) {
        view[i] = relative.TransformPoint(local[i]);
        screen[i] = project(view[i]);
    }
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::vector<ScreenSegment> segments;
    Vector3 sum;
    for (const auto& edge : kEdges) {
        const int i = edge[0];
        const int j = edge[1];
        const bool frontI = view[i].z > kNearPlane;
        const bool frontJ = view[j].z > kNearPlane;
        if (frontI && frontJ) {
            segments.push_back({screen[i], screen[j]});
        } else if (frontI || frontJ) {
            const int f = frontI ? i : j;
            const int b = frontI ? j : i;
            const float u = (view[f].z - kNearPlane) / (view[f].z - view[b].z);
            const Vector3 cut = view[f] + (view[b] - view[f]) * u;
            segments.push_back({screen[f], project(cut)});
        } else {
            continue;
        }
        sum += segments.back().mStart + segments.back().mEnd;
    }
    const size_t points = segments.size() * 2;
    if (points == 0) {
        lua_pushnumber(L, 0.0);
        return 1;
    }
    const Vector3 centre = sum * (1.0f / static_cast<float>(points));
    float best = std::numeric_limits<float>::infinity();
    for (ScreenSegment segment : segments) {
        Vector3 s = segment.mStart;
        Vector3 e = segment.mEnd;
        Vector3 direction = e - s;
        if (direction.LengthSquared() < 0.000001f * (s - centre).LengthSquared())
            continue;
        if (Side(s, direction, centre) < 0.0f) {
            std::swap(s, e);
            direction = -direction;
        }
        bool outline = true;
        for (const ScreenSegment& other : segments)
            outline = outline && Side(s, direction, other.mStart) >= -0.000001f &&
                      Side(s, direction, other.mEnd) >= -0.000001f;
        if (!outline || Side(s, direction, q) >= 0.0f)
            continue;
        const float along = Vector3::Dot(direction, q - s);
        const float length2 = direction.LengthSquared();
        const Vector3 nearest = along < 0.0f ? s : along > length2 ? e : s + direction * (along / length2);
        best = std::min(best, (q - nearest).Length());
    }
    lua_pushnumber(L, std::isinf(best) ? 0.0 : static_cast<double>(best));
    return 1;
}

// AgentGetSelectionCenter(agent, [world]) -> the box's centre, in the world when exactly two
// arguments are given and the second is true; nil without a box.
int ScriptAgentPickingFunctions::AgentGetSelectionCenter(lua_State* L) {
    Agent* agent = nullptr;
    Selectable* module = ModuleArgument(L, 1, "AgentGetSelectionCenter", &agent);
    const bool world = lua_gettop(L) == 2 && lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (module == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const BoundingBox& box = module->GetBoundingBox();
    Vector3 centre = (box.mMin + box.mMax) * 0.5f;
    if (world)
        centre = agent->GetWorldTransform().TransformPoint(centre);
    ScriptManager::PushVector3(L, centre);
    return 1;
}

// AgentIsOnScreen(agent) -> whether the placed box lies at least partly in the camera's view.
int ScriptAgentPickingFunctions::AgentIsOnScreen(lua_State* L) {
    Agent* agent = nullptr;
    Selectable* module = ModuleArgument(L, 1, "AgentIsOnScreen", &agent);
    Camera* camera = SceneCamera(agent);
    if (module == nullptr || camera == nullptr)
        return ScriptAgentArguments::AnswerBoolean(L, false);
    const BoundingBox& box = module->GetBoundingBox();
    const bool visible = camera->IsBoxVisible(box.mMin, box.mMax, agent->GetWorldTransform(), Vector3(1.0f, 1.0f, 1.0f));
    return ScriptAgentArguments::AnswerBoolean(L, visible);
}

// AgentGetCorner(agent, corner) -> one corner of the box in the agent's frame; (0, 0, 0)
// without a box.
int ScriptAgentPickingFunctions::AgentGetCorner(lua_State* L) {
    Selectable* module = ModuleArgument(L, 1, "AgentGetCorner");
    const int32_t k = lua_gettop(L) >= 2 ? TruncateToInt(static_cast<float>(lua_tonumber(L, 2))) : 0;
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, module != nullptr ? BoxCorner(module->GetBoundingBox(), k & 7) : Vector3());
    return 1;
}
