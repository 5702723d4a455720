/*
 * Checks how a K3Texture is stored: its members, region headers, side data and pixel payload, and
 * what reading makes of them. A sample texture and a hand-built byte image of its main section
 * describe the same content, so writing is compared with the bytes and reading is fed from them.
 * The two must change together, since several tests also patch the image at offsets counted back
 * from its end. Pixels travel apart from the members: they sit at the end of the stream's
 * remaining bytes and are loaded only on request. Further tests cover damaged input, type
 * descriptions, arrays and handles of the types used here, and unloading.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/types/EnumPlatformType.h"
#include "resource/handles/Handle.h"
#include "render/mesh/texture/K3Texture.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace k3_texture_layout_test {

using namespace layouttest;

namespace {

// A 4 x 2 RGBA8 texture with two mips: 16 x 2 bytes, then 8 x 1 bytes.
K3Texture* TwoMips() {
    // The caller owns the result and hands it back through K3RenderResource::Destroy.
    auto* texture = new K3Texture;
    texture->mName = "tile.d3dtx";  // platform ePlatform_PC and type eTxStandard by default
    texture->mNumMipLevels = 2;
    texture->mWidth = 4;
    texture->mHeight = 2;
    // Format 10 takes four bytes a texel, so a row of mip 0 is 4 x 4 = 16 bytes and a row of mip 1
    // is 2 x 4 = 8.
    texture->mSurfaceFormat = 10;
    texture->mAlphaMode = 2;
    texture->mColorMode = 0;
    texture->mUVScale = Vector2(2.0f, 1.0f);
    texture->mArrayFrameNames.AddElement(Symbol("frame"));
    K3ToonGradientRegion* region = texture->mToonRegions.AddElement();
    region->mColor = Color(1.0f, 0.5f, 0.0f, 1.0f);
    region->mSize = 0.25f;
    texture->mRegionHeaders.AddElement({0, 1, 1, 8, 8, 8});     // mip 1 first
    texture->mRegionHeaders.AddElement({0, 0, 1, 32, 16, 32});
    // 8 bytes for mip 1 plus 32 for mip 0, in the order of the region headers. The rising values
    // would reveal a shifted or reordered payload.
    for (int i = 0; i < 40; ++i)
        texture->mPendingPixelData.push_back(uint8_t(i));
    return texture;
}

// The members and the stream and region headers as the tables give them.
Bytes TwoMipsMain(int32_t version) {
    // A block's leading size counts its own four bytes: a four-byte member gives 8, and the
    // ten-character name gives 4 + 4 for its length + 10 = 18.
    ByteWriter out;
    out.I32(version);                               // mVersion
    out.I32(8).U32(0x111);                          // mSamplerState in its block
    out.I32(8).I32(2);                              // mPlatform in its block: ePlatform_PC
    out.I32(8 + 10).Str("tile.d3dtx");              // mName in its block
    out.I32(8).Str("");                             // mImportName in its block
    out.F32(1.0f);                                  // mImportScale
    out.U8('0');                                    // mToolProps: never has props
    out.U32(2).U32(4).U32(2).U32(1).U32(1);         // mips, width, height, depth, array size
    out.I32(10).I32(0).I32(-1).I32(0).I32(0);       // format, layout, gamma, multisample, usage
    out.I32(15);                                    // mType eTxStandard
    out.I32(8).U8(0).U8(1).U8(2).U8(3);             // mSwizzle in its block
    out.F32(8.0f).F32(6.0f).F32(-1.0f);             // gloss, HDR scale, toon cutoff: the defaults
    out.I32(2).I32(0);                              // mAlphaMode, mColorMode
    out.F32(0.0f).F32(0.0f).F32(2.0f).F32(1.0f);    // mUVOffset, mUVScale
    // The size covers itself, the element count and one eight-byte CRC: 4 + 4 + 8 = 16. The region
    // array below follows the same sum with six floats: 4 + 4 + 24 = 32.
    out.I32(8 + 8).I32(1).U64(Symbol("frame").GetCRC());          // mArrayFrameNames
    out.I32(8 + 24).I32(1);                                       // mToonRegions: one region,
    out.F32(1.0f).F32(0.5f).F32(0.0f).F32(1.0f).F32(0.25f).F32(0.0f);  //   colour, size, gradient
    // Region count, auxiliary count and pixel byte count. These 12 bytes and the two 24-byte
    // regions end the image, which is why other tests find the header at size - 48 - 12.
    out.I32(2).I32(0).I32(40);                                    // stream header
    out.I32(0).I32(1).I32(1).I32(8).I32(8).I32(8);                // region: mip 1
    out.I32(0).I32(0).I32(1).I32(32).I32(16).I32(32);             // region: mip 0
    return out.Get();
}

class K3TextureLayout : public StoredLayoutTest {};

}  // namespace

// Writes the sample, compares it with the expected bytes, then reads it back from an image whose
// version differs, to show that writing sets the version while reading keeps the stored one.
TEST_F(K3TextureLayout, MembersAndPixelDataMatchTheTables) {
    K3Texture* texture = TwoMips();
    texture->mVersion = 3;  // written as 9 whatever it was
    const StreamImage image = WriteImage(*texture);
    EXPECT_EQ(texture->mVersion, 9);
    EXPECT_EQ(image.mMain, TwoMipsMain(9));
    Bytes pixels;
    for (int i = 0; i < 40; ++i)
        pixels.push_back(uint8_t(i));
    // Guards the iterator arithmetic below, which steps back 40 bytes from the end.
    ASSERT_GE(image.mRest.size(), 40u);
    EXPECT_EQ(Bytes(image.mRest.end() - 40, image.mRest.end()), pixels);  // the payload
    EXPECT_STREQ(GetTypeDescription<K3Texture>()->mpExt, "d3dtx");

    auto* read = new K3Texture;
    // Only the main section is exchanged, for one that says version 7; the payload is still the
    // one written above.
    ASSERT_EQ(ReadBytes(*read, image.With(TwoMipsMain(7))), eMetaOp_Succeed);
    EXPECT_EQ(read->mVersion, 7);
    EXPECT_EQ(read->mName, String("tile.d3dtx"));
    EXPECT_EQ(read->mPlatform.mVal, 2);
    EXPECT_EQ(read->mNumMipLevels, 2u);
    EXPECT_EQ(read->mSurfaceFormat, 10);
    EXPECT_EQ(read->mUVScale, Vector2(2.0f, 1.0f));
    ASSERT_EQ(read->mArrayFrameNames.GetSize(), 1);
    EXPECT_EQ(read->mArrayFrameNames[0], Symbol("frame"));
    ASSERT_EQ(read->mToonRegions.GetSize(), 1);
    EXPECT_EQ(read->mToonRegions[0].mSize, 0.25f);
    ASSERT_EQ(read->mRegionHeaders.GetSize(), 2);
    EXPECT_EQ(read->mRegionHeaders[1].mPitch, 16);
    // No pixel is read with the texture: it keeps a window on its payload.
    EXPECT_TRUE(read->mPendingPixelData.empty());
    // Must hold before the stream pointer is used on the next line.
    ASSERT_TRUE(read->HasPayloadStream());
    EXPECT_EQ(read->mpRegionStream->GetSize(), 40u);
    // Loading on request fills mPendingPixelData from the window, and the bytes must equal those
    // the sample was written from.
    ASSERT_TRUE(read->LoadPendingPixels());
    EXPECT_EQ(read->mPendingPixelData, pixels);
    K3RenderResource::Destroy(read);
    K3RenderResource::Destroy(texture);
}

// Side data lengthens the main section behind the last region header and raises a count in the
// stream header. The expected image is therefore the plain one with that count patched and one
// block appended.
TEST_F(K3TextureLayout, SideDataIsOneBlockAfterTheRegionHeaders) {
    K3Texture* texture = TwoMips();
    texture->mAuxData.resize(1);
    texture->mAuxData[0].mType = Symbol("lut");
    const uint8_t bytes[3] = {7, 8, 9};
    ASSERT_TRUE(texture->mAuxData[0].mData.SetData(3, bytes, 8));
    Bytes main = TwoMipsMain(9);
    const int32_t one = 1;
    // Size - 60 is the start of the stream header, and 4 more skips the region count.
    std::memcpy(main.data() + main.size() - 48 - 12 + 4, &one, 4);  // the header's mAuxDataCount
    ByteWriter aux;
    // The outer block holds its own size (4), the type's CRC (8) and the data's block (11), 23 in
    // total. The inner 11 is its size (4), the byte count (4) and three bytes.
    aux.I32(4 + 8 + 11).U64(Symbol("lut").GetCRC());  // the block, then the entry's mType
    aux.I32(11).I32(3).U8(7).U8(8).U8(9);              // mData in its member block
    main.insert(main.end(), aux.Get().begin(), aux.Get().end());
    const StreamImage image = WriteImage(*texture);
    EXPECT_EQ(image.mMain, main);

    auto* read = new K3Texture;
    ASSERT_EQ(ReadBytes(*read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read->mAuxData.size(), 1u);
    EXPECT_EQ(read->mAuxData[0].mType, Symbol("lut"));
    ASSERT_EQ(read->mAuxData[0].mData.mDataSize, 3);
    EXPECT_EQ(std::memcmp(read->mAuxData[0].mData.mpData, bytes, 3), 0);
    ASSERT_TRUE(read->LoadPendingPixels());  // the payload still follows the side data
    EXPECT_EQ(read->mPendingPixelData.size(), 40u);
    K3RenderResource::Destroy(read);
    K3RenderResource::Destroy(texture);
}

TEST_F(K3TextureLayout, RowsArePaddedToFourBytesAndIncompleteTexturesAreNotWritten) {
    { // A 3 x 2 RG8 region: rows of 6 bytes are written as rows of 8.
        auto* texture = new K3Texture;
        // Three texels of two bytes give a pitch of 6, and two such rows give 12 bytes.
        texture->mRegionHeaders.AddElement({0, 0, 1, 12, 6, 12});
        for (int i = 1; i <= 12; ++i)
            texture->mPendingPixelData.push_back(uint8_t(i));
        const StreamImage image = WriteImage(*texture);
        // The two zeros after each row are the padding: 6 rounds up to 8, so the payload grows
        // from 12 to 16 bytes.
        const Bytes padded = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        ASSERT_GE(image.mRest.size(), 16u);
        EXPECT_EQ(Bytes(image.mRest.end() - 16, image.mRest.end()), padded);
        // Writing also changes the texture in memory: its header now describes the padded rows.
        EXPECT_EQ(texture->mRegionHeaders[0].mPitch, 8);
        EXPECT_EQ(texture->mRegionHeaders[0].mDataSize, 16);
        K3RenderResource::Destroy(texture);
    }
    { // Two mips but one region: answers 2, nothing written.
        auto* texture = new K3Texture;
        // Two mips call for two regions, so the single one added next leaves the texture
        // incomplete.
        texture->mNumMipLevels = 2;
        texture->mRegionHeaders.AddElement({0, 0, 1, 4, 4, 4});
        texture->mPendingPixelData.assign(4, 0);
        int answer = 0;
        WriteImage(*texture, &answer);
        EXPECT_EQ(answer, eMetaOp_NotHandled);
        K3RenderResource::Destroy(texture);
    }
}

// Damages one four-byte field at a time in an otherwise good image. The read has to fail with a
// message that names the problem, and the half-read texture must still be destroyable.
TEST_F(K3TextureLayout, BadPixelDataFailsCleanly) {
    K3Texture* texture = TwoMips();
    const StreamImage image = WriteImage(*texture);
    // Offset of the stream header: the image ends with this 12-byte header and two regions of 24
    // bytes.
    const size_t header = TwoMipsMain(9).size() - 48 - 12;
    // mOffset is a byte position in the main section, mValue replaces the four bytes there, and
    // mpMessage is a piece of the console text the read must leave.
    struct Case {
        const char* mpWhat;
        size_t mOffset;
        int32_t mValue;
        const char* mpMessage;
    };
    // From the header, +4 is the auxiliary count, +8 the pixel byte count, +12 the first region
    // and +36 the second. Inside a region, +4 is the mip, +12 the size and +16 the pitch. A pitch
    // of 20 makes the second row of mip 0 end at 20 + 16 = 36, beyond its 32 bytes. A pixel count
    // of 20 is too small for regions of 8 + 32 = 40.
    const Case cases[] = {
        {"region count beyond the data", header, 1 << 28, "regions for its 2 surfaces"},
        {"negative region count", header, -1, "regions for its 2 surfaces"},
        {"more regions than surfaces", header, 3, "regions for its 2 surfaces"},
        {"pixel data beyond the payload", header + 8, 1 << 30, "only"},
        {"regions larger than the pixel data", header + 8, 20, "more than its 20 bytes"},
        {"auxiliary count beyond the data", header + 4, 1 << 28, "auxiliary blocks, more than"},
        {"negative auxiliary count", header + 4, -1, "auxiliary blocks"},
        {"first region not the smallest mip", header + 12 + 4, 0, "is not surface 0 of mip 1"},
        {"face index past the faces", header + 12, 1, "is not surface 0 of mip 1"},
        {"region of two surfaces", header + 12 + 8, 2, "2 surfaces"},
        {"pitch shorter than a row", header + 36 + 16, 8, "reach"},
        {"rows past the region's bytes", header + 36 + 16, 20, "reach 36 of its 32 bytes"},
        {"region size below zero", header + 12 + 12, -8, "-8 bytes"},
        {"width past the limits", 4 + 8 + 8 + 18 + 12 + 4 + 1 + 4, 1 << 20, "beyond this build's limits"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps the damage of one from reaching the next.
        Bytes main = TwoMipsMain(9);
        std::memcpy(main.data() + c.mOffset, &c.mValue, 4);
        ConsoleCapture console;
        auto* read = new K3Texture;
        EXPECT_EQ(ReadBytes(*read, image.With(main)), eMetaOp_Fail) << c.mpWhat;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpWhat;
        // A damaged count must not size the array: even for 1 << 28 regions, no room beyond the
        // two valid ones may be reserved.
        EXPECT_LE(read->mRegionHeaders.GetCapacity(), 2) << c.mpWhat;
        K3RenderResource::Destroy(read);
    }
    { // Truncated inside the members.
        ConsoleCapture console;
        auto* read = new K3Texture;
        EXPECT_EQ(ReadBytes(*read, image.Truncated(40)), eMetaOp_Fail);
        K3RenderResource::Destroy(read);
    }
    K3RenderResource::Destroy(texture);
}

// Differs from a valid name only in case, so the second conversion shows that matching is
// case-sensitive.
TEST_F(K3TextureLayout, PlatformNamesMatchExactly) {
    EnumPlatformType platform;
    String text("ePlatform_PC");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &platform, GetTypeDescription<EnumPlatformType>(), nullptr,
                                &text),
              eMetaOp_Succeed);
    EXPECT_EQ(platform.mVal, 2);
    String lower("eplatform_pc");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &platform, GetTypeDescription<EnumPlatformType>(), nullptr,
                                &lower),
              eMetaOp_Fail);
    // Masking and comparing with the same value requires both bits to be set, not just one of
    // them.
    EXPECT_EQ(GetTypeDescription<EnumPlatformType>()->GetFlags() & 0x8008u, 0x8008u);
    // Value lists run from the last value named to the first.
    const MetaMemberRecord* type = GetTypeDescription<K3Texture>()->FindMember("mType");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->mpFirstValueName->mpName, "eTxPrefilteredEnvCubeMapHDRScaled");
    EXPECT_EQ(type->mFlags & 0x40u, 0x40u);
}

// Walks the member lists of two array types in order, so a reordered or renamed member fails here.
TEST_F(K3TextureLayout, ContainerAndHandleInstancesOfTheTexture) {
    for (MetaClassDescription* array : {GetTypeDescription<DCArray<K3ToonGradientRegion>>(),
                                        GetTypeDescription<DCArray<Symbol>>()}) {
        EXPECT_EQ(array->GetFlags() & 0x100u, 0x100u);
        const MetaMemberRecord* member = array->mpFirstMember;
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, "Baseclass_ContainerInterface");
        ASSERT_NE(member->mpNextMember, nullptr);
        EXPECT_STREQ(member->mpNextMember->mpName, "mSize");
        ASSERT_NE(member->mpNextMember->mpNextMember, nullptr);
        EXPECT_STREQ(member->mpNextMember->mpNextMember->mpName, "mCapacity");
    }
    MetaClassDescription* handle = GetTypeDescription<Handle<K3Texture>>();
    EXPECT_EQ(handle->GetFlags() & 0x20004u, 0x20004u);
    ASSERT_NE(handle->mpFirstMember, nullptr);
    EXPECT_STREQ(handle->mpFirstMember->mpName, "Baseclass_HandleBase");
    { // Arrays of toon regions serialise and compare through their elements.
        DCArray<K3ToonGradientRegion> regions;
        regions.AddElement()->mSize = 0.5f;
        const StreamImage image = WriteImage(regions);
        DCArray<K3ToonGradientRegion> read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
        ASSERT_EQ(read.GetSize(), 1);
        EXPECT_EQ(read[0].mSize, 0.5f);
        EXPECT_TRUE(MetaEqual(read, regions));
        // Changes one field inside the element while the sizes stay equal, so the comparison has
        // to look into the elements to notice.
        read[0].mGradientSize = 1.0f;
        EXPECT_FALSE(MetaEqual(read, regions));
    }
}

// Follows one texture from registration to release. The unload at the end frees it, so there is no
// Destroy call here and adding one would release it twice.
TEST_F(K3TextureLayout, RegistrationResidencyAndUnload) {
    MetaClassDescription* type = GetTypeDescription<K3Texture>();
    auto* texture = new K3Texture;
    // Nothing to stream: operation 13 finishes at once.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, texture, type, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_TRUE(texture->IsStreamingComplete());

    HandleBase handle = HandleObjectCache::Get()->AddGeneratedObject(texture, type, Symbol("tile.d3dtx"), true);
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegisterEmbedded, texture, type, nullptr, handle.GetHandleObjectInfo()),
              eMetaOp_Succeed);
    // Rounds up to whole kilobytes: 1025 bytes would count as 2.
    EXPECT_EQ(handle.GetHandleObjectInfo()->mSizeKB, (sizeof(K3Texture) + 1023) / 1024);
    // The handle lets go before the unload below, so it does not refer to the texture while that
    // is released.
    handle.Clear();
    // Unloading releases the texture as a render resource (at once without a render thread).
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_UnloadObject, texture, type, nullptr, nullptr), eMetaOp_Succeed);
}

}  // namespace k3_texture_layout_test
