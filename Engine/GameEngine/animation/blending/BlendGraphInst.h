#pragma once
// The per-controller instance of a blend graph, and the pieces of the blend-graph runtime that
// the engine's generic templates are instantiated over:
//
//   BlendEntryInst      one playing entry of a graph; pointers to it count nothing (the graph
//                       instance owns its entries), so an array of them releases nothing
//   BlendGraphInst      the driving controller, the graph's handle, the entry instances, the
//                       correspondence points, the blended animation and the numbers the
//                       runtime keeps; described with no members (never stored), made,
//                       copied and ended through its description
//   BlendGraphManagerInst  the graphs of one agent; its controller calls it back through a
//                       bound method (MakeMethodCallback)
//
// DCArray<Ptr<BlendEntryInst>> uses the common DCArray description: count, then each element
// in its scope, through the shared description of Ptr<PtrBase>.
#include <cstdint>

#include "animation/Animation.h"
#include "animation/blending/BlendGraph.h"
#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "script/PlaybackController.h"

class BlendEntryInst {
public:
    Ptr<PlaybackController> mpController;
    float mTime = 0.0f;
};

class BlendGraphInst {
public:
    // No controller, no graph, no entries or points, an empty animation, numbers 0.
    BlendGraphInst() = default;

    Ptr<PlaybackController> mpController;
    HandleBase mhBlendGraph;
    DCArray<Ptr<BlendEntryInst>> mEntries;
    DCArray<CorrespondencePoint> mCorrespondencePoints;
    int32_t mState[8] = {};
    Animation mAnimation;
    float mParameters[19] = {};
};

class BlendGraphManagerInst {
public:
    // The bound callback of a graph's controller: counts the calls and keeps the controller.
    void OnControllerCallback(PlaybackController* controller);

    Ptr<PlaybackController> mpLastController;
    int32_t mCallbacks = 0;
};

KV_META_CLASS_NAME(BlendEntryInst)
KV_META_CLASS_NAME(BlendGraphInst)
KV_META_CLASS_NAME(BlendGraphManagerInst)
KV_META_DECLARE_TYPE(BlendGraphInst)
