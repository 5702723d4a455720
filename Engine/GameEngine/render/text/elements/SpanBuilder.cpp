#include "render/text/elements/SpanBuilder.h"

#include <cstring>
#include <utility>

#include "render/core/RenderThread.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Utf8TextPositions.h"
#include "render/text/style/StyleAttributeRegistry.h"

namespace {

// The bytes from `position` to the next `delimiter`, moving past it; false when there is none.
bool SpanMarkupContent(const char*& position, const char* end, char delimiter, String* pOut) {
    const void* found = std::memchr(position, delimiter, size_t(end - position));
    if (found == nullptr)
        return false;
    const char* close = static_cast<const char*>(found);
    pOut->assign(position, size_t(close - position));
    position = close + 1;
    return true;
}

}  // namespace

// ---- Chunks --------------------------------------------------------------------------------

bool TextChunk::Parse(const char*& position, const char* end) {
    bool escaped = false;
    while (position < end) {
        const uint32_t code = Utf8NextChar(position, end, true);
        if (escaped) {
            mCodes.push_back(code);
            escaped = false;
        } else if (code == '\\') {
            escaped = true;
        } else if (code == '^' || code == '<') {
            break;  // NextChunk never hands a range holding one
        } else {
            mCodes.push_back(code);
        }
    }
    return true;
}

void TextChunk::Apply(SpanBuilder& builder) const { builder.AddText(mCodes); }

bool MarkupChunk::Parse(const char*& position, const char* end) {
    String content;
    return SpanMarkupContent(position, end, '^', &content) && SetFromText(content);
}

bool MarkupChunk::SetFromText(const String& content) {
    mName.clear();
    mValue.clear();
    if (content.empty())
        return true;
    const char* colon = static_cast<const char*>(std::memchr(content.data(), ':', content.size()));
    if (colon == nullptr)
        return false;
    mName.assign(content.data(), size_t(colon - content.data()));
    mValue.assign(colon + 1, size_t(content.data() + content.size() - (colon + 1)));
    mName.Trim();
    mValue.Trim();
    return true;
}

void MarkupChunk::Apply(SpanBuilder& builder) const {
    if (mName.empty() && mValue.empty())
        builder.ResetStyle();
    else if (!mValue.empty())
        StyleAttributeRegistry::Apply(mName, mValue, builder.GetCurrentStyle());
    else
        StyleAttributeRegistry::Reset(mName, builder.GetDefaultStyle(), builder.GetCurrentStyle());
}

bool ImageChunk::Parse(const char*& position, const char* end) {
    String content;
    if (!SpanMarkupContent(position, end, '>', &content))
        return false;
    SetFromText(content);
    return true;
}

void ImageChunk::SetFromText(const String& content) {
    const char* colon = static_cast<const char*>(std::memchr(content.data(), ':', content.size()));
    if (colon == nullptr) {
        mName = content;
    } else {
        mName.assign(content.data(), size_t(colon - content.data()));
        const String number(colon + 1, size_t(content.data() + content.size() - (colon + 1)));
        if (!number.empty())
            mOffset = ParseTextNumber(number.c_str());
    }
    mName.Trim();
}

void ImageChunk::Apply(SpanBuilder& builder) const { builder.AddImage(mName, mOffset); }

// ---- SpanBuilder ---------------------------------------------------------------------------

SpanBuilder::SpanBuilder(const String& text, const TextStyle& defaultStyle, std::vector<Ptr<IElementSpan>>& spans)
    : mpPosition(text.data()),
      mpEnd(text.data() + text.size()),
      mCurrentStyle(defaultStyle),
      mDefaultStyle(defaultStyle),
      mSpans(spans) {}

namespace {

// The room a run of characters starting at `position` needs up to the next delimiter byte (one
// code a byte at most); an escaped delimiter makes it grow.
size_t SpanRunRoom(const char* position, const char* end) {
    const char* limit = end;
    if (const void* caret = std::memchr(position, '^', size_t(limit - position)))
        limit = static_cast<const char*>(caret);
    if (const void* angle = std::memchr(position, '<', size_t(limit - position)))
        limit = static_cast<const char*>(angle);
    return size_t(limit - position) + 1;
}

// The bytes a run of characters cannot copy as their own codes: the escape, the markup
// delimiters and the bytes of multi-byte sequences.
struct SpanSpecialBytes {
    bool mbSpecial[256] = {};
};

constexpr SpanSpecialBytes SpanMakeSpecialBytes() {
    SpanSpecialBytes table;
    for (int byte = 0x80; byte < 256; ++byte)
        table.mbSpecial[byte] = true;
    table.mbSpecial[uint8_t('\\')] = true;
    table.mbSpecial[uint8_t('^')] = true;
    table.mbSpecial[uint8_t('<')] = true;
    return table;
}

constexpr SpanSpecialBytes kSpanSpecialBytes = SpanMakeSpecialBytes();

}  // namespace

