/*
 * Hands view creation to the scene and the adding to the graph; the one-step AddView simply runs
 * both in that order.
 */
#include "render/frame/FrameViews.h"

#include "render/frame/RenderFrameGraph.h"

RenderView* FrameViews::CreateView(const RenderViewParams& description) {
    return mScene.CreateView(description);
}

void FrameViews::AddView(RenderView* view) {
    mGraph.AppendView(view);
}

RenderView* FrameViews::AddView(const RenderViewParams& description) {
    RenderView* view = CreateView(description);
    AddView(view);
    return view;
}
