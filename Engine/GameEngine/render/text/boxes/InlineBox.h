#pragma once
// Inline boxes: the measured pieces of laid-out text. A text box is a run of characters of
// one style, an image box one image, a line-break box the end of a line. The word wrap makes
// them, lines measure and align them, and a page draws by asking each box of its lines to
// emit quads into a GlyphQuadCollector. Sizes are in font units, y grows upwards; each box
// keeps its own copy of its style. Boxes are counted: the last Ptr deletes one.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "render/text/style/TextStyle.h"
#include "resource/handles/Handle.h"

class GlyphQuadCollector;
class K3Texture;

class IInlineBox {
public:
    IInlineBox() = default;
    IInlineBox(const IInlineBox&) = delete;
    IInlineBox& operator=(const IInlineBox&) = delete;
    virtual ~IInlineBox() = default;

    // Drops trailing blanks and tabs; answers the width removed.
    virtual float TrimTrailingWhitespace() = 0;
    // How far the box reaches below its baseline; negative for boxes that take no part in the
    // line's reference descent (images).
    virtual float GetDescent() const = 0;
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    // Top and bottom relative to the line's baseline, given the line's reference descent.
    virtual float GetTop(float referenceDescent) const = 0;
    virtual float GetBottom(float referenceDescent) const = 0;
    // Emits the box's quads with the pen at (x, y), the bottom of the line box; the box's
    // glyphs take the glyph indices from `firstGlyph` on.
    virtual void Emit(float x, float y, float referenceDescent, int32_t firstGlyph,
                      GlyphQuadCollector& collector) const = 0;
    virtual int32_t GetGlyphCount() const = 0;
    // The box as text: its characters in UTF-8, U+001B for an image, "\n" for a break.
    virtual String GetText() const = 0;
    virtual bool IsLineBreak() const { return false; }
    // Reverses the order of the box's characters (right-to-left layout).
    virtual void Reverse() {}

    const TextStyle& GetStyle() const { return mStyle; }

protected:
    explicit IInlineBox(const TextStyle& style) : mStyle(style) {}

    TextStyle mStyle;

private:
    friend void PtrModifyRefCount(IInlineBox* box, int delta) {
        box->mRefCount += delta;
        if (delta < 0 && box->mRefCount <= 0)
            delete box;
    }

    int32_t mRefCount = 0;
};

class TextInlineBox final : public IInlineBox {
public:
    TextInlineBox(const std::vector<uint32_t>& codes, const TextStyle& style);
    TextInlineBox(std::vector<uint32_t>&& codes, const TextStyle& style);

    float TrimTrailingWhitespace() override;
    float GetDescent() const override;
    float GetWidth() const override { return mWidth; }
    float GetHeight() const override { return mHeight; }
    float GetTop(float referenceDescent) const override;
    float GetBottom(float referenceDescent) const override;
    void Emit(float x, float y, float referenceDescent, int32_t firstGlyph,
              GlyphQuadCollector& collector) const override;
    int32_t GetGlyphCount() const override { return int32_t(mCodes.size()); }
    String GetText() const override;
    void Reverse() override;

    const std::vector<uint32_t>& GetCodes() const { return mCodes; }

private:
    float Advance(uint32_t code) const;
    // The width and height of the box's codes.
    void Measure();

    float mWidth = 0.0f;
    float mHeight = 0.0f;
    std::vector<uint32_t> mCodes;
};

class ImageInlineBox final : public IInlineBox {
public:
    // `offset` is in texture pixels, as the markup wrote it; the box scales it.
    ImageInlineBox(const Handle<K3Texture>& texture, float offset, const TextStyle& style);

    float TrimTrailingWhitespace() override { return 0.0f; }
    float GetDescent() const override { return -1.0f; }
    float GetWidth() const override { return mWidth; }
    float GetHeight() const override { return mHeight; }
    float GetTop(float referenceDescent) const override { return mHeight + referenceDescent + mOffset; }
    float GetBottom(float referenceDescent) const override { return referenceDescent + mOffset; }
    void Emit(float x, float y, float referenceDescent, int32_t firstGlyph,
              GlyphQuadCollector& collector) const override;
    int32_t GetGlyphCount() const override { return 1; }
    String GetText() const override { return String("\x1b"); }

    float GetOffset() const { return mOffset; }

private:
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mOffset = 0.0f;
    Handle<K3Texture> mhTexture;
};

class LineBreakInlineBox final : public IInlineBox {
public:
    explicit LineBreakInlineBox(const TextStyle& style);

    float TrimTrailingWhitespace() override { return 0.0f; }
    float GetDescent() const override;
    float GetWidth() const override { return 0.0f; }
    float GetHeight() const override { return mHeight; }
    float GetTop(float referenceDescent) const override;
    float GetBottom(float referenceDescent) const override;
    void Emit(float, float, float, int32_t, GlyphQuadCollector&) const override {}
    int32_t GetGlyphCount() const override { return 0; }
    String GetText() const override { return String("\n"); }
    bool IsLineBreak() const override { return true; }

private:
    float mHeight = 0.0f;
};

// Appends `code` to `text` in UTF-8 (one to four bytes; surrogates and values past U+10FFFF
// are encoded as they come).
void AppendUtf8(String& text, uint32_t code);
