/*
 * Probes the live agents for a free name, compares two cameras by their distance from an agent,
 * and grows a box by node positions expressed in another node's axes. The three jobs are
 * independent of each other. A name handed out is not reserved: it stays free only until some
 * agent takes it, so use it before asking for another.
 */
#include "scene/world/contents/SceneUtilities.h"

#include <cstdio>
#include <limits>

#include "core/math/shapes/BoundingBox.h"
#include "core/text/Symbol.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"

String MakeUniqueAgentName(const String& baseName, const String& prefix) {
    const String stem = prefix + "_" + baseName;
    if (!Agent::FindAgent(Symbol(stem)))
        return stem;
    // The number follows the stem directly: with "copy_door" and "copy_door1" taken, the answer is
    // "copy_door2".
    for (int32_t number = 1;; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%d", number);
        String candidate = stem + digits;
        if (!Agent::FindAgent(Symbol(candidate)))
            return candidate;
    }
}

namespace {

// The squared distance between the world positions of the two agents' nodes; infinite when
// either has no node.
float AgentDistanceSquared(const Agent* from, const Agent* to) {
    Node* fromNode = from != nullptr ? from->GetNode() : nullptr;
    Node* toNode = to != nullptr ? to->GetNode() : nullptr;
    if (fromNode == nullptr || toNode == nullptr)
        return std::numeric_limits<float>::infinity();
    // Squared distances sort in the same order as distances, so no square root is needed.
    return (toNode->GetWorldPosition() - fromNode->GetWorldPosition()).LengthSquared();
}

}  // namespace

bool CameraNearerToAgent(const Agent* reference, Camera* first, Camera* second) {
    if (reference == nullptr)
        return false;
    const float firstDistance = AgentDistanceSquared(reference, first != nullptr ? first->GetAgent() : nullptr);
    const float secondDistance = AgentDistanceSquared(reference, second != nullptr ? second->GetAgent() : nullptr);
    // Infinity is not less than infinity, so the answer is false when both cameras lack a node or
    // the reference itself has none.
    return firstDistance < secondDistance;
}

namespace {

void ExtendByOneNode(BoundingBox& box, Node& frame, Node& node) {
    Vector3 local = node.GetWorldPosition() - frame.GetWorldPosition();
    // The conjugate undoes the frame's unit rotation. Its scale is not divided out, so the offset
    // keeps world lengths: an unrotated frame at x = 10 sees a node at x = 13 as x = 3.
    local.RotateByQuaternion(frame.GetWorldRot().Conjugate());
    box.AddPoint(local);
}

}  // namespace

void ExtendByNode(BoundingBox& box, Ptr<Node> frame, Ptr<Node> node, bool withNeighbours) {
    if (!frame || !node)
        return;
    ExtendByOneNode(box, *frame, *node);
    if (!withNeighbours)
        return;
    if (Node* sibling = node->GetNextSibling())
        ExtendByOneNode(box, *frame, *sibling);
    if (Node* child = node->GetFirstChild())
        ExtendByOneNode(box, *frame, *child);
}
