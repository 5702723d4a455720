/*
 * Checks how whole objects are written to and read from a meta stream, byte for byte. Write and
 * Read wrap a stream around memory storage, and Stream6 builds the expected image from a main
 * section and a version table. Older data is read by finding a schema under a file name; the
 * fixture points that lookup at an in-memory map which AddSchema fills. Several tests keep the
 * stream after reading and take one more int32, which proves that the object's bytes were consumed
 * exactly even when the read failed.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "core/math/transforms/Matrix4.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/SerializeTestTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace meta_serialize_test {

using namespace metatest;

namespace {

// Stands in for the disk: file name to file bytes. It is shared by the whole program, so SetUp
// empties it and a schema from one test is not found by the next.
std::map<std::string, Bytes> gFiles;

// A null answer means there is no such file, which is what the missing-schema test relies on.
Ptr<MetaStreamStorage> OpenFile(const String& name) {
    auto found = gFiles.find(name.c_str());
    return found != gFiles.end() ? MakeStorage(found->second) : nullptr;
}

// This CRC is the key under which a type appears in a stream's version table.
uint64_t CrcOf(MetaClassDescription* desc) {
    return desc->mHash.GetCRC();
}

// The type must have version info, since the result is dereferenced unchecked.
uint32_t VersionOf(MetaClassDescription* desc) {
    return desc->GetSerializedVersionInfo()->mVersionCrc;
}

// The header takes 20 bytes: the magic, three section sizes and the entry count. Each entry adds
// 12, and the main section follows. The annotation and payload sizes are zero, so the helper suits
// objects that write to the main section alone. Entries must be given in the order the stream
// lists them, the outer type before its members' types.
Bytes Stream6(const Bytes& main, std::initializer_list<MetaVersionInfo> entries) {
    ByteWriter out;
    out.Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(static_cast<int32_t>(entries.size()));
    for (const MetaVersionInfo& entry : entries)
        out.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    return out.Append(main).Get();
}

template <class T>
Bytes Write(T& value) {
    MetaStream stream;
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    EXPECT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_SerializeFull(&stream, &value, GetTypeDescription<T>()), eMetaOp_Succeed);
    // The header holds the main size and the version table, which are complete only once
    // everything is serialised, so the bytes are taken after Close. The Ptr keeps the storage
    // alive past it.
    stream.Close();
    return ReadAll(*target);
}

template <class T>
int Read(const Bytes& bytes, T& value, MetaStream* pStream = nullptr) {
    // Without pStream the stream ends with this call. A test that wants the flags, the position or
    // the bytes after the object passes its own, which stays open on return.
    MetaStream local;
    MetaStream& stream = pStream != nullptr ? *pStream : local;
    // A failed open answers -1, which cannot be mistaken for an operation's result.
    if (!stream.OpenOnStorage(MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams{}))
        return -1;
    return Meta_SerializeFull(&stream, &value, GetTypeDescription<T>());
}

class MetaSerializeTest : public ::testing::Test {
protected:
    // The file opener is global state, so TearDown takes it out again and later tests do not reach
    // into gFiles.
    void SetUp() override {
        Meta_RegisterAllTypes();
        gFiles.clear();
        SerializedVersionInfo::SetFileOpener(&OpenFile);
    }
    void TearDown() override { SerializedVersionInfo::SetFileOpener(nullptr); }
};

}  // namespace

TEST_F(MetaSerializeTest, IntrinsicMembersGoBareAndStructsInBlocks) {
    MetaClassDescription* pair = GetTypeDescription<Pair>();
    MetaClassDescription* holder = GetTypeDescription<PairHolder>();
    // The top-level object gets no block of its own, so its members start right at the beginning
    // of the main section.
    Pair value{1, 2};
    // Two int32 members: 8 bytes.
    EXPECT_EQ(Write(value), Stream6(ByteWriter().I32(1).I32(2).Get(), {{CrcOf(pair), VersionOf(pair)}}));
    // The same struct as a member: 12 bytes, the block size first.
    PairHolder outer{{3, 4}};
    // A block size counts its own four bytes: 4 + 4 + 4 = 12. The table lists the struct types but
    // not int32.
    EXPECT_EQ(Write(outer), Stream6(ByteWriter().I32(12).I32(3).I32(4).Get(),
                                    {{CrcOf(holder), VersionOf(holder)}, {CrcOf(pair), VersionOf(pair)}}));
    PairHolder read;
    EXPECT_EQ(Read(Write(outer), read), eMetaOp_Succeed);
    EXPECT_EQ(read.mPair.mB, 4);
}

TEST_F(MetaSerializeTest, BaseClassesAreMembers) {
    MetaClassDescription* dog = GetTypeDescription<Dog>();
    MetaClassDescription* animal = GetTypeDescription<Animal>();
    Dog value;
    value.mLegs = 3;
    value.mName = "Rex";
    value.mbGood = false;
    // The base class is a block of 8 (size and leg count), the name a block of 11 (size, length
    // and three letters), and the bool one character without a block, 20 bytes together.
    const Bytes main = ByteWriter().I32(8).I32(3).I32(11).Str("Rex").Text("0").Get();
    const Bytes bytes = Write(value);
    EXPECT_EQ(bytes, Stream6(main, {{CrcOf(dog), VersionOf(dog)}, {CrcOf(animal), VersionOf(animal)}}));
    Dog read;
    EXPECT_EQ(Read(bytes, read), eMetaOp_Succeed);
    EXPECT_EQ(read.mLegs, 3);
    EXPECT_STREQ(read.mName.c_str(), "Rex");
    EXPECT_FALSE(read.mbGood);
}

TEST_F(MetaSerializeTest, RecordsRoundTrip) {
    // The weight 0.25 has an exact binary form, so the comparison below can use equality.
    Record value{-9, 0.25f, Symbol("sym"), String("label")};
    Record read;
    EXPECT_EQ(Read(Write(value), read), eMetaOp_Succeed);
    EXPECT_EQ(read.mId, -9);
    EXPECT_EQ(read.mWeight, 0.25f);
    EXPECT_EQ(read.mName, Symbol("sym"));
    EXPECT_STREQ(read.mLabel.c_str(), "label");
}

namespace {

// The binary form behind a derived class that changes nothing: every call goes through the
// virtual table and the general block stack, as in any derived form.
class GeneralPathStream : public MetaStream {};

// Two records read one after the other from `main`, and the stream's state afterwards.
struct TwoRecords {
    // The answers start at -1, so a stream that did not open differs from one whose operations
    // failed.
    int mFirstAnswer = -1;
    int mSecondAnswer = -1;
    Record mRecords[2];
    bool mbReadError = false;
    uint64_t mPos = 0;
};

TwoRecords ReadTwoRecords(MetaStream& stream, const Bytes& image) {
    TwoRecords out;
    // Takes in the console messages that the damaged images cause.
    ConsoleCapture quiet;
    if (!stream.OpenOnStorage(MakeStorage(image), eMetaStream_Read, MetaStreamOpenParams{}))
        return out;
    MetaClassDescription* type = GetTypeDescription<Record>();
    out.mFirstAnswer = Meta_RunOperation(eMetaOperation_Serialize, &out.mRecords[0], type, nullptr, &stream);
    // Runs even when the first record failed, because the position the first one left behind is
    // part of what the two paths must agree on.
    out.mSecondAnswer = Meta_RunOperation(eMetaOperation_Serialize, &out.mRecords[1], type, nullptr, &stream);
    // The error state and position are taken before Close, which ends the stream they describe.
    out.mbReadError = stream.HasReadError();
    out.mPos = stream.GetPos();
    stream.Close();
    return out;
}

}  // namespace

// The plain binary stream reads its numbers, symbols and strings without virtual calls and
// keeps a string's block end off the block stack: every case reads as the general path does.
TEST_F(MetaSerializeTest, PlainBinaryReadsMatchTheGeneralPath) {
    MetaClassDescription* record = GetTypeDescription<Record>();
    const uint64_t name = Symbol("sym").GetCRC();
    // The bytes ahead of the label: 4 for the id, 4 for the weight and 8 for the name, 16 in all.
    // The weight is half the id, so record 2 must read back 1.0.
    auto head = [&](int32_t id) { return ByteWriter().I32(id).F32(0.5f * static_cast<float>(id)).U64(name); };
    // 600 bytes: a block that ends past the first 512-byte cache fill.
    const std::string longText(600, 'x');
    // The second record's string block size, float and symbol each across the 512-byte fill.
    const std::string before[] = {std::string(470, 'y'), std::string(482, 'y'), std::string(476, 'y')};
    auto acrossFill = [&](const std::string& first) {
        // Four bytes for the block size and four for the string length, then the letters.
        const uint32_t size = 8 + static_cast<uint32_t>(first.size());
        return head(1).I32(static_cast<int32_t>(size)).Str(first.c_str()).Append(head(2).I32(9).Str("q").Get()).Get();
    };
    // The label pointers borrow from literals, longText and before, so those must outlive the
    // table. They are null where the case fails, and are compared only where it succeeds.
    struct Case {
        const char* mName;
        Bytes mMain;
        bool mbSucceeds;
        const char* mFirstLabel;
        const char* mSecondLabel;
    };
    // Label blocks count size, length and letters: "label" gives 4 + 4 + 5 = 13, and the padded
    // "abc" 4 + 4 + 3 + 4 = 15. A block of 4 holds nothing but its own size, so the string in it
    // has to run over.
    const Case cases[] = {
        {"exact blocks", head(1).I32(13).Str("label").Append(head(2).I32(10).Str("ab").Get()).Get(), true, "label", "ab"},
        {"padding after a string is skipped",
         head(1).I32(15).Str("abc").Text("PAD!").Append(head(2).I32(9).Str("z").Get()).Get(), true, "abc", "z"},
        {"a string past its block end: the next record starts at the block end",
         head(1).I32(4).Append(head(2).I32(4).Get()).Text("tail").Get(), false, nullptr, nullptr},
        {"a long string across cache fills",
         head(1).I32(8 + 600).Str(longText.c_str()).Append(head(2).I32(8).U32(0).Get()).Get(), true, longText.c_str(), ""},
        {"a block size across a cache fill", acrossFill(before[0]), true, before[0].c_str(), "q"},
        {"a float across a cache fill", acrossFill(before[1]), true, before[1].c_str(), "q"},
        {"a symbol across a cache fill", acrossFill(before[2]), true, before[2].c_str(), "q"},
        {"block size below 4", head(1).I32(3).Str("abc").Get(), false, nullptr, nullptr},
        {"block past the section", head(1).I32(100).Str("abc").Get(), false, nullptr, nullptr},
        {"string runs past the section", head(1).I32(12).U32(50).Text("abcd").Get(), false, nullptr, nullptr},
        {"section ends inside a block size", head(1).U8(9).Get(), false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const Bytes image = Stream6(c.mMain, {{CrcOf(record), VersionOf(record)}});
        // Both streams get the same image and differ just in their class, so a difference in the
        // results comes from the path taken.
        MetaStream plain;
        GeneralPathStream general;
        const TwoRecords fast = ReadTwoRecords(plain, image);
        const TwoRecords slow = ReadTwoRecords(general, image);
        EXPECT_EQ(fast.mFirstAnswer, slow.mFirstAnswer);
        EXPECT_EQ(fast.mSecondAnswer, slow.mSecondAnswer);
        EXPECT_EQ(fast.mbReadError, slow.mbReadError);
        // Compared for failing images too: the two paths must stop at the same place, not merely
        // both fail.
        EXPECT_EQ(fast.mPos, slow.mPos);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(fast.mRecords[i].mId, slow.mRecords[i].mId);
            EXPECT_EQ(fast.mRecords[i].mWeight, slow.mRecords[i].mWeight);
            EXPECT_EQ(fast.mRecords[i].mName, slow.mRecords[i].mName);
            EXPECT_STREQ(fast.mRecords[i].mLabel.c_str(), slow.mRecords[i].mLabel.c_str());
        }
        // Success needs both answers and no read error; an error after the operations would
        // otherwise go unseen.
        EXPECT_EQ(fast.mFirstAnswer == eMetaOp_Succeed && fast.mSecondAnswer == eMetaOp_Succeed && !fast.mbReadError,
                  c.mbSucceeds);
        if (c.mbSucceeds) {
            EXPECT_EQ(fast.mRecords[1].mId, 2);
            EXPECT_EQ(fast.mRecords[1].mWeight, 1.0f);
            EXPECT_EQ(fast.mRecords[1].mName, Symbol("sym"));
            EXPECT_STREQ(fast.mRecords[0].mLabel.c_str(), c.mFirstLabel);
            EXPECT_STREQ(fast.mRecords[1].mLabel.c_str(), c.mSecondLabel);
            // Both records together use up the main section, including padding and the last block.
            EXPECT_EQ(fast.mPos, c.mMain.size());
        }
    }
}

TEST_F(MetaSerializeTest, NotSerialisedTypesAreLeftOut) {
    WithHidden value;
    value.mBefore = 1;
    value.mAfter = 2;
    MetaClassDescription* type = GetTypeDescription<WithHidden>();
    // The hidden member appears neither in the data nor in the version table, so 1 and 2 stand
    // next to each other.
    EXPECT_EQ(Write(value), Stream6(ByteWriter().I32(1).I32(2).Get(), {{CrcOf(type), VersionOf(type)}}));
    // Reached directly, the type answers 2 and touches nothing.
    MetaStream stream;
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    Hidden hidden;
    EXPECT_EQ(Meta_SerializeFull(&stream, &hidden, GetTypeDescription<Hidden>()), eMetaOp_NotHandled);
    // Being turned away leaves no entry behind, so the table does not name a type without data.
    EXPECT_EQ(stream.FindVersionInfo(GetTypeDescription<Hidden>()), nullptr);
    EXPECT_EQ(stream.GetPos(), 0u);
    // Writing an object without serialised members still lists its type.
    Empty empty;
    EXPECT_EQ(Meta_SerializeFull(&stream, &empty, GetTypeDescription<Empty>()), eMetaOp_Succeed);
    EXPECT_NE(stream.FindVersionInfo(GetTypeDescription<Empty>()), nullptr);
}

TEST_F(MetaSerializeTest, TypesMissingFromTheVersionTableFailAlone) {
    ConsoleCapture console;
    MetaClassDescription* holder = GetTypeDescription<PairHolder>();
    // The table lists the holder and an unknown type (so not every type is current), not Pair;
    // an int32 follows the holder at the top level.
    const Bytes bytes = Stream6(ByteWriter().I32(12).I32(3).I32(4).I32(77).Get(),
                                {{CrcOf(holder), VersionOf(holder)}, {0x1234, 1}});
    // Kept outside Read so that the int32 behind the holder can be read afterwards.
    MetaStream stream;
    PairHolder value{{-1, -1}};
    // Pair's absence is noticed inside the holder's member block. The block's end then moves the
    // position to 12 although neither 3 nor 4 was stored.
    EXPECT_EQ(Read(bytes, value, &stream), eMetaOp_Fail);
    EXPECT_EQ(value.mPair.mA, -1) << "nothing read for the object";
    int32_t after = 0;
    EXPECT_TRUE(stream.SerializeInt(&after));
    EXPECT_EQ(after, 77) << "the block end kept the stream in step";
    EXPECT_TRUE(console.Contains("has no version of 'metatest::Pair'"));
}

namespace {

// The schema of an older Versioned: mFlag was a bool, then a Pair "mRemoved" (gone now),
// mCount (an int32 when `intCount`, else a bool), mKept as now, and a member of a type that
// no longer exists.
Bytes VersionedSchema(uint32_t version, bool intCount) {
    // The rows give name, type CRC, size and a '0' or '1' mark, in the order in which
    // VersionedData writes the values. Members marked '1' are the ones that have a block size in
    // the data; those marked '0' lie there bare.
    MetaClassDescription* versioned = GetTypeDescription<Versioned>();
    const uint64_t boolCrc = CrcOf(GetTypeDescription<bool>());
    ByteWriter main;
    // The closing 5 matches the five member rows below; adding a row means raising it.
    main.I32(-1).U32(1).U64(CrcOf(versioned)).U32(version).I32(24).U8('1').I32(5);
    main.Str("mFlag").U64(boolCrc).I32(1).U8('0').U32(0);
    main.Str("mRemoved").U64(CrcOf(GetTypeDescription<Pair>())).I32(8).U8('1').U32(0);
    main.Str("mCount").U64(intCount ? CrcOf(GetTypeDescription<int>()) : boolCrc).I32(intCount ? 4 : 1).U8('0').U32(0);
    main.Str("mKept").U64(CrcOf(GetTypeDescription<String>())).I32(8).U8('1').U32(0);
    // No type is registered under this CRC, so the block size in the data is what lets a reader
    // get past the member.
    main.Str("mGone").U64(0xDEADBEEF).I32(6).U8('1').U32(0);
    return Stream6(main.Get(), {});
}

// Data of that older version.
Bytes VersionedData(uint32_t version, bool intCount) {
    ByteWriter main;
    // mFlag is true as one character, then mRemoved is a block of 12 holding 5 and 6.
    main.Text("1").I32(12).I32(5).I32(6);
    if (intCount)
        main.I32(9);
    else
        main.Text("0");
    // mKept takes 4 + 4 + 3 = 11 bytes and mGone 4 + 6 = 10. The six letters have no meaning to a
    // reader.
    main.I32(11).Str("abc").I32(10).Text("zzzzzz");
    main.I32(0x55);  // after the object
    MetaClassDescription* pair = GetTypeDescription<Pair>();
    // The table names the old version, which sends the reader to the schema. Pair is listed with
    // its current version so that a handler can read mRemoved as a Pair.
    return Stream6(main.Get(), {{CrcOf(GetTypeDescription<Versioned>()), version}, {CrcOf(pair), VersionOf(pair)}});
}

void AddSchema(uint32_t version, bool intCount) {
    // The name comes from the same function the library uses, so that OpenFile finds the entry.
    // The version must equal the one given to VersionedData.
    const String name = SerializedVersionInfo::GetFileName(CrcOf(GetTypeDescription<Versioned>()), version, false);
    gFiles[name.c_str()] = VersionedSchema(version, intCount);
}

}  // namespace

TEST_F(MetaSerializeTest, OlderVersionsConvertThroughTheirSchema) {
    ConsoleCapture console;
    AddSchema(1, false);
    MetaStream stream;
    Versioned value;
    // The result is a success although two old members have no place in the object; they are
    // skipped by their blocks.
    EXPECT_EQ(Read(VersionedData(1, false), value, &stream), eMetaOp_Succeed);
    EXPECT_EQ(value.mFlag, 1.0f) << "bool true converted";
    EXPECT_EQ(value.mCount, 0.0f) << "bool false converted";
    // The schema has no mAdded, so nothing is read for it.
    EXPECT_EQ(value.mAdded, 7) << "a new member keeps its default";
    EXPECT_STREQ(value.mKept.c_str(), "abc");
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    int32_t after = 0;
    EXPECT_TRUE(stream.SerializeInt(&after));
    EXPECT_EQ(after, 0x55) << "every old member was consumed";
    EXPECT_TRUE(console.Contains("member 'mFlag' changed its type"));
}

// Differs from the test before in mCount, which is now the int32 9. The object fails as a whole,
// yet the members around it are still filled and the stream stays in step.
TEST_F(MetaSerializeTest, UnconvertibleMembersAreConsumedAndFail) {
    ConsoleCapture console;
    AddSchema(2, true);
    MetaStream stream;
    Versioned value;
    EXPECT_EQ(Read(VersionedData(2, true), value, &stream), eMetaOp_Fail);
    EXPECT_EQ(value.mCount, -1.0f) << "int32 does not convert to float";
    EXPECT_EQ(value.mFlag, 1.0f);
    EXPECT_STREQ(value.mKept.c_str(), "abc");
    // The mark is set although one member did not convert, so it does not stand for a full
    // success.
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    int32_t after = 0;
    EXPECT_TRUE(stream.SerializeInt(&after));
    EXPECT_EQ(after, 0x55);
}

namespace {

// Passed to the handler as user data. The pair starts at -1 so that values from the stream can be
// told from untouched ones.
struct Recovered {
    Pair mPair{-1, -1};
    int mCalls = 0;
};

bool RecoverRemoved(MetaStream* stream, const SerializedVersionInfo::MemberDesc& member, void* pUserData) {
    auto* recovered = static_cast<Recovered*>(pUserData);
    // Counts before looking at the name, so members the handler declines are counted as well.
    ++recovered->mCalls;
    // Answering false declines the member and leaves its bytes unread.
    if (member.mName != "mRemoved")
        return false;
    // The block size has been consumed by the time the handler runs: Pair reads its two values
    // directly and gets 5 and 6. Opening a block here would take 5 for a size.
    return Meta_SerializeFull(stream, &recovered->mPair, GetTypeDescription<Pair>()) == eMetaOp_Succeed;
}

}  // namespace

TEST_F(MetaSerializeTest, MissingMembersGoToTheHandlerFirst) {
    ConsoleCapture console;
    AddSchema(3, false);
    Recovered recovered;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(VersionedData(3, false)), eMetaStream_Read, MetaStreamOpenParams{}));
    // The handler must be in place before the object is read, and recovered must live until it is
    // popped.
    stream.PushMissingMemberHandler(&RecoverRemoved, &recovered);
    Versioned value;
    Meta_SerializeFull(&stream, &value, GetTypeDescription<Versioned>());
    stream.PopMissingMemberHandler();
    EXPECT_EQ(recovered.mCalls, 2) << "mRemoved and mGone";
    EXPECT_EQ(recovered.mPair.mA, 5);
    EXPECT_EQ(recovered.mPair.mB, 6);
    // mKept follows mRemoved in the data, so its value shows that the stream went on at the right
    // place after the handler.
    EXPECT_STREQ(value.mKept.c_str(), "abc");
    EXPECT_FALSE(stream.CallMissingMemberHandler(SerializedVersionInfo::MemberDesc{})) << "stack empty";
}

TEST_F(MetaSerializeTest, AMissingSchemaFailsWithoutReading) {
    ConsoleCapture console;
    MetaStream stream;
    Versioned value;
    // Version 4 is never given to AddSchema and SetUp emptied the map, so the lookup finds
    // nothing. Without a schema the old layout is unknown, and the read ends before the first
    // byte.
    EXPECT_EQ(Read(VersionedData(4, false), value, &stream), eMetaOp_Fail);
    EXPECT_EQ(value.mFlag, -1.0f);
    EXPECT_EQ(stream.GetPos(), 0u);
    EXPECT_TRUE(console.Contains("no schema"));
}

TEST_F(MetaSerializeTest, FinishRunsOverTheScheduleAfterSerialize) {
    MetaClassDescription* dog = GetTypeDescription<Dog>();
    const SerializeScheduleEntry* schedule = dog->GetSerializeSchedule();
    ASSERT_NE(schedule, nullptr);
    EXPECT_STREQ(schedule[0].mpMember->mpName, "Baseclass_Animal");
    // Animal has no operation of its own, so the entry holds the default walk; String's entry
    // holds the operation registered for it. The choice is stored in the schedule.
    EXPECT_EQ(schedule[0].mpSerialize, &MetaOperation_Serialize);
    EXPECT_EQ(schedule[1].mpSerialize, GetTypeDescription<String>()->FindOperation(eMetaOperation_Serialize));
    // Dog has three entries, the base class, the name and the bool, and a walk ends at the null
    // member.
    EXPECT_EQ(schedule[3].mpMember, nullptr) << "closed by an empty entry";
    EXPECT_EQ(dog->GetSerializeSchedule(), schedule) << "built once";
    // A type with nothing to serialise has no schedule at all, so a walk must check for null
    // before the first entry.
    EXPECT_EQ(GetTypeDescription<Empty>()->GetSerializeSchedule(), nullptr);
    Dog value;
    EXPECT_EQ(MetaOperation_SerializeFinish(&value, dog, nullptr, nullptr), eMetaOp_Succeed);
}

}  // namespace meta_serialize_test

namespace meta_serialize_test {

using namespace metatest;

TEST_F(MetaSerializeTest, TypedSerializeRunsTheTypesOwnOperationElseTheDefault) {
    MetaStream stream;
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    // Matrix4's own operation: sixteen floats, row by row, without a block.
    Matrix4 matrix;
    // An off-diagonal value tells the two orders apart: row by row it is the second float, column
    // by column it would be the fifth.
    matrix.m[0][1] = 2.0f;
    ASSERT_EQ(Meta_Serialize(&stream, &matrix), eMetaOp_Succeed);
    // A type of no operation of its own goes through the default walk: its two int32 members.
    Pair pair{5, 6};
    ASSERT_EQ(Meta_Serialize(&stream, &pair), eMetaOp_Succeed);
    stream.Close();
    ByteWriter main;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            main.F32(row == column ? 1.0f : (row == 0 && column == 1 ? 2.0f : 0.0f));
    main.I32(5).I32(6);
    const Bytes written = ReadAll(*target);
    // Guards the iterator below, which would otherwise step in front of the buffer when too little
    // was written.
    ASSERT_GE(written.size(), main.Size());
    // Compares from the end, because the header and version table stand in front and this test
    // does not state them.
    EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(main.Size()), written.end()), main.Get());
    // The matrix reads back through the same operation, which the description holds once.
    int serializeEntries = 0;
    // Asks for the description again before counting, so that a registration repeated per request
    // would show as a second entry.
    GetTypeDescription<Matrix4>();
    for (const MetaOperationEntry* entry = GetTypeDescription<Matrix4>()->mpFirstOperation; entry != nullptr;
         entry = entry->mpNext)
        serializeEntries += entry->mId == eMetaOperation_Serialize ? 1 : 0;
    EXPECT_EQ(serializeEntries, 1);
    Matrix4 read;
    ASSERT_EQ(Read(Write(matrix), read), eMetaOp_Succeed);
    EXPECT_EQ(read.m[0][1], 2.0f);
    EXPECT_EQ(read.m[3][3], 1.0f);
    // A stream that ends inside the matrix fails it.
    MetaClassDescription* matrixType = GetTypeDescription<Matrix4>();
    // 60 bytes are fifteen of the sixteen floats. The header states 60 as well, so the stream
    // opens and the failure comes from the last float.
    const Bytes fifteen(main.Get().begin(), main.Get().begin() + 60);
    Matrix4 cut;
    EXPECT_EQ(Read(Stream6(fifteen, {{CrcOf(matrixType), VersionOf(matrixType)}}), cut), eMetaOp_Fail);
}

}  // namespace meta_serialize_test
