#pragma once
// The selectable agent module: an agent whose property set inherits "module_selectable.prop"
// gets a selection volume (a box in the agent's own space, kept in step with "Extents Min",
// "Extents Max" and "Game Selectable") and takes part in the picking queries: the agent under
// a game-view pixel or a logical screen position, every agent under a position with its
// distance, whether one agent lies under a position, and whether blockers hide an agent.
//
// Every live module is on one list whose order the queries rely on: first the game-selectable
// modules of agents whose name begins with "blocker" (as written), then the other game-selectable
// ones, newest first, then those that are not game-selectable, oldest first. A query that asks
// for game-selectable modules only stops at the first module that is not.
//
// Rays start at the position of the active camera of the agent's scene. A logical position
// names the point at depth 500 under it; a pixel of the game view gives a direction, followed
// for 10000 units. The camera inside a volume picks it by logical position (distance 0) but
// never by pixel. Main thread only.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/vectors/Vector3.h"
#include "core/memory/ClassPool.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class Camera;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class Selectable : public WeakPointerID {
    KV_POOLED_CLASS(Selectable, "Selectable")
public:
    static constexpr const char* kModuleFile = "module_selectable.prop";
    // The distance that stands for "no hit" in segment tests.
    static constexpr float kNoHit = 2.0f;

    // One point of the screen outline: logical x and y, and the depth along the view.
    struct OutlinePoint {
        float x = 0.0f;
        float y = 0.0f;
        float depth = 0.0f;
    };
    static constexpr int kMaxOutlinePoints = 12;

    // One hit of a collecting query.
    struct Hit {
        Agent* mpAgent = nullptr;
        float mDistance = 0.0f;
    };

    // The module defaults: "Extents Min", "Extents Max", "Selection Color", "Game Selectable",
    // "Selectable force draw".
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_selectable.prop" into `location` (merged into a stored copy).
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a module for `agent` when its property set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's module (object data of its node under the empty name), or null.
    static Selectable* FindForAgent(const Agent* agent);
    // Gives the shell's picking (AgentQueries, the game window's pickers) the answers of this
    // module.
    static void InstallAgentQueries();

    // The list, in its order.
    static Selectable* GetFirst();
    Selectable* GetNext() const { return mpNext; }
    static int32_t GetCount();

    // The segment a-b (in the box's space) against `box`: 0 when a lies inside, 1 when only b
    // does, otherwise the fraction at which it enters the box; kNoHit when it misses.
    static float IntersectSegment(const BoundingBox& box, const Vector3& a, const Vector3& b);
    // The same for a segment in world space, taken into the agent's space first.
    float IntersectWorldSegment(const Vector3& a, const Vector3& b) const;

    // ---- Picking (game-view pixels or logical positions; `scene` null: any scene) ---------
    static Selectable* PickAtScreenPos(int32_t x, int32_t y, bool onlyGameSelectable, Scene* scene);
    static Selectable* PickAtLogicalScreenPos(float x, float y, bool onlyGameSelectable, Scene* scene);
    // Every hit, nearest first; of hits at equal distances the first found is kept.
    static std::vector<Hit> CollectAtLogicalScreenPos(float x, float y, bool onlyGameSelectable, Scene* scene);
    // Whether the ray through the position meets this module's volume.
    bool HitTest(int32_t x, int32_t y) const;
    bool HitTestLogical(float x, float y) const;
    // Whether a blocker's volume hides the agent's from the camera. Hidden agents and agents of
    // hidden scenes count as hidden; an agent without a module or a scene camera does not.
    static bool IsOccluded(Agent* agent);

    // The convex hull of the projected volume, recomputed once per engine frame; empty when
    // the volume lies outside the camera's view.
    const std::vector<OutlinePoint>& GetScreenOutline();

    Agent* GetAgent() const { return mpAgent.Get(); }
    const BoundingBox& GetBoundingBox() const { return mBoundingBox; }
    bool IsGameSelectable() const { return mbGameSelectable; }

    // The serialised members.
    BoundingBox mBoundingBox;
    int32_t mSelectionOrder = 0;
    bool mbGameSelectable = true;
    // The module's place in the list when the trigger tests last read it (TriggerBroadPhase).
    int32_t mTriggerPassPlace = -1;

    explicit Selectable(Agent* agent);
    // Leaves the list and every trigger's inside list.
    ~Selectable() override;
    // A copy keeps the box, the agent, the order and the flag; it joins the list with links
    // of its own and gets its own weak-pointer slot (it registers no key callbacks).
    Selectable(const Selectable& other);
    Selectable& operator=(const Selectable&) = delete;

private:
    // Registers the key callbacks, fires them once and widens an axis thinner than 0.001.
    void SetAgent(Agent* agent);
    void OnExtentsMin(const Vector3& value);
    void OnExtentsMax(const Vector3& value);
    void OnGameSelectable(const bool& value);

    void Link();
    void Unlink();
    bool IsBlocker() const;
    // The camera the module is seen through when the candidate filter lets it be picked.
    Camera* PickingCamera(Scene* sceneFilter) const;
    // The distance along the ray through logical position (x, y) of the picking camera to the
    // module's box; kNoHit without a camera or a hit.
    float LogicalPickDistance(float x, float y, Scene* sceneFilter) const;
    // Distance of the hit of the world segment, kNoHit when it misses; with `pixelRay` a start
    // inside the volume is no hit.
    float TestRay(const Vector3& from, const Vector3& to, bool pixelRay) const;

    Selectable* mpPrev = nullptr;
    Selectable* mpNext = nullptr;
    Ptr<Agent> mpAgent;
    int32_t mOutlineFrame = -1;
    std::vector<OutlinePoint> mOutline;
    bool mbOutlineInView = false;
};

KV_META_CLASS_NAME(Selectable)
KV_META_DECLARE_TYPE(Selectable)
