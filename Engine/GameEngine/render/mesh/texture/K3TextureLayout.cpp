// K3Texture's stored layout ("d3dtx"): the type descriptions of the texture and its parts, and
// the operations that read and write the pixel data after the members.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "meta/types/BinaryBufferDescription.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/texture/SurfaceFormatInfo.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// One name for one number of an int member. AddNames copies these into the member's list of value
// names.
struct TextureLayoutNamedValue {
    const char* mpName;
    int32_t mValue;
};

// The numbers are written out and have gaps (10 is followed by 16), so the order of entries
// carries no meaning and a position is not a value. A name here does not make a format readable:
// CheckRegion asks GetSurfaceFormatInfo for the block size and refuses pixel data in a format
// without one.
constexpr TextureLayoutNamedValue kSurfaceFormats[] = {
    {"eSurface_Unknown", -1},      {"eSurface_ARGB8", 0},          {"eSurface_ARGB16", 1},
    {"eSurface_RGB565", 2},        {"eSurface_ARGB1555", 3},       {"eSurface_ARGB4", 4},
    {"eSurface_ARGB2101010", 5},   {"eSurface_R16", 6},            {"eSurface_RG16", 7},
    {"eSurface_RGBA16", 8},        {"eSurface_RG8", 9},            {"eSurface_RGBA8", 10},
    {"eSurface_A8", 16},           {"eSurface_L8", 17},            {"eSurface_AL8", 18},
    {"eSurface_L16", 19},          {"eSurface_R16F", 32},          {"eSurface_RG16F", 33},
    {"eSurface_RGBA16F", 34},      {"eSurface_R32F", 35},          {"eSurface_RG32F", 36},
    {"eSurface_RGBA32F", 37},      {"eSurface_DepthPCF16", 48},    {"eSurface_DepthPCF24", 49},
    {"eSurface_Depth16", 50},      {"eSurface_Depth24", 51},       {"eSurface_DepthStencil32", 52},
    {"eSurface_Depth32F", 53},     {"eSurface_Depth32F_Stencil8", 54}, {"eSurface_DXT1", 64},
    {"eSurface_DXT3", 65},         {"eSurface_DXT5", 66},          {"eSurface_DXT5A", 67},
    {"eSurface_DXN", 68},          {"eSurface_CTX1", 69},          {"eSurface_BC6", 70},
    {"eSurface_BC7", 71},          {"eSurface_PVRTC2", 80},        {"eSurface_PVRTC4", 81},
    {"eSurface_PVRTC2a", 82},      {"eSurface_PVRTC4a", 83},
};
// CheckRegion gives a region more than one depth slice for the 3D layout alone; the slices of
// arrays and the faces of cubes are separate regions.
constexpr TextureLayoutNamedValue kLayouts[] = {
    {"eTextureLayout_Unknown", -1}, {"eTextureLayout_2D", 0},      {"eTextureLayout_Cube", 1},
    {"eTextureLayout_3D", 2},       {"eTextureLayout_2DArray", 3}, {"eTextureLayout_CubeArray", 4},
};
constexpr TextureLayoutNamedValue kGammas[] = {
    {"eSurfaceGamma_Unknown", -1}, {"eSurfaceGamma_Linear", 0}, {"eSurfaceGamma_sRGB", 1},
};
// The value is the power of two, not the sample count: 4x is 2 and 16x is 4.
constexpr TextureLayoutNamedValue kMultisamples[] = {
    {"eSurfaceMultisample_None", 0}, {"eSurfaceMultisample_2x", 1}, {"eSurfaceMultisample_4x", 2},
    {"eSurfaceMultisample_8x", 3},   {"eSurfaceMultisample_16x", 4},
};
constexpr TextureLayoutNamedValue kUsages[] = {
    {"eResourceUsage_Static", 0}, {"eResourceUsage_Dynamic", 1}, {"eResourceUsage_System", 2},
};
// The type also decides the memory category when a texture is read (GetMemoryCategoryForType). The
// numbers 4, 5, 20 and 21 have no name.
constexpr TextureLayoutNamedValue kTypes[] = {
    {"eTxUnknown", 0},
    {"eTxLightmap_V0", 1},
    {"eTxBumpmap", 2},
    {"eTxNormalMap", 3},
    {"eTxSubsurfaceScatteringMap_V0", 6},
    {"eTxSubsurfaceScatteringMap", 7},
    {"eTxDetailMap", 8},
    {"eTxStaticShadowMap", 9},
    {"eTxLightmapHDR", 10},
    {"eTxSDFDetailMap", 11},
    {"eTxEnvMap", 12},
    {"eTxSpecularColor", 13},
    {"eTxToonLookup", 14},
    {"eTxStandard", 15},
    {"eTxOutlineDiscontinuity", 16},
    {"eTxLightmapHDRScaled", 17},
    {"eTxEmissiveMap", 18},
    {"eTxParticleProperties", 19},
    {"eTxNormalGlossMap", 22},
    {"eTxLookup", 23},
    {"eTxAmbientOcclusion", 24},
    {"eTxPrefilteredEnvCubeMapHDR", 25},
    {"eTxBrushLookupMap", 26},
    {"eTxVector2Map", 27},
    {"eTxNormalDxDyMap", 28},
    {"eTxPackedSDFDetailMap", 29},
    {"eTxSingleChannelSDFDetailMap", 30},
    {"eTxLightmapDirection", 31},
    {"eTxLightmapStaticShadows", 32},
    {"eTxLightStaticShadowMapAtlas", 33},
    {"eTxLightStaticShadowMap", 34},
    {"eTxPrefilteredEnvCubeMapHDRScaled", 35},
};
// A new texture starts at -1 here and in the colour modes; CreateSolidColor and FillToonGradient
// set both to 0.
constexpr TextureLayoutNamedValue kAlphaModes[] = {
    {"eTxAlphaUnkown", -1}, {"eTxNoAlpha", 0}, {"eTxAlphaTest", 1}, {"eTxAlphaBlend", 2},
};
constexpr TextureLayoutNamedValue kColorModes[] = {
    {"eTxColorUnknown", -1}, {"eTxColorFull", 0}, {"eTxColorBlack", 1}, {"eTxColorGrayscale", 2},
    {"eTxColorGrayscaleAlpha", 3},
};

