// The JSON meta stream: documents written by hand in the stored shape (keys are the decimal
// CRC-64 of the member names, written here as <name>), the text the writer produces, round
// trips, and bad documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/json/MetaStream_JSON.h"
#include "meta/SerializeTestTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace jsontest {
// A base part is stored as an object of its own under the key of "Baseclass_Base", not merged into
// the members of Thing.
struct Base {
    int32_t mLevel = 0;
};
// Every kind of member the JSON form shapes differently.
struct Thing : Base {
    int32_t mCount = 0;
    float mScale = 0.0f;
    bool mbOn = false;
    String mTitle;
    Symbol mTag;
    metatest::Pair mPair;
    DCArray<int> mList;
    Map<String, int> mTable;
};
}  // namespace jsontest

KV_META_STRUCT_NAME(jsontest::Base)
KV_META_STRUCT_NAME(jsontest::Thing)

template <>
struct MetaTypeDescriptor<jsontest::Base> {
    static void Describe(MetaClassDescription* desc) {
        // Static storage keeps the record alive after Describe returns, so a description that
        // holds on to it stays valid.
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<jsontest::Base>::kTable;
        MetaMemberList(desc).Add(sMembers[0], "mLevel", KV_META_OFFSET_OF(jsontest::Base, mLevel),
                                 GetTypeDescription<int>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<jsontest::Base>(&Describe); }
};

template <>
struct MetaTypeDescriptor<jsontest::Thing> {
    using T = jsontest::Thing;
    static void Describe(MetaClassDescription* desc) {
        // One record for each Add below: the base part and eight members. A new member of Thing
        // needs a larger array and a new index, and it changes the text expected in the mode 2
        // test, which lists the members in the order they are added here.
        static MetaMemberRecord sMembers[9];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList members(desc);
        // The base part comes first and carries kMetaMember_BaseClass; its offset is worked out
        // from the two types, as there is no named member to take it from.
        members.Add(sMembers[0], "Baseclass_Base", MetaBaseClassOffset<T, jsontest::Base>(),
                    GetTypeDescription<jsontest::Base>(), kMetaMember_BaseClass);
        members.Add(sMembers[1], "mCount", KV_META_OFFSET_OF(T, mCount), GetTypeDescription<int>());
        members.Add(sMembers[2], "mScale", KV_META_OFFSET_OF(T, mScale), GetTypeDescription<float>());
        members.Add(sMembers[3], "mbOn", KV_META_OFFSET_OF(T, mbOn), GetTypeDescription<bool>());
        members.Add(sMembers[4], "mTitle", KV_META_OFFSET_OF(T, mTitle), GetTypeDescription<String>());
        members.Add(sMembers[5], "mTag", KV_META_OFFSET_OF(T, mTag), GetTypeDescription<Symbol>());
        members.Add(sMembers[6], "mPair", KV_META_OFFSET_OF(T, mPair), GetTypeDescription<metatest::Pair>());
        members.Add(sMembers[7], "mList", KV_META_OFFSET_OF(T, mList), GetTypeDescription<DCArray<int>>());
        members.Add(sMembers[8], "mTable", KV_META_OFFSET_OF(T, mTable), GetTypeDescription<Map<String, int>>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<T>(&Describe); }
};

namespace meta_stream_json_test {
using namespace metatest;

namespace {

using jsontest::Thing;

// Replaces each <name> by the decimal CRC-64 of `name`, the key the document stores.
std::string Doc(const std::string& text) {
    // A '<' with no '>' after it is copied as it stands, like other characters. For "<mA>":1 the
    // four characters from '<' to '>' are replaced by the digits and the quotes around them stay,
    // so the caller writes the quotes. Because of this scan, text passed in can't hold a literal
    // '<' that is followed later by '>'.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text[i] == '<' ? text.find('>', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        out += Symbol(text.substr(i + 1, close - i - 1).c_str()).AsCString();
        i = close;
    }
    return out;
}

// Base64 of the 8 bytes of `value`, most significant first, spelled out group by group.
std::string Base64Of(uint64_t value) {
    // Eight bytes don't divide into groups of three, so a ninth zero byte fills the last group.
    // That gives 12 characters, the last of which stands for padding alone and is overwritten by
    // '='. For the value 1 the last group is 00 01 00, whose 6-bit parts 0, 0, 4, 0 give "AAEA"
    // and then "AAE=", so the whole text is "AAAAAAAAAAE=".
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint8_t bytes[9] = {};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    std::string text;
    for (int i = 0; i < 9; i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(group >> shift) & 63];
    }
    text.back() = '=';
    return text;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string ToText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The values differ from the defaults in Thing, so a member skipped by the writer or reader shows
// up. The title holds quotes that must be escaped, the pair a negative number, and the tag eight
// different bytes that give away a wrong byte order. Several tests repeat these values as literals
// and must change along with them.
Thing MakeThing() {
    Thing thing;
    thing.mLevel = 3;
    thing.mCount = 7;
    thing.mScale = 1.5f;
    thing.mbOn = true;
    thing.mTitle = "Hi \"you\"";
    thing.mTag = Symbol(uint64_t{0x0102030405060708});
    thing.mPair = {-5, 2};
    thing.mList.AddElement(10);
    thing.mList.AddElement(20);
    thing.mTable["a"] = 1;
    thing.mTable["b"] = 2;
    return thing;
}

template <class T>
std::string WriteJson(T& value, int32_t mode) {
    // Plain EXPECT checks are used because the function returns a value, and gtest's ASSERT macros
    // work only in functions returning void. After a failure here it therefore carries on to the
    // end.
    MetaStream_JSON stream(mode);
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    EXPECT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_SerializeFull(&stream, &value, GetTypeDescription<T>()), eMetaOp_Succeed);
    // The storage is read only after Close, whose answer must equal the number of bytes that
    // reached the target.
    const uint64_t length = stream.Close();
    EXPECT_EQ(length, target->GetSize());
    return ToText(ReadAll(*target));
}

// The reader's calling order; -1 when the open failed. *pOutErrors: PrintMessages' answer.
template <class T>
int ReadJson(const std::string& text, T& value, bool* pOutErrors = nullptr) {
    // When the open fails, neither `value` nor *pOutErrors is touched. Tests that check the flag
    // therefore preset it to the opposite of what they expect, so that a flag never set fails the
    // check.
    MetaStream_JSON stream(1);
    if (!stream.OpenOnStorage(MakeStorage(ToBytes(text)), eMetaStream_Read, MetaStreamOpenParams{}))
        return -1;
    const int result = Meta_SerializeFull(&stream, &value, GetTypeDescription<T>());
    // Asked after the read has run and while the stream still exists; its answer is separate from
    // the operation's result, and the tests check both.
    const bool errors = stream.PrintMessages();
    if (pOutErrors != nullptr)
        *pOutErrors = errors;
    return result;
}

class MetaStreamJson : public ::testing::Test {
protected:
    // gtest calls this for each test of the fixture, so the registration has to bear being
    // repeated within one run.
    void SetUp() override { Meta_RegisterAllTypes(); }
};

}  // namespace

TEST_F(MetaStreamJson, WritesMembersAsCrcKeysWithoutVersionInfoInMode2) {
    // The pair's mA shows the unsigned form: -5 is stored as 4294967296 - 5 = 4294967291. The
    // tag's bytes 01 to 08 make the groups "AQID", "BAUG" and "Bwg=". Map entries become members
    // keyed by the CRC of their key, so "a" is written the same way as a member name.
    Thing thing = MakeThing();
    // Signed ints as their 32 bits, the Symbol as Base64 of its CRC, the array's and map's
    // counts and keys (node values) left out in mode 2.
    EXPECT_EQ(WriteJson(thing, 2),
              Doc("{\"<Baseclass_Base>\":{\"<mLevel>\":3},\"<mCount>\":7,\"<mScale>\":1.5,\"<mbOn>\":true,"
                  "\"<mTitle>\":\"Hi \\\"you\\\"\",\"<mTag>\":\"AQIDBAUGBwg=\","
                  "\"<mPair>\":{\"<mA>\":4294967291,\"<mB>\":2},"
                  "\"<mList>\":{\"<DCArray>\":[10,20]},\"<mTable>\":{\"<a>\":1,\"<b>\":2}}"));
}

TEST_F(MetaStreamJson, WritesVersionTableAndStreamDataInMode1) {
    {  // The version table first: one entry per described struct, its CRC in Base64.
        Pair pair{1, -1};
        MetaClassDescription* desc = GetTypeDescription<Pair>();
        // The expected entry comes from the live description, so a change to Pair's layout doesn't
        // break the test. Base64Of encodes the hash without the stream's own encoder, so a mistake
        // there isn't repeated in the expectation.
        const std::string entry = "{\"Stream Data\":[\"" + Base64Of(desc->mHash.GetCRC()) + "\"," +
                                  std::to_string(desc->GetSerializedVersionInfo()->mVersionCrc) + "]}";
        EXPECT_EQ(WriteJson(pair, 1), Doc("{\"<_metaVersionInfo>\":{\"Stream Data\":[1],\"<DCArray>\":[") + entry +
                                          Doc("]},\"<mA>\":1,\"<mB>\":4294967295}"));
    }
    // A node with values and children puts its values first under "Stream Data".
    Thing thing = MakeThing();
    // Only the two container parts are looked for, as the version table ahead of them depends on
    // the described types. The list's values are just its count, 2, while the map's are its count
    // followed by its keys, in the same order as the members that hold the entries.
    const std::string text = WriteJson(thing, 1);
    EXPECT_NE(text.find(Doc("\"<mList>\":{\"Stream Data\":[2],\"<DCArray>\":[10,20]}")), std::string::npos) << text;
    EXPECT_NE(text.find(Doc("\"<mTable>\":{\"Stream Data\":[2,\"a\",\"b\"],\"<a>\":1,\"<b>\":2}")),
              std::string::npos)
        << text;
}

TEST_F(MetaStreamJson, ReadsHandWrittenDocument) {
    // Keys in another letter case name the same members; white space is allowed; integers are
    // their 32 bits; the version table may be there or not.
    const std::string text = Doc(
        "{ \"<_metaVersionInfo>\": {\"Stream Data\": [1], \"<DCArray>\": [{\"Stream Data\": [\"AAAAAAAAAAE=\", 5]}]},\n"
        "  \"<baseclass_base>\": {\"<MLEVEL>\": 9},\n"
        "  \"<mCount>\": 4294967291, \"<mScale>\": 2.25, \"<mbOn>\": true,\n"
        "  \"<mTitle>\": \"caf\\u00e9\", \"<mTag>\": \"AQIDBAUGBwg=\",\n"
        "  \"<mPair>\": {\"<mA>\": 1, \"<mB>\": 2},\n"
        "  \"<mList>\": {\"Stream Data\": [3], \"<DCArray>\": [5, 6, 7]},\n"
        "  \"<mTable>\": {\"Stream Data\": [1, \"k\"], \"<k>\": 9} }");
    Thing thing;
    bool errors = true;
    // Built for mode 2 on purpose: the version table found in the document switches the stream to
    // mode 1 during the open. The table can be inspected before any object is read, and its
    // "AAAAAAAAAAE=" decodes to the type CRC 1.
    MetaStream_JSON stream(2);
    ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(ToBytes(text)), eMetaStream_Read, MetaStreamOpenParams{}));
    EXPECT_EQ(stream.GetVersionInfoMode(), 1);
    ASSERT_EQ(stream.GetVersionTable().GetSize(), 1);
    EXPECT_EQ(stream.GetVersionTable()[0].mTypeSymbolCrc, 1u);
    EXPECT_EQ(stream.GetVersionTable()[0].mVersionCrc, 5u);
    EXPECT_EQ(Meta_SerializeFull(&stream, &thing, GetTypeDescription<Thing>()), eMetaOp_Succeed);
    errors = stream.PrintMessages();
    EXPECT_FALSE(errors);
    EXPECT_EQ(thing.mLevel, 9);
    // 4294967291 doesn't fit a positive int32; taken as 32 bits it is -5, the reverse of what the
    // writer does.
    EXPECT_EQ(thing.mCount, -5);
    EXPECT_FLOAT_EQ(thing.mScale, 2.25f);
    EXPECT_TRUE(thing.mbOn);
    EXPECT_STREQ(thing.mTitle.c_str(), "caf\xC3\xA9");
    EXPECT_EQ(thing.mTag.GetCRC(), 0x0102030405060708u);
    EXPECT_EQ(thing.mPair.mA, 1);
    EXPECT_EQ(thing.mPair.mB, 2);
    ASSERT_EQ(thing.mList.GetSize(), 3);
    EXPECT_EQ(thing.mList[2], 7);
    ASSERT_EQ(thing.mTable.size(), 1u);
    EXPECT_EQ(thing.mTable["k"], 9);
}

