// The legacy text object's measures: character count, word, line and text extents, line
// starts, pages and line strings. Positions are byte offsets into the text.
#include <cstring>

#include "render/text/Font.h"
#include "render/text/legacy/LegacyTextBreak.h"
#include "render/text/legacy/RenderObject_Text.h"

namespace {

bool LegacyMetricsIsLineEnd(uint32_t code) { return code == '\n' || code == '\r'; }
bool LegacyMetricsIsBlank(uint32_t code) { return code == '\t' || code == ' ' || LegacyMetricsIsLineEnd(code); }

// A read cursor over one text, in the font's character form.
struct LegacyCursor {
    const char* mpBegin;
    const char* mpPos;
    const char* mpEnd;
    bool mbUnicode;

    LegacyCursor(const String& text, int32_t offset, bool unicode)
        : mpBegin(text.c_str()), mpPos(text.c_str() + offset), mpEnd(text.c_str() + text.size()), mbUnicode(unicode) {}
    bool AtEnd() const { return mpPos >= mpEnd; }
    uint32_t Next() { return LegacyTextNextChar(&mpPos, mpEnd, mbUnicode); }
    uint32_t Peek() const {
        const char* p = mpPos;
        return LegacyTextNextChar(&p, mpEnd, mbUnicode);
    }
    int32_t Offset() const { return int32_t(mpPos - mpBegin); }
};

}  // namespace

int32_t RenderObject_Text::GetCharCount(const String& text) const {
    const Font* font = LoadedFont();
    if (font == nullptr || !font->mbUnicode)
        return int32_t(text.size());
    LegacyCursor cursor(text, 0, true);
    int32_t count = 0;
    for (; !cursor.AtEnd(); cursor.Next())
        ++count;
    return count;
}

float RenderObject_Text::MeasureWordWidth(const String& text, int32_t byteOffset) const {
    const Font* font = LoadedFont();
    if (font == nullptr)
        return 0.0f;
    LegacyCursor cursor(text, byteOffset, font->mbUnicode);
    float width = 0.0f;
    bool hasPrevious = false, seenNonBlank = false;
    uint32_t previous = 0;
    while (!cursor.AtEnd()) {
        const uint32_t code = cursor.Peek();
        seenNonBlank = seenNonBlank || code != ' ';
        if (seenNonBlank && hasPrevious && TextBreakAllowed(previous, code))
            break;
        cursor.Next();
        width += font->GetGlyph(code).mXAdvance * mKerning;
        previous = code;
        hasPrevious = true;
    }
    return width;
}

float RenderObject_Text::MeasureLineWidth(const String& text, int32_t byteOffset) const {
    const Font* font = LoadedFont();
    if (font == nullptr)
        return 0.0f;
    const float wrap = mTextWidth / font->mFontScale;
    const bool wraps = (mFlags & kFlagWrap) != 0;
    LegacyCursor cursor(text, byteOffset, font->mbUnicode);
    float x = 0.0f;
    while (!cursor.AtEnd()) {
        const uint32_t code = cursor.Next();
        if (wraps) {
            if (cursor.AtEnd() || !TextBreakAllowed(code, cursor.Peek())) {
                if (x > wrap)
                    break;
            } else if (x + MeasureWordWidth(text, cursor.Offset()) > wrap) {
                break;
            }
        }
        if (LegacyMetricsIsLineEnd(code))
            break;
        x += font->GetGlyph(code).mXAdvance * mKerning;
    }
    return x;
}

float RenderObject_Text::MeasureHeight(const String& text) const {
    const Font* font = LoadedFont();
    if (font == nullptr)
        return 0.0f;
    const float wrap = mTextWidth / font->mFontScale;
    const bool wraps = (mFlags & kFlagWrap) != 0;
    LegacyCursor cursor(text, 0, font->mbUnicode);
    int32_t breaks = 0;
    float x = 0.0f;
    while (!cursor.AtEnd()) {
        const uint32_t code = cursor.Next();
        bool lineEnds = LegacyMetricsIsLineEnd(code);
        if (wraps) {
            x += font->GetGlyph(code).mXAdvance * mKerning;
            if (!cursor.AtEnd() && TextBreakAllowed(code, cursor.Peek()) &&
                MeasureWordWidth(text, cursor.Offset()) + x > wrap)
                lineEnds = true;
        }
        if (!lineEnds)
            continue;
        x = 0.0f;
        if (breaks == mMaxLines - 1)
            break;
        ++breaks;
    }
    return float(breaks - 1) * font->mHeight;
}