// N is deduced from both arrays, so storage and table of different lengths do not compile. The
// storage belongs to the caller, who keeps it static beside the member records.
template <size_t N>
void AddNames(MetaMemberRecord& member, MetaValueName (&storage)[N], const TextureLayoutNamedValue (&table)[N]) {
    for (size_t i = 0; i < N; ++i)
        MetaMemberList::AddValueName(member, storage[i], table[i].mpName, table[i].mValue);
}

// Runs the description's own operation 74 of `T` on `object`.
template <class T>
int SerializeRecord(MetaStream* stream, T* object) {
    return Meta_RunOperation(eMetaOperation_Serialize, object, GetTypeDescription<T>(), nullptr, stream);
}

// The texture's surfaces per mip (faces of a cube, slices of an array, both for a cube array).
int32_t SurfaceCount(const K3Texture& texture) {
    return int32_t(texture.GetSurfacesPerMip());
}

// The limits a stored description must keep before its regions are looked at.
constexpr uint32_t kMaxTextureSize = 16384;
// 16384 is 2 to the power 14, so the longest chain, 16384 down to 1, has exactly 15 mips.
constexpr uint32_t kMaxTextureMips = 15;
constexpr uint32_t kMaxTextureSlices = 2048;

// The later arithmetic leans on these limits: the mip index stays at 14 or less, so the shifts in
// CheckRegion are defined, and even a cube array of 2048 has 6 x 2048 x 15 = 184320 surfaces,
// which fits an int. Sizes of zero pass; they are left to the region count test in ReadPixelData.
bool CheckDescription(const K3Texture& texture) {
    const bool sized = texture.mWidth <= kMaxTextureSize && texture.mHeight <= kMaxTextureSize &&
                       texture.mDepth <= kMaxTextureSlices && texture.mArraySize <= kMaxTextureSlices &&
                       texture.mNumMipLevels <= kMaxTextureMips;
    KV_FAIL_COND_V_MSG(!sized, false, "Texture '%s' of %u x %u x %u, %u slices and %u mips is beyond this build's limits",
                       texture.mName.c_str(), texture.mWidth, texture.mHeight, texture.mDepth, texture.mArraySize,
                       texture.mNumMipLevels);
    return true;
}

// A region must be the surface its place in the table says (smallest mip first, surfaces in
// order within a mip), hold one surface, and have its rows and slices inside its bytes: the
// streaming copies read pitch x rows and slice pitch x depth from it.
bool CheckRegion(const K3Texture& texture, const K3Texture::RegionStreamHeader& region, int32_t index) {
    // Turns the place in the table into a surface. For a cube with 3 mips, index 7 is mip 3 - 1 -
    // 7 / 6 = 1 and face 7 % 6 = 1, while index 0 is face 0 of mip 2. The division needs at least
    // one surface per mip, which ReadPixelData ensures by refusing regions for a texture with
    // none.
    const int32_t perMip = SurfaceCount(texture);
    const int32_t mip = int32_t(texture.mNumMipLevels) - 1 - index / perMip;
    const int32_t face = index % perMip;
    KV_FAIL_COND_V_MSG(region.mMipIndex != mip || region.mFaceIndex != face || region.mMipCount != 1 ||
                           region.mDataSize < 0 || region.mPitch < 0 || region.mSlicePitch < 0,
                       false, "Texture '%s' region %d (mip %d, face %d, %d surfaces, %d bytes) is not surface %d of mip %d",
                       texture.mName.c_str(), index, region.mMipIndex, region.mFaceIndex, region.mMipCount,
                       region.mDataSize, face, mip);
    // Reached for a texture that has regions, so a description in an unknown format still loads as
    // long as it brings no pixel data.
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(texture.mSurfaceFormat);
    KV_FAIL_COND_V_MSG(info.mBlockWidth <= 0 || info.mBlockHeight <= 0 || info.mBitsPerBlock <= 0, false,
                       "Texture '%s' has pixel data in unknown surface format %d", texture.mName.c_str(),
                       texture.mSurfaceFormat);
    // Sizes are counted in blocks, rounded up, and a mip side never falls below 1. With blocks of
    // 4 x 4 texels and 64 bits, a 10 x 6 mip has 3 columns and 2 rows of blocks, which makes 24
    // bytes a row.
    const uint64_t width = std::max(1u, texture.mWidth >> mip), height = std::max(1u, texture.mHeight >> mip);
    const uint64_t columns = (width + uint64_t(info.mBlockWidth) - 1) / uint64_t(info.mBlockWidth);
    const uint64_t rows = (height + uint64_t(info.mBlockHeight) - 1) / uint64_t(info.mBlockHeight);
    const uint64_t depth = texture.mTextureLayout == eTextureLayout_3D ? std::max(1u, texture.mDepth >> mip) : 1u;
    const uint64_t rowBytes = (uint64_t(info.mBitsPerBlock) * columns + 7) / 8;
    const uint64_t copied = std::min<uint64_t>(rowBytes, uint64_t(region.mPitch));
    // The last row counts with its own bytes and not with the full pitch, so a region may end
    // without padding: 2 rows of 24 bytes at pitch 32 reach 32 + 24 = 56, and 56 bytes of data
    // suffice. Rows and depth are at least 1, so the subtractions cannot wrap, and 64 bits hold
    // the products for every size within the limits.
    const uint64_t reach = (depth - 1) * uint64_t(region.mSlicePitch) + (rows - 1) * uint64_t(region.mPitch) + copied;
    // The first test refuses a pitch shorter than a row, where rows would overlap; the second
    // refuses rows that run past the region's bytes.
    KV_FAIL_COND_V_MSG(copied < rowBytes || reach > uint64_t(region.mDataSize), false,
                       "Texture '%s' region %d: rows of %d bytes pitch reach %llu of its %d bytes",
                       texture.mName.c_str(), index, region.mPitch, static_cast<unsigned long long>(reach),
                       region.mDataSize);
    return true;
}