TEST_F(MetaStreamJson, RoundTripsEveryMemberInMode1) {
    Thing written = MakeThing();
    written.mScale = 0.1f;  // not exact in decimal
    const std::string text = WriteJson(written, 1);
    Thing read;
    bool errors = true;
    ASSERT_EQ(ReadJson(text, read, &errors), eMetaOp_Succeed);
    EXPECT_FALSE(errors);
    EXPECT_EQ(read.mLevel, 3);
    EXPECT_EQ(read.mCount, 7);
    // Compared exactly, unlike the 2.25 read from the hand-written document: the writer has to
    // give enough digits for the same float to come back.
    EXPECT_EQ(read.mScale, 0.1f);
    EXPECT_TRUE(read.mbOn);
    EXPECT_STREQ(read.mTitle.c_str(), "Hi \"you\"");
    EXPECT_EQ(read.mTag, written.mTag);
    EXPECT_EQ(read.mPair.mA, -5);
    EXPECT_EQ(read.mPair.mB, 2);
    ASSERT_EQ(read.mList.GetSize(), 2);
    EXPECT_EQ(read.mList[0], 10);
    EXPECT_EQ(read.mList[1], 20);
    EXPECT_EQ(read.mTable.size(), 2u);
    EXPECT_EQ(read.mTable["b"], 2);
}

