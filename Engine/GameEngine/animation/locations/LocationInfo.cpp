/*
 * Resolves a location's attachment to a scene node and converts between the node's frame and the
 * world; blends and curves are built on these conversions. GetAttachNode decides what a location
 * hangs on, and both conversions go through it, so they treat missing agents and nodes alike. The
 * node is looked up anew on each call and not kept in the location.
 */
#include "animation/locations/LocationInfo.h"

#include <atomic>

#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

// Relaxed order is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> sSimplifiedBlending{false};

Transform BlendTransforms(const Transform& a, const Transform& b, float t) {
    return ValueInterpolation<Transform>::Lerp(a, b, t);
}

// The transform curve through the world transforms of four locations.
TransformSpline WorldSpline(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2, const LocationInfo& p3) {
    return TransformSpline(p0.GetWorldTransform(), p1.GetWorldTransform(), p2.GetWorldTransform(), p3.GetWorldTransform());
}

}  // namespace

void LocationInfo::SetSimplifiedBlending(bool simplified) {
    sSimplifiedBlending.store(simplified, std::memory_order_relaxed);
}

bool LocationInfo::IsSimplifiedBlending() {
    return sSimplifiedBlending.load(std::memory_order_relaxed);
}

Ptr<Node> LocationInfo::GetAttachNode() const {
    if (mAttachmentAgent.empty())
        return nullptr;
    const Ptr<Agent> agent = Agent::FindAgent(Symbol(mAttachmentAgent));
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    // A node name that is not found falls back to the agent's own node, while a missing agent
    // gives null and so a location in world space.
    if (mAttachmentNode != Symbol()) {
        Ptr<Node> node = agent->FindNode(mAttachmentNode);
        if (node != nullptr)
            return node;
    }
    return Ptr<Node>(agent->GetNode());
}

Transform LocationInfo::GetWorldTransform() const {
    const Ptr<Node> node = GetAttachNode();
    if (node == nullptr)
        return mInitialLocalTransform;
    // The parent stands on the left. With an unrotated node at (10, 0, 0), a local translation of
    // (1, 2, 3) lands at (11, 2, 3) in the world.
    return node->GetWorldTransform() * mInitialLocalTransform;
}

Transform LocationInfo::ToAttachmentFrame(const Transform& world) const {
    const Ptr<Node> node = GetAttachNode();
    if (node == nullptr)
        return world;
    // Undoes the composition in GetWorldTransform: for the same node, (11, 2, 3) comes back as (1,
    // 2, 3). The two must change together, or a blend would move a location even at t = 0.
    return world / node->GetWorldTransform();
}

LocationInfo LocationInfo::Difference(const LocationInfo&, const LocationInfo&) {
    return LocationInfo();
}

LocationInfo LocationInfo::Scale(const LocationInfo& a, float s) {
    LocationInfo out(a);
    Quaternion& r = out.mInitialLocalTransform.mRot;
    // All four parts are scaled and nothing is normalized: at s = 0.5 the identity (0, 0, 0, 1)
    // becomes (0, 0, 0, 0.5).
    r = Quaternion(r.x * s, r.y * s, r.z * s, r.w * s);
    out.mInitialLocalTransform.mTrans *= s;
    return out;
}

LocationInfo LocationInfo::Blend(const LocationInfo& a, const LocationInfo& b, float t) {
    LocationInfo out(a);
    out.BlendTo(b, t);
    return out;
}

void LocationInfo::BlendTo(const LocationInfo& b, float t) {
    if (IsSimplifiedBlending()) {
        if (mAttachmentAgent == b.mAttachmentAgent && mAttachmentNode == b.mAttachmentNode)
            mInitialLocalTransform = BlendTransforms(mInitialLocalTransform, b.mInitialLocalTransform, t);
        else if (t >= 0.5f)
            *this = b;
        return;
    }
    // Take an unrotated node at x = 10, a local x of 2 and an unattached b at x = 4. At t = 0.5
    // the world positions 12 and 4 meet at 8, which is stored as a local x of -2.
    const Transform world = BlendTransforms(GetWorldTransform(), b.GetWorldTransform(), t);
    mInitialLocalTransform = ToAttachmentFrame(world);
}

LocationInfo LocationInfo::CatmullRom(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                      const LocationInfo& p3, float s) {
    if (IsSimplifiedBlending())
        return LocationInfo();
    LocationInfo out(p1);
    // Only p1's attachment matters for the result; the other three points count by their world
    // transforms alone.
    out.mInitialLocalTransform = p1.ToAttachmentFrame(WorldSpline(p0, p1, p2, p3).Evaluate(s));
    return out;
}

LocationInfo LocationInfo::CatmullRomDerivative(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                                const LocationInfo& p3, float s) {
    if (IsSimplifiedBlending())
        return LocationInfo();
    // One spline serves both derivatives, so the four attachments are looked up once for the
    // curve.
    const TransformSpline spline = WorldSpline(p0, p1, p2, p3);
    LocationInfo out(p1);
    out.mInitialLocalTransform =
        p1.ToAttachmentFrame(Transform(spline.RotationDerivative(s), spline.TranslationDerivative(s)));
    return out;
}
