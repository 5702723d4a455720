/*
 * Draws an object into the views a mask selects, then consumes its marks.
 */
#include "render/core/RenderObjectBase_PerView.h"

void RenderObjectBase_PerView::Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
    (void)drawContext;
    int32_t bit = 0;
    views.ForEach([&](::RenderView* view) {
        if (view != nullptr && bit < 64 && (viewMask & (uint64_t(1) << bit)) != 0)
            RenderView(*view);
        // Skipped and null views count too, keeping bits matched to list positions.
        ++bit;
    });
    ClearAllDirty();
}