TEST_F(MetaStreamJson, MissingMembersKeepTheirValues) {
    ConsoleCapture console;
    Thing thing = MakeThing();
    bool errors = true;
    // The document holds one member and no version table. What is absent keeps its state,
    // containers included: mList still has its two elements instead of being emptied. The absence
    // is told on the console but doesn't count as an error.
    EXPECT_EQ(ReadJson(Doc("{\"<mCount>\":12}"), thing, &errors), eMetaOp_Succeed);
    EXPECT_FALSE(errors);
    EXPECT_EQ(thing.mCount, 12);
    EXPECT_EQ(thing.mLevel, 3);
    EXPECT_EQ(thing.mPair.mA, -5);
    EXPECT_EQ(thing.mList.GetSize(), 2);
    EXPECT_TRUE(console.Contains("no member mScale; it keeps its value"));  // named by its text
}

// These documents must be turned down while the stream is opened, so ReadJson answers -1 and no
// member is ever read. Documents that open but fail later belong in
// FailsReadsOfWrongOrMissingValues.
TEST_F(MetaStreamJson, RejectsBadDocuments) {
    struct BadOpen {
        const char* mpWhy;
        std::string mText;
        const char* mpMessage;
    };
    // The brackets are balanced, so the text is well-formed JSON and only its depth of 300 arrays
    // within an object can be the reason to reject it.
    const std::string deep = "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}";
    // The integer case has twenty nines, above the largest 64-bit value 18446744073709551615. The
    // version table case announces two entries but has no array to hold them.
    const BadOpen cases[] = {
        {"malformed", Doc("{\"<mCount>\":7,,}"), "malformed JSON"},
        {"truncated", Doc("{\"<mCount>\":7"), "malformed JSON"},
        {"empty", "", "empty"},
        {"not an object", "[1,2]", "not a JSON object"},
        {"integer beyond 64 bits", Doc("{\"<mCount>\":99999999999999999999}"), "malformed JSON"},
        {"nesting too deep", deep, "nesting too deep"},
        {"version table without entries", Doc("{\"<_metaVersionInfo>\":{\"Stream Data\":[2]}}"), "version table"},
    };
    for (const BadOpen& bad : cases) {
        // A new capture for each case keeps a message from an earlier document from satisfying
        // this check.
        ConsoleCapture console;
        Thing thing;
        EXPECT_EQ(ReadJson(bad.mText, thing), -1) << bad.mpWhy;
        EXPECT_TRUE(console.Contains(bad.mpMessage)) << bad.mpWhy;
    }
}