float RenderObject_Text::GetLineStartX(const String& text, int32_t byteOffset) const {
    if (mFlags & kFlagLeft)
        return 0.0f;
    const float width = -MeasureLineWidth(text, byteOffset);
    return (mFlags & kFlagCentred) ? width * 0.5f : width;
}

float RenderObject_Text::GetStartY(const String& text) const {
    const Font* font = LoadedFont();
    const float height = font != nullptr ? font->mHeight : 0.0f;
    if (mFlags & kFlagTop)
        return -height;
    if (mFlags & kFlagBottom)
        return MeasureHeight(text) + height;
    return MeasureHeight(text) * 0.5f;
}

void RenderObject_Text::ComputePages(const String& text) {
    mPageStarts.Truncate(0);
    mPageStarts.AddElement(0);
    const Font* font = LoadedFont();
    if (font == nullptr) {
        mPageStarts.AddElement(GetCharCount(text));
        return;
    }
    const float wrap = mTextWidth / font->mFontScale;
    const bool wraps = (mFlags & kFlagWrap) != 0;
    const float wordFactor = (mFlags & kFlagCentred) ? 2.0f : 1.0f;
    LegacyCursor cursor(text, 0, font->mbUnicode);
    int32_t count = 0, index = 0, line = 0;
    float x = 0.0f;
    while (!cursor.AtEnd()) {
        const uint32_t code = cursor.Next();
        ++count;
        x += font->GetGlyph(code).mXAdvance * mKerning;
        if (wraps && !cursor.AtEnd()) {
            const uint32_t next = cursor.Peek();
            if (TextBreakAllowed(code, next) &&
                (MeasureWordWidth(text, cursor.Offset()) * wordFactor + x > wrap || LegacyMetricsIsLineEnd(next))) {
                while (!cursor.AtEnd() && LegacyMetricsIsBlank(cursor.Peek())) {
                    cursor.Next();
                    ++count;
                    ++index;
                }
                ++line;
                x = 0.0f;
                if (line == mMaxLines) {
                    mPageStarts.AddElement(index + 1);
                    line = 0;
                }
            }
        }
        ++index;
    }
    mPageStarts.AddElement(count);
}

int32_t RenderObject_Text::SplitLines(const String& text, DCArray<String>* pOut) const {
    const Font* font = LoadedFont();
    if (font == nullptr)
        return 0;
    const float wrap = mTextWidth / font->mFontScale;
    const bool wraps = (mFlags & kFlagWrap) != 0;
    const bool centred = (mFlags & kFlagCentred) != 0, right = (mFlags & kFlagRight) != 0;
    const auto emit = [pOut](String& line) {
        if (pOut != nullptr)
            pOut->AddElement(line);
        line = String();
    };
    LegacyCursor cursor(text, 0, font->mbUnicode);
    int32_t lines = 1;
    String current;
    float x = 0.0f;
    while (!cursor.AtEnd()) {
        const char* start = cursor.mpPos;
        const uint32_t code = cursor.Next();
        current.append(start, size_t(cursor.mpPos - start));
        const bool breakAfter = !cursor.AtEnd() && TextBreakAllowed(code, cursor.Peek());
        if (wraps && breakAfter) {
            const float measured = centred ? 2.0f * x : x;
            const float limit = right && !centred ? 0.0f : wrap;
            if (MeasureWordWidth(text, cursor.Offset()) + measured > limit) {
                while (!cursor.AtEnd() && cursor.Peek() == ' ')
                    cursor.Next();
                if (cursor.AtEnd() || lines == mMaxLines)
                    break;
                ++lines;
                emit(current);
                x = GetLineStartX(text, cursor.Offset());
                continue;
            }
        } else if (wraps && x > wrap) {
            if (lines == mMaxLines)
                break;
            ++lines;
            emit(current);
            // The new line's start is measured from its own first character, here and after a
            // line feed below: measured one character later it would leave that character out
            // of the line's width, and past a final line feed it would read beyond the text.
            x = GetLineStartX(text, cursor.Offset());
        }
        if (code == '\t') {
            x += 2.0f * font->GetGlyph(' ').mWidth;
        } else if (LegacyMetricsIsLineEnd(code)) {
            ++lines;
            emit(current);
            x = GetLineStartX(text, cursor.Offset());
        } else {
            const Font::GlyphInfo& glyph = font->GetGlyph(code);
            if (glyph.mWidth > 0.0f || GetRenderEmptyChars())
                x += glyph.mXAdvance * mKerning;
        }
    }
    emit(current);
    return lines;
}