// The side data: one block holding each entry as its description stores it (its symbol, then
// its bytes in a member block).
// The side-data records in their block, read or written as the stream goes.
int SerializeAuxiliaryBlock(MetaStream* stream, K3Texture* texture) {
    // Reading and writing share this function, so the two cannot drift apart. The block is ended
    // after a failed entry too, which keeps the stream's blocks paired.
    stream->BeginBlock();
    int result = eMetaOp_Succeed;
    for (K3Texture::AuxiliaryData& aux : texture->mAuxData)
        if ((result = SerializeRecord(stream, &aux)) != eMetaOp_Succeed)
            break;
    stream->EndBlock();
    return result;
}

// Expects a count above zero: ReadPixelData refuses negative ones and does not call for zero,
// because no block is stored then.
int ReadAuxiliaryData(MetaStream* stream, K3Texture* texture, int32_t count) {
    // Each entry takes at least its symbol, its member block's size word and its size word.
    KV_FAIL_COND_V_MSG(uint64_t(count) * 16 > stream->GetBytesLeft(), eMetaOp_Fail,
                       "Texture '%s' announces %d auxiliary blocks, more than its data holds", texture->mName.c_str(),
                       count);
    // Cleared before the resize so that entries of an earlier read are not reused; the records are
    // read into fresh ones.
    texture->mAuxData.clear();
    texture->mAuxData.resize(size_t(count));
    return SerializeAuxiliaryBlock(stream, texture);
}

int WriteAuxiliaryData(MetaStream* stream, K3Texture* texture) {
    // Without entries not even an empty block is written. The stream header then says 0 and the
    // reader skips the block, so both sides must keep to this rule.
    if (texture->mAuxData.empty())
        return eMetaOp_Succeed;
    return SerializeAuxiliaryBlock(stream, texture);
}

