// The game-data tool's lookup texture sources: fixed-seed noise and the tetrahedral face
// lookup become RGBA8 textures of one mip; statements it does not know are refused by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LookupTextureSource.h"
#include "render/mesh/texture/K3Texture.h"

namespace lookup_texture_source_test {

TEST(LookupTextureSource, NoiseFromItsSeed) {
    K3Texture texture;
    std::string error;
    ASSERT_TRUE(BuildLookupTextureFromText("# noise\nkind random\nsize 4 2\nseed 20260117\n", "random_lookup.d3dtx",
                                           texture, &error))
        << error;
    EXPECT_EQ(texture.mName, String("random_lookup.d3dtx"));
    EXPECT_EQ(texture.mWidth, 4u);
    EXPECT_EQ(texture.mHeight, 2u);
    EXPECT_EQ(texture.mNumMipLevels, 1u);
    EXPECT_EQ(texture.mSurfaceFormat, 10);
    ASSERT_EQ(texture.mRegionHeaders.GetSize(), 1);
    EXPECT_EQ(texture.mRegionHeaders[0].mPitch, 16);
    EXPECT_EQ(texture.mRegionHeaders[0].mDataSize, 32);
    ASSERT_EQ(texture.mPendingPixelData.size(), 32u);
    // The top bytes of xorshift32 (13, 17, 5) from 20260117.
    const std::vector<uint8_t> first(texture.mPendingPixelData.begin(), texture.mPendingPixelData.begin() + 8);
    EXPECT_EQ(first, (std::vector<uint8_t>{23, 239, 106, 40, 110, 60, 235, 21}));
}

// Texel (x, y) of a 64 x 64 lookup looks along the octahedral direction of its centre: the
// centre straight ahead (+z, face 0), the corners straight behind (face 1), the left and right
// of the middle row's upper half sideways (faces 2 and 3).
TEST(LookupTextureSource, TetrahedralFacesByDirection) {
    K3Texture texture;
    std::string error;
    ASSERT_TRUE(BuildLookupTextureFromText("kind tetrahedral\nsize 64 64\n", "tetrahedral_lookup.d3dtx", texture, &error))
        << error;
    const auto texel = [&texture](int x, int y) { return &texture.mPendingPixelData[size_t((y * 64 + x) * 4)]; };
    struct Case {
        int mX, mY;
        uint8_t mRed;
    };
    for (const Case& c : {Case{32, 32, 0}, Case{0, 0, 85}, Case{63, 63, 85}, Case{7, 39, 170}, Case{56, 39, 255}}) {
        EXPECT_EQ(texel(c.mX, c.mY)[0], c.mRed) << c.mX << ", " << c.mY;
        EXPECT_EQ(texel(c.mX, c.mY)[3], 255);
    }
    EXPECT_EQ(texel(56, 39)[1], 249);  // x of (0.766, 0.234, 0) normalised: 0.956
}

TEST(LookupTextureSource, RefusesWhatItCannotMake) {
    struct Case {
        const char* mpText;
        const char* mpError;
    };
    const Case cases[] = {
        {"size 4 4\n", "no \"kind random\" or \"kind tetrahedral\""},
        {"kind marble\nsize 4 4\n", "line 1: not a lookup statement: kind marble"},
        {"kind random\nsize 0 4\n", "a size of 0 x 4 (1 to 1024 a side)"},
        {"kind random\nsize 2048 4\n", "a size of 2048 x 4"},
        {"kind random\nsize 4 4\nseed 0\n", "line 3: not a lookup statement"},
        {"kind random\nsize 4 4 4\n", "line 2: not a lookup statement"},
        {"kind random\ncolour red\n", "line 2: not a lookup statement: colour red"},
    };
    for (const Case& test : cases) {
        K3Texture texture;
        std::string error;
        EXPECT_FALSE(BuildLookupTextureFromText(test.mpText, "bad.d3dtx", texture, &error)) << test.mpText;
        EXPECT_NE(error.find(test.mpError), std::string::npos) << test.mpText << " gave: " << error;
        EXPECT_TRUE(texture.mPendingPixelData.empty()) << test.mpText;
    }
}

}  // namespace lookup_texture_source_test
