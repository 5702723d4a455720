#pragma once
// What a game window mode draws into once per rendered frame: the main view the frame is
// building and the renderer's cursor drawing. The renderer sits above the window layer, so it
// hands its drawing in here instead of the modes reaching up for it.
class RenderView;

class RenderContext {
public:
    using ViewDraw = void (*)(RenderView* view);

    RenderContext(RenderView* view, ViewDraw drawCursors) : mpView(view), mpDrawCursors(drawCursors) {}

    RenderView* GetView() const { return mpView; }
    // Draws the game's cursors into the view; nothing without a view or a cursor drawing.
    void DrawCursors() const {
        if (mpView != nullptr && mpDrawCursors != nullptr)
            mpDrawCursors(mpView);
    }

private:
    RenderView* mpView;
    ViewDraw mpDrawCursors;
};