// Runs after the members have been read, since the type, the sizes and the format decide what is
// accepted. It goes through the stored order: header, regions, side data, payload. The pixels
// themselves are not read here; the texture receives a window on them and streaming reads through
// it later.
int ReadPixelData(MetaStream* stream, K3Texture* texture) {
    K3Texture::StreamHeader header;
    if (SerializeRecord(stream, &header) != eMetaOp_Succeed)
        return eMetaOp_Fail;
    texture->mStreamingPriority = 0.0f;  // streams carry no load time here: reads are due at once
    texture->SetMemoryCategory(K3Texture::GetMemoryCategoryForType(texture->mType));
    if (!CheckDescription(*texture))
        return eMetaOp_Fail;
    // Zero mips or zero surfaces per mip give 0, and then any region is refused below. That keeps
    // the division in CheckRegion away from zero.
    const uint64_t surfaces = uint64_t(SurfaceCount(*texture)) * texture->mNumMipLevels;
    // Each region header takes 24 bytes: a count the data cannot hold is refused before
    // anything is allocated, and so is one beyond the texture's surfaces.
    KV_FAIL_COND_V_MSG(header.mRegionCount < 0 || uint64_t(header.mRegionCount) > surfaces ||
                           uint64_t(header.mRegionCount) * 24 > stream->GetBytesLeft(),
                       eMetaOp_Fail, "Texture '%s' announces %d regions for its %llu surfaces", texture->mName.c_str(),
                       header.mRegionCount, static_cast<unsigned long long>(surfaces));
    KV_FAIL_COND_V_MSG(header.mTotalDataSize < 0 || header.mAuxDataCount < 0, eMetaOp_Fail,
                       "Texture '%s' announces %d bytes of pixel data and %d auxiliary blocks", texture->mName.c_str(),
                       header.mTotalDataSize, header.mAuxDataCount);
    // Emptied first so that the headers start from their defaults and keep nothing of an earlier
    // read.
    texture->mRegionHeaders.ClearElements();
    if (!texture->mRegionHeaders.SetSize(header.mRegionCount))
        return eMetaOp_OutOfMemory;
    uint64_t regionBytes = 0;
    for (int32_t i = 0; i < header.mRegionCount; ++i) {
        K3Texture::RegionStreamHeader& region = texture->mRegionHeaders[i];
        if (SerializeRecord(stream, &region) != eMetaOp_Succeed)
            return eMetaOp_Fail;
        // A stored 0 is taken as one mip. This has to come before CheckRegion, which accepts
        // exactly 1.
        if (region.mMipCount == 0)
            region.mMipCount = 1;
        // Without a stored slice pitch the whole region counts as one slice. That serves regions
        // of depth 1; a 3D mip of several slices must store its pitch, or its second slice would
        // already start at the end of the data and CheckRegion would refuse it.
        if (region.mSlicePitch == 0)
            region.mSlicePitch = region.mDataSize;
        if (!CheckRegion(*texture, region, i))
            return eMetaOp_Fail;
        // Summed in 64 bits: many regions that each fit an int may together exceed one.
        regionBytes += uint64_t(region.mDataSize);
    }
    // Fewer bytes than announced are accepted. The regions lie back to back from the start of the
    // payload, so what is left over sits behind the last one.
    KV_FAIL_COND_V_MSG(regionBytes > uint64_t(header.mTotalDataSize), eMetaOp_Fail,
                       "Texture '%s' regions hold %llu bytes, more than its %d bytes of pixel data",
                       texture->mName.c_str(), static_cast<unsigned long long>(regionBytes), header.mTotalDataSize);
    if (header.mAuxDataCount > 0) {
        const int result = ReadAuxiliaryData(stream, texture, header.mAuxDataCount);
        if (result != eMetaOp_Succeed)
            return result;
    }
    // The answer is kept because a section that was not begun must not be ended. Reading goes on
    // either way, whereas WritePixelData treats the same refusal as a failure.
    const bool payload = stream->BeginPayloadSection();
    // State of an earlier read is dropped before the new window is set. Pending bytes left here
    // would win over the window, since CreateFromPendingPixels and WritePixelData load from it
    // when the pending data is empty.
    texture->mPendingPixelData.clear();
    texture->mpRegionStream = nullptr;
    texture->mBytesStreamed = 0;
    texture->mRegionsLoaded = texture->mRegionsRequested = 0;
    // Nothing is loaded or wanted yet. With 0 required surfaces HasRequiredSurfaces is true, so
    // the texture holds no frame back until surfaces are asked for.
    texture->mNumSurfacesLoaded = texture->mNumSurfacesRequested = texture->mNumSurfacesRequired = 0;
    if (header.mTotalDataSize > 0) {
        // Measured inside the payload section, and before the read, so the message below can tell
        // how many bytes there were.
        const uint64_t left = stream->GetBytesLeft();
        if (uint64_t(header.mTotalDataSize) <= left)
            texture->mpRegionStream = stream->ReadStorage(uint64_t(header.mTotalDataSize));
        // Ended before the result is judged, so the section is closed on the failing path as well.
        if (payload)
            stream->EndPayloadSection();
        KV_FAIL_COND_V_MSG(texture->mpRegionStream == nullptr, eMetaOp_Fail,
                           "Texture '%s' announces %d bytes of pixel data, but only %llu follow", texture->mName.c_str(),
                           header.mTotalDataSize, static_cast<unsigned long long>(left));
        return eMetaOp_Succeed;
    }
    if (payload)
        stream->EndPayloadSection();
    return eMetaOp_Succeed;
}

// The regions' rows, each padded with zeros to a pitch that is a multiple of 4.
int WritePixelData(MetaStream* stream, K3Texture* texture) {
    // A reference to the texture's own headers: the padding below changes them in place, and the
    // pixels are replaced to match at the end.
    DCArray<K3Texture::RegionStreamHeader>& regions = texture->mRegionHeaders;
    // A texture that still streams has its bytes in the file alone, so they are fetched whole
    // first. Pixels already pending are used as they are.
    if (texture->mPendingPixelData.empty() && texture->HasPayloadStream() && !texture->LoadPendingPixels())
        return eMetaOp_Fail;
    // The payload is built before anything of the pixel data is written, because the stream header
    // in front of it carries the total size after padding.
    std::vector<uint8_t> payload;
    size_t at = 0;
    for (int32_t i = 0; i < regions.GetSize(); ++i) {
        K3Texture::RegionStreamHeader& region = regions[i];
        const size_t size = size_t(region.mDataSize);
        // `at` is the sum of the sizes before this region. Headers that claim more bytes than are
        // pending are answered with NotHandled.
        if (at + size > texture->mPendingPixelData.size())
            return eMetaOp_NotHandled;
        const uint8_t* from = texture->mPendingPixelData.data() + at;
        at += size;
        // A negative pitch becomes 0 here; cast directly to size_t it would be enormous.
        const size_t pitch = size_t(std::max(region.mPitch, 0));
        // Copied unchanged when there is no pitch, when it is a multiple of 4 already, or when the
        // bytes do not divide into whole rows, in which case there are no rows to pad.
        if (pitch == 0 || pitch % 4 == 0 || size % pitch != 0) {
            payload.insert(payload.end(), from, from + size);
            continue;
        }
        // An A8 picture of 10 x 3 with pitch 10 gets pitch 12: three rows of 10 bytes, each
        // followed by 2 zeros, so the region grows from 30 to 36 bytes.
        const size_t padded = (pitch + 3) / 4 * 4;
        const size_t rows = size / pitch;
        for (size_t row = 0; row < rows; ++row) {
            payload.insert(payload.end(), from + row * pitch, from + (row + 1) * pitch);
            payload.insert(payload.end(), padded - pitch, uint8_t(0));
        }
        region.mPitch = int32_t(padded);
        region.mDataSize = int32_t(padded * rows);
        region.mSlicePitch = region.mDataSize;
    }
    // The total is stored as an int, and SerializeBytes takes a 32-bit size; this test covers both
    // conversions below.
    KV_FAIL_COND_V_MSG(payload.size() > size_t(INT32_MAX), eMetaOp_Fail, "Texture '%s' is too large to store",
                       texture->mName.c_str());
    K3Texture::StreamHeader header;
    header.mRegionCount = regions.GetSize();
    header.mAuxDataCount = int32_t(texture->mAuxData.size());
    header.mTotalDataSize = int32_t(payload.size());
    if (SerializeRecord(stream, &header) != eMetaOp_Succeed)
        return eMetaOp_Fail;
    // Written after the padding loop, so the stored pitches and sizes are those of the padded
    // rows.
    for (int32_t i = 0; i < regions.GetSize(); ++i)
        if (SerializeRecord(stream, &regions[i]) != eMetaOp_Succeed)
            return eMetaOp_Fail;
    if (const int result = WriteAuxiliaryData(stream, texture); result != eMetaOp_Succeed)
        return result;
    if (!stream->BeginPayloadSection())
        return eMetaOp_Fail;
    // An empty payload skips the call and counts as written. The section is ended before the
    // result is looked at, as in reading.
    const bool written = payload.empty() || stream->SerializeBytes(payload.data(), uint32_t(payload.size()));
    stream->EndPayloadSection();
    if (!written)
        return eMetaOp_Fail;
    // The padded bytes replace the old ones because the headers now describe them. In the 10 x 3
    // example a second write would otherwise look for 36 bytes where 30 are pending.
    texture->mPendingPixelData = std::move(payload);
    return eMetaOp_Succeed;
}

