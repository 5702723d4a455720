#include "render/screen/EntryBoxOverlay.h"

#include <algorithm>
#include <cmath>

#include "app/services/EntryBox.h"
#include "app/window/GameWindow.h"
#include "core/text/String.h"
#include "render/screen/DrawItemSupport.h"
#include "render/screen/ScreenDraw.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/text/Font.h"
#include "window/NativeWindow.h"

namespace {

// The template's size and controls, in its own units.
constexpr float kBoxWidth = 284.0f;
constexpr float kBoxHeight = 178.0f;
constexpr float kPictureHeight = 100.0f;  // the band above the prompt stands for the picture

struct ControlRect {
    float mX, mY, mWidth, mHeight;
};

constexpr ControlRect kOKRect{226, 127, 50, 14};
constexpr ControlRect kCancelRect{226, 144, 50, 14};
constexpr ControlRect kPromptRect{12, 106, 267, 16};

struct FieldLayout {
    int32_t mId;
    ControlRect mEdit;
    ControlRect mLabel;
    const char* mpLabel;
};

constexpr FieldLayout kFieldLayouts[] = {
    {PasswordDlg::kEmailField, {80, 128, 127, 12}, {12, 130, 49, 8}, "Email:"},
    {PasswordDlg::kPasswordField, {80, 145, 127, 12}, {12, 145, 47, 8}, "Password:"},
    {PasswordDlg::kConfirmationField, {80, 160, 127, 12}, {12, 160, 75, 8}, "Confirm Password:"},
    {GenericDlg::kTextField, {12, 128, 195, 12}, {0, 0, 0, 0}, nullptr},
};

const Color kPanelColor(0.93f, 0.93f, 0.94f, 1.0f);
const Color kPictureColor(0.56f, 0.66f, 0.80f, 1.0f);
const Color kEditColor(1.0f, 1.0f, 1.0f, 1.0f);
const Color kButtonColor(0.88f, 0.88f, 0.88f, 1.0f);
const Color kFrameColor(0.45f, 0.45f, 0.48f, 1.0f);
const Color kHeavyColor(0.05f, 0.05f, 0.05f, 1.0f);
const Color kFocusColor(0.10f, 0.35f, 0.85f, 1.0f);
const Color kSelectionColor(0.64f, 0.78f, 0.97f, 1.0f);
const Color kTextColor(0.0f, 0.0f, 0.0f, 1.0f);

void KeepOpen(EntryBox&) {}

// A box nobody can see is closed unanswered.
void KeepOpenWhenShown(EntryBox& box) {
    if (!NativeWindow::ShowsWindows())
        box.Cancel();
}

// The font draws bytes as codes 0-255: UTF-8 text becomes Latin-1, other characters '?'.
String ToLatin1(const String& text) {
    String out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        length = std::min(length, text.size() - i);
        if (length == 1)
            out += static_cast<char>(lead);
        else if (length == 2 && lead <= 0xC3)
            out += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else
            out += '?';
        i += length;
    }
    return out;
}

float TextWidth(const Font& font, const String& text, size_t from = 0) {
    float width = 0.0f;
    for (size_t i = from; i < text.size(); ++i)
        width += std::max(font.GetGlyph(static_cast<unsigned char>(text[i])).mXAdvance, 0.0f);
    return width;
}

// One box being drawn: the pixel placement of its template and the next item's sort key.
class BoxPainter {
public:
    BoxPainter(RenderView* view, Font& font, int32_t width, int32_t height) : mpView(view), mFont(font) {
        mParams.mpName = "EntryBox";
        mParams.mpFont = &font;
        mParams.mTargetWidth = width;
        mParams.mTargetHeight = height;
        // Dialog units follow the font: a line is eight of them; the box shrinks to fit.
        const float fit = std::min(float(width) * 0.96f / kBoxWidth, float(height) * 0.96f / kBoxHeight);
        mScale = std::max(std::min(font.mHeight / 8.0f, fit), 0.01f);
        mLeft = std::floor((float(width) - kBoxWidth * mScale) * 0.5f);
        mTop = std::floor((float(height) - kBoxHeight * mScale) * 0.5f);
    }

    ControlRect Place(const ControlRect& r) const {
        return {std::floor(mLeft + r.mX * mScale), std::floor(mTop + r.mY * mScale), std::floor(r.mWidth * mScale),
                std::floor(r.mHeight * mScale)};
    }

    void Fill(const ControlRect& r, const Color& color) {
        ScreenDrawParams params = Next();
        params.mColor = color;
        DrawSprite(mpView, params, Fraction(r.mX, r.mY), Vector2(r.mWidth, r.mHeight), 0.0f);
    }

    // A frame of `thickness` pixels just inside the rectangle.
    void Frame(const ControlRect& r, const Color& color, float thickness = 1.0f) {
        Fill({r.mX, r.mY, r.mWidth, thickness}, color);
        Fill({r.mX, r.mY + r.mHeight - thickness, r.mWidth, thickness}, color);
        Fill({r.mX, r.mY, thickness, r.mHeight}, color);
        Fill({r.mX + r.mWidth - thickness, r.mY, thickness, r.mHeight}, color);
    }

