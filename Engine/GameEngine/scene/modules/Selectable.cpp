/*
 * Keeps a selection box for each selectable agent and answers which agent lies under a point of
 * the game view. The modules form one global linked list, ordered so that game-selectable ones
 * come before the rest, and the picks rely on that order to stop early. A pick turns the point
 * into a ray from the scene's active camera, moves the ray into each agent's space and compares
 * the fractions at which it meets the boxes. Occlusion adds a screen outline, cached per frame, to
 * the same segment test. The functions near the end wrap all this for AgentQueries, which
 * InstallAgentQueries sets.
 */
#include "scene/modules/Selectable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include <lua.hpp>

#include "app/input/AgentQueries.h"
#include "app/prefs/PrefsSave.h"
#include "app/window/DisplaySettings.h"
#include "core/math/colour/Color.h"
#include "core/math/transforms/Transform.h"
#include "core/text/String.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/modules/Trigger.h"

namespace {

const Symbol kExtentsMinKey("Extents Min");
const Symbol kExtentsMaxKey("Extents Max");
// This key and the force-draw key get a default here, but SetAgent registers no callback for them.
const Symbol kSelectionColorKey("Selection Color");
const Symbol kGameSelectableKey("Game Selectable");
const Symbol kForceDrawKey("Selectable force draw");

// How far rays reach: a logical position names the point at this depth, a pixel's direction
// is followed this far.
constexpr float kLogicalRayDepth = 500.0f;
constexpr float kPixelRayLength = 10000.0f;
// The smallest extent of a selection box on each axis.
constexpr float kMinExtent = 0.001f;

// The list {count, head, tail} of every live module.
struct SelectableList {
    int32_t mCount = 0;
    Selectable* mpHead = nullptr;
    Selectable* mpTail = nullptr;
};
// The list owns nothing: constructors link a module in and the destructor takes it out, so an
// entry is valid exactly as long as its module lives.
SelectableList gSelectables;

// Undoes a placement in reverse order: the translation comes off first, then the conjugate turns
// the point back, which inverts a unit rotation. Scale plays no part, so the box extents are
// compared in world-sized units.
Vector3 ToAgentSpace(const Transform& placement, const Vector3& world) {
    Vector3 local = world - placement.mTrans;
    local.RotateByQuaternion(placement.mRot.Conjugate());
    return local;
}

float Axis(const Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The camera's position and the ends of the ray through a position of the game view.
struct Ray {
    Vector3 mFrom;
    Vector3 mTo;
    bool mbValid = false;
};

Ray LogicalRay(Camera& camera, float x, float y) {
    Ray ray;
    Agent* eye = camera.GetAgent();
    if (eye == nullptr)
        return ray;
    ray.mFrom = eye->GetWorldPos();
    ray.mTo = camera.LogicalScreenPosToWorldPos(x, y, kLogicalRayDepth);
    // A projection that yields infinity or NaN leaves the ray invalid, so the box tests never see
    // such numbers.
    ray.mbValid = std::isfinite(ray.mTo.x) && std::isfinite(ray.mTo.y) && std::isfinite(ray.mTo.z);
    return ray;
}

// Game-view pixels become logical positions through the game view's size; the direction
// through that position is followed kPixelRayLength units. An empty game view picks nothing.
Ray PixelRay(Camera& camera, int32_t px, int32_t py) {
    Ray ray;
    const Vector2 view = DisplaySettings::GetGameViewSize();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
    // before the divisions below.
    if (!(view.x > 0.0f) || !(view.y > 0.0f))
        return ray;
    // Positions are fractions of the view: pixel 320 in a view 1280 wide becomes 0.25.
    ray = LogicalRay(camera, static_cast<float>(px) / view.x, static_cast<float>(py) / view.y);
    if (!ray.mbValid)
        return ray;
    Vector3 direction = ray.mTo - ray.mFrom;
    const float length = direction.Length();
    if (!(length > 0.0f)) {
        ray.mbValid = false;
        return ray;
    }
    // Stretches the ray without turning it. If the point at logical depth is 625 units away, the
    // factor is 10000 / 625 = 16.
    ray.mTo = ray.mFrom + direction * (kPixelRayLength / length);
    return ray;
}

// Even-odd crossing test of a point against a closed outline, on x and y.
bool InsideOutline(const std::vector<Selectable::OutlinePoint>& outline, float x, float y) {
    // Each edge that crosses the point's height to its right flips the answer. For the unit square
    // and (0.5, 0.5), only the edge at x = 1 counts, so the point is inside. An empty outline has
    // no edges and contains nothing.
    bool inside = false;
    const size_t n = outline.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Selectable::OutlinePoint& a = outline[i];
        const Selectable::OutlinePoint& b = outline[j];
        // The first half is true only when a.y and b.y differ, so the division that follows cannot
        // be by zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Twice the signed area of the triangle o, a, b: positive for a counter-clockwise turn with y
// upwards, zero for points in line. With (0,0), (1,0), (1,1) it gives 1.
float Cross(const Selectable::OutlinePoint& o, const Selectable::OutlinePoint& a, const Selectable::OutlinePoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain over points sorted by x, then y.
std::vector<Selectable::OutlinePoint> ConvexHull(std::vector<Selectable::OutlinePoint> points) {
    std::sort(points.begin(), points.end(), [](const Selectable::OutlinePoint& a, const Selectable::OutlinePoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (points.size() < 3)
        return points;
    // Both passes append to the same array, and twice the input size leaves room for the lower
    // chain, the upper chain and the repeated start point.
    std::vector<Selectable::OutlinePoint> hull(points.size() * 2);
    size_t k = 0;
    for (const Selectable::OutlinePoint& p : points) {
        // Drops the last point while it makes a right turn or lies in line, so duplicates and
        // points along an edge vanish too. For the unit square plus its centre, the centre is
        // first kept and then popped when (1,0) arrives.
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the point before the rightmost, which the first pass has already
    // stored. The bound `lower` keeps this pass from popping anything off the finished lower
    // chain.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    // The second pass ends on the leftmost point again, so the last entry repeats the first. The
    // unit square leaves k at 5 and yields 4 corners.
    hull.resize(k > 1 ? k - 1 : k);
    if (hull.size() > static_cast<size_t>(Selectable::kMaxOutlinePoints))
        hull.resize(Selectable::kMaxOutlinePoints);
    return hull;
}

void DescribeSelectable(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &AgentModuleLifecycle<Selectable>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbGameSelectable", KV_META_OFFSET_OF(Selectable, mbGameSelectable),
                GetTypeDescription<bool>());
    members.Add(sMembers[1], "mSelectionOrder", KV_META_OFFSET_OF(Selectable, mSelectionOrder),
                GetTypeDescription<int32_t>());
    members.Add(sMembers[2], "mBoundingBox", KV_META_OFFSET_OF(Selectable, mBoundingBox),
                GetTypeDescription<BoundingBox>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Selectable>::Get() {
    return MetaBuildDescription<Selectable>(&DescribeSelectable);
}

// ---- Module defaults and attachment ---------------------------------------------------------

void Selectable::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kExtentsMinKey, Vector3(-0.5f, -0.5f, -0.5f));
    set.SetKeyValue(kExtentsMaxKey, Vector3(0.5f, 0.5f, 0.5f));
    set.SetKeyValue(kSelectionColorKey, Color(1.0f, 1.0f, 0.0f, 1.0f));
    set.SetKeyValue(kGameSelectableKey, true);
    set.SetKeyValue(kForceDrawKey, false);
}

void Selectable::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void Selectable::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    // The constructor already links the module into the global list. If the node then refuses it,
    // the delete runs the destructor, which unlinks it again.
    auto* module = new Selectable(agent);
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr) {
        delete module;
        return;
    }
    module->SetAgent(agent);
}

Selectable* Selectable::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<Selectable>(Symbol());
}

// The agent is set before Link runs because Link asks for the agent's name to recognise a blocker.
Selectable::Selectable(Agent* agent) : mpAgent(agent) {
    Link();
}

// The copy starts with a fresh WeakPointerID and finds its own place in the list; taking over the
// neighbours' pointers would break the chain. It registers no key callbacks, and the cached
// outline is not carried over.
Selectable::Selectable(const Selectable& other)
    : WeakPointerID(),
      mBoundingBox(other.mBoundingBox),
      mSelectionOrder(other.mSelectionOrder),
      mbGameSelectable(other.mbGameSelectable),
      mpAgent(other.mpAgent) {
    Link();
}

Selectable::~Selectable() {
    // The trigger code is told first, while the module still has its agent and its place in the
    // list.
    Trigger::OnSelectableRemoved(this);
    if (Agent* agent = mpAgent.Get()) {
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
    Unlink();
    mpAgent = nullptr;
}

void Selectable::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props != nullptr) {
        props->AddKeyCallback(kExtentsMinKey, MakeTypedMethodCallback(this, &Selectable::OnExtentsMin));
        props->AddKeyCallback(kExtentsMaxKey, MakeTypedMethodCallback(this, &Selectable::OnExtentsMax));
        props->AddKeyCallback(kGameSelectableKey, MakeTypedMethodCallback(this, &Selectable::OnGameSelectable));
        // Firing brings in the current extents and flag, so it has to precede the thickness step
        // below, which works on those values. A box with minimum 2 and maximum 1 on an axis ends
        // up as 2 to 2.001.
        props->FireAllKeyCallbacks(this);
    }
    // Every axis at least kMinExtent thick: an inverted or flat box is raised to it.
    Vector3& lo = mBoundingBox.mMin;
    Vector3& hi = mBoundingBox.mMax;
    hi.x = std::max(hi.x, lo.x + kMinExtent);
    hi.y = std::max(hi.y, lo.y + kMinExtent);
    hi.z = std::max(hi.z, lo.z + kMinExtent);
}

void Selectable::OnExtentsMin(const Vector3& value) {
    mBoundingBox.mMin = value;
}

void Selectable::OnExtentsMax(const Vector3& value) {
    mBoundingBox.mMax = value;
}

void Selectable::OnGameSelectable(const bool& value) {
    // An unchanged value must not relink the module, since that would move it to the front of its
    // group and change which module wins a tie.
    if (value == mbGameSelectable)
        return;
    // The place in the list depends on the flag, so the module leaves under the old value and
    // enters under the new one. Changing the flag in place would break the early stops in the
    // picking loops.
    Unlink();
    mbGameSelectable = value;
    Link();
}

// ---- The list -------------------------------------------------------------------------------

Selectable* Selectable::GetFirst() {
    return gSelectables.mpHead;
}

int32_t Selectable::GetCount() {
    return gSelectables.mCount;
}

bool Selectable::IsBlocker() const {
    const Agent* agent = mpAgent.Get();
    if (agent == nullptr)
        return false;
    // The prefix as written: "Blocker_gate" is an ordinary module.
    static constexpr char kPrefix[] = "blocker";
    // The length leaves out the terminating zero, so this compares seven characters and accepts
    // longer names such as "blocker_gate".
    return std::strncmp(agent->GetName().c_str(), kPrefix, sizeof(kPrefix) - 1) == 0;
}

// With blocker_a, Door and a non-selectable Rock on the list, a new Lamp goes between blocker_a
// and Door, a new blocker_b goes in front of blocker_a, and another non-selectable module goes
// after Rock. The module must not be on the list already, as its old links are overwritten.
void Selectable::Link() {
    // Where the module goes: blockers at the head, other game-selectable modules after the
    // blockers (newest first), the rest at the tail.
    Selectable* before = nullptr;  // the module to insert in front of; null: at the tail
    if (mbGameSelectable) {
        before = gSelectables.mpHead;
        if (!IsBlocker())
            while (before != nullptr && before->mbGameSelectable && before->IsBlocker())
                before = before->mpNext;
    }
    mpNext = before;
    mpPrev = before != nullptr ? before->mpPrev : gSelectables.mpTail;
    if (mpPrev != nullptr)
        mpPrev->mpNext = this;
    else
        gSelectables.mpHead = this;
    if (mpNext != nullptr)
        mpNext->mpPrev = this;
    else
        gSelectables.mpTail = this;
    ++gSelectables.mCount;
}

// Having no predecessor means either being the head or being off the list. The second case returns
// before the count changes, so a repeated call does no harm.
void Selectable::Unlink() {
    if (mpPrev != nullptr)
        mpPrev->mpNext = mpNext;
    else if (gSelectables.mpHead == this)
        gSelectables.mpHead = mpNext;
    else
        return;  // not on the list
    if (mpNext != nullptr)
        mpNext->mpPrev = mpPrev;
    else
        gSelectables.mpTail = mpPrev;
    mpPrev = nullptr;
    mpNext = nullptr;
    --gSelectables.mCount;
}

// ---- Segment tests --------------------------------------------------------------------------

float Selectable::IntersectSegment(const BoundingBox& box, const Vector3& a, const Vector3& b) {
    const uint32_t codeA = box.GetOutcode(a);
    if (codeA == 0)
        return 0.0f;
    const uint32_t codeB = box.GetOutcode(b);
    if (codeB == 0)
        return 1.0f;
    // A shared bit means both ends lie beyond the same face, so the segment cannot touch the box.
    if ((codeA & codeB) != 0)
        return kNoHit;
    // Each differing bit names a face: its axis and whether it is the minimum or maximum side.
    struct Face {
        uint32_t mBit;
        int mAxis;
        bool mbMax;
    };
    static constexpr Face kFaces[] = {{0x4, 0, false}, {0x8, 0, true},   {0x2, 1, false},
                                      {0x1, 1, true},  {0x10, 2, false}, {0x20, 2, true}};
    // Only faces that have the two ends on different sides can be crossed. For a box from -0.5 to
    // 0.5 and a segment from x = -2 to x = 2 through the middle, both x faces remain, at 1.5 / 4 =
    // 0.375 and 2.5 / 4 = 0.625, and the smaller one wins.
    const uint32_t faces = codeA ^ codeB;
    const Vector3 d = b - a;
    float best = kNoHit;
    for (const Face& face : kFaces) {
        if ((faces & face.mBit) == 0)
            continue;
        const float plane = Axis(face.mbMax ? box.mMax : box.mMin, face.mAxis);
        const float span = Axis(d, face.mAxis);
        if (span == 0.0f)
            continue;
        const float t = (plane - Axis(a, face.mAxis)) / span;
        const Vector3 p = a + d * t;
        bool inside = true;
        // The face's own axis is left out: the point lies on that plane by construction, and
        // rounding could push it just outside.
        for (int other = 0; other < 3 && inside; ++other)
            if (other != face.mAxis)
                inside = Axis(p, other) >= Axis(box.mMin, other) && Axis(p, other) <= Axis(box.mMax, other);
        if (inside && t < best)
            best = t;
    }
    return best;
}

float Selectable::IntersectWorldSegment(const Vector3& a, const Vector3& b) const {
    Agent* agent = mpAgent.Get();
    if (agent == nullptr)
        return kNoHit;
    const Transform placement = agent->GetWorldTransform();
    return IntersectSegment(mBoundingBox, ToAgentSpace(placement, a), ToAgentSpace(placement, b));
}

float Selectable::TestRay(const Vector3& from, const Vector3& to, bool pixelRay) const {
    Agent* agent = mpAgent.Get();
    if (agent == nullptr)
        return kNoHit;
    const Transform placement = agent->GetWorldTransform();
    const Vector3 a = ToAgentSpace(placement, from);
    // A pixel ray that starts inside the box counts as a miss, so a volume around the camera does
    // not swallow every click. Logical rays skip this test and report 0 for the same box.
    if (pixelRay && mBoundingBox.GetOutcode(a) == 0)
        return kNoHit;
    return IntersectSegment(mBoundingBox, a, ToAgentSpace(placement, to));
}

// ---- Picking --------------------------------------------------------------------------------

Camera* Selectable::PickingCamera(Scene* sceneFilter) const {
    // Collects the conditions a module must meet to be picked: a visible agent, a visible scene
    // that takes input, a match with the filter if one is given, and an active camera that sits on
    // another agent. A non-null result therefore also proves that the agent and its scene exist,
    // which the callers use without checking again.
    Agent* agent = mpAgent.Get();
    if (agent == nullptr || agent->IsHidden())
        return nullptr;
    Scene* scene = agent->GetScene();
    if (scene == nullptr || scene->mbHidden || !scene->mbInputEnabled)
        return nullptr;
    if (sceneFilter != nullptr && sceneFilter != scene)
        return nullptr;
    Camera* camera = scene->GetActiveCamera();
    if (camera == nullptr || camera->GetAgent() == nullptr || camera->GetAgent() == agent)
        return nullptr;
    return camera;
}

Selectable* Selectable::PickAtScreenPos(int32_t x, int32_t y, bool onlyGameSelectable, Scene* scene) {
    std::map<float, Selectable*> hits;
    int32_t topPriority = INT_MIN;
    for (Selectable* module = gSelectables.mpHead; module != nullptr; module = module->mpNext) {
        // Game-selectable modules come first in the list, so the first one without the flag ends
        // the search.
        if (onlyGameSelectable && !module->mbGameSelectable)
            break;
        Camera* camera = module->PickingCamera(scene);
        if (camera == nullptr)
            continue;
        const int32_t priority = module->GetAgent()->GetScene()->GetRenderPriority();
        // Checked before the ray is built, as a scene below the best one hit so far cannot win any
        // more. The top priority rises only on a real hit, so a higher scene without one does not
        // hide those beneath.
        if (priority < topPriority)
            continue;
        const Ray ray = PixelRay(*camera, x, y);
        if (!ray.mbValid)
            continue;
        const float distance = module->TestRay(ray.mFrom, ray.mTo, true);
        if (distance >= kNoHit)
            continue;
        if (priority > topPriority) {
            hits.clear();
            topPriority = priority;
        }
        // The map sorts by distance, and emplace keeps an existing key. At equal distances the
        // module earlier in the list stays, which favours blockers.
        hits.emplace(distance, module);
    }
    return hits.empty() ? nullptr : hits.begin()->second;
}

float Selectable::LogicalPickDistance(float x, float y, Scene* sceneFilter) const {
    Camera* camera = PickingCamera(sceneFilter);
    if (camera == nullptr)
        return kNoHit;
    const Ray ray = LogicalRay(*camera, x, y);
    return ray.mbValid ? TestRay(ray.mFrom, ray.mTo, false) : kNoHit;
}

Selectable* Selectable::PickAtLogicalScreenPos(float x, float y, bool onlyGameSelectable, Scene* scene) {
    Selectable* best = nullptr;
    int32_t bestPriority = INT_MIN;
    float bestDistance = kNoHit;
    for (Selectable* module = gSelectables.mpHead; module != nullptr; module = module->mpNext) {
        if (onlyGameSelectable && !module->mbGameSelectable)
            break;
        const float distance = module->LogicalPickDistance(x, y, scene);
        if (distance >= kNoHit)
            continue;
        const int32_t priority = module->GetAgent()->GetScene()->GetRenderPriority();
        // Render priority outranks distance: a hit at 0.9 in a scene of priority 10 beats one at
        // 0.1 in a scene of priority 5. On a full tie the earlier module stays.
        if (best == nullptr || priority > bestPriority || (priority == bestPriority && distance < bestDistance)) {
            best = module;
            bestPriority = priority;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<Selectable::Hit> Selectable::CollectAtLogicalScreenPos(float x, float y, bool onlyGameSelectable,
                                                                   Scene* scene) {
    // Scene priority plays no part here; the hits come out nearest first. Distance is the key, so
    // of several agents at exactly the same distance only the first in list order is returned.
    std::map<float, Agent*> hits;
    for (Selectable* module = gSelectables.mpHead; module != nullptr; module = module->mpNext) {
        if (onlyGameSelectable && !module->mbGameSelectable)
            break;
        const float distance = module->LogicalPickDistance(x, y, scene);
        if (distance < kNoHit)
            hits.emplace(distance, module->GetAgent());
    }
    std::vector<Hit> out;
    out.reserve(hits.size());
    for (const auto& [distance, agent] : hits)
        out.push_back(Hit{agent, distance});
    return out;
}

// Asks about this one box through its scene's active camera. Other modules in front, hidden flags
// and the scene's input flag are not considered, unlike in the picks.
bool Selectable::HitTest(int32_t x, int32_t y) const {
    Agent* agent = mpAgent.Get();
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const Ray ray = PixelRay(*camera, x, y);
    return ray.mbValid && TestRay(ray.mFrom, ray.mTo, true) < kNoHit;
}

bool Selectable::HitTestLogical(float x, float y) const {
    Agent* agent = mpAgent.Get();
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const Ray ray = LogicalRay(*camera, x, y);
    return ray.mbValid && TestRay(ray.mFrom, ray.mTo, false) < kNoHit;
}

// ---- Outline and occlusion ------------------------------------------------------------------

const std::vector<Selectable::OutlinePoint>& Selectable::GetScreenOutline() {
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    if (frame == mOutlineFrame)
        return mOutline;
    // The frame is noted before the early returns, so an empty result is cached for the rest of
    // the frame as well.
    mOutlineFrame = frame;
    mOutline.clear();
    mbOutlineInView = false;
    Agent* agent = mpAgent.Get();
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    if (camera == nullptr || camera->GetAgent() == nullptr)
        return mOutline;
    const Transform placement = agent->GetWorldTransform();
    if (!camera->IsBoxVisible(mBoundingBox.mMin, mBoundingBox.mMax, placement, Vector3(1.0f, 1.0f, 1.0f)))
        return mOutline;
    mbOutlineInView = true;
    // The world-space box around the placed volume.
    BoundingBox world;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the index choose the side per axis: corner 5, binary 101, takes the
        // maximum x, the minimum y and the maximum z.
        const Vector3 local((corner & 1) ? mBoundingBox.mMax.x : mBoundingBox.mMin.x,
                            (corner & 2) ? mBoundingBox.mMax.y : mBoundingBox.mMin.y,
                            (corner & 4) ? mBoundingBox.mMax.z : mBoundingBox.mMin.z);
        const Vector3 p = placement.mRot * local + placement.mTrans;
        // The first corner replaces whatever the box held before, so only the placed corners shape
        // it.
        if (corner == 0)
            world.mMin = world.mMax = p;
        else
            world.AddPoint(p);
    }
    const Vector3 eye = camera->GetAgent()->GetWorldPos();
    Vector3 forward = camera->GetWorldForward();
    // With a unit vector the dot product below is a depth in world units.
    forward.SetLength(1.0f);
    std::vector<OutlinePoint> points;
    points.reserve(8);
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 p((corner & 1) ? world.mMax.x : world.mMin.x, (corner & 2) ? world.mMax.y : world.mMin.y,
                  (corner & 4) ? world.mMax.z : world.mMin.z);
        const float behind = Vector3::Dot(p - eye, forward);
        // A corner behind the eye has no usable projection, so it is moved along the view
        // direction to just in front. At a depth of -3 it moves forward by 3 and then by 0.01
        // more.
        if (behind < -0.000001f)
            p = p - forward * behind + forward * 0.01f;
        const Vector3 screen = camera->WorldPosToLogicalScreenPos(p);
        points.push_back(OutlinePoint{screen.x, screen.y, screen.z});
    }
    mOutline = ConvexHull(std::move(points));
    return mOutline;
}

bool Selectable::IsOccluded(Agent* agent) {
    Selectable* self = FindForAgent(agent);
    if (self == nullptr)
        return false;
    Scene* scene = agent->GetScene();
    if (agent->IsHidden() || (scene != nullptr && scene->mbHidden))
        return true;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    if (camera == nullptr || camera->GetAgent() == nullptr)
        return false;
    const std::vector<OutlinePoint> outline = self->GetScreenOutline();
    const Transform placement = agent->GetWorldTransform();
    const Vector3 centre =
        placement.mRot * ((self->mBoundingBox.mMin + self->mBoundingBox.mMax) * 0.5f) + placement.mTrans;
    const Vector3 from = camera->GetAgent()->GetWorldPos();
    // Going twice as far as the centre puts the centre at 0.5, so the ray passes through the box
    // instead of ending in it. For a box with its centre 10 units away and its front at 9.5, own
    // is 9.5 / 20 = 0.475.
    const Vector3 to = from + (centre - from) * 2.0f;
    const float own = self->IntersectWorldSegment(from, to);
    for (Selectable* module = gSelectables.mpHead; module != nullptr; module = module->mpNext) {
        if (!module->mbGameSelectable)
            break;
        if (module == self)
            continue;
        Agent* other = module->GetAgent();
        if (other == nullptr || other->IsHidden())
            continue;
        Scene* otherScene = other->GetScene();
        if (otherScene == nullptr || otherScene->mbHidden || (scene != nullptr && otherScene != scene))
            continue;
        if (module->PickingCamera(nullptr) == nullptr)
            continue;
        const std::vector<OutlinePoint>& cover = module->GetScreenOutline();
        if (cover.empty())
            continue;
        bool covered = true;
        // Every outline point has to lie inside the other module's outline, so an agent that is
        // only partly covered does not count as occluded by it.
        for (const OutlinePoint& p : outline)
            covered = covered && InsideOutline(cover, p.x, p.y);
        if (!covered)
            continue;
        const float t = module->IntersectWorldSegment(from, to);
        // The cover must be met before the agent's own box: a front 4 units away on a ray of 20
        // gives 0.2, which is below 0.475. A value of 1 is left out because it means the ray's far
        // end lies within the cover, beyond the agent.
        if (t < kNoHit && own > t && t != 1.0f)
            return true;
    }
    return false;
}

// ---- The shell's agent queries ----------------------------------------------------------------

namespace {

// Yields null for a null pointer and for an object that is no Agent, which the callers below turn
// into an empty name or a Lua nil.
Agent* AsAgent(WeakPointerID* object) {
    return dynamic_cast<Agent*>(object);
}

WeakPointerID* QueryPickAtScreenPos(int32_t x, int32_t y, bool flag, Scene* scene) {
    Selectable* module = Selectable::PickAtScreenPos(x, y, flag, scene);
    return module != nullptr ? module->GetAgent() : nullptr;
}

WeakPointerID* QueryPickAtLogicalScreenPos(float x, float y, bool flag, Scene* scene) {
    Selectable* module = Selectable::PickAtLogicalScreenPos(x, y, flag, scene);
    return module != nullptr ? module->GetAgent() : nullptr;
}

std::vector<AgentQueries::Hit> QueryCollectAtLogicalScreenPos(float x, float y, bool flag, Scene* scene) {
    std::vector<AgentQueries::Hit> out;
    for (const Selectable::Hit& hit : Selectable::CollectAtLogicalScreenPos(x, y, flag, scene))
        out.push_back(AgentQueries::Hit{hit.mpAgent, hit.mDistance});
    return out;
}

// The first module of the list whose agent is `agent`.
Selectable* ListedModuleOf(WeakPointerID* agent) {
    // Compares addresses only, after converting to the common base, so the pointer passed in is
    // never followed. A null argument finds nothing, as modules without an agent are skipped.
    for (Selectable* module = Selectable::GetFirst(); module != nullptr; module = module->GetNext())
        if (module->GetAgent() != nullptr && static_cast<WeakPointerID*>(module->GetAgent()) == agent)
            return module;
    return nullptr;
}

bool QueryIsAgentAtScreenPos(WeakPointerID* agent, int32_t x, int32_t y) {
    Selectable* module = ListedModuleOf(agent);
    return module != nullptr && module->HitTest(x, y);
}

bool QueryIsAgentAtLogicalScreenPos(WeakPointerID* agent, float x, float y) {
    Selectable* module = ListedModuleOf(agent);
    return module != nullptr && module->HitTestLogical(x, y);
}

String QueryAgentName(WeakPointerID* object) {
    Agent* agent = AsAgent(object);
    return agent != nullptr ? agent->GetName() : String();
}

void QueryPushScriptObject(lua_State* L, WeakPointerID* object) {
    if (Agent* agent = AsAgent(object))
        agent->PushScriptObject(L);
    else
        lua_pushnil(L);
}

// Filled once during static initialization and kept for the life of the program, so the address
// given to AgentQueries::Set stays valid.
const AgentQueries::Services kSceneAgentQueries = [] {
    AgentQueries::Services services;
    services.mPickAtScreenPos = &QueryPickAtScreenPos;
    services.mPickAtLogicalScreenPos = &QueryPickAtLogicalScreenPos;
    services.mCollectAtLogicalScreenPos = &QueryCollectAtLogicalScreenPos;
    services.mIsAgentAtScreenPos = &QueryIsAgentAtScreenPos;
    services.mIsAgentAtLogicalScreenPos = &QueryIsAgentAtLogicalScreenPos;
    services.mGetAgentName = &QueryAgentName;
    services.mPushScriptObject = &QueryPushScriptObject;
    return services;
}();

}  // namespace

void Selectable::InstallAgentQueries() {
    AgentQueries::Set(&kSceneAgentQueries);
}
