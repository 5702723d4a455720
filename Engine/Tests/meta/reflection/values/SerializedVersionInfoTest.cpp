#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/base/Flags.h"
#include "core/math/vectors/Vector2.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "meta/MemoryStorage.h"
#include "meta/SerializeTestTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace serialized_version_info_test {

using namespace metatest;

namespace {

// Schema files by name, served to SerializedVersionInfo::Find.
std::map<std::string, Bytes> gSchemaFiles;
int gSchemaOpens = 0;

Ptr<MetaStreamStorage> OpenSchemaFile(const String& name) {
    auto found = gSchemaFiles.find(name.c_str());
    if (found == gSchemaFiles.end())
        return nullptr;
    ++gSchemaOpens;
    return MakeStorage(found->second);
}

// A version-6 meta stream with an empty version table around `main`.
Bytes WrapMain(const Bytes& main) {
    return ByteWriter().Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(0).Append(main).Get();
}

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        gSchemaFiles.clear();
        gSchemaOpens = 0;
        SerializedVersionInfo::SetFileOpener(&OpenSchemaFile);
    }
    void TearDown() override { SerializedVersionInfo::SetFileOpener(nullptr); }
};

}  // namespace

TEST_F(SchemaTest, VersionCrcsOfKnownLayouts) {
    struct Case {
        MetaClassDescription* mpDesc;
        uint32_t mCrc;
    };
    const Case cases[] = {
        {GetTypeDescription<Flags>(), 0x0527D6BFu},        // 00000000 "mFlags" crc(int32) 00
        {GetTypeDescription<Vector2>(), 0xE19FCC02u},      // x and y of type float
        {GetTypeDescription<Empty>(), 0xFFFFFFFFu},        // CRC-32 of FF FF FF FF
        {GetTypeDescription<EmptyNoBlock>(), 0x2144DF1Cu}, // CRC-32 of 00 00 00 00
    };
    for (const Case& c : cases) {
        SerializedVersionInfo* info = c.mpDesc->GetSerializedVersionInfo();
        EXPECT_EQ(info->mVersionCrc, c.mCrc) << c.mpDesc->mpTypeInfoName;
        EXPECT_EQ(info->mTypeSymbolCrc, c.mpDesc->mHash.GetCRC());
        EXPECT_EQ(info, c.mpDesc->GetSerializedVersionInfo()) << "built once";
    }
    // A type with its own operation 21 builds its schema itself.
    EXPECT_EQ(GetTypeDescription<OwnSchema>()->GetSerializedVersionInfo()->mVersionCrc, 0x42u);
    EXPECT_EQ(GetTypeDescription<OwnSchema>()->GetSerializedVersionInfo()->mMembers.GetSize(), 0);
    // The members as the schema records them.
    const SerializedVersionInfo* flags = GetTypeDescription<Flags>()->GetSerializedVersionInfo();
    ASSERT_EQ(flags->mMembers.GetSize(), 1);
    EXPECT_STREQ(flags->mMembers[0].mName.c_str(), "mFlags");
    EXPECT_STREQ(flags->mMembers[0].mTypeName.c_str(), "int32");
    EXPECT_EQ(flags->mMembers[0].mTypeNameCrc, 0x7CACEEBCD26D075Cull);
    EXPECT_FALSE(flags->mMembers[0].mbBlocked);
    EXPECT_EQ(flags->mMembers[0].mSize, 4);
    EXPECT_FALSE(flags->mbBlocked);
}

TEST_F(SchemaTest, BaseClassesAndBlocksEnterTheLayout) {
    const SerializedVersionInfo* dog = GetTypeDescription<Dog>()->GetSerializedVersionInfo();
    ASSERT_EQ(dog->mMembers.GetSize(), 3);
    EXPECT_STREQ(dog->mMembers[0].mName.c_str(), "Baseclass_Animal");
    EXPECT_TRUE(dog->mMembers[0].mbBlocked);
    EXPECT_TRUE(dog->mMembers[1].mbBlocked) << "String has no flag 0x2";
    EXPECT_FALSE(dog->mMembers[2].mbBlocked);
    EXPECT_TRUE(dog->mbBlocked);
    // Not-serialised members and types stay out.
    const SerializedVersionInfo* hidden = GetTypeDescription<WithHidden>()->GetSerializedVersionInfo();
    ASSERT_EQ(hidden->mMembers.GetSize(), 2);
    EXPECT_STREQ(hidden->mMembers[1].mName.c_str(), "mAfter");
    // A type flagged not serialised answers 2 and keeps an empty schema.
    SerializedVersionInfo empty;
    EXPECT_EQ(MetaOperation_BuildVersionInfo(nullptr, GetTypeDescription<Hidden>(), nullptr, &empty),
              eMetaOp_NotHandled);
    EXPECT_EQ(empty.mVersionCrc, 0u);
    EXPECT_EQ(empty.mMembers.GetSize(), 0);
}

