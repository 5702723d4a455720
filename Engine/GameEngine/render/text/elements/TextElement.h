#pragma once
// Text elements, the smallest units of laid-out text (one character or one image), and the
// element spans that hold runs of them sharing one style. Span building makes the spans,
// the word wrap walks and measures them, right-to-left layout reverses them. Spans are
// counted: the last Ptr deletes one.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "render/text/style/TextStyle.h"
#include "resource/handles/Handle.h"

class InlineBoxBuilder;
class K3Texture;
class TextElement;

class IElement {
public:
    virtual ~IElement() = default;
    virtual bool IsLineBreak() const = 0;
    virtual bool IsWhitespace() const = 0;
    // The advance width of the element in `style`.
    virtual float GetWidth(const TextStyle& style) const = 0;
    // Hands the element to the box builder.
    virtual void Emit(InlineBoxBuilder& builder, const TextStyle& style) const = 0;
    // The element as a character; null for an image.
    virtual const TextElement* AsText() const { return nullptr; }
};

class TextElement final : public IElement {
public:
    explicit TextElement(uint32_t code) : mCode(code) {}

    // Line feed and carriage return.
    bool IsLineBreak() const override { return mCode == '\n' || mCode == '\r'; }
    // Blank and tab.
    bool IsWhitespace() const override { return mCode == ' ' || mCode == '\t'; }
    float GetWidth(const TextStyle& style) const override;
    void Emit(InlineBoxBuilder& builder, const TextStyle& style) const override;
    const TextElement* AsText() const override { return this; }

    uint32_t mCode = 0;
};

class ImageElement final : public IElement {
public:
    ImageElement(const Handle<K3Texture>& texture, float offset) : mhTexture(texture), mOffset(offset) {}

    bool IsLineBreak() const override { return false; }
    bool IsWhitespace() const override { return false; }
    // The texture's width times the style's image scale.
    float GetWidth(const TextStyle& style) const override;
    void Emit(InlineBoxBuilder& builder, const TextStyle& style) const override;

    Handle<K3Texture> mhTexture;
    float mOffset = 0.0f;  // in texture pixels, as the markup wrote it
};

class IElementSpan {
public:
    explicit IElementSpan(const TextStyle& style) : mStyle(style) {}
    IElementSpan(const IElementSpan&) = delete;
    IElementSpan& operator=(const IElementSpan&) = delete;
    virtual ~IElementSpan() = default;

    const TextStyle& GetStyle() const { return mStyle; }
    // The element at `index`, below GetCount (not checked).
    virtual const IElement* GetElement(int32_t index) const = 0;
    virtual int32_t GetCount() const = 0;
    // Reverses the order of the elements in place.
    virtual void Reverse() = 0;
    // The span's characters, GetCount of them, when it is a run of characters; null otherwise.
    // The word wrap walks them directly rather than through GetElement.
    const TextElement* GetTextElements() const { return mpTextElements; }

protected:
    TextStyle mStyle;
    const TextElement* mpTextElements = nullptr;

private:
    friend void PtrModifyRefCount(IElementSpan* span, int delta) {
        span->mRefCount += delta;
        if (delta < 0 && span->mRefCount <= 0)
            delete span;
    }

    int32_t mRefCount = 0;
};

class TextElementSpan final : public IElementSpan {
public:
    TextElementSpan(const std::vector<uint32_t>& codes, const TextStyle& style);

    const IElement* GetElement(int32_t index) const override { return &mElements[size_t(index)]; }
    int32_t GetCount() const override { return int32_t(mElements.size()); }
    void Reverse() override;

private:
    std::vector<TextElement> mElements;
};

class ImageElementSpan final : public IElementSpan {
public:
    ImageElementSpan(const Handle<K3Texture>& texture, float offset, const TextStyle& style)
        : IElementSpan(style), mElement(texture, offset) {}

    const IElement* GetElement(int32_t) const override { return &mElement; }
    int32_t GetCount() const override { return 1; }
    void Reverse() override {}

private:
    ImageElement mElement;
};