// A texture made in code has its pixels on the GPU only: each surface is read back through a
// lock, smallest mip first and surfaces in order within a mip, each row padded to a pitch that is
// a multiple of 4. False when a mip is not allocated or a lock fails.
bool GatherGpuSurfaces(K3Texture* texture) {
    if (texture->mNumMipLevelsAllocated < texture->mNumMipLevels)
        return false;
    const int32_t perMip = SurfaceCount(*texture);
    DCArray<K3Texture::RegionStreamHeader> regions;
    std::vector<uint8_t> pixels;
    // Signed, so that the loop can end below mip 0. The order is the one CheckRegion demands when
    // the texture is read back.
    for (int32_t mip = int32_t(texture->mNumMipLevels) - 1; mip >= 0; --mip) {
        for (int32_t face = 0; face < perMip; ++face) {
            K3TextureLockParams params;
            params.mMipIndex = uint32_t(mip);
            // Faces of a cube and slices of an array are locked one at a time. The depth slices of
            // a 3D mip arrive together in one lock and are told apart by the slice pitch.
            params.mFace = uint32_t(face);
            params.mbReadContents = 1;
            K3TextureLockResult locked;
            if (!texture->LockSurface(&locked, params, true))
                return false;
            // Bits are rounded up to whole bytes, then bytes to a multiple of 4: a row of 5 texels
            // with 8 bits each takes 5 bytes and gets pitch 8.
            const uint64_t rowBytes = (uint64_t(locked.mBitsPerBlock) * locked.mBlocksPerRow + 7) / 8;
            const uint64_t pitch = (rowBytes + 3) / 4 * 4;
            const uint64_t slice = pitch * locked.mBlockRows;
            const uint64_t size = slice * std::max(locked.mDepth, 1u);
            // Both the region's size and the total are stored as ints. The surface is unlocked
            // before leaving, since a texture still locked refuses the next lock.
            if (size > uint64_t(INT32_MAX) || pixels.size() + size > uint64_t(INT32_MAX)) {
                texture->UnlockSurface(&locked);
                return false;
            }
            const size_t at = pixels.size();
            // New bytes are zeros, so the copy moves the real row bytes and the padding needs no
            // step of its own.
            pixels.resize(at + size_t(size), 0);
            // The device's row and slice pitches differ from the packed ones, so each row is
            // placed by both. A depth of 0 is treated as 1, here and in the size.
            for (uint32_t z = 0; z < std::max(locked.mDepth, 1u); ++z)
                for (uint32_t row = 0; row < locked.mBlockRows; ++row)
                    std::memcpy(pixels.data() + at + z * slice + row * pitch,
                                static_cast<const uint8_t*>(locked.mpData) + uint64_t(z) * locked.mSlicePitch +
                                    uint64_t(row) * locked.mRowPitch,
                                size_t(rowBytes));
            texture->UnlockSurface(&locked);
            // The values follow the member order of RegionStreamHeader: face, mip, one mip, size,
            // pitch, slice pitch. As the pitch is a multiple of 4 already, WritePixelData copies
            // the region as it is and leaves this slice pitch alone.
            regions.AddElement({face, mip, 1, int32_t(size), int32_t(pitch), int32_t(slice)});
        }
    }
    // Handed over after the last surface has worked: until here everything sits in locals, so a
    // failed lock leaves the texture's headers and pixels as they were.
    texture->mRegionHeaders = regions;
    texture->mPendingPixelData = std::move(pixels);
    return true;
}

