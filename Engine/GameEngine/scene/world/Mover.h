#pragma once
// An agent's mover: the object data of the agent's node (under the empty key) through which
// animations place the agent. Where a mover exists, its placement (the accumulated transform)
// is the agent's: a save records it instead of the node's, and a load gives the saved
// placement to both.
//
// Animation drives it in three layers of Transform mixers: a relative layer (root motion, a
// velocity in the node's frame, integrated over time), an absolute layer (the node set
// outright, "absoluteNode") and an overlay layer mixed last. Once per frame (after the
// navigation cameras) every mover writes its node's local transform; a transform set on the
// node by anything else is adopted, and a locked node is never written.
//
// The mixers live above this layer: AddController, RemoveController, AddValue, Update and
// UpdateAll are built by the animation area (animation/mover/MoverLayers.cpp), which also
// installs the teardown that releases the mixers (SetTeardown). Every mover is in one
// process-wide list. Main thread only.
#include <cstdint>

#include "containers/ListOrderSlots.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "script/runtime/PlaybackController.h"  // the controllers' references are counted

class Agent;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class Node;

class Mover {
public:
    // Bits of mFlags.
    static constexpr int32_t kDisabled = 0x4;
    static constexpr int32_t kDirty = 0x8;
    static constexpr int32_t kRecaptureRelative = 0x10;

    Mover();
    // Copies the placement, flags and agent; the copy has no mixers and no controllers.
    Mover(const Mover& other);
    Mover& operator=(const Mover& other) = delete;
    ~Mover();

    // The mover attached to `node` under the empty key, or null.
    static Mover* Find(const Node* node);
    // The first mover of the process-wide list, and the next of this one.
    static Mover* GetFirst();
    Mover* GetNext() const { return mpNext; }
    // Calls `visit` with every mover in list order, from a dense copy of the list.
    template <class Visit>
    static void ForEachInOrder(Visit visit) {
        Slots().ForEach(visit);
    }
    static int32_t GetCount();
    // Movers destroyed so far: a walk whose count did not move need not look for the dead.
    static uint64_t GetDestroyedCount();
    // Called by the destructor while the mover is whole (the animation area releases the
    // controllers and mixers through it).
    static void SetTeardown(void (*teardown)(Mover& mover));

    void SetAgent(const Ptr<Agent>& agent);
    // The current placement, in the form of a node's local transform.
    Transform GetPlacement() const { return mAccumTransform; }
    void SetPlacement(const Transform& placement) {
        mAccumTransform = placement;
        mBaseTransform = placement;
        mFlags |= kDirty;
    }

    // Built by the animation area (see the file comment).
    void AddController(PlaybackController* controller);
    void RemoveController(PlaybackController* controller);
    // Routes a Transform value of `controller` to its layer ("absoluteNode" and
    // "pathDistanceNode" absolute or overlay, "relativeNode" or a controller flagged 0x10000000
    // relative); other values are ignored.
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    // One step of `seconds` (scaled by the agent's scene's time scale); nothing while the scene
    // is not active or the mover is disabled, and with no time passed only when dirty.
    void Update(float seconds);
    static void UpdateAll(float seconds);

    Ptr<Agent> mpAgent;
    Set<Ptr<PlaybackController>> mControllers;  // the controllers that move it
    int32_t mFlags = 0;
    Transform mLastNodeTransform;  // what the mover last wrote to the node
    Transform mBaseTransform;      // after the absolute layer, before its additive part
    Transform mAccumTransform;     // the running placement
    AnimationMixerBase* mpAbsoluteMixer = nullptr;
    AnimationMixerBase* mpOverlayMixer = nullptr;
    AnimationMixerBase* mpRelativeMixer = nullptr;
    Quaternion mRelativeRotationRef;
    bool mbRelativeActive = false;

private:
    void Link();
    static ListOrderSlots<Mover>& Slots();
    Mover* mpPrev = nullptr;
    Mover* mpNext = nullptr;
    uint64_t mSlotSerial = 0;
};

KV_META_CLASS_NAME(Mover)
KV_META_DECLARE_TYPE(Mover)
