/*
 * Makes textures whose pixels come from code or from memory, and sees to a texture's end. Every
 * maker here goes through Create, which limits the mip chain, sets the memory category and counts
 * all surfaces as loaded; the pixel fillers then lock the texture, write its rows and unlock it
 * with the upload requested. Type and modes are set after that has worked, so a failed fill leaves
 * them alone. CreateFromPendingPixels does the same for a stored picture and drops its bytes and
 * payload window once they are uploaded. The destructor tells the holders first, then leaves the
 * request list, then completes the running read.
 */
#include "render/mesh/texture/K3Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/colour/Color.h"
#include "core/threads/Thread.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/texture/PackColor.h"

K3Texture::~K3Texture() {
    // Holders keep plain pointers to the texture: those not told yet are told now (not from the
    // render thread, which deletes only what the main thread announced when it asked).
    if (Thread::GetCurrentRole() != eThreadRole_Render)
        OnDeleted();
    if (mGlobalRequestCount.load() > 0)
        RenderFrame::ForgetTexture(this);
    // A read in flight would come back to this texture: it is completed now, and with the
    // payload window gone it starts no other.
    mpRegionStream = nullptr;
    if (mpStreamingCall != nullptr)
        if (DeferredCallQueue* queue = DeferredCallQueue::Get())
            queue->CompleteNow(mpStreamingCall, 1);
    mpStreamingCall = nullptr;
}

void K3Texture::AddDeletionCallback(DeletionCallback callback, void* user) {
    // The function and its user together are the key, so one function can serve several users. A
    // pair added twice is held once, so one removal undoes both. Null is dropped because OnDeleted
    // calls the entries unchecked.
    const std::pair<DeletionCallback, void*> entry(callback, user);
    if (callback != nullptr && std::find(mDeletionCallbacks.begin(), mDeletionCallbacks.end(), entry) == mDeletionCallbacks.end())
        mDeletionCallbacks.push_back(entry);
}

void K3Texture::RemoveDeletionCallback(DeletionCallback callback, void* user) {
    const std::pair<DeletionCallback, void*> entry(callback, user);
    mDeletionCallbacks.erase(std::remove(mDeletionCallbacks.begin(), mDeletionCallbacks.end(), entry),
                             mDeletionCallbacks.end());
}

void K3Texture::OnDeleted() {
    // Taken first: a callback may add or remove callbacks of this texture.
    std::vector<std::pair<DeletionCallback, void*>> callbacks;
    // The swap also leaves the member list empty, so a second call, such as the destructor's after
    // OnDestroyRequested, runs nothing again.
    callbacks.swap(mDeletionCallbacks);
    for (const auto& [callback, user] : callbacks)
        callback(this, user);
}

bool K3Texture::Create(const K3TextureCreateDesc& desc) {
    if (desc.mWidth == 0 || desc.mHeight == 0)
        return false;  // nothing to make: the texture stays as it is
    // Mips down to 1 x 1 at most; 0 asks for all of them.
    const uint32_t largest = std::max<uint32_t>({desc.mWidth, desc.mHeight,
                                                 desc.mLayout == eTextureLayout_3D ? desc.mDepth : 1u});
    // Counts the halvings until nothing is left: a largest side of 64 gives 7 mips (64, 32, 16, 8,
    // 4, 2, 1), and 100 gives 7 as well.
    uint16_t fullChain = 1;
    while ((largest >> fullChain) != 0)
        ++fullChain;
    K3TextureCreateDesc sized = desc;
    sized.mMipCount = desc.mMipCount == 0 ? fullChain : std::min(desc.mMipCount, fullChain);
    const int32_t category = desc.mMemoryCategory != 0              ? desc.mMemoryCategory
                             : desc.mUsage == eResourceUsage_RenderTarget ? 1
                                                                          : 10;
    SetMemoryCategory(category);
    if (!CreateFromDescription(sized))
        return false;
    // With loaded equal to required, HasRequiredSurfaces is true and no frame waits for a texture
    // made here.
    mNumSurfacesRequested = mNumSurfacesRequired = mNumSurfacesLoaded = GetFaceCount() * mNumMipLevels;
    if (desc.mUsage == eResourceUsage_System)
        SetFlags(0x2u);  // complete in system memory
    return true;
}

namespace {

// Makes `texture` a one-mip RGBA8 2D texture of `width` x 1 and writes `texels` into it.
bool CreateRGBA8Row(K3Texture& texture, uint16_t width, const uint8_t* texels) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = width;
    desc.mHeight = 1;
    if (!texture.Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    if (!texture.Lock(&locked, params))
        return false;
    // One row is written, so the locked row pitch plays no part.
    std::memcpy(locked.mpData, texels, size_t(width) * 4);
    texture.Unlock(&locked);
    return true;
}

}  // namespace

bool K3Texture::CreateSolidColor(const Color& color) {
    uint8_t texel[4];
    PackColorRGBA8(texel, color);
    if (!CreateRGBA8Row(*this, 1, texel))
        return false;
    mAlphaMode = mColorMode = 0;  // eTxNoAlpha, eTxColorFull
    return true;
}