// 74: the members, then the pixel data. A texture is written whole or not at all: one whose
// pixel data does not cover every surface and mip answers 2.
int TextureSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto* texture = static_cast<K3Texture*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Pixels read back from the GPU are written and then let go: the GPU texture stays the truth.
    bool readBack = false;
    if (stream->IsWriting()) {
        // Set on every write, whatever version the texture was read with, because the layout
        // written is the current one.
        texture->mVersion = K3Texture::kStoredVersion;
        // The GPU is asked as a last resort: stored headers, pending bytes or a payload window are
        // used in preference, and they spare the read-back.
        if (texture->mRegionHeaders.GetSize() == 0 && texture->mPendingPixelData.empty() &&
            !texture->HasPayloadStream() && texture->HasPlatformTexture()) {
            // Done before the members are written, so a texture that cannot be read back puts
            // nothing into the stream.
            if (!GatherGpuSurfaces(texture))
                return eMetaOp_NotHandled;
            readBack = true;
        }
        const int64_t surfaces = int64_t(SurfaceCount(*texture)) * texture->mNumMipLevels;
        // Tested before the first byte too. A cube with 3 mips needs 18 headers; a texture without
        // mips needs none and passes with its members alone.
        if (texture->mRegionHeaders.GetSize() < surfaces)
            return eMetaOp_NotHandled;
    }
    // The members go first in both directions: ReadPixelData depends on the sizes, format, layout
    // and type that this call has just filled in.
    int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        result = stream->IsWriting() ? WritePixelData(stream, texture) : ReadPixelData(stream, texture);
    // Runs after a failed write as well. WritePixelData has put its payload back into the pending
    // data, and if that stayed, the next write would store these old pixels instead of reading the
    // GPU again.
    if (readBack) {
        texture->mRegionHeaders.ClearElements();
        texture->mPendingPixelData.clear();
    }
    return result;
}

int TextureSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The user data must be a String when it is given. Null changes nothing and still succeeds, as
    // in the two queries below.
    if (pUserData != nullptr)
        static_cast<K3Texture*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

int TextureLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The same answer for every texture: the object is not looked at.
    if (pUserData != nullptr)
        *static_cast<float*>(pUserData) = -1.0f;
    return eMetaOp_Succeed;
}

int TextureVramSize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        *static_cast<int32_t*>(pUserData) = int32_t(static_cast<K3Texture*>(pObj)->mMemory.mBytes);
    return eMetaOp_Succeed;
}

// 72: the default registration, then the texture object's own size as the resource's.
int TextureRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The size is set after the default registration, so it replaces a size given there, and it is
    // set even when that call failed. It covers the object itself and not the pixels or arrays it
    // holds.
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (pUserData != nullptr)
        static_cast<HandleObjectInfo*>(pUserData)->SetLoadedSize(sizeof(K3Texture));
    return result;
}

// 13: every streamable surface is loaded now.
int TextureLoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    // Blocks the calling thread until the streaming is finished; a caller that can wait for frames
    // to stream the surfaces does not need it.
    static_cast<K3Texture*>(pObj)->FinishStreaming();
    return eMetaOp_Succeed;
}

// 75: after the default pass, a texture read with surfaces to stream asks the global list.
int TextureSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    auto* texture = static_cast<K3Texture*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // ReadPixelData has just set the loaded count to 0, so the last test holds unless there is
    // nothing to stream. From then on the global list knows the texture, which is why the
    // destructor has it forgotten while its request count is above 0.
    if (result == eMetaOp_Succeed && stream != nullptr && stream->IsReading() && texture->mVersion != 0 &&
        texture->HasPayloadStream() && texture->mRegionHeaders.GetSize() > 0 &&
        texture->mNumSurfacesLoaded != texture->GetNumStreamableSurfaces())
        RenderFrame::QueueGlobalTextureRequest(texture, float(texture->mNumMipLevels));
    return result;
}

// 76: released as a render resource, after the GPU has finished with it.
int TextureUnload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    K3RenderResource::Destroy(static_cast<K3Texture*>(pObj));
    return eMetaOp_Succeed;
}

// A texture is not copied through its description.
struct TextureLifecycle {
    // When memory runs out the answer is null and not an exception.
    static void* Create() { return new (std::nothrow) K3Texture(); }
    // Deletes at once, unlike TextureUnload, so it falls to the destructor to tell the holders.
    static void Delete(void* pObj) { delete static_cast<K3Texture*>(pObj); }
    // Builds the texture in memory owned by the caller. Destroy is its counterpart: it runs the
    // destructor and leaves the memory to that owner.
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) K3Texture();
    }
    // Does nothing, so the target storage holds no texture afterwards.
    static void CopyConstruct(void*, const void*) {}
    static void Destroy(void* pObj) { static_cast<K3Texture*>(pObj)->~K3Texture(); }
    // The functions are matched by position, so their order here must be that of
    // MetaLifecycleTable.
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyConstruct, &Destroy, nullptr};
};

