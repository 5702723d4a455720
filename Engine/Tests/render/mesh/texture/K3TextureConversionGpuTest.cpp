// Texture copies and converting locks on the Vulkan device (lavapipe): a GPU-only texture is read
// back through a staging copy, and texels written in another format arrive in the texture's own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/screen/DrawTestSupport.h"

namespace textureconversiongputest {

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The texels of mip 0 as `format`, read through a converting lock.
std::vector<uint8_t> ReadAs(K3Texture& texture, int32_t format, uint32_t bytesPerTexel) {
    K3TextureLockParams params;
    params.mSurfaceFormat = format;
    params.mbReadContents = 1;
    K3TextureLockResult locked;
    if (!texture.LockSurface(&locked, params, true))
        return {};
    std::vector<uint8_t> texels;
    for (uint32_t row = 0; row < locked.mBlockRows; ++row) {
        const auto* p = static_cast<const uint8_t*>(locked.mpData) + size_t(row) * locked.mRowPitch;
        texels.insert(texels.end(), p, p + locked.mBlocksPerRow * bytesPerTexel);
    }
    texture.UnlockSurface(&locked);
    return texels;
}

}  // namespace textureconversiongputest

class TextureConversionGpu : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&textureconversiongputest::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
    }
    void TearDown() override {
        mpServices.reset();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
};

TEST_F(TextureConversionGpu, GpuTexturesAreReadBackAndConvertedBothWays) {
    using textureconversiongputest::ReadAs;
    K3Texture texture;
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = 2;
    desc.mHeight = 2;
    ASSERT_TRUE(texture.Create(desc));
    // Written as ARGB8 (bytes B, G, R, A): the texture holds them as R, G, B, A.
    const uint8_t bgra[16] = {0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF, 0x80,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x40, 0x40, 0x00};
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_ARGB8;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    ASSERT_TRUE(texture.LockSurface(&locked, params, true));
    for (uint32_t row = 0; row < 2; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.mpData) + row * locked.mRowPitch, bgra + row * 8, 8);
    texture.UnlockSurface(&locked);

    EXPECT_EQ(ReadAs(texture, eSurface_RGBA8, 4),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x40,
                                    0x40, 0x00}));
    // 0.3 x 0x10 + 0.59 x 0x20 + 0.11 x 0x30 = 28.96; pure red 76.5; white 255; grey 64.
    EXPECT_EQ(ReadAs(texture, eSurface_L8, 1), (std::vector<uint8_t>{29, 77, 255, 64}));

    // A copy is a GPU texture of its own with the same texels; converted, it keeps them.
    K3Texture copy(texture);
    ASSERT_TRUE(copy.HasPlatformTexture());
    EXPECT_EQ(ReadAs(copy, eSurface_RGBA8, 4), ReadAs(texture, eSurface_RGBA8, 4));
    ASSERT_TRUE(copy.ConvertFormat(eSurface_ARGB4));
    EXPECT_EQ(copy.mSurfaceFormat, eSurface_ARGB4);
    // a 15, r 1, g 2, b 3: the word 0xF123.
    const std::vector<uint8_t> packed = ReadAs(copy, eSurface_ARGB4, 2);
    ASSERT_EQ(packed.size(), 8u);
    EXPECT_EQ(packed[0], 0x23);
    EXPECT_EQ(packed[1], 0xF1);
}