TEST_F(SchemaTest, FileNames) {
    const uint64_t vector2 = GetTypeDescription<Vector2>()->mHash.GetCRC();
    EXPECT_STREQ(SerializedVersionInfo::GetFileName(vector2, 0xE19FCC02u, false).c_str(), "Vector2(1qlp3pe).vers");
    EXPECT_STREQ(SerializedVersionInfo::GetFileName(vector2, 0xE19FCC02u, true).c_str(), "Vector2(1qlp3pe).vers");
    EXPECT_STREQ(SerializedVersionInfo::MakeFileName("DCArray<String>", 305419896u).c_str(),
                 "DCArray_String_(51u7i0).vers");
    EXPECT_STREQ(SerializedVersionInfo::MakeFileName("class DCArray<class String>", 305419896u).c_str(),
                 "DCArray_String_(51u7i0).vers");
    EXPECT_STREQ(SerializedVersionInfo::MakeFileName("struct A::B<char *,\"x\"?>", 0).c_str(),
                 "struct_A__B_char__,_x___(0).vers");
    EXPECT_STREQ(SerializedVersionInfo::GetFileName(0x1234, 1, false).c_str(), "") << "unregistered type";
}

namespace {

// A current-form (format 1) schema of Pair's old layout {mA int32, mGone float}.
Bytes PairSchemaMain(uint32_t version, bool trailingNames) {
    ByteWriter main;
    main.I32(-1).U32(1).U64(GetTypeDescription<Pair>()->mHash.GetCRC()).U32(version).I32(8).U8('1').I32(2);
    main.Str("mA").U64(GetTypeDescription<int>()->mHash.GetCRC()).I32(4).U8('0').U32(5);
    main.Str("mGone").U64(GetTypeDescription<float>()->mHash.GetCRC()).I32(4).U8('0').U32(0);
    if (trailingNames)
        main.Str("int").Str("single");
    return main.Get();
}

Bytes PairSchemaFormat1(uint32_t version, bool trailingNames) {
    return WrapMain(PairSchemaMain(version, trailingNames));
}

}  // namespace

TEST_F(SchemaTest, FindReadsTheCurrentForm) {
    const uint64_t pair = GetTypeDescription<Pair>()->mHash.GetCRC();
    gSchemaFiles[SerializedVersionInfo::GetFileName(pair, 77, false).c_str()] = PairSchemaFormat1(77, false);
    SerializedVersionInfo* info = SerializedVersionInfo::Find(pair, 77);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mFileName.c_str(), "metatest__Pair(25).vers");
    EXPECT_EQ(info->mTypeSymbolCrc, pair);
    EXPECT_EQ(info->mVersionCrc, 77u);
    EXPECT_EQ(info->mSize, 8);
    EXPECT_TRUE(info->mbBlocked);
    ASSERT_EQ(info->mMembers.GetSize(), 2);
    EXPECT_STREQ(info->mMembers[0].mName.c_str(), "mA");
    EXPECT_STREQ(info->mMembers[0].mTypeName.c_str(), "int32");
    EXPECT_EQ(info->mMembers[0].mReserved, 5u);
    EXPECT_EQ(info->mMembers[1].mTypeNameCrc, GetTypeDescription<float>()->mHash.GetCRC());
    EXPECT_FALSE(info->mMembers[1].mbBlocked);
    // A second lookup answers the same schema without opening the file again.
    EXPECT_EQ(SerializedVersionInfo::Find(pair, 77), info);
    EXPECT_EQ(gSchemaOpens, 1);
}