    // Text starting at `x`, centred on the rectangle's height.
    void Text(const String& text, float x, const ControlRect& r) {
        if (text.empty())
            return;
        ScreenDrawParams params = Next();
        params.mColor = kTextColor;
        DrawText(mpView, params, Fraction(x, TextTop(r)), text);
    }

    float TextTop(const ControlRect& r) const { return std::floor(r.mY + (r.mHeight - mFont.mHeight) * 0.5f); }
    float GetScale() const { return mScale; }
    float GetLeft() const { return mLeft; }
    float GetTop() const { return mTop; }
    Font& GetFont() const { return mFont; }

private:
    ScreenDrawParams Next() {
        ScreenDrawParams params = mParams;
        params.mSortKey = EntryBoxOverlay::kFirstSortKey + mItems++;
        return params;
    }
    Vector2 Fraction(float x, float y) const {
        return Vector2(x / float(mParams.mTargetWidth), y / float(mParams.mTargetHeight));
    }

    RenderView* mpView;
    Font& mFont;
    ScreenDrawParams mParams;
    float mScale = 1.0f, mLeft = 0.0f, mTop = 0.0f;
    uint64_t mItems = 0;
};

// A field: white edit with a frame, the tail of its text that fits (the edit scrolls with the
// typing) and, with the focus, a caret after it, or its text on the selection colour while it
// is selected.
void PaintField(BoxPainter& painter, const EntryBox& box, const FieldLayout& layout, float labelOverflow) {
    ControlRect edit = painter.Place(layout.mEdit);
    edit.mX += labelOverflow;
    edit.mWidth -= labelOverflow;
    painter.Fill(edit, kEditColor);
    const bool focused = box.GetFocus() == layout.mId;
    painter.Frame(edit, focused ? kFocusColor : kFrameColor);
    if (layout.mpLabel != nullptr) {
        const ControlRect label = painter.Place(layout.mLabel);
        painter.Text(String(layout.mpLabel), label.mX, edit);
    }
    const String shown = ToLatin1(box.GetDisplayText(layout.mId));
    const float room = edit.mWidth - 6.0f;
    size_t from = 0;
    while (from < shown.size() && TextWidth(painter.GetFont(), shown, from) > room)
        ++from;
    const String visible(shown.c_str() + from, shown.size() - from);
    const bool selected = focused && box.IsTextSelected() && !visible.empty();
    if (selected) {
        const float top = painter.TextTop(edit);
        painter.Fill({edit.mX + 2.0f, std::max(top, edit.mY + 1.0f), std::floor(TextWidth(painter.GetFont(), visible)) + 2.0f,
                      std::min(painter.GetFont().mHeight, edit.mHeight - 2.0f)},
                     kSelectionColor);
    }
    painter.Text(visible, edit.mX + 3.0f, edit);
    if (focused && !selected) {
        const float caretX = std::floor(edit.mX + 3.0f + TextWidth(painter.GetFont(), visible));
        painter.Fill({caretX, edit.mY + 2.0f, 1.0f, edit.mHeight - 4.0f}, kTextColor);
    }
}

// How far the longest label of the box reaches into its edit column (0 when none does): the
// font can be wider than the template's, and the edits then give way to the right.
float LabelOverflow(const BoxPainter& painter, const EntryBox& box) {
    float overflow = 0.0f;
    for (const FieldLayout& layout : kFieldLayouts) {
        if (layout.mpLabel == nullptr || !box.HasField(layout.mId))
            continue;
        const ControlRect label = painter.Place(layout.mLabel);
        const ControlRect edit = painter.Place(layout.mEdit);
        overflow = std::max(overflow, label.mX + TextWidth(painter.GetFont(), String(layout.mpLabel)) + 6.0f - edit.mX);
    }
    return std::ceil(overflow);
}

void PaintButton(BoxPainter& painter, const EntryBox& box, const ControlRect& rect, int32_t id, const char* label) {
    const ControlRect button = painter.Place(rect);
    painter.Fill(button, kButtonColor);
    const int32_t focus = box.GetFocus();
    const bool isDefault = id == EntryBox::kButtonOK ? focus != EntryBox::kButtonCancel : focus == id;
    painter.Frame(button, isDefault ? kHeavyColor : kFrameColor, isDefault ? 2.0f : 1.0f);
    if (focus == id)
        painter.Frame({button.mX + 3.0f, button.mY + 3.0f, button.mWidth - 6.0f, button.mHeight - 6.0f}, kFocusColor);
    const String text(label);
    painter.Text(text, std::floor(button.mX + (button.mWidth - TextWidth(painter.GetFont(), text)) * 0.5f), button);
}

