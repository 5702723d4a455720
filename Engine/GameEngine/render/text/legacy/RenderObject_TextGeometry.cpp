// The legacy text object's geometry: the glyph quads of the shown page, laid out once per font
// texture page so that each page's quads form one run, and the background octagon.
#include <algorithm>

#include "core/time/EngineFrameCounters.h"
#include "render/text/Font.h"
#include "render/text/legacy/LegacyTextBreak.h"
#include "render/text/legacy/RenderObject_Text.h"

namespace {

bool LegacyGeometryIsLineEnd(uint32_t code) { return code == '\n' || code == '\r'; }
bool LegacyGeometryIsBlank(uint32_t code) { return code == '\t' || code == ' ' || LegacyGeometryIsLineEnd(code); }

}  // namespace

// The running extent of the laid-out text; it always holds the origin.
struct LegacyTextExtent {
    float mMinX = 0.0f, mMinY = 0.0f, mMaxX = 0.0f, mMaxY = 0.0f;
};

void RenderObject_Text::BuildGeometry(const String& text) {
    mbGeometryDirty = false;
    mLastBuildFrame = EngineFrameCounters::GetFrameNumber();
    mbUploadPending = true;
    const Font* font = LoadedFont();
    if (font == nullptr)
        return;
    ComputePages(text);
    if (text.empty() && (mFlags & kFlagBackground) == 0)
        return;
    mCurrentPage = GetPlaybackPage(text);
    mGlyphPages.Truncate(0);
    mPageIndexCounts.clear();
    mGlyphVertices.clear();
    LegacyTextExtent extent;
    const int32_t charCount = mPageStarts[mPageStarts.GetSize() - 1];
    if (charCount > 0) {
        const int32_t start = mPageStarts[mCurrentPage];
        const int32_t chars = mPageStarts[mCurrentPage + 1] - start;
        mGlyphVertices.resize(size_t(chars) * 4);
        for (int32_t i = 0; i < chars; ++i)
            mGlyphPages.AddElement(-1);
        const char* textEnd = text.c_str() + text.size();
        const char* pageBegin = text.c_str();
        for (int32_t i = 0; i < start && pageBegin < textEnd; ++i)
            LegacyTextNextChar(&pageBegin, textEnd, font->mbUnicode);
        const char* pageEnd = pageBegin;
        for (int32_t i = 0; i < chars && pageEnd < textEnd; ++i)
            LegacyTextNextChar(&pageEnd, textEnd, font->mbUnicode);
        // Every font page gets a run, so that fonts of any page count draw whole.
        const int32_t texturePages = std::max(font->mTexturePages.GetSize(), 1);
        int32_t indexCount = 0;
        for (int32_t page = 0; page < texturePages; ++page) {
            LayOutTexturePage(*font, text, pageBegin, pageEnd, page, indexCount, extent);
            mPageIndexCounts.push_back(indexCount);
        }
    }
    float ex = 0.0f, ey = 0.0f;
    if (mFlags & kFlagBackground) {
        if (extent.mMaxX - extent.mMinX < mMinWidth) {
            if (mFlags & kFlagLeft) {
                extent.mMaxX = mMinWidth;
            } else if (mFlags & kFlagCentred) {
                extent.mMinX = -mMinWidth * 0.5f;
                extent.mMaxX = mMinWidth * 0.5f;
            } else {
                extent.mMinX = extent.mMaxX - mMinWidth;
            }
        }
        const float shortfall = mMinHeight - (extent.mMaxY - extent.mMinY);
        if (shortfall > 0.0f) {
            if (mFlags & kFlagTop) {
                extent.mMinY = extent.mMaxY - mMinHeight;
            } else if (mFlags & kFlagBottom) {
                extent.mMaxY = mMinHeight;
            } else {
                extent.mMinY -= shortfall * 0.5f;
                extent.mMaxY += shortfall * 0.5f;
            }
        }
        ex = mExtrudeX;
        ey = mExtrudeY;
        const float x0 = extent.mMinX, x1 = extent.mMaxX, y0 = extent.mMinY, y1 = extent.mMaxY;
        const Vector2 corners[kBackgroundVertexCount] = {
            {x0 - ex, y1}, {x0 - ex, y0}, {x0, y1 + ey}, {x0, y1}, {x0, y0}, {x0, y0 - ey},
            {x1, y1 + ey}, {x1, y1},      {x1, y0},      {x1, y0 - ey}, {x1 + ex, y1}, {x1 + ex, y0},
        };
        std::copy(std::begin(corners), std::end(corners), mBackground);
    }
    mBox[0] = extent.mMinX - ex;
    mBox[1] = extent.mMinY - ey;
    mBox[2] = extent.mMaxX + ex;
    mBox[3] = extent.mMaxY + ey;
}