// A string where a number or a bool belongs is used up and leaves the member as it was; the
// members after it are read and no error is collected.
TEST_F(MetaStreamJson, StringsWhereNumbersBelongLeaveTheMember) {
    // Starting from filled values shows that the old 7, 1.5 and true survive, which fresh defaults
    // of zero and false would not tell apart from a reset. The title after them proves that the
    // three strings were consumed and the reader stayed in step.
    Thing thing = MakeThing();
    bool errors = true;
    EXPECT_EQ(ReadJson(Doc("{\"<mCount>\":\"seven\",\"<mScale>\":\"big\",\"<mbOn>\":\"no\",\"<mTitle>\":\"T\"}"),
                       thing, &errors),
              eMetaOp_Succeed);
    EXPECT_FALSE(errors);
    EXPECT_EQ(thing.mCount, 7);
    EXPECT_EQ(thing.mScale, 1.5f);
    EXPECT_TRUE(thing.mbOn);
    EXPECT_EQ(thing.mTitle, String("T"));
}

TEST_F(MetaStreamJson, FailsReadsOfWrongOrMissingValues) {
    struct BadValue {
        const char* mpWhy;
        const char* mpText;
        const char* mpMessage;
    };
    // All of these open without trouble and fail only when the member is read. 1e300 is a valid
    // double, so parsing accepts it and the conversion to an integer refuses it. "AQID" is valid
    // Base64 but decodes to 3 bytes where a Symbol takes 8. Only a string in place of a number is
    // forgiven; a number in place of a string is an error.
    const BadValue cases[] = {
        {"number for a string", "{\"<mTitle>\":5}", "a string is expected"},
        {"member without a value", "{\"<mCount>\":{}}", "stream data is missing"},
        {"array shorter than its count", "{\"<mList>\":{\"Stream Data\":[3],\"<DCArray>\":[5]}}",
         "stream data is missing"},
        {"Symbol that is not 8 bytes", "{\"<mTag>\":\"AQID\"}", "not 8 bytes"},
        {"double beyond any integer", "{\"<mCount>\":1e300}", "out of range"},
    };
    for (const BadValue& bad : cases) {
        ConsoleCapture console;
        Thing thing;
        bool errors = false;
        EXPECT_NE(ReadJson(Doc(bad.mpText), thing, &errors), eMetaOp_Succeed) << bad.mpWhy;
        EXPECT_TRUE(errors) << bad.mpWhy;
        EXPECT_TRUE(console.Contains(bad.mpMessage)) << bad.mpWhy;
    }
}

