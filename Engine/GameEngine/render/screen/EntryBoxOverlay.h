#pragma once
// Shows the open text-entry boxes (app/services/EntryBox.h) over the game: while the renderer
// runs, a box a script opens stays open (the presenter installed here keeps it) and is drawn
// into every frame with the screen drawing and the default font until the player confirms or
// cancels it through the keyboard or with the left mouse button (the overlay answers the box's
// hit test from where it last drew the box). The box keeps the layout of its dialog template (284 x 178
// units: a picture band, the prompt, the labelled fields, OK and Cancel), scaled from the
// font's line height and shrunk to fit the target. Password fields show only their masked
// text; the focused field shows a caret, a focused button a focus frame, and the default
// button (OK, unless Cancel has the focus) a heavy border. Main thread only.
#include <cstdint>

class EntryBox;
class Font;
class RenderView;

class EntryBoxOverlay {
public:
    // The sort key of the box's first item in pass 6: after the game's screen drawing, before
    // the cursors (which keep the default, largest key).
    static constexpr uint64_t kFirstSortKey = ~uint64_t(0) - 0x100;

    // Boxes opened from now on stay open to be drawn, unless the window system shows nothing
    // (no display, a driver that draws nowhere): nobody could answer them, so they are
    // cancelled at once, as without a presenter. `evenWithoutDisplay` keeps them open there too
    // (frames drawn for tests). Uninstall gives them back to the default presenter.
    static void Install(bool evenWithoutDisplay = false);
    static void Uninstall();

    // Draws every open box (the generic one below the password box) into pass 6 of `view` at
    // its target size, in `font` (null: the frame's default font). Nothing without an open box,
    // a view or a font with pages.
    static void Draw(RenderView* view, Font* font = nullptr);
    // The same for one box.
    static void DrawBox(RenderView* view, const EntryBox& box, Font* font);
};