void RenderObject_Text::LayOutTexturePage(const Font& font, const String& text, const char* begin, const char* end,
                                          int32_t texturePage, int32_t& indexCount, LegacyTextExtent& extent) {
    const char* const textBegin = text.c_str();
    const char* const textEnd = textBegin + text.size();
    const float height = font.mHeight;
    const float lineStep = height * mLeading;
    const float wrap = mTextWidth / font.mFontScale;
    const bool wraps = (mFlags & kFlagWrap) != 0;
    const bool centred = (mFlags & kFlagCentred) != 0, right = (mFlags & kFlagRight) != 0;
    const auto offsetOf = [textBegin](const char* p) { return int32_t(p - textBegin); };
    const char* p = begin;
    float x = GetLineStartX(text, offsetOf(p));
    float y = GetStartY(text);
    int32_t lines = 0, index = 0;
    // With unlimited lines (0) no line ends the page, a forced break included: ending the page
    // there would leave everything after a word wider than the wrap width undrawn, while the
    // pages and the line count still hold it.
    const auto pageFull = [this, &lines] { return mMaxLines > 0 && lines >= mMaxLines - 1; };
    while (p < end) {
        const uint32_t code = LegacyTextNextChar(&p, textEnd, font.mbUnicode);
        if (LegacyGeometryIsLineEnd(code)) {
            x = GetLineStartX(text, offsetOf(p));
            y -= lineStep;
            ++index;
            continue;
        }
        const Font::GlyphInfo& glyph = font.GetGlyph(code);
        if (glyph.mWidth > 0.0f || GetRenderEmptyChars()) {
            if (code != ' ' && glyph.mTexturePage == texturePage && index < mGlyphPages.GetSize()) {
                const float top = y + height - glyph.mYOffset, bottom = top - glyph.mHeight;
                const float left = x + glyph.mXOffset, rightEdge = left + glyph.mWidth;
                LegacyTextVertex* quad = &mGlyphVertices[size_t(indexCount / 6) * 4];
                quad[0] = {left + mSkew, top, 0.0f, glyph.mGlyph.left, glyph.mGlyph.top};
                quad[1] = {left - mSkew, bottom, 0.0f, glyph.mGlyph.left, glyph.mGlyph.bottom};
                quad[2] = {rightEdge - mSkew, bottom, 0.0f, glyph.mGlyph.right, glyph.mGlyph.bottom};
                quad[3] = {rightEdge + mSkew, top, 0.0f, glyph.mGlyph.right, glyph.mGlyph.top};
                mGlyphPages[index] = texturePage;
                indexCount += 6;
            }
            extent.mMinX = std::min(extent.mMinX, x);
            x += glyph.mXAdvance * mKerning;
            extent.mMaxX = std::max(extent.mMaxX, x);
            extent.mMinY = std::min(extent.mMinY, y);
            extent.mMaxY = std::max(extent.mMaxY, y + glyph.mHeight);
        }
        if (wraps) {
            const float measured = centred ? 2.0f * x : x;
            const float limit = right && !centred ? 0.0f : wrap;
            const bool hasNext = p < textEnd;
            const char* peek = p;
            const bool breakAfter = hasNext && TextBreakAllowed(code, LegacyTextNextChar(&peek, textEnd, font.mbUnicode));
            bool lineEnds = false;
            if (breakAfter) {
                if (MeasureWordWidth(text, offsetOf(p)) * (centred ? 2.0f : 1.0f) + measured > limit) {
                    while (p < end) {
                        const char* q = p;
                        if (!LegacyGeometryIsBlank(LegacyTextNextChar(&q, textEnd, font.mbUnicode)))
                            break;
                        p = q;
                        ++index;
                    }
                    lineEnds = true;
                }
            } else if (measured > limit) {
                lineEnds = true;  // no opportunity and too wide: forced
            }
            if (lineEnds) {
                if (pageFull())
                    return;
                ++lines;
                x = GetLineStartX(text, offsetOf(p));
                y -= lineStep;
            }
        }
        ++index;
    }
}