namespace {

uint8_t ToonChannel(float c) {
    // The negated comparison also catches NaN and makes it 0; converting NaN to a byte would be
    // undefined.
    const float clamped = !(c >= 0.0f) ? 0.0f : c > 1.0f ? 1.0f : c;
    return uint8_t(clamped * 255.0f);
}

}  // namespace

bool K3Texture::FillToonGradient(const Color& first, const Color& second, int32_t count) {
    constexpr int32_t kWidth = 64;
    if (count <= 0)
        return false;
    // Rounded up so that the bands cover the row: a count of 3 gives 66 / 3 = 22, with bands
    // starting at texels 0, 22 and 44 and the last one 20 wide.
    const int32_t bandWidth = (kWidth + count - 1) / count;
    // Guards the division for a count of 1. The band is then 64 wide, the step is never added and
    // the whole row keeps `first`.
    const float scale = count < 2 ? 1.0f : 1.0f / float(count - 1);
    const Color step((second.r - first.r) * scale, (second.g - first.g) * scale, (second.b - first.b) * scale,
                     (second.a - first.a) * scale);
    uint8_t texels[kWidth * 4];
    // Grows as unclamped floats; clamping happens per texel. Red from 0 to 1 in 3 bands steps by
    // 0.5 and writes 0, 127 and 255.
    Color colour = first;
    for (int32_t x = 0; x < kWidth; ++x) {
        if (x > 0 && x % bandWidth == 0)
            colour = Color(colour.r + step.r, colour.g + step.g, colour.b + step.b, colour.a + step.a);
        const uint8_t texel[4] = {ToonChannel(colour.r), ToonChannel(colour.g), ToonChannel(colour.b),
                                  ToonChannel(colour.a)};
        std::memcpy(texels + x * 4, texel, 4);
    }
    if (!CreateRGBA8Row(*this, kWidth, texels))
        return false;
    mType = 14;  // eTxToonLookup
    mAlphaMode = mColorMode = 0;
    mToonGradientCutoff = 1.0f / float(count) + 1.0f / 256.0f;
    return true;
}

bool K3Texture::CreateSimple(uint32_t width, uint32_t height, int32_t surfaceFormat, int32_t memoryCategory) {
    K3TextureCreateDesc desc;
    desc.mMemoryCategory = memoryCategory;
    desc.mSurfaceFormat = surfaceFormat;
    desc.mUsage = eResourceUsage_RenderTarget;
    // Clamped so that the narrowing cannot wrap; the return line refuses such a size before Create
    // sees it.
    desc.mWidth = uint16_t(std::min<uint32_t>(width, UINT16_MAX));
    desc.mHeight = uint16_t(std::min<uint32_t>(height, UINT16_MAX));
    return width > 0 && height > 0 && width <= UINT16_MAX && height <= UINT16_MAX && Create(desc);
}

int32_t K3Texture::FindArrayFrame(const Symbol& name) const {
    // With duplicate names the lowest index wins.
    for (int32_t i = 0; i < mArrayFrameNames.GetSize(); ++i)
        if (mArrayFrameNames[i] == name)
            return i;
    return -1;
}

bool K3Texture::CreateFromPendingPixels(int32_t category, bool alphaOnlyToo) {
    constexpr int32_t kSurfaceRGBA8 = 10, kSurfaceA8 = 16;
    if (mPendingPixelData.empty() && !LoadPendingPixels())
        return false;
    const bool alphaOnly = alphaOnlyToo && mSurfaceFormat == kSurfaceA8;
    if (mRegionHeaders.GetSize() != 1 || mNumMipLevels != 1 || mWidth == 0 || mHeight == 0 || mWidth > 16384 ||
        mHeight > 16384 || (mSurfaceFormat != kSurfaceRGBA8 && !alphaOnly))
        return false;
    // A reference into mRegionHeaders that is read again after Create and Lock: the array must not
    // be resized in between.
    const RegionStreamHeader& region = mRegionHeaders[0];
    const size_t rowBytes = size_t(mWidth) * (alphaOnly ? 1 : 4);
    // The pitch test comes first, so a negative pitch never reaches the unsigned product. A 100 x
    // 50 RGBA8 picture needs a pitch of at least 400 and, at that pitch, 20000 bytes.
    if (region.mPitch < int32_t(rowBytes) || size_t(region.mPitch) * mHeight > mPendingPixelData.size())
        return false;
    K3TextureCreateDesc desc;
    desc.mMemoryCategory = category;
    desc.mSurfaceFormat = mSurfaceFormat;
    desc.mGamma = mSurfaceGamma;
    desc.mWidth = uint16_t(mWidth);
    desc.mHeight = uint16_t(mHeight);
    if (!Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = mSurfaceFormat;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    if (!Lock(&locked, params))
        return false;
    // Copied row by row because the stored pitch and the locked pitch may differ.
    for (uint32_t row = 0; row < mHeight; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.mpData) + size_t(row) * locked.mRowPitch,
                    mPendingPixelData.data() + size_t(row) * size_t(region.mPitch), rowBytes);
    Unlock(&locked);
    mPendingPixelData.clear();
    mPendingPixelData.shrink_to_fit();
    mpRegionStream = nullptr;  // every surface is loaded
    mNumSurfacesLoaded = mNumSurfacesRequested = mNumSurfacesRequired = GetSurfacesPerMip() * mNumMipLevels;
    return true;
}
