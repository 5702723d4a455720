/*
 * Checks two container types from their description down to their bytes: how they are named,
 * compared, written and read back. Each test fills a container, writes it with WriteImage,
 * compares the main bytes with a sequence built by hand, then reads those bytes into a new
 * container. The version table also has its state CRC recomputed field by field, while the pointer
 * list shows a count stored without its elements. Both depend on the operations the fixture
 * registers first.
 */
#include <gtest/gtest.h>

#include "core/digest/CRC.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/types/PointerTypes.h"
#include "support/engine/LayoutTestSupport.h"

namespace further_container_instances_test {

using namespace layouttest;

namespace {

class FurtherContainerInstances : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterIntrinsicStateCrc();
    }
};

}  // namespace

TEST_F(FurtherContainerInstances, VersionTablesAreArraysOfPlainEntries) {
    MetaClassDescription* type = GetTypeDescription<DCArray<MetaVersionInfo>>();
    EXPECT_EQ(type->GetCleanTypeName(), String("DCArray<MetaVersionInfo>"));
    EXPECT_TRUE(type->HasFlag(kMetaClass_Container));
    DCArray<MetaVersionInfo> table;
    table.AddElement(MetaVersionInfo{0x1122334455667788ull, 0xAABBCCDDu});
    table.AddElement(MetaVersionInfo{5, 6});
    const StreamImage image = WriteImage(table);
    // The count takes 4 bytes and an entry 8 + 4, so two entries come to 4 + 2 * 12 = 28 bytes
    // with no padding.
    const Bytes expected =
        ByteWriter().I32(2).U64(0x1122334455667788ull).U32(0xAABBCCDDu).U64(5).U32(6).Get();  // no blocks
    EXPECT_EQ(image.mMain, expected);
    DCArray<MetaVersionInfo> read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(read, table));
    read[1].mVersionCrc = 7;
    EXPECT_FALSE(MetaEqual(read, table));

    // The state CRC: each entry's 8 and then 4 bytes, the running value advanced after each.
    MetaStateCrcData crc;
    Meta_RunOperation(eMetaOperation_StateCrc, &table, type, nullptr, &crc);
    uint32_t expectedCrc = 0;
    for (const MetaVersionInfo& entry : table) {
        expectedCrc = CRC32(expectedCrc, &entry.mTypeSymbolCrc, 8);
        expectedCrc = CRC32(expectedCrc, &entry.mVersionCrc, 4);
        ++expectedCrc;
    }
    EXPECT_EQ(crc.mCrc, expectedCrc);
}

TEST_F(FurtherContainerInstances, ThreadGroupListsKeepPointersButStoreNone) {
    MetaClassDescription* type = GetTypeDescription<List<JobThreadGroup*>>();
    EXPECT_EQ(type->GetCleanTypeName(), String("List<JobThreadGroup*__ptr64>"));
    EXPECT_EQ(GetTypeDescription<JobThreadGroup*>()->GetFlags() & ~uint32_t(kMetaClass_Registered), 0u);
    // Only two distinct addresses are needed. No JobThreadGroup lives there, so nothing may follow
    // these pointers; equality has to compare the addresses themselves.
    int groups[2];
    List<JobThreadGroup*> list;
    list.push_back(reinterpret_cast<JobThreadGroup*>(&groups[0]));
    list.push_back(reinterpret_cast<JobThreadGroup*>(&groups[1]));
    List<JobThreadGroup*> same = list;
    EXPECT_TRUE(MetaEqual(same, list));
    same.back() = reinterpret_cast<JobThreadGroup*>(&groups[0]);
    EXPECT_FALSE(MetaEqual(same, list));

    const StreamImage image = WriteImage(list);
    // Just the 4-byte count is written. Reading it back still makes two elements, both null.
    EXPECT_EQ(image.mMain, ByteWriter().I32(2).Get());
    List<JobThreadGroup*> read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.front(), nullptr);
    EXPECT_EQ(read.back(), nullptr);
}

}  // namespace further_container_instances_test