TEST_F(MetaStreamJson, WritesNothingPastTheTextLimit) {
    ConsoleCapture console;
    Thing thing;
    // The title alone is as long as the text buffer, so the keys, quotes and braces around it are
    // certain to push the document past the limit.
    const std::string big(MetaStream_JSON::kTextBufferSize, 'x');
    thing.mTitle = String(big.c_str(), big.size());
    MetaStream_JSON stream(2);
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    // Serializing still succeeds; the overrun shows in the answer of Close, which is all ones
    // instead of a length. A caller that looks only at the operation's result would miss that
    // nothing was stored.
    EXPECT_EQ(Meta_SerializeFull(&stream, &thing, GetTypeDescription<Thing>()), eMetaOp_Succeed);
    EXPECT_EQ(stream.Close(), static_cast<uint64_t>(-1));
    EXPECT_EQ(target->GetSize(), 0u);
    int reports = 0;
    for (const ConsoleCapture::Line& line : console.GetLines()) {
        if (line.mText.find("exceeds 262144 bytes") != std::string::npos) {
            ++reports;
            EXPECT_EQ(line.mLevel, 0);
        }
    }
    // The loop counts the matching lines because the limit must be reported once, not again for
    // each token that no longer fits.
    EXPECT_EQ(reports, 1);
}