void DescribeTexture(MetaClassDescription* desc) {
    using T = K3Texture;
    // Static because the records become part of the type's description and must live as long as it
    // does. The sizes are exact, with members 0 to 31 and operations 0 to 8, so one more entry
    // needs a larger array.
    static MetaMemberRecord m[32];
    static MetaOperationEntry ops[9];
    // Sized from the tables, so a new name in a table needs no change here; AddNames checks that
    // the two agree.
    static MetaValueName formats[std::size(kSurfaceFormats)], layouts[std::size(kLayouts)], gammas[std::size(kGammas)],
        multisamples[std::size(kMultisamples)], usages[std::size(kUsages)], types[std::size(kTypes)],
        alphas[std::size(kAlphaModes)], colours[std::size(kColorModes)];
    desc->mpExt = "d3dtx";
    desc->AddFlags(kMetaClass_CacheSpecial);
    desc->mpLifecycle = &TextureLifecycle::kTable;
    MetaAddOperation(desc, ops[0], eMetaOperation_SetName, &TextureSetName);
    MetaAddOperation(desc, ops[1], eMetaOperation_GetLength, &TextureLength);
    MetaAddOperation(desc, ops[2], eMetaOperation_AddToChoreInst, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, ops[3], eMetaOperation_RegisterEmbedded, &TextureRegisterEmbedded);
    MetaAddOperation(desc, ops[4], eMetaOperation_LoadDependants, &TextureLoadDependants);
    // Serialize writes or reads the members and the pixel data; SerializeFinish then queues the
    // streaming of a texture just read. Both replace defaults that they still call themselves.
    MetaAddOperation(desc, ops[5], eMetaOperation_Serialize, &TextureSerialize);
    MetaAddOperation(desc, ops[6], eMetaOperation_SerializeFinish, &TextureSerializeFinish);
    MetaAddOperation(desc, ops[7], eMetaOperation_UnloadObject, &TextureUnload);
    MetaAddOperation(desc, ops[8], eMetaOperation_GetVideoMemorySize, &TextureVramSize);
    MetaMemberList l(desc);
    const auto Int = GetTypeDescription<int>();
    const auto UInt = GetTypeDescription<uint32_t>();
    // The order of these calls is the order in the file. A stored member put in between, moved or
    // removed shifts all that follows it, and textures already stored would no longer read.
    l.Add(m[0], "mVersion", KV_META_OFFSET_OF(T, mVersion), Int, kMetaMember_Marker20);
    l.Add(m[1], "mSamplerState", KV_META_OFFSET_OF(T, mSamplerState), GetTypeDescription<K3SamplerStateBlock>());
    l.Add(m[2], "mPlatform", KV_META_OFFSET_OF(T, mPlatform), GetTypeDescription<EnumPlatformType>());
    l.Add(m[3], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
    l.Add(m[4], "mImportName", KV_META_OFFSET_OF(T, mImportName), GetTypeDescription<String>());
    l.Add(m[5], "mImportScale", KV_META_OFFSET_OF(T, mImportScale), GetTypeDescription<float>());
    l.Add(m[6], "mToolProps", KV_META_OFFSET_OF(T, mToolProps), GetTypeDescription<ToolProps>(), kMetaMember_Marker20);
    l.Add(m[7], "mNumMipLevels", KV_META_OFFSET_OF(T, mNumMipLevels), UInt);
    l.Add(m[8], "mWidth", KV_META_OFFSET_OF(T, mWidth), UInt);
    l.Add(m[9], "mHeight", KV_META_OFFSET_OF(T, mHeight), UInt);
    l.Add(m[10], "mDepth", KV_META_OFFSET_OF(T, mDepth), UInt);
    l.Add(m[11], "mArraySize", KV_META_OFFSET_OF(T, mArraySize), UInt);
    // Add returns the record, and AddNames hangs the value names on it. The member stays an int,
    // so numbers without a name are not refused here; CheckRegion catches an unknown format once
    // there are pixels.
    AddNames(l.Add(m[12], "mSurfaceFormat", KV_META_OFFSET_OF(T, mSurfaceFormat), Int, kMetaMember_EnumValues), formats,
             kSurfaceFormats);
    AddNames(l.Add(m[13], "mTextureLayout", KV_META_OFFSET_OF(T, mTextureLayout), Int, kMetaMember_EnumValues), layouts,
             kLayouts);
    AddNames(l.Add(m[14], "mSurfaceGamma", KV_META_OFFSET_OF(T, mSurfaceGamma), Int, kMetaMember_EnumValues), gammas,
             kGammas);
    AddNames(l.Add(m[15], "mSurfaceMultisample", KV_META_OFFSET_OF(T, mSurfaceMultisample), Int, kMetaMember_EnumValues),
             multisamples, kMultisamples);
    AddNames(l.Add(m[16], "mResourceUsage", KV_META_OFFSET_OF(T, mResourceUsage), Int, kMetaMember_EnumValues), usages,
             kUsages);
    AddNames(l.Add(m[17], "mType", KV_META_OFFSET_OF(T, mType), Int, kMetaMember_EnumValues), types, kTypes);
    l.Add(m[18], "mSwizzle", KV_META_OFFSET_OF(T, mSwizzle), GetTypeDescription<RenderSwizzleParams>());
    l.Add(m[19], "mSpecularGlossExponent", KV_META_OFFSET_OF(T, mSpecularGlossExponent), GetTypeDescription<float>());
    l.Add(m[20], "mHDRLightmapScale", KV_META_OFFSET_OF(T, mHDRLightmapScale), GetTypeDescription<float>());
    l.Add(m[21], "mToonGradientCutoff", KV_META_OFFSET_OF(T, mToonGradientCutoff), GetTypeDescription<float>());
    AddNames(l.Add(m[22], "mAlphaMode", KV_META_OFFSET_OF(T, mAlphaMode), Int, kMetaMember_EnumValues), alphas,
             kAlphaModes);
    AddNames(l.Add(m[23], "mColorMode", KV_META_OFFSET_OF(T, mColorMode), Int, kMetaMember_EnumValues), colours,
             kColorModes);
    l.Add(m[24], "mUVOffset", KV_META_OFFSET_OF(T, mUVOffset), GetTypeDescription<Vector2>());
    l.Add(m[25], "mUVScale", KV_META_OFFSET_OF(T, mUVScale), GetTypeDescription<Vector2>());
    // These four are described but take no space in the file, so the array names below follow the
    // UV scale directly. Reading resets the three surface counters in ReadPixelData.
    l.Add(m[26], "mNumMipLevelsAllocated", KV_META_OFFSET_OF(T, mNumMipLevelsAllocated), UInt, kMetaMember_NotSerialized);
    l.Add(m[27], "mNumSurfacesRequested", KV_META_OFFSET_OF(T, mNumSurfacesRequested), UInt, kMetaMember_NotSerialized);
    l.Add(m[28], "mNumSurfacesRequired", KV_META_OFFSET_OF(T, mNumSurfacesRequired), UInt, kMetaMember_NotSerialized);
    l.Add(m[29], "mNumSurfacesLoaded", KV_META_OFFSET_OF(T, mNumSurfacesLoaded), UInt, kMetaMember_NotSerialized);
    l.Add(m[30], "mArrayFrameNames", KV_META_OFFSET_OF(T, mArrayFrameNames), GetTypeDescription<DCArray<Symbol>>());
    l.Add(m[31], "mToonRegions", KV_META_OFFSET_OF(T, mToonRegions), GetTypeDescription<DCArray<K3ToonGradientRegion>>(),
          kMetaMember_Marker20);
}

}  // namespace