std::unique_ptr<IChunk> SpanBuilder::NextChunk() {
    const IChunk* chunk = ReadChunk();
    if (chunk == &mTextChunk)
        return std::make_unique<TextChunk>(std::move(mTextChunk));
    if (chunk == &mMarkupChunk)
        return std::make_unique<MarkupChunk>(std::move(mMarkupChunk));
    if (chunk == &mImageChunk)
        return std::make_unique<ImageChunk>(std::move(mImageChunk));
    return nullptr;
}

const IChunk* SpanBuilder::ReadChunk() {
    // A run of characters is read in this one pass (TextChunk::Parse would read the same codes
    // again): ASCII inline, other sequences through the decoder. The position and the codes are
    // kept in locals (the codes written into room made first) and stored back at the end, so
    // that a byte's step waits on no store of the last one.
    std::vector<uint32_t>& codes = mTextChunk.mCodes;
    bool text = false;
    uint32_t* out = nullptr;
    uint32_t* room = nullptr;
    bool escaped = false;
    const char* position = mpPosition;
    const char* const end = mpEnd;
    while (position < end) {
        if (!escaped) {
            // Plain ASCII bytes, the bulk of a text, are their own codes: copied in a loop of
            // their own while there is room.
            while (out != room && !kSpanSpecialBytes.mbSpecial[static_cast<uint8_t>(*position)]) {
                *out++ = static_cast<uint8_t>(*position);
                if (++position == end)
                    break;
            }
            if (position == end)
                break;
        }
        const auto lead = static_cast<uint8_t>(*position);
        const char* next = position + 1;
        uint32_t code = lead;
        if (lead >= 0x80) {
            const char* at = position;  // its own variable: `next` stays out of memory
            code = Utf8NextChar(at, end, true);
            next = at;
        }
        if (escaped || (code != '\\' && code != '^' && code != '<')) {
            escaped = false;
            if (out == room) {
                if (!text) {
                    text = true;
                    codes.clear();  // the last run's room is kept
                }
                const size_t used = codes.size();  // all written: `out` is at the room's end
                codes.resize(used + SpanRunRoom(position, end));
                out = codes.data() + used;
                room = codes.data() + codes.size();
            }
            *out++ = code;
        } else if (code == '\\') {
            escaped = true;
        } else if (!text) {
            mpPosition = next;
            if (code == '^') {
                if (!mMarkupChunk.Parse(mpPosition, mpEnd))
                    return nullptr;
                return &mMarkupChunk;
            }
            mImageChunk.mOffset = 0.0f;  // a name without an offset leaves it
            if (!mImageChunk.Parse(mpPosition, mpEnd))
                return nullptr;
            return &mImageChunk;
        } else {
            break;  // the delimiter starts the next chunk
        }
        position = next;
    }
    mpPosition = position;
    if (!text)
        return nullptr;
    codes.resize(size_t(out - codes.data()));
    return &mTextChunk;
}

void SpanBuilder::AddText(const std::vector<uint32_t>& codes) {
    if (codes.empty())
        return;
    mSpans.push_back(Ptr<IElementSpan>(new TextElementSpan(codes, mCurrentStyle)));
}

bool SpanBuilder::IsPlainResourceName(const String& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

void SpanBuilder::AddImage(const String& name, float offset) {
    if (!IsPlainResourceName(name))
        return;
    String resource = name;
    if (!resource.EndsWith(".d3dtx"))
        resource += ".d3dtx";
    Handle<K3Texture> texture;
    texture.SetObjectByName(resource.c_str());
    if (HandleBase::IsUnavailable(texture))
        return;
    if (RenderFrame* frame = RenderThread::GetCurrentFrame())
        texture.GetObject()->MarkUsed(*frame);
    mSpans.push_back(Ptr<IElementSpan>(new ImageElementSpan(texture, offset, mCurrentStyle)));
}

void BuildElementSpans(const String& text, const TextStyle& defaultStyle, std::vector<Ptr<IElementSpan>>& spans) {
    SpanBuilder builder(text, defaultStyle, spans);
    while (const IChunk* chunk = builder.ReadChunk())
        chunk->Apply(builder);
}
