// The game-data tool's sprite-sheet and overlay sources.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <vector>

#include "OverlaySource.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace overlay_source_test {

namespace {

// Gives each test its own handle cache, because the built sheets and overlays refer to textures,
// sprites, fonts and chores through handles. The tests supply no such resources, so they compare
// the names the handles carry and not loaded objects.
class OverlaySource : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterResourceOperations();
        // A fatal failure here makes gtest skip the test body, so no test runs without its cache.
        // TearDown still runs.
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override { HandleObjectCache::Destroy(); }
};

}  // namespace

TEST_F(OverlaySource, SheetsAndOverlaysReadEveryStatement) {
    ParticleSprite sheet;
    std::string error;
    // The text also holds what the parser must pass over: a comment line with an apostrophe, one
    // CRLF line end among plain ones, and an empty line. The carriage return follows the second
    // number of 'cells', so it must not count as part of that number.
    ASSERT_TRUE(BuildSpriteSheetFromText("# the title's logo\n"
                                         "texture logo.d3dtx\n"
                                         "cells 2 1\r\n"
                                         "size 0.25 0.5\n"
                                         "blend Alpha Test\n"
                                         "\n"
                                         "animation spin 0 2\n",
                                         sheet, &error))
        << error;
    EXPECT_EQ(sheet.mhTexture[0].GetObjectName(), Symbol("logo.d3dtx"));
    EXPECT_EQ(sheet.mTextureX, 2);
    EXPECT_EQ(sheet.mTextureY, 1);
    EXPECT_EQ(sheet.mSpriteSize, Vector2(0.25f, 0.5f));
    // The mode's name has a space in it, so 'blend' has to take both words; "Alpha" alone is a
    // different mode with the value 1.
    EXPECT_EQ(sheet.mBlendMode.mVal, 3);
    ASSERT_EQ(sheet.mAnimations.GetSize(), 1);
    // The two numbers are the first cell and the cell count. 0 and 2 use up the 2 x 1 grid
    // exactly, so this is the longest animation the sheet can hold.
    EXPECT_EQ(sheet.mAnimations[0], (ParticleSprite::Animation{Symbol("spin"), 0, 2}));

    K3OverlayData overlay;
    // The second sprite uses the same sheet but has no modifier lines, so it shows the defaults:
    // speed 1 and no loop.
    ASSERT_TRUE(BuildOverlayFromText("background title.d3dtx\n"
                                     "min_display_time 2\n"
                                     "fade_time 0.25\n"
                                     "sprite logo logo.sprite 0.4 0.1\n"
                                     "  size 1 2\n"
                                     "  animation spin\n"
                                     "  speed 3\n"
                                     "  loop\n"
                                     "sprite still logo.sprite 0 0\n"
                                     "text title default.font 0.25 0.75 Play  host\n",
                                     overlay, &error))
        << error;
    EXPECT_EQ(overlay.mParams.mhBackgroundTexture.GetObjectName(), Symbol("title.d3dtx"));
    EXPECT_EQ(overlay.mParams.mMinDisplayTime, 2.0f);
    EXPECT_EQ(overlay.mParams.mFadeTime, 0.25f);
    ASSERT_EQ(overlay.mSpriteObjects.GetSize(), 2);
    const K3OverlaySpriteParams& logo = overlay.mSpriteObjects[0].mParams;
    EXPECT_EQ(overlay.mSpriteObjects[0].mName, Symbol("logo"));
    EXPECT_EQ(logo.mhSprite.GetObjectName(), Symbol("logo.sprite"));
    EXPECT_EQ(logo.mInitialPosition, Vector2(0.4f, 0.1f));
    EXPECT_EQ(logo.mSize, Vector2(1.0f, 2.0f));
    EXPECT_EQ(logo.mAnimation, Symbol("spin"));
    EXPECT_EQ(logo.mAnimationSpeed, 3.0f);
    EXPECT_TRUE(logo.mFlags.Test(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop));
    const K3OverlaySpriteParams& still = overlay.mSpriteObjects[1].mParams;
    EXPECT_EQ(still.mAnimationSpeed, 1.0f) << "the modifiers change the sprite above them only";
    EXPECT_FALSE(still.mFlags.Test(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop));
    ASSERT_EQ(overlay.mTextObjects.GetSize(), 1);
    // The two spaces matter: a parser that split the line into words and joined them with single
    // spaces would fail here.
    EXPECT_EQ(overlay.mTextObjects[0].mParams.mText, String("Play  host")) << "the rest of the line, as written";
    EXPECT_EQ(overlay.mTextObjects[0].mParams.mhFont.GetObjectName(), Symbol("default.font"));
    EXPECT_EQ(overlay.mTextObjects[0].mParams.mInitialPosition, Vector2(0.25f, 0.75f));
}

