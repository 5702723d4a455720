#pragma once
// An agent's mover: the object data of the agent's node (under the empty key) through which
// animations and locomotion place the agent. Where a mover exists, its placement is the
// agent's: a save records it instead of the node's, and a load gives the saved placement to
// both.
//
// Only the placement and the agent are kept here; the animation side drives the mover.
#include <cstdint>

#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector3.h"
#include "meta/TypeDescription.h"
#include "script/PlaybackController.h"  // the controllers' references are counted

class Agent;
class Node;

class Mover {
public:
    Mover() = default;
    // Copies every field; the copy holds its own references.
    Mover(const Mover& other) = default;
    Mover& operator=(const Mover& other) = default;

    // The mover attached to `node` under the empty key, or null.
    static Mover* Find(const Node* node);

    void SetAgent(const Ptr<Agent>& agent) { mpAgent = agent; }
    // The current placement, in the form of a node's local transform.
    Transform GetPlacement() const { return Transform(mRotation, mPosition); }
    void SetPlacement(const Transform& placement) {
        mRotation = placement.mRot;
        mPosition = placement.mTrans;
    }

    Ptr<Agent> mpAgent;
    Set<Ptr<PlaybackController>> mControllers;  // the controllers that move it
    int32_t mFlags = 0;
    Quaternion mRotation;
    Vector3 mPosition;
};

KV_META_CLASS_NAME(Mover)
KV_META_DECLARE_TYPE(Mover)
