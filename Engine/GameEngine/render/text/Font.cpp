/*
 * Looks up glyphs and manages the page textures they are drawn from. A lookup not already
 * remembered goes through GetGlyphSlowly to FindGlyph, and the innermost GlyphScope of the thread
 * keeps the answer when it belongs to this font. Page work depends on the render thread: uploading
 * and destruction wait for it where they must.
 */
#include "render/text/Font.h"

#include <algorithm>
#include <cstring>

#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"

Font::~Font() {
    if (RenderThread::IsRunning())
        RenderThread::Flush();  // returns at once on the render thread
    // Must precede Clear: the pages have to exist while their deletion is announced.
    NotifyPagesDeleted();
    mTexturePages.Clear();
}

void Font::NotifyPagesDeleted() {
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        mTexturePages[i].NotifyDeleted();
}

const Font::GlyphInfo& Font::GetEmptyGlyph() {
    static const GlyphInfo kEmpty;
    return kEmpty;
}

constinit thread_local Font::GlyphScope* Font::GlyphScope::tpCurrent = nullptr;

// Scopes form a stack per thread, so they must end in reverse order of creation, on the thread
// that made them.
Font::GlyphScope::GlyphScope(const Font* font) : mpFont(font), mpOuter(tpCurrent) { tpCurrent = this; }

Font::GlyphScope::~GlyphScope() { tpCurrent = mpOuter; }

const Font::GlyphInfo& Font::GetGlyphSlowly(uint32_t code) const {
    GlyphScope* scope = GlyphScope::tpCurrent;
    // Outer scopes are not searched: inside a nested scope of another font, this font's lookups
    // are not remembered.
    if (scope == nullptr || scope->mpFont != this)
        return FindGlyph(code);
    // Codes with the same low byte share a slot, and the later one replaces the earlier: 0x41 and
    // 0x141 both use slot 0x41.
    GlyphScope::Entry& entry = scope->mEntries[code & 0xFFu];
    entry.mCode = code;
    entry.mpGlyph = &FindGlyph(code);
    return *entry.mpGlyph;
}

const Font::GlyphInfo& Font::FindGlyph(uint32_t code) const {
    const auto found = mGlyphInfo.find(code);
    if (found != mGlyphInfo.end() && found->second.mGlyph.right - found->second.mGlyph.left != 0.0f)
        return found->second;
    // Relies on the map being ordered by code: 0 is the smallest unsigned key, so it can only come
    // first.
    if (!mGlyphInfo.empty() && mGlyphInfo.begin()->first == 0)
        return mGlyphInfo.begin()->second;
    return GetEmptyGlyph();
}

void Font::MarkUsed(RenderFrame* frame) {
    if (frame == nullptr && RenderThread::IsRunning())
        frame = RenderThread::GetCurrentFrame();
    if (frame == nullptr)
        return;
    K3RenderResource::MarkUsed(this, frame);
    // As textures: a page the frame asks for is requested when it is not resident yet.
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        mTexturePages[i].MarkUsed(*frame);
}

uint64_t Font::GetRecordedMemory() const {
    // For 100 glyphs and 2 pages: 192 + 4400 + 1440 = 6032 bytes.
    return kObjectMemory + kGlyphMemory * mGlyphInfo.size() + kPageMemory * uint64_t(mTexturePages.GetSize());
}

uint32_t Font::GetPageMemory() const {
    uint64_t bytes = 0;
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        bytes += mTexturePages[i].mMemory.mBytes;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

int32_t Font::UploadPages() {
    if (GFXPlatformContext_DX11::Get() == nullptr)
        return 0;
    if (!RenderThread::CanUseDevice()) {
        if (!RenderThread::IsMainThread() || !RenderThread::Flush())
            return 0;
    }
    int32_t made = 0;
    // Pages that already have a texture are passed over, so calling this again only handles what
    // is left.
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        if (!mTexturePages[i].HasGpuTexture() && mTexturePages[i].HasPixelData() &&
            mTexturePages[i].CreateFromPendingPixels(kPageMemoryCategory, true))
            ++made;
    return made;
}
