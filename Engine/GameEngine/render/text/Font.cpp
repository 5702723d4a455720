#include "render/text/Font.h"

#include <algorithm>
#include <cstring>

#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"

Font::~Font() {
    if (RenderThread::IsRunning())
        RenderThread::Flush();  // returns at once on the render thread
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

const Font::GlyphInfo& Font::GetGlyph(uint32_t code) const {
    const auto found = mGlyphInfo.find(code);
    if (found != mGlyphInfo.end() && found->second.mGlyph.right - found->second.mGlyph.left != 0.0f)
        return found->second;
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
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        K3RenderResource::MarkUsed(&mTexturePages[i], frame);
}

uint64_t Font::GetRecordedMemory() const {
    return kObjectMemory + kGlyphMemory * mGlyphInfo.size() + kPageMemory * uint64_t(mTexturePages.GetSize());
}

uint32_t Font::GetPageMemory() const {
    uint64_t bytes = 0;
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        bytes += mTexturePages[i].mMemory.mBytes;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

namespace {

constexpr int32_t kSurfaceRGBA8 = 10;
constexpr int32_t kSurfaceA8 = 16;

// One page's single region into a new GPU texture, row by row.
bool UploadPage(K3Texture& page) {
    if (page.mPendingPixelData.empty() && !page.LoadPendingPixels())
        return false;
    if (page.mRegionHeaders.GetSize() != 1 || page.mNumMipLevels != 1 || page.mWidth == 0 || page.mHeight == 0 ||
        page.mWidth > 16384 || page.mHeight > 16384 ||
        (page.mSurfaceFormat != kSurfaceRGBA8 && page.mSurfaceFormat != kSurfaceA8))
        return false;
    const K3Texture::RegionStreamHeader& region = page.mRegionHeaders[0];
    const size_t rowBytes = size_t(page.mWidth) * (page.mSurfaceFormat == kSurfaceA8 ? 1 : 4);
    if (region.mPitch < int32_t(rowBytes) || size_t(region.mPitch) * page.mHeight > page.mPendingPixelData.size())
        return false;
    K3TextureCreateDesc desc;
    desc.mMemoryCategory = Font::kPageMemoryCategory;
    desc.mSurfaceFormat = page.mSurfaceFormat;
    desc.mGamma = page.mSurfaceGamma;
    desc.mWidth = uint16_t(page.mWidth);
    desc.mHeight = uint16_t(page.mHeight);
    if (!page.Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = page.mSurfaceFormat;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    if (!page.Lock(&locked, params))
        return false;
    for (uint32_t row = 0; row < page.mHeight; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.mpData) + size_t(row) * locked.mRowPitch,
                    page.mPendingPixelData.data() + size_t(row) * size_t(region.mPitch), rowBytes);
    page.Unlock(&locked);
    page.mPendingPixelData.clear();
    page.mPendingPixelData.shrink_to_fit();
    page.mpRegionStream = nullptr;  // the page is whole on the GPU
    return true;
}

}  // namespace

int32_t Font::UploadPages() {
    if (GFXPlatformContext_DX11::Get() == nullptr)
        return 0;
    if (!RenderThread::CanUseDevice()) {
        if (!RenderThread::IsMainThread())
            return 0;
        RenderThread::Flush();
    }
    int32_t made = 0;
    for (int32_t i = 0; i < mTexturePages.GetSize(); ++i)
        if (!mTexturePages[i].HasGpuTexture() && mTexturePages[i].HasPixelData() &&
            UploadPage(mTexturePages[i]))
            ++made;
    return made;
}
