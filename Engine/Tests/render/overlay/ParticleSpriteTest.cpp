/*
 * Checks a sprite sheet's cell and animation lookups, the text names of blend modes, and the
 * stored form of a whole sheet. The stored form is checked from two sides: one helper builds a
 * sheet in memory and the other spells out the bytes it must become. The layout test compares the
 * two, reads the bytes back, and then spoils one number in them to see the read refused. The two
 * helpers describe the same sheet, so a change to one needs the same change in the other.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/EnumBase.h"
#include "render/overlay/ParticleSprite.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace particle_sprite_test {

using namespace layouttest;

namespace {

class ParticleSpriteLayout : public StoredLayoutTest {};

// The caller owns the sheet and deletes it. Its grid, size and blend mode differ from a new
// sheet's defaults, so a member lost in writing or reading would be noticed.
ParticleSprite* WalkingSheet() {
    auto* sprite = new ParticleSprite;
    sprite->mName = "s";
    sprite->mhTexture[0].SetObject(Symbol("sheet.d3dtx"));
    sprite->mTextureX = 4;
    sprite->mTextureY = 2;
    sprite->mSpriteSize = Vector2(0.5f, 0.25f);
    sprite->mBlendMode.mVal = BlendMode::eBlendMode_Add;
    *sprite->mAnimations.AddElement() = {Symbol("walk"), 2, 3};
    return sprite;
}

// A block's size counts its own 4 bytes: the name takes 4 for the size, 4 for the length and 1 for
// the letter, which is 9. The animations take 4 for the size, 4 for the count and 16 for the one
// entry. The grid and the sprite size have no block. Only the cells across can be varied, for the
// refused reads.
Bytes WalkingSheetMain(int32_t across) {
    ByteWriter out;
    out.I32(8 + 1).Str("s");                                   // mName in its block
    out.I32(4 + 8).U64(Symbol("sheet.d3dtx").GetCRC());       // mhTexture: the SArray's one handle
    out.I32(across).I32(2);                                    // mTextureX, mTextureY
    out.F32(0.5f).F32(0.25f);                                  // mSpriteSize
    out.I32(8).I32(5);                                         // mBlendMode in its block: "Add"
    out.I32(8 + 16).I32(1).U64(Symbol("walk").GetCRC()).I32(2).I32(3);  // mAnimations
    return out.Get();
}

}  // namespace

TEST(ParticleSprite, CellsAndAnimations) {
    ParticleSprite sheet;
    EXPECT_EQ(sheet.mTextureX, 1);
    EXPECT_EQ(sheet.mSpriteSize, Vector2(1.0f, 1.0f));
    EXPECT_EQ(sheet.mBlendMode.mVal, 1);
    TRect<float> rect;
    ASSERT_TRUE(sheet.GetCellRect(0, &rect));
    EXPECT_EQ(rect, (TRect<float>{0.0f, 1.0f, 0.0f, 1.0f}));  // one cell covers the texture
    EXPECT_EQ(sheet.FindAnimation(Symbol("walk")), -1);

    sheet.mTextureX = 4;
    sheet.mTextureY = 2;
    // Cells run along the rows: in a 4 x 2 grid cell 5 is column 5 % 4 = 1 and row 5 / 4 = 1. The
    // rectangle lists left, right, top, bottom, hence 0.25 to 0.5 across and 0.5 to 1 down.
    ASSERT_TRUE(sheet.GetCellRect(5, &rect));
    EXPECT_EQ(rect, (TRect<float>{0.25f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FALSE(sheet.GetCellRect(-1, &rect));
    // With one column the cell index is also the row, so row + 1 would overflow in 32 bits. The
    // grid has just 2 cells, yet the call succeeds: an index beyond the grid is not refused, while
    // a negative one is.
    sheet.mTextureX = 1;
    ASSERT_TRUE(sheet.GetCellRect(INT32_MAX, &rect));  // the last row's end, taken wide
    EXPECT_EQ(rect.bottom, (float(INT32_MAX) + 1.0f) * 0.5f);
    // A grid without rows has no cell height to divide by, so even cell 0 is refused.
    sheet.mTextureY = 0;
    EXPECT_FALSE(sheet.GetCellRect(0, &rect));

    *sheet.mAnimations.AddElement() = {Symbol("idle"), 0, 2};
    *sheet.mAnimations.AddElement() = {Symbol("walk"), 2, 3};
    *sheet.mAnimations.AddElement() = {Symbol("walk"), 5, 1};
    // Two animations share this name; the search returns the first, at index 1.
    EXPECT_EQ(sheet.FindAnimation(Symbol("walk")), 1);
    EXPECT_EQ(sheet.FindAnimation(Symbol("run")), -1);
}

// Text forms are whole names compared case-sensitively; values without a name have no text.
TEST(BlendMode, TextFormsMatchTheTable) {
    MetaClassDescription* type = GetTypeDescription<BlendMode>();
    const struct {
        const char* mpText;
        bool mbKnown;
        int32_t mValue;
    } fromText[] = {{"Alpha", true, 1},        {"Alpha Test", true, 3},   {"Alpha Alpha Test", true, 2},
                    {"Default", true, -1},     {"Normal", true, 0},       {"Multiply Inverse Alpha Test", true, 14},
                    {"alpha", false, 7},       {"Alpha ", false, 7},      {"", false, 7}};
    for (const auto& c : fromText) {
        BlendMode mode;
        // 7 stands in for the value before the call. The refused names expect it back, which shows
        // that a failed conversion leaves the mode alone.
        mode.mVal = 7;
        String text(c.mpText);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, type, nullptr, &text) == eMetaOp_Succeed,
                  c.mbKnown)
            << c.mpText;
        EXPECT_EQ(mode.mVal, c.mValue) << c.mpText;
    }
    // 15 and -2 lie just outside the named values -1 and 14, so they check both ends. The text
    // preset below must survive those failures.
    const struct {
        int32_t mValue;
        const char* mpText;  // null: no text form
    } toText[] = {{3, "Alpha Test"}, {-1, "Default"}, {14, "Multiply Inverse Alpha Test"}, {15, nullptr}, {-2, nullptr}};
    for (const auto& c : toText) {
        BlendMode mode;
        mode.mVal = c.mValue;
        String text("unchanged");
        const int answer = Meta_RunOperation(eMetaOperation_ToString, &mode, type, nullptr, &text);
        EXPECT_EQ(answer == eMetaOp_Succeed, c.mpText != nullptr) << c.mValue;
        EXPECT_EQ(text, String(c.mpText != nullptr ? c.mpText : "unchanged")) << c.mValue;
    }
    const MetaMemberRecord* value = type->mpFirstMember;
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->mpFirstValueName, nullptr);
    EXPECT_STREQ(value->mpFirstValueName->mpName, "Multiply Inverse Alpha Test");  // newest first
}

TEST_F(ParticleSpriteLayout, MembersMatchTheTablesAndEmptyGridsAreRefused) {
    MetaClassDescription* type = GetTypeDescription<ParticleSprite>();
    EXPECT_STREQ(type->mpExt, "sprite");
    // The order counts as well as the names: it is the order in which the members' bytes follow
    // each other in the stream.
    EXPECT_EQ(MemberNames(type), (std::vector<String>{"mName", "mhTexture", "mTextureX", "mTextureY", "mSpriteSize",
                                                      "mBlendMode", "mAnimations"}));
    ParticleSprite* sprite = WalkingSheet();
    const StreamImage image = WriteImage(*sprite);
    // Comparing with bytes written by hand catches a mistake that writer and reader share, which a
    // round trip alone would let through.
    EXPECT_EQ(image.mMain, WalkingSheetMain(4));

    ParticleSprite read;
    ASSERT_EQ(ReadBytes(read, image.With(WalkingSheetMain(4))), eMetaOp_Succeed);
    EXPECT_EQ(read.mTextureX, 4);
    EXPECT_EQ(read.mhTexture[0].GetObjectName(), Symbol("sheet.d3dtx"));
    EXPECT_EQ(read.mBlendMode.mVal, 5);
    ASSERT_EQ(read.mAnimations.GetSize(), 1);
    EXPECT_EQ(read.mAnimations[0], (ParticleSprite::Animation{Symbol("walk"), 2, 3}));
    EXPECT_TRUE(MetaEqual(read, *sprite));

    // Just the cells across differ from the stream that was read successfully above, so the
    // failure comes from that number. The capture is set up before the read in order to catch its
    // message.
    for (int32_t across : {0, -3}) {  // no cells across: refused with a console line
        ParticleSprite bad;
        ConsoleCapture console;
        EXPECT_EQ(ReadBytes(bad, image.With(WalkingSheetMain(across))), eMetaOp_Fail) << across;
        EXPECT_TRUE(console.Contains("cells")) << across;
    }
    delete sprite;
}

}  // namespace particle_sprite_test