TEST_F(MetaStreamJson, SetPosRewritesAnEarlierValue) {
    MetaStream_JSON stream(2);
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    int32_t count = 0;
    stream.BeginObject("count", nullptr);
    stream.SerializeInt32(&count);
    stream.EndObject("count");
    stream.BeginObject("name", nullptr);
    String name("n");
    stream.SerializeString(&name);
    stream.EndObject("name");
    // Positions count values, not bytes: two values were written, so the position is 2 and the
    // first value is at 0.
    EXPECT_EQ(stream.GetPos(), 2u);
    stream.SetPos(0);
    count = 2;
    // No BeginObject is needed to go back: the value at position 0 is replaced while its key and
    // the later member stay. This lets a count be written as 0 first and filled in once it is
    // known.
    stream.SerializeInt32(&count);
    stream.Close();
    EXPECT_EQ(ToText(ReadAll(*target)), Doc("{\"<count>\":2,\"<name>\":\"n\"}"));
}

TEST_F(MetaStreamJson, MovesNarrowIntegersBytesAndOddNumbers) {
    MetaStream_JSON writer(1);
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(writer.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    // The int8 is widened with its sign before it is stored, so -1 becomes 0xFFFFFFFF, or
    // 4294967295, and not 255.
    int8_t small = -1;
    uint16_t half = 65535;
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    double notNumber = std::nan("");
    writer.BeginObject("small", nullptr);
    writer.SerializeInt8(&small);
    writer.EndObject("small");
    writer.BeginObject("half", nullptr);
    writer.SerializeUInt16(&half);
    writer.EndObject("half");
    writer.BeginObject("bytes", nullptr);
    writer.SerializeBytes(bytes, sizeof(bytes));
    writer.EndObject("bytes");
    writer.BeginObject("nan", nullptr);
    writer.SerializeDouble(&notNumber);
    writer.EndObject("nan");
    writer.Close();
    // An empty version table, int8 as its 32 bits, raw bytes as Base64, no token for NaN.
    EXPECT_EQ(ToText(ReadAll(*target)),
              Doc("{\"<_metaVersionInfo>\":{\"Stream Data\":[0],\"<DCArray>\":[]},\"<small>\":4294967295,\"<half>\":65535,"
                  "\"<bytes>\":\"AQIDBAU=\",\"<nan>\":null}"));

    // Narrow types keep the low bytes of a wider number; raw bytes come back whole.
    MetaStream_JSON reader(1);
    // This document has no version table and no "nan" member, though the stream is built for mode
    // 1. The number for "half" is deliberately too wide for 16 bits.
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(ToBytes(Doc("{\"<small>\":4294967295,\"<half>\":70000,"
                                                             "\"<bytes>\":\"AQIDBAU=\",\"<blob>\":\"BgcI\"}"))),
                                     eMetaStream_Read, MetaStreamOpenParams{}));
    // Cleared because the writer's values are still in them; without this, a read that did nothing
    // to `small` would pass.
    small = 0;
    half = 0;
    uint8_t readBack[5] = {};
    double kept = 4.0;
    reader.BeginObject("small", nullptr);
    EXPECT_TRUE(reader.SerializeInt8(&small));
    reader.EndObject("small");
    reader.BeginObject("half", nullptr);
    EXPECT_TRUE(reader.SerializeUInt16(&half));
    reader.EndObject("half");
    reader.BeginObject("bytes", nullptr);
    EXPECT_TRUE(reader.SerializeBytes(readBack, sizeof(readBack)));
    reader.EndObject("bytes");
    reader.BeginObject("blob", nullptr);
    // Raw bytes can also be taken as a storage of their own; the argument is the number of bytes,
    // and "BgcI" decodes to the three bytes 6, 7 and 8.
    Ptr<MetaStreamStorage> blob = reader.ReadStorage(3);
    reader.EndObject("blob");
    {
        ConsoleCapture console;
        reader.BeginObject("nan", nullptr);
        // The key is absent, so the call returns true, leaves 4.0 in place and adds no error, just
        // as a missing member does in a full read.
        EXPECT_TRUE(reader.SerializeDouble(&kept));
        reader.EndObject("nan");
    }
    EXPECT_FALSE(reader.PrintMessages());
    EXPECT_EQ(small, -1);
    // 70000 is 65536 + 4464, so the low 16 bits keep 4464.
    EXPECT_EQ(half, 70000 & 0xFFFF);
    EXPECT_EQ(readBack[4], 5);
    ASSERT_TRUE(blob);
    EXPECT_EQ(ReadAll(*blob), (Bytes{6, 7, 8}));
    EXPECT_EQ(kept, 4.0);
}

