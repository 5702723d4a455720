#pragma once
// A bitmap (or distance-field) font: glyph records keyed by character code, each pointing into
// one of the font's page textures. Fonts are resources of the extension "font", read and
// written through their type description (FontLayout.cpp), whose member order is the stored
// order: mName, mbUnicode, mHeight, mBase, mWiiScale, mFontScale, mGlyphInfo, mTexturePages,
// mIsDistanceField.
#include <cstdint>

#include "containers/Map.h"
#include "core/math/shapes/TRect.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/K3RenderResource.h"
#include "render/text/FontPageArray.h"

class RenderFrame;

class Font : public K3RenderResource {
public:
    // The settings a font is made with, kept by the tools beside a font (stored with
    // FontConfig, render/text/FontConfig.h, which describes it).
    struct FontCreateParam {
        String faceName;
        int32_t pointSize = 20;
        int32_t weight = 0;
        // Page and glyph-packing settings of the font maker; carried with copies, never stored.
        int32_t mCharacterSet = 0;
        int32_t mPageWidth = 512;
        int32_t mPageHeight = 512;
        bool mbPackPages = true;
        const char* mpCharacterRanges = "32-126,160-255";
        int32_t outlineThickness = 0;
        bool mbDistanceField = false;
        int32_t mGlyphSpacingX = 4;
        int32_t mGlyphSpacingY = 4;
        bool bUnfiltered = false;
        bool bSuperSampling = true;
    };

    // One glyph: where it lies on its page and how it is placed from the pen.
    struct GlyphInfo {
        // Stored files name the glyph map by its key's original spelling, "unsigned long"
        // (Map<uint32_t, GlyphInfo> is named so); the key itself is 32 bits.
        static constexpr bool kMapKeySpelledLong = true;
        int32_t mTexturePage = 0;  // index into mTexturePages
        int32_t mChannel = 0;      // colour channel of the page that holds the glyph
        TRect<float> mGlyph;       // rectangle on the page in texture coordinates
        float mWidth = -1.0f;      // quad size in pixels
        float mHeight = -1.0f;
        float mXOffset = 0.0f;     // quad's top left corner from the pen (x) and line top (y)
        float mYOffset = 0.0f;
        float mXAdvance = -1.0f;   // pen advance after the glyph

        bool operator==(const GlyphInfo&) const = default;
    };

    // The memory a loaded font records for itself: the object, each glyph record and each
    // page texture, in the sizes its stored data was made for.
    static constexpr uint64_t kObjectMemory = 192;
    static constexpr uint64_t kGlyphMemory = 44;
    static constexpr uint64_t kPageMemory = 720;
    // The GPU memory category of page textures once a font is read.
    static constexpr int32_t kPageMemoryCategory = 8;

    Font() = default;
    // Unless called on the render thread or while none runs, waits until the render thread
    // has drawn every queued frame (no frame reads the pages any more), then destroys them.
    ~Font() override;

    // Announces the deletion of every page texture, so that text geometry drawing with a page
    // lets go of it. Runs when the font's destruction is requested, and at the latest when it
    // is deleted; a second call finds nothing left to tell.
    void NotifyPagesDeleted();
    void OnDestroyRequested() override { NotifyPagesDeleted(); }

    // The glyph of `code` when it has a rectangle of non-zero width; else glyph 0 when the
    // font has one (whatever its rectangle); else a shared empty glyph (page 0, rectangle 0,
    // width and height -1, offsets 0, advance -1). Never fails.
    // Inline while a GlyphScope of this font remembers the answer: a layout asks about each
    // glyph several times.
    const GlyphInfo& GetGlyph(uint32_t code) const {
        const GlyphInfo* glyph = GetRememberedGlyph(code);
        return glyph != nullptr ? *glyph : GetGlyphSlowly(code);
    }
    // GetGlyph's answer when the thread's GlyphScope of this font remembers it, else null: a
    // loop over glyphs that calls out only when this is null keeps its sums in registers.
    const GlyphInfo* GetRememberedGlyph(uint32_t code) const {
        const GlyphScope* scope = GlyphScope::tpCurrent;
        if (scope == nullptr || scope->mpFont != this)
            return nullptr;
        const GlyphScope::Entry& entry = scope->mEntries[code & 0xFFu];
        return entry.mCode == code ? entry.mpGlyph : nullptr;
    }
    // The shared empty glyph.
    static const GlyphInfo& GetEmptyGlyph();

    // While one lives on a thread, GetGlyph of its font on that thread remembers its answers
    // (a layout asks about the same few codes thousands of times). The font's glyphs must not
    // change meanwhile. Scopes nest; the innermost one is used.
    class GlyphScope {
    public:
        explicit GlyphScope(const Font* font);
        ~GlyphScope();
        GlyphScope(const GlyphScope&) = delete;
        GlyphScope& operator=(const GlyphScope&) = delete;

    private:
        friend class Font;
        struct Entry {
            uint32_t mCode = 0;
            const GlyphInfo* mpGlyph = nullptr;  // null: not looked up yet
        };
        // The thread's innermost scope. Constant-initialised, so other units read it without
        // a call to the thread-local's initialiser.
        static constinit thread_local GlyphScope* tpCurrent;
        const Font* mpFont;
        GlyphScope* mpOuter;
        Entry mEntries[256];  // direct-mapped by the code's low byte
    };
    // Marks the font and every page texture used by `frame`; with null, by the frame the main
    // thread is filling while the render thread runs, and nothing when it does not.
    void MarkUsed(RenderFrame* frame);
    // The memory the resource system records for a font of this many glyphs and pages.
    uint64_t GetRecordedMemory() const;
    // The sum of the page textures' GPU memory in bytes.
    uint32_t GetPageMemory() const;
    // Makes the GPU texture of every page whose pixel data was read and not uploaded yet
    // (one mip of RGBA8 or A8), counted as a font texture. Needs the device: on the main
    // thread the render thread is flushed first; other threads leave the pages as they are.
    // Answers how many pages were made.
    int32_t UploadPages();

    String mName;
    bool mbUnicode = false;
    float mHeight = 0.0f;   // line height
    float mBase = 0.0f;     // distance from the top of a line to the baseline
    float mWiiScale = 0.5f;
    float mFontScale = 1.0f;
    bool mIsDistanceField = false;
    Map<uint32_t, GlyphInfo> mGlyphInfo;
    FontPageArray mTexturePages;

private:
    // GetGlyph when no scope of this font remembers the code: looks it up (and remembers it).
    const GlyphInfo& GetGlyphSlowly(uint32_t code) const;
    const GlyphInfo& FindGlyph(uint32_t code) const;
};

KV_META_CLASS_NAME(Font)
KV_META_STRUCT_NAME(Font::GlyphInfo)
KV_META_DECLARE_TYPE(Font)
KV_META_DECLARE_TYPE(Font::GlyphInfo)
KV_META_DECLARE_TYPE(TRect<float>)
KV_META_DECLARE_TYPE(FontPageArray)
