#pragma once
// The base of render objects that simply draw themselves once into every view that sees them
// (the dialog text and the movie quad). The frame's draw hands each view to RenderView in list
// order and then clears every dirty bit: such an object consumes its marks in that one walk, so
// a mark set after the draw is seen by the next frame's.
#include <cstdint>

#include "render/core/RenderObjectInterface.h"

class RenderObjectBase_PerView : public RenderObjectInterface {
public:
    using RenderObjectInterface::RenderObjectInterface;

    // RenderView for every view of `views` that `viewMask` holds (bit i: the i-th view walked),
    // then all dirty bits cleared, drawn or not.
    void Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) final;
    // The object's draws into one view.
    virtual void RenderView(::RenderView& view) = 0;
};
