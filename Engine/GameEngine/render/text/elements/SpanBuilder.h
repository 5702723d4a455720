#pragma once
// Reads text markup into element spans. Markup, in UTF-8 text:
//   ^name:value^  sets a style attribute; ^name:^ gives it back its default; ^^ resets the
//                 whole style (names and values trimmed of blanks, tabs, CR and LF);
//   <name> or <name:offset>  an image: the texture resource "name" (".d3dtx" added when
//                 missing), raised by `offset` texture pixels;
//   \x            the character x as plain text (a backslash at the end is dropped).
// Inside ^...^ and <...> there is no escape. Malformed markup (a delimiter without its closing
// one, style markup with content but no colon) ends the text: the spans before it stay. Image
// names are plain resource names: one that names a location, a folder or a scheme (holding
// '/', '\\' or '<') adds no image, and the text goes on.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "render/text/elements/TextElement.h"

class SpanBuilder;

// A piece of marked-up text: a run of characters, a style markup or an image.
class IChunk {
public:
    virtual ~IChunk() = default;
    // Reads the chunk from `position` (moved past what was read) up to `end`; false for
    // malformed markup.
    virtual bool Parse(const char*& position, const char* end) = 0;
    virtual void Apply(SpanBuilder& builder) const = 0;
};

class TextChunk final : public IChunk {
public:
    bool Parse(const char*& position, const char* end) override;
    void Apply(SpanBuilder& builder) const override;

    std::vector<uint32_t> mCodes;
};

class MarkupChunk final : public IChunk {
public:
    bool Parse(const char*& position, const char* end) override;
    void Apply(SpanBuilder& builder) const override;
    // Empty content: empty name and value; else name and value split at the first colon
    // (none: false).
    bool SetFromText(const String& content);

    String mName;
    String mValue;
};

class ImageChunk final : public IChunk {
public:
    bool Parse(const char*& position, const char* end) override;
    void Apply(SpanBuilder& builder) const override;
    void SetFromText(const String& content);

    String mName;
    float mOffset = 0.0f;
};

class SpanBuilder {
public:
    // Reads `text`, which must outlive the builder, into `spans`.
    SpanBuilder(const String& text, const TextStyle& defaultStyle, std::vector<Ptr<IElementSpan>>& spans);

    // The next chunk; null at the end of the text or after malformed markup.
    std::unique_ptr<IChunk> NextChunk();
    // NextChunk without making a chunk: the builder's own, valid until the next call (its
    // lists keep their room from chunk to chunk).
    const IChunk* ReadChunk();
    void AddText(const std::vector<uint32_t>& codes);
    // An image span of texture `name` when it is a plain name and the texture loads.
    void AddImage(const String& name, float offset);
    void ResetStyle() { mCurrentStyle = mDefaultStyle; }

    TextStyle& GetCurrentStyle() { return mCurrentStyle; }
    const TextStyle& GetDefaultStyle() const { return mDefaultStyle; }

    // Whether `name` may name an image: not empty, no location, folder or scheme in it.
    static bool IsPlainResourceName(const String& name);

private:
    const char* mpPosition = nullptr;
    const char* mpEnd = nullptr;
    TextStyle mCurrentStyle;
    TextStyle mDefaultStyle;
    std::vector<Ptr<IElementSpan>>& mSpans;
    TextChunk mTextChunk;
    MarkupChunk mMarkupChunk;
    ImageChunk mImageChunk;
};

// Appends the element spans of `text`, read with `defaultStyle` as the style it starts with.
void BuildElementSpans(const String& text, const TextStyle& defaultStyle, std::vector<Ptr<IElementSpan>>& spans);
