#pragma once
// LocationInfo: where something is placed: optionally attached to an agent (and to one node
// of it), with a transform local to the attachment, or to the world when it is not attached.
//
// Blends and curves of locations have two modes, chosen by the process-wide flag behind the
// preference "Use Simplified LocationInfo Blending":
//   - simplified: locations with the same attachment blend their local transforms; different
//     attachments switch to the second location at t >= 0.5; curves answer the default
//     location;
//   - world (the default): both locations are turned into world transforms, blended (or run
//     through the transform curve) in the world, and the result is re-expressed in the
//     frame of the first location's attachment (P1's for a curve), keeping that attachment.
// An agent name that names no agent counts as not attached. Main thread only: the world mode
// looks agents up and brings node transforms up to date.
#include "core/TransformSpline.h"
#include "animation/values/ValueInterpolation.h"
#include "core/MetaTypeName.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"

class Node;

struct LocationInfo {
    String mAttachmentAgent;          // empty: not attached
    Symbol mAttachmentNode;           // empty: the agent's own node
    Transform mInitialLocalTransform;  // relative to the attachment

    bool operator==(const LocationInfo& other) const {
        return mAttachmentAgent == other.mAttachmentAgent && mAttachmentNode == other.mAttachmentNode &&
               mInitialLocalTransform == other.mInitialLocalTransform;
    }

    // The node the location is attached to: the named node below the agent's node (the
    // agent's node itself when the name is empty or not found); null when not attached.
    Ptr<Node> GetAttachNode() const;
    // The attachment node's world transform composed with the local transform; the local
    // transform itself when not attached.
    Transform GetWorldTransform() const;
    // `world` expressed in this location's attachment frame (unchanged when not attached).
    Transform ToAttachmentFrame(const Transform& world) const;

    // Locations have no difference: always the default location.
    static LocationInfo Difference(const LocationInfo& a, const LocationInfo& b);
    // A copy with the seven transform floats (rotation x, y, z, w, translation) times s.
    static LocationInfo Scale(const LocationInfo& a, float s);
    // A copy of a moved towards b by t (not clamped; 2.0 extrapolates).
    static LocationInfo Blend(const LocationInfo& a, const LocationInfo& b, float t);
    void BlendTo(const LocationInfo& b, float t);
    // The curve through four locations at s (the key times do not enter).
    static LocationInfo CatmullRom(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                   const LocationInfo& p3, float s);
    // The same with the spline's rotation and translation derivatives as the transform.
    static LocationInfo CatmullRomDerivative(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                                             const LocationInfo& p3, float s);

    // The simplified-blending flag (false until the preference sets it).
    static void SetSimplifiedBlending(bool simplified);
    static bool IsSimplifiedBlending();
};

KV_META_CLASS_NAME(LocationInfo)

template <>
struct ValueInterpolation<LocationInfo> {
    static LocationInfo Lerp(const LocationInfo& a, const LocationInfo& b, float t) { return LocationInfo::Blend(a, b, t); }
    class Curve {
    public:
        Curve(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2, const LocationInfo& p3)
            : mPoints{p0, p1, p2, p3} {}
        LocationInfo Evaluate(float s) const {
            return LocationInfo::CatmullRom(mPoints[0], mPoints[1], mPoints[2], mPoints[3], s);
        }

    private:
        LocationInfo mPoints[4];
    };
};
