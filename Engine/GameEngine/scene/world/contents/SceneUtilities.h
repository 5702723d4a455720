#pragma once
// Small routines the scene, camera and agent code share: the unique name of a duplicated
// agent, the order of cameras by their distance from an agent, and the growth of a box by
// scene nodes seen from another node. Main thread only; they keep no state.
#include "core/base/Ptr.h"
#include "core/text/String.h"

class Agent;
class Camera;
class Node;
struct BoundingBox;

// The first of "<prefix>_<baseName>", then that name followed by 1, 2, ... that no live agent
// of any scene bears. Names are compared through their Symbols, so a name differing only in
// the case of A-Z counts as taken.
String MakeUniqueAgentName(const String& baseName, const String& prefix);

// True when the agent of `first` is strictly nearer to `reference` than the agent of
// `second` (world positions of their nodes, brought up to date first); equal distances give
// false. A camera without an agent counts as farthest; without a reference agent the answer
// is false.
bool CameraNearerToAgent(const Agent* reference, Camera* first, Camera* second);

// Grows `box` by the position of `node` in the axes of `frame` (both world transforms brought
// up to date first). With `withNeighbours`, also by the node's next sibling and its first
// child, one level only. Null nodes add nothing.
void ExtendByNode(BoundingBox& box, Ptr<Node> frame, Ptr<Node> node, bool withNeighbours);