// Where a box was last drawn, for the hit test of pointer messages: the template's placement in
// target pixels, how far the edits gave way to the labels, and the target's size. One per kind
// of box (the text box, the password box).
struct DrawnBox {
    const EntryBox* mpBox = nullptr;
    float mScale = 1.0f, mLeft = 0.0f, mTop = 0.0f, mOverflow = 0.0f;
    int32_t mWidth = 0, mHeight = 0;
};
DrawnBox sDrawn[2];

DrawnBox& DrawnSlot(const EntryBox& box) { return sDrawn[box.HasField(GenericDlg::kTextField) ? 0 : 1]; }

bool Contains(const ControlRect& r, float x, float y) {
    return x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight;
}

// The control of `box` under a client pixel of the game window, as the box was last drawn.
int32_t HitTestBox(const EntryBox& box, int32_t clientX, int32_t clientY) {
    const DrawnBox& drawn = DrawnSlot(box);
    if (drawn.mpBox != &box || drawn.mWidth <= 0 || drawn.mHeight <= 0)
        return EntryBox::kOutside;
    // Client pixels to target pixels: a full-screen target is shown stretched over the client
    // area, whose size may differ.
    float x = float(clientX), y = float(clientY);
    GameWindow* window = GameWindow::Get();
    if (NativeWindow* native = window != nullptr ? window->GetHandle() : nullptr) {
        const NativeRect client = native->GetClientRect();
        if (client.Width() > 0 && client.Height() > 0) {
            x *= float(drawn.mWidth) / float(client.Width());
            y *= float(drawn.mHeight) / float(client.Height());
        }
    }
    const auto place = [&](const ControlRect& r) {
        return ControlRect{std::floor(drawn.mLeft + r.mX * drawn.mScale), std::floor(drawn.mTop + r.mY * drawn.mScale),
                           std::floor(r.mWidth * drawn.mScale), std::floor(r.mHeight * drawn.mScale)};
    };
    if (Contains(place(kOKRect), x, y))
        return EntryBox::kButtonOK;
    if (Contains(place(kCancelRect), x, y))
        return EntryBox::kButtonCancel;
    for (const FieldLayout& layout : kFieldLayouts) {
        if (!box.HasField(layout.mId))
            continue;
        ControlRect edit = place(layout.mEdit);
        edit.mX += drawn.mOverflow;
        edit.mWidth -= drawn.mOverflow;
        if (Contains(edit, x, y))
            return layout.mId;
    }
    return Contains(place({0, 0, kBoxWidth, kBoxHeight}), x, y) ? EntryBox::kPanel : EntryBox::kOutside;
}

Font* UsableFont(RenderView* view, Font* font) {
    if (font == nullptr)
        font = DefaultRenderResources::GetDefaultFont(drawsupport::ContextOf(*view).mpFrame);
    return font != nullptr && font->mTexturePages.GetSize() > 0 && font->mHeight > 0.0f ? font : nullptr;
}

}  // namespace

void EntryBoxOverlay::Install(bool evenWithoutDisplay) {
    EntryBox::SetPresenter(evenWithoutDisplay ? &KeepOpen : &KeepOpenWhenShown);
    EntryBox::SetHitTest(&HitTestBox);
}

void EntryBoxOverlay::Uninstall() {
    EntryBox::SetPresenter(nullptr);
    EntryBox::SetHitTest(nullptr);
    for (DrawnBox& drawn : sDrawn)
        drawn = DrawnBox();
}

void EntryBoxOverlay::Draw(RenderView* view, Font* font) {
    if (GenericDlg* generic = GenericDlg::GetOpen())
        DrawBox(view, *generic, font);
    if (PasswordDlg* password = PasswordDlg::GetOpen())
        DrawBox(view, *password, font);
}

void EntryBoxOverlay::DrawBox(RenderView* view, const EntryBox& box, Font* font) {
    if (view == nullptr || (font = UsableFont(view, font)) == nullptr)
        return;
    int32_t width = 0, height = 0;
    RenderDevice::GetWindowSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    BoxPainter painter(view, *font, width, height);
    const ControlRect panel = painter.Place({0, 0, kBoxWidth, kBoxHeight});
    painter.Fill(panel, kPanelColor);
    painter.Fill(painter.Place({0, 0, kBoxWidth, kPictureHeight}), kPictureColor);
    painter.Frame(panel, kFrameColor);
    const ControlRect prompt = painter.Place(kPromptRect);
    painter.Text(ToLatin1(box.GetPrompt()), prompt.mX, prompt);
    const float overflow = LabelOverflow(painter, box);
    DrawnSlot(box) = {&box, painter.GetScale(), painter.GetLeft(), painter.GetTop(), overflow, width, height};
    for (const FieldLayout& layout : kFieldLayouts) {
        if (box.HasField(layout.mId))
            PaintField(painter, box, layout, overflow);
    }
    PaintButton(painter, box, kOKRect, EntryBox::kButtonOK, "OK");
    PaintButton(painter, box, kCancelRect, EntryBox::kButtonCancel, "Cancel");
}