namespace {

template <class T>
size_t ElementCount(const T& container) {
    // The containers don't share one way to ask for their size. The test is made at compile time,
    // so the branch that doesn't fit T is dropped and need not compile for it.
    if constexpr (requires { container.GetSize(); })
        return static_cast<size_t>(container.GetSize());
    else
        return container.size();
}

// Reads `text` into a fresh T: the read fails with the count message and leaves at most one
// element.
template <class T>
void ExpectHugeCountRefused(const char* what, const std::string& text) {
    ConsoleCapture console;
    T container;
    bool errors = false;
    EXPECT_NE(ReadJson(text, container, &errors), eMetaOp_Succeed) << what;
    // One element is allowed because a loop may have made it before noticing that its value is
    // missing. The message check below ties the failure to the count and not to some other error.
    EXPECT_LE(ElementCount(container), 1u) << what;
    EXPECT_TRUE(console.Contains("announced, but only")) << what;
}

}  // namespace

// A document stating a count of two billion used to run each container's read loop for
// minutes, one message per element, until memory ran out: the count is now bounded by the
// values and members the document still holds, and a missing value marks the stream failed.
TEST_F(MetaStreamJson, CountsBeyondTheDocumentAreRefused) {
    // The container itself is the root object, and apart from the count the document holds
    // nothing. 2000000000 is still below the int32 limit of 2147483647, so it can't be turned down
    // merely for being negative.
    const std::string huge = "{\"Stream Data\":[2000000000]}";
    ExpectHugeCountRefused<Map<String, int>>("map", huge);
    ExpectHugeCountRefused<Map<int, Pair>>("map of pairs", huge);
    ExpectHugeCountRefused<List<int>>("list", huge);
    ExpectHugeCountRefused<Set<int>>("set", huge);
    ExpectHugeCountRefused<Deque<Pair>>("deque", huge);
    ExpectHugeCountRefused<DArray<int>>("plain array", huge);
    ExpectHugeCountRefused<DCArray<Pair>>("array", huge);
    {  // A count that fits the document but outruns its elements stops at the first missing one.
        ConsoleCapture console;
        Thing thing;
        bool errors = false;
        // After the count 3, one key and three members remain, enough to pass the bound. The first
        // pair reads "a" and 1; the second finds no key and marks the stream failed, so the third
        // is never started. Hence at most two entries: "a" and perhaps the one made without its
        // key.
        EXPECT_EQ(ReadJson(Doc("{\"<mTable>\":{\"Stream Data\":[3,\"a\"],\"<a>\":1,\"<b>\":2,\"<c>\":3}}"), thing,
                           &errors),
                  eMetaOp_Fail);
        EXPECT_TRUE(errors);
        // The pair whose key was missing is the last one made; nothing after it is read.
        EXPECT_EQ(thing.mTable.count("a"), 1u);
        EXPECT_LE(thing.mTable.size(), 2u);
        EXPECT_TRUE(console.Contains("stream data is missing"));
    }
}
}  // namespace meta_stream_json_test