// Groups the types by use: lightmaps and shadow maps give 5, bump and normal maps 4, detail maps
// 6, the standard type 3. Types without a case, such as the toon lookup (14), get 10, the same
// category that Create falls back to. Reading a texture applies this; Create does not look at the
// type.
int32_t K3Texture::GetMemoryCategoryForType(int32_t type) {
    switch (type) {
        case 1: case 9: case 10: case 17: case 31: case 32: case 33: case 34: return 5;
        case 2: case 3: case 20: case 22: return 4;
        case 8: case 11: case 29: case 30: return 6;
        case 15: return 3;
        case 19: return 9;
        case 24: return 7;
        default: return 10;
    }
}

MetaClassDescription* MetaTypeDescriptor<RenderSwizzleParams>::Get() {
    return MetaBuildDescription<RenderSwizzleParams>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[4];
        // Static like the records, so the names stay valid for as long as the description uses
        // them.
        static const char* const kNames[] = {"mSwizzle[0]", "mSwizzle[1]", "mSwizzle[2]", "mSwizzle[3]"};
        desc->mpLifecycle = &MetaStandardLifecycle<RenderSwizzleParams>::kTable;
        MetaMemberList members(desc);
        // The array is described as four separate byte members. Adding i to the offset is right
        // because an element is one byte.
        for (int i = 0; i < 4; ++i)
            members.Add(sMembers[i], kNames[i], int64_t(offsetof(RenderSwizzleParams, mSwizzle)) + i,
                        GetTypeDescription<uint8_t>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3ToonGradientRegion>::Get() {
    return MetaBuildDescription<K3ToonGradientRegion>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<K3ToonGradientRegion>::kTable;
        MetaMemberList members(desc);
        // Stored in this order: the colour, then the two floats.
        members.Add(sMembers[0], "mColor", offsetof(K3ToonGradientRegion, mColor), GetTypeDescription<Color>());
        members.Add(sMembers[1], "mSize", offsetof(K3ToonGradientRegion, mSize), GetTypeDescription<float>());
        members.Add(sMembers[2], "mGradientSize", offsetof(K3ToonGradientRegion, mGradientSize),
                    GetTypeDescription<float>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3Texture::StreamHeader>::Get() {
    using H = K3Texture::StreamHeader;
    return MetaBuildDescription<H>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<H>::kTable;
        MetaMemberList members(desc);
        // Three ints in the order in which they stand in the file. ReadPixelData reads this record
        // first and judges all three before it allocates.
        members.Add(sMembers[0], "mRegionCount", offsetof(H, mRegionCount), GetTypeDescription<int>());
        members.Add(sMembers[1], "mAuxDataCount", offsetof(H, mAuxDataCount), GetTypeDescription<int>());
        members.Add(sMembers[2], "mTotalDataSize", offsetof(H, mTotalDataSize), GetTypeDescription<int>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3Texture::RegionStreamHeader>::Get() {
    using H = K3Texture::RegionStreamHeader;
    return MetaBuildDescription<H>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[6];
        desc->mpLifecycle = &MetaStandardLifecycle<H>::kTable;
        MetaMemberList members(desc);
        // Six ints of 4 bytes make the 24 bytes by which ReadPixelData multiplies the region
        // count. A further member here would have to change that figure too, and would break
        // textures already stored.
        members.Add(sMembers[0], "mFaceIndex", offsetof(H, mFaceIndex), GetTypeDescription<int>());
        members.Add(sMembers[1], "mMipIndex", offsetof(H, mMipIndex), GetTypeDescription<int>());
        members.Add(sMembers[2], "mMipCount", offsetof(H, mMipCount), GetTypeDescription<int>());
        members.Add(sMembers[3], "mDataSize", offsetof(H, mDataSize), GetTypeDescription<int>());
        members.Add(sMembers[4], "mPitch", offsetof(H, mPitch), GetTypeDescription<int>());
        members.Add(sMembers[5], "mSlicePitch", offsetof(H, mSlicePitch), GetTypeDescription<int>());
    });
}

MetaClassDescription* MetaTypeDescriptor<K3Texture::AuxiliaryData>::Get() {
    using A = K3Texture::AuxiliaryData;
    return MetaBuildDescription<A>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<A>::kTable;
        MetaMemberList members(desc);
        // The symbol comes before the bytes. The least size of 16 bytes per entry in
        // ReadAuxiliaryData follows from these two members and must change with them.
        members.Add(sMembers[0], "mType", KV_META_OFFSET_OF(A, mType), GetTypeDescription<Symbol>());
        members.Add(sMembers[1], "mData", KV_META_OFFSET_OF(A, mData), GetTypeDescription<BinaryBuffer>());
    });
}

// Unlike the records above, the texture brings its own lifecycle table instead of the standard
// one, because it is not copied through its description.
MetaClassDescription* MetaTypeDescriptor<K3Texture>::Get() {
    return MetaBuildDescription<K3Texture>(&DescribeTexture);
}
