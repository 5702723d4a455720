#include <gtest/gtest.h>

#include <vector>

#include "core/text/Symbol.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/text/FontConfig.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace font_config_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class FontConfigLayout : public layouttest::StoredLayoutTest {};

// A blocked member: its size (the size word included), then its bytes.
Bytes FontConfigBlock(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

TEST(FontConfig, DefaultsAndDescriptions) {
    const FontConfig config;
    EXPECT_TRUE(config.mbEnabled);
    EXPECT_EQ(config.mExportLocation, Symbol());
    const Font::FontCreateParam& params = config.mCreateParams;
    EXPECT_TRUE(params.faceName.empty());
    EXPECT_EQ(params.pointSize, 20);
    EXPECT_EQ(params.weight, 0);
    EXPECT_EQ(params.outlineThickness, 0);
    EXPECT_FALSE(params.bUnfiltered);
    EXPECT_TRUE(params.bSuperSampling);
    EXPECT_EQ(params.mPageWidth, 512);
    EXPECT_STREQ(params.mpCharacterRanges, "32-126,160-255");

    MetaClassDescription* configType = GetTypeDescription<FontConfig>();
    EXPECT_EQ(configType->GetFlags(), uint32_t(kMetaClass_Registered));
    EXPECT_EQ(configType->GetCleanTypeName(), "FontConfig");
    EXPECT_EQ(layouttest::MemberNames(configType),
              (std::vector<String>{"mExportLocation", "mExportName", "mCreateParams"}));
    MetaClassDescription* paramsType = GetTypeDescription<Font::FontCreateParam>();
    EXPECT_EQ(paramsType->GetCleanTypeName(), "Font::FontCreateParam");
    EXPECT_EQ(layouttest::MemberNames(paramsType),
              (std::vector<String>{"faceName", "pointSize", "weight", "outlineThickness", "bUnfiltered",
                                   "bSuperSampling"}));
    std::vector<uint32_t> flags;
    for (const MetaMemberRecord* member = paramsType->mpFirstMember; member != nullptr; member = member->mpNextMember)
        flags.push_back(member->mFlags);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x20, 0, 0x20, 0, 0, 0}));

    // A created record has the constructor's numbers.
    auto* created = static_cast<Font::FontCreateParam*>(paramsType->mpLifecycle->mpCreate());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->pointSize, 20);
    EXPECT_TRUE(created->bSuperSampling);
    paramsType->mpLifecycle->mpDelete(created);
}

TEST(FontConfig, LanguageSetNamesItsValues) {
    MetaClassDescription* type = GetTypeDescription<FontTool::EnumLanguageSet>();
    EXPECT_EQ(type->GetCleanTypeName(), "FontTool::EnumLanguageSet");
    struct Case {
        int32_t mValue;
        const char* mpName;
        int mAnswer;
    };
    const Case cases[] = {{1, "EFIGS", eMetaOp_Succeed},   {2, "Russian", eMetaOp_Succeed},
                          {3, "Chinese", eMetaOp_Succeed}, {4, "Traditional_Chinese", eMetaOp_Succeed},
                          {5, "Arabic", eMetaOp_Succeed},  {9, "", 0},
                          {0, "", 0}};
    for (const Case& c : cases) {
        FontTool::EnumLanguageSet set(c.mValue);
        String text;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &set, type, nullptr, &text), c.mAnswer) << c.mValue;
        EXPECT_EQ(text, c.mpName) << c.mValue;
    }
    FontTool::EnumLanguageSet parsed;
    String arabic("Arabic");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, type, nullptr, &arabic), eMetaOp_Succeed);
    EXPECT_EQ(parsed.mVal, FontTool::EnumLanguageSet::eArabic);
}