TEST_F(SchemaTest, TrailingTypeNamesChangeOnlyTheTypeNames) {
    const uint64_t pair = GetTypeDescription<Pair>()->mHash.GetCRC();
    gSchemaFiles["metatest__Pair(1).vers"] = PairSchemaFormat1(1, false);
    gSchemaFiles["metatest__Pair(2).vers"] = PairSchemaFormat1(2, true);
    const SerializedVersionInfo* plain = SerializedVersionInfo::Find(pair, 1);
    const SerializedVersionInfo* named = SerializedVersionInfo::Find(pair, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(named->mMembers.GetSize(), 2);
    EXPECT_STREQ(named->mMembers[0].mTypeName.c_str(), "int");
    EXPECT_STREQ(named->mMembers[1].mTypeName.c_str(), "single");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(named->mMembers[i].mTypeNameCrc, plain->mMembers[i].mTypeNameCrc);
        EXPECT_EQ(named->mMembers[i].mSize, plain->mMembers[i].mSize);
        EXPECT_EQ(named->mMembers[i].mbBlocked, plain->mMembers[i].mbBlocked);
    }
}

TEST_F(SchemaTest, FindReadsTheOldFormByTypeNames) {
    // Leading text, then types named by text: the raw name of the type, "int32" for the member
    // and a type nobody registered.
    ByteWriter main;
    main.I32(5).Text("hello").Str("struct metatest::Pair").U32(9).I32(8).U8('0').I32(2);
    main.Str("mA").Str("int32").I32(4).U8('0').U32(0);
    main.Str("mLost").Str("class NoSuchType").I32(12).U8('1').U32(0);
    const uint64_t pair = GetTypeDescription<Pair>()->mHash.GetCRC();
    // Only the raw-name file exists: the second name is tried.
    gSchemaFiles[SerializedVersionInfo::GetFileName(pair, 9, true).c_str()] = WrapMain(main.Get());
    SerializedVersionInfo* info = SerializedVersionInfo::Find(pair, 9);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mFileName.c_str(), "struct_metatest__Pair(9).vers");
    EXPECT_EQ(info->mTypeSymbolCrc, pair);
    ASSERT_EQ(info->mMembers.GetSize(), 2);
    EXPECT_EQ(info->mMembers[0].mTypeNameCrc, GetTypeDescription<int>()->mHash.GetCRC());
    EXPECT_EQ(info->mMembers[1].mTypeNameCrc, 0u) << "unknown types read as 0";
    EXPECT_TRUE(info->mMembers[1].mbBlocked);
}

TEST_F(SchemaTest, UnusableFilesAnswerNull) {
    const uint64_t pair = GetTypeDescription<Pair>()->mHash.GetCRC();
    { // No file under either name.
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 100), nullptr); }
    { // A format other than 0 and 1.
      ConsoleCapture console;
      gSchemaFiles["metatest__Pair(2t).vers"] = WrapMain(ByteWriter().I32(-1).U32(2).Get());
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 101), nullptr);
      EXPECT_TRUE(console.Contains("unknown format")); }
    { // A negative marker other than -1.
      ConsoleCapture console;
      gSchemaFiles["metatest__Pair(2u).vers"] = WrapMain(ByteWriter().I32(-7).Get());
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 102), nullptr); }
    { // Not a meta stream.
      ConsoleCapture console;
      gSchemaFiles["metatest__Pair(2v).vers"] = ByteWriter().Text("JUNKJUNK").Get();
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 103), nullptr); }
    { // Truncated inside the members; a member count beyond the file.
      ConsoleCapture console;
      Bytes full = PairSchemaMain(104, false);
      gSchemaFiles["metatest__Pair(2w).vers"] = WrapMain(Bytes(full.begin(), full.end() - 6));
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 104), nullptr);
      ByteWriter huge;
      huge.I32(-1).U32(1).U64(pair).U32(105).I32(8).U8('1').I32(0x10000000);
      gSchemaFiles["metatest__Pair(2x).vers"] = WrapMain(huge.Get());
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 105), nullptr);
      EXPECT_TRUE(console.Contains("corrupt")); }
    { // A failed load is not remembered as an empty schema: the file is tried again.
      ConsoleCapture console;
      gSchemaOpens = 0;
      EXPECT_EQ(SerializedVersionInfo::Find(pair, 104), nullptr);
      EXPECT_EQ(gSchemaOpens, 1);
      gSchemaFiles["metatest__Pair(2w).vers"] = PairSchemaFormat1(104, false);
      const SerializedVersionInfo* fixed = SerializedVersionInfo::Find(pair, 104);
      ASSERT_NE(fixed, nullptr);
      EXPECT_EQ(fixed->mMembers.GetSize(), 2); }
}

}  // namespace serialized_version_info_test
