/*
 * Checks the stored byte form of group weights, string filters and filter areas. Each object is
 * written, the main section of its image is compared with bytes built by hand, and the bytes are
 * read into a fresh object. Comparing against hand-built bytes as well as reading back shows a
 * mistake that the writer and the reader share, which a round trip alone would hide.
 */
#include <gtest/gtest.h>

#include "animation/chores/ResourceGroups.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "script/stored/StringFilter.h"
#include "support/engine/LayoutTestSupport.h"

namespace resource_groups_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class ResourceGroupsLayout : public layouttest::StoredLayoutTest {};

// A blocked member: its size (the size word included), then its bytes.
Bytes GroupsBlock(const Bytes& body) {
    // The size word counts itself, hence the 4 added: an empty body gives a block that holds just
    // the number 4.
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

TEST_F(ResourceGroupsLayout, GroupWeightsAreStoredByName) {
    ResourceGroups groups;
    groups.mGroups["body"] = 0.5f;
    groups.mGroups["face"] = 1.0f;
    // The names are spelled in the order "body", "face" after their count, so the comparison fixes
    // the order of the entries as well as their encoding.
    const Bytes main = GroupsBlock(ByteWriter().I32(2).Str("body").F32(0.5f).Str("face").F32(1.0f).Get());
    const layouttest::StreamImage image = layouttest::WriteImage(groups);
    EXPECT_EQ(image.mMain, main);
    ResourceGroups read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.mGroups.size(), 2u);
    EXPECT_EQ(read.mGroups["body"], 0.5f);
    EXPECT_EQ(read.mGroups["face"], 1.0f);

    MetaClassDescription* type = GetTypeDescription<ResourceGroups>();
    EXPECT_TRUE(type->HasFlag(kMetaClass_Marker20));
    EXPECT_EQ(layouttest::OperationIds(type), std::vector<int32_t>{eMetaOperation_DeclareSupport});
}

TEST_F(ResourceGroupsLayout, FiltersKeepTheirTexts) {
    StringFilter filter;
    filter.mFilterStrings.insert("Ada");
    filter.mFilterStrings.insert("Bo");
    const Bytes filterMain = GroupsBlock(ByteWriter().I32(2).Str("Ada").Str("Bo").Get());
    const layouttest::StreamImage image = layouttest::WriteImage(filter);
    EXPECT_EQ(image.mMain, filterMain);
    StringFilter readFilter;
    ASSERT_EQ(layouttest::ReadBytes(readFilter, image.With(filterMain)), eMetaOp_Succeed);
    EXPECT_EQ(readFilter.mFilterStrings.size(), 2u);
    EXPECT_EQ(readFilter.mFilterStrings.count("Bo"), 1u);

    FilterArea area;
    area.mText = "kitchen";
    const layouttest::StreamImage areaImage = layouttest::WriteImage(area);
    // A single text goes into the block without a count before it, unlike the list of filter
    // strings above.
    EXPECT_EQ(areaImage.mMain, GroupsBlock(ByteWriter().Str("kitchen").Get()));
    FilterArea readArea;
    ASSERT_EQ(layouttest::ReadBytes(readArea, areaImage.With(areaImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(readArea.mText, "kitchen");
}

}  // namespace resource_groups_test