TEST_F(FontConfigLayout, StoredMemberByMemberWithoutTheLeadingFlag) {
    FontConfig config;
    config.mbEnabled = false;
    config.mExportLocation = Symbol("fonts/");
    config.mExportName = Symbol("title.font");
    config.mCreateParams.faceName = "Serif";
    config.mCreateParams.pointSize = 32;
    config.mCreateParams.weight = 700;
    config.mCreateParams.outlineThickness = 2;
    config.mCreateParams.bUnfiltered = true;
    const Bytes params = ByteWriter()
                             .Append(FontConfigBlock(ByteWriter().Str("Serif").Get()))
                             .I32(32)
                             .I32(700)
                             .I32(2)
                             .U8('1')
                             .U8('1')
                             .Get();
    const Bytes main = ByteWriter()
                           .U64(Symbol("fonts/").GetCRC())
                           .U64(Symbol("title.font").GetCRC())
                           .Append(FontConfigBlock(params))
                           .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(config);
    EXPECT_EQ(image.mMain, main);

    FontConfig read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mbEnabled);  // never stored: keeps its construction
    EXPECT_EQ(read.mExportName, Symbol("title.font"));
    EXPECT_EQ(read.mCreateParams.faceName, "Serif");
    EXPECT_EQ(read.mCreateParams.weight, 700);
    EXPECT_TRUE(read.mCreateParams.bUnfiltered);
    EXPECT_TRUE(read.mCreateParams.bSuperSampling);
    // Values that differ only in the leading flag are equal.
    EXPECT_TRUE(layouttest::MetaEqual(read, config));
    read.mCreateParams.pointSize = 33;
    EXPECT_FALSE(layouttest::MetaEqual(read, config));
}

TEST_F(FontConfigLayout, AMapOfConfigurationsByLanguageRoundTrips) {
    Map<FontTool::EnumLanguageSet, DCArray<FontConfig>> fonts;
    fonts[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eRussian)].AddElement()->mExportName = Symbol("ru");
    DCArray<FontConfig>& efigs = fonts[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eEFIGS)];
    efigs.AddElement();
    efigs.AddElement()->mCreateParams.pointSize = 12;
    EXPECT_EQ((GetTypeDescription<Map<FontTool::EnumLanguageSet, DCArray<FontConfig>>>()->GetCleanTypeName()),
              "Map<FontTool::EnumLanguageSet,DCArray<FontConfig>,less<FontTool::EnumLanguageSet>>");
    const layouttest::StreamImage image = layouttest::WriteImage(fonts);
    Map<FontTool::EnumLanguageSet, DCArray<FontConfig>> read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eEFIGS)].GetSize(), 2);
    EXPECT_EQ(read[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eEFIGS)][1].mCreateParams.pointSize, 12);
    EXPECT_EQ(read[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eRussian)][0].mExportName, Symbol("ru"));
    EXPECT_TRUE(layouttest::MetaEqual(read, fonts));
}

TEST_F(FontConfigLayout, FontConfigurationsTravelInAPropertySet) {
    using Fonts = Map<FontTool::EnumLanguageSet, DCArray<FontConfig>>;
    Fonts fonts;
    FontConfig* arabic = fonts[FontTool::EnumLanguageSet(FontTool::EnumLanguageSet::eArabic)].AddElement();
    arabic->mCreateParams.faceName = "Naskh";
    arabic->mCreateParams.bSuperSampling = false;
    PropertySet set;
    set.SetKeyValue(Symbol("Font Configurations"), fonts);
    const layouttest::StreamImage image = layouttest::WriteImage(set);

    PropertySet read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    const Fonts* readFonts = read.GetKeyValue<Fonts>(Symbol("Font Configurations"));
    ASSERT_NE(readFonts, nullptr);
    ASSERT_EQ(readFonts->size(), 1u);
    const DCArray<FontConfig>& configs = readFonts->begin()->second;
    ASSERT_EQ(configs.GetSize(), 1);
    EXPECT_EQ(configs[0].mCreateParams.faceName, "Naskh");
    EXPECT_FALSE(configs[0].mCreateParams.bSuperSampling);
    EXPECT_EQ(configs[0].mCreateParams.pointSize, 20);
}

}  // namespace font_config_test