// Each bad source is refused with its line named.
TEST_F(OverlaySource, BadStatementsAreRefusedWithTheirLine) {
    const struct {
        bool mbSheet;
        const char* mpText;
        const char* mpError;
    } cases[] = {
        {true, "cells 0 2\n", "line 1"},
        {true, "cells 4 -1\n", "line 1"},
        {true, "cells 2 2\nsize 1\n", "line 2"},
        {true, "blend alpha\n", "no blend mode named 'alpha'"},
        {true, "animation spin 0 0\n", "line 1"},
        {true, "cells 2 1\nanimation spin 1 2\n", "runs past"},
        {true, "colour red\n", "unknown statement 'colour'"},
        {false, "loop\n", "before any sprite"},
        {false, "sprite a b.sprite x 0\n", "not a number pair"},
        {false, "fade_time -1\n", "line 1"},
        {false, "text title default.font 0 0\n", "'text' takes"},
    };
    // The message and both targets are new in each round, so nothing left by one refused source
    // can make the next row pass.
    for (const auto& c : cases) {
        std::string error;
        ParticleSprite sheet;
        K3OverlayData overlay;
        const bool built = c.mbSheet ? BuildSpriteSheetFromText(c.mpText, sheet, &error)
                                     : BuildOverlayFromText(c.mpText, overlay, &error);
        // EXPECT lets the remaining rows run after a failure, and the printed source tells which
        // row it was.
        EXPECT_FALSE(built) << c.mpText;
        EXPECT_NE(error.find(c.mpError), std::string::npos) << c.mpText << ": " << error;
    }
}

// A chore statement names a chore only once the chore type is described; before, the tool
// refuses it. Other tests of this runner may describe the type first, so the case checks the
// answer that fits the registry it finds.
TEST_F(OverlaySource, ChoreStatementFollowsTheChoreType) {
    std::string error;
    K3OverlayData overlay;
    const bool built = BuildOverlayFromText("chore title.chore\n", overlay, &error);
    if (MetaClassDescription::FindBySymbol(Symbol("Chore")) == nullptr) {
        EXPECT_FALSE(built);
        EXPECT_NE(error.find("chores are not known"), std::string::npos) << error;
    } else {
        ASSERT_TRUE(built) << error;
        EXPECT_EQ(overlay.mParams.mhChore.GetObjectName(), Symbol("title.chore"));
    }
}

// A PNG picture becomes an RGBA8 texture of one mip whose one region holds the rows; a file
// that is no PNG picture is refused.
TEST_F(OverlaySource, PicturesBecomeTextures) {
    const std::string path = ::testing::TempDir() + "overlay_source_picture.png";
    // Two rows of three RGBA pixels. The blue pixel has alpha 0 and must keep its colour, so
    // multiplying colour by alpha would show up. The second row's bytes all differ, so swapped
    // channels or pixels would too.
    const uint8_t pixels[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                       1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11, 12};
    // libpng's simplified interface needs the struct zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, the second for a row stride worked out from
    // the width, which fits the unpadded array.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr));
    K3Texture texture;
    std::string error;
    ASSERT_TRUE(BuildTextureFromPng(path, "picture.d3dtx", texture, &error)) << error;
    EXPECT_EQ(texture.mName, String("picture.d3dtx"));
    EXPECT_EQ(texture.mWidth, 3u);
    EXPECT_EQ(texture.mHeight, 2u);
    EXPECT_EQ(texture.mNumMipLevels, 1u);
    EXPECT_EQ(texture.mSurfaceFormat, 10);
    ASSERT_EQ(texture.mRegionHeaders.GetSize(), 1);
    // A row is 3 pixels of 4 bytes, 12 in all without padding; two rows make the 24 bytes of the
    // region.
    EXPECT_EQ(texture.mRegionHeaders[0].mPitch, 12);
    EXPECT_EQ(texture.mRegionHeaders[0].mDataSize, 24);
    EXPECT_EQ(texture.mPendingPixelData, std::vector<uint8_t>(pixels, pixels + sizeof(pixels)));

    // Opening with "wb" empties the PNG written above, but the path keeps its extension. The
    // refusal must therefore come from the contents and not from the file name.
    std::FILE* text = std::fopen(path.c_str(), "wb");
    ASSERT_NE(text, nullptr);
    std::fputs("not a picture", text);
    // Closing flushes the text to the file before the builder opens it.
    std::fclose(text);
    K3Texture refused;
    EXPECT_FALSE(BuildTextureFromPng(path, "picture.d3dtx", refused, &error));
    EXPECT_NE(error.find("not a readable PNG"), std::string::npos) << error;
    std::remove(path.c_str());
}

}  // namespace overlay_source_test
