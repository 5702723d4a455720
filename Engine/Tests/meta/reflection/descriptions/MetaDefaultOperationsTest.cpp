/*
 * The operations that run when a type brings none of its own are called here, mostly directly, on
 * small described structs, engine value types and containers. Conversion takes its source from the
 * data block and writes to the object, working element by element for containers. Equality and
 * state CRCs walk the described members and report through the data block, apart from the return
 * code, so the tests check both. The fixture registers all types before each test and adds a
 * description for one container that has none. The last tests cover the table of defaults, which
 * is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/math/colour/Color.h"
#include "core/math/colour/ColorHDR.h"
#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/TextAlignmentType.h"

namespace defaultstest {
// A structure of plain members, one excluded from state CRCs, one whose type is excluded.
struct Skipped {
    int32_t mValue = 0;
};
// Only the first two members reach the state CRC. The other two are left out in different ways,
// one by the member's flag and one by its type's flag, yet all four count for equality.
struct Record {
    int32_t mCount = 0;
    float mWeight = 0.0f;
    int32_t mHidden = 0;  // member flag 0x2000
    Skipped mSkipped;     // its type has class flag 0x2000
};
// Its single member is described but adds nothing to a state CRC, which the CRC test checks with a
// starting value that is not zero.
struct OnlyInt64 {
    int64_t mValue = 0;
};
// A type the meta layer does not describe.
struct Undescribed {
    int64_t mValue = 0;
};

// Described without member records although it holds two values, so the defaults find no members
// to walk.
struct NoMembers {
    int32_t mA = 0;
    int32_t mB = 0;
};
}  // namespace defaultstest

KV_META_STRUCT_NAME(defaultstest::Skipped)
KV_META_STRUCT_NAME(defaultstest::Record)
KV_META_STRUCT_NAME(defaultstest::OnlyInt64)
KV_META_STRUCT_NAME(defaultstest::NoMembers)

template <>
struct MetaTypeDescriptor<defaultstest::Skipped> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        // The flag sits on the type, so every member of this type is skipped without a flag of its
        // own.
        desc->AddFlags(kMetaClass_SkipStateCrc);
        MetaMemberList(desc).Add(sMembers[0], "mValue", offsetof(defaultstest::Skipped, mValue),
                                 GetTypeDescription<int>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<defaultstest::Skipped>(&Describe); }
};

template <>
struct MetaTypeDescriptor<defaultstest::Record> {
    static void Describe(MetaClassDescription* desc) {
        using defaultstest::Record;
        static MetaMemberRecord sMembers[4];
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mCount", offsetof(Record, mCount), GetTypeDescription<int>());
        members.Add(sMembers[1], "mWeight", offsetof(Record, mWeight), GetTypeDescription<float>());
        members.Add(sMembers[2], "mHidden", offsetof(Record, mHidden), GetTypeDescription<int>(),
                    kMetaMember_SkipStateCrc);
        members.Add(sMembers[3], "mSkipped", offsetof(Record, mSkipped), GetTypeDescription<defaultstest::Skipped>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<defaultstest::Record>(&Describe); }
};

template <>
struct MetaTypeDescriptor<defaultstest::OnlyInt64> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        MetaMemberList(desc).Add(sMembers[0], "mValue", offsetof(defaultstest::OnlyInt64, mValue),
                                 GetTypeDescription<int64_t>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<defaultstest::OnlyInt64>(&Describe); }
};

template <>
struct MetaTypeDescriptor<defaultstest::NoMembers> {
    static MetaClassDescription* Get() { return MetaBuildDescription<defaultstest::NoMembers>(nullptr); }
};

namespace {

// A test description of a container whose element type has none (so it has no real one): the
// base member, a lifecycle and the hook through which the container reports it.
template <class C>
MetaClassDescription* ContainerDescription(const char* name) {
    // Each container type C gets its own static description. The name matters only for the call
    // that builds it, so later calls may pass null.
    static constinit MetaClassDescription sDescription;
    if (!sDescription.IsRegistered()) {
        sDescription.BuildOnce(name, sizeof(C), [](MetaClassDescription* desc) {
            static MetaMemberRecord sBase;
            desc->AddFlags(kMetaClass_Container);
            desc->mpLifecycle = &MetaStandardLifecycle<C>::kTable;
            // Records where ContainerInterface lies inside C, so that code holding only the object
            // and its description can reach the container's interface.
            MetaMemberList(desc).Add(sBase, "Baseclass_ContainerInterface",
                                     MetaBaseClassOffset<C, ContainerInterface>(),
                                     GetTypeDescription<ContainerInterface>(), kMetaMember_BaseClass);
        });
        // Installed after the build, so the hook hands out a finished description. The lambda
        // needs no capture because sDescription is static.
        TypeDescriptionHook<C>::Install([] { return &sDescription; });
    }
    return &sDescription;
}

using BoolArray = DCArray<bool>;
using IntArray = DCArray<int32_t>;
using IntBoolMap = Map<int32_t, bool>;
using BoolIntMap = Map<bool, int32_t>;
using UndescribedArray = DCArray<defaultstest::Undescribed>;

class MetaDefaultOperations : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because building the container description below asks for
        // ContainerInterface's own description.
        Meta_RegisterAllTypes();
        ContainerDescription<UndescribedArray>("class DCArray<struct defaultstest::Undescribed>");
    }
};

// The default conversion of `from` into `to`.
template <class To, class From>
int DefaultConvert(To& to, const From& from, MetaClassDescription* toDesc, MetaClassDescription* fromDesc) {
    // Calls the default itself instead of going through Meta_RunOperation, so a conversion that a
    // type brings of its own cannot answer in its place.
    MetaConvertValueData data;
    data.mpFromObj = &from;
    data.mpFromObjDesc = fromDesc;
    return MetaOperation_ConvertValue(&to, toDesc, nullptr, &data);
}

// Takes both descriptions from the static types; the form above is for callers that pass them
// explicitly.
template <class To, class From>
int DefaultConvert(To& to, const From& from) {
    return DefaultConvert(to, from, GetTypeDescription<To>(), GetTypeDescription<From>());
}

}  // namespace

TEST_F(MetaDefaultOperations, ConvertsBetweenPlainForms) {
    bool flag = false;
    EXPECT_EQ(DefaultConvert(flag, int32_t(7)), eMetaOp_Succeed);
    EXPECT_TRUE(flag);
    int32_t word = 0;
    EnumVTextAlignmentType vertical;
    vertical.mVal = 2;
    EXPECT_EQ(DefaultConvert(word, vertical), eMetaOp_Succeed);
    EXPECT_EQ(word, 2);
    uint32_t low = 0;
    EXPECT_EQ(DefaultConvert(low, uint64_t(0x123456789ull)), eMetaOp_Succeed);
    // Narrowing keeps the low bits: 0x123456789 loses its leading 1 in 32 bits, and below 0x12345
    // becomes 0x2345 in 16.
    EXPECT_EQ(low, 0x23456789u);
    int16_t half = 0;
    EXPECT_EQ(DefaultConvert(half, int32_t(0x12345)), eMetaOp_Succeed);
    EXPECT_EQ(half, 0x2345);
    EXPECT_EQ(DefaultConvert(word, int32_t(-4)), eMetaOp_Succeed);
    EXPECT_EQ(word, -4);

    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    EXPECT_EQ(DefaultConvert(v2, 1.5f), eMetaOp_Succeed);
    EXPECT_EQ(DefaultConvert(v3, 2.5f), eMetaOp_Succeed);
    EXPECT_EQ(DefaultConvert(v4, 3.5f), eMetaOp_Succeed);
    // A single float fills every component of the vector.
    EXPECT_EQ(v2, Vector2(1.5f, 1.5f));
    EXPECT_EQ(v3, Vector3(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(v4, Vector4(3.5f, 3.5f, 3.5f, 3.5f));

    // The fourth value starts at 5 so that the result of 1 shows it was written. The colour's
    // alpha of 0.4 is not carried over.
    ColorHDR hdr(0, 0, 0, 5.0f);
    EXPECT_EQ(DefaultConvert(hdr, Color(0.1f, 0.2f, 0.3f, 0.4f)), eMetaOp_Succeed);
    EXPECT_EQ(hdr, ColorHDR(0.1f, 0.2f, 0.3f, 1.0f));
    Color color;
    EXPECT_EQ(DefaultConvert(color, ColorHDR(0.5f, 0.25f, 1.0f, 2.0f)), eMetaOp_Succeed);
    // Going back, each channel is multiplied by the fourth value: 0.5, 0.25 and 1 times 2 give 1,
    // 0.5 and 2. Alpha becomes 1.
    EXPECT_EQ(color, Color(1.0f, 0.5f, 2.0f, 1.0f));

    { // A pair without a conversion answers 0 and leaves the destination alone.
        Vector3 kept(1, 2, 3);
        EXPECT_EQ(DefaultConvert(kept, int32_t(1)), eMetaOp_Fail);
        EXPECT_EQ(kept, Vector3(1, 2, 3));
        // Equal types are no guarantee of a conversion: int16 to int16 fails here, although int32
        // to int32 succeeded above.
        EXPECT_EQ(DefaultConvert(half, int16_t(1)), eMetaOp_Fail);
        EXPECT_EQ(half, 0x2345);
    }
}

TEST_F(MetaDefaultOperations, TextAlignmentPartsBecomeEnumValues) {
    struct Case {
        int32_t mAlignment;
        int32_t mHorizontal;
        int32_t mVertical;
    };
    // The bits 1, 2 and 4 give the horizontal values 1 to 3, and 8, 16 and 32 give the vertical
    // ones. 48 sets two vertical bits at once, matches none of the single values and gives 0.
    const Case cases[] = {{1, 1, 0}, {2, 2, 0}, {4, 3, 0}, {8, 0, 1}, {16, 0, 2}, {32, 0, 3}, {48, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        TextAlignmentType alignment{c.mAlignment};
        EnumHTextAlignmentType horizontal;
        EnumVTextAlignmentType vertical;
        // Both start at 9, a value no case expects, so an expected 0 proves that the conversion
        // wrote it.
        horizontal.mVal = vertical.mVal = 9;
        EXPECT_EQ(DefaultConvert(horizontal, alignment), eMetaOp_Succeed);
        EXPECT_EQ(DefaultConvert(vertical, alignment), eMetaOp_Succeed);
        EXPECT_EQ(horizontal.mVal, c.mHorizontal) << c.mAlignment;
        EXPECT_EQ(vertical.mVal, c.mVertical) << c.mAlignment;
    }
}

TEST_F(MetaDefaultOperations, ConvertsContainersElementByElement) {
    MetaClassDescription* boolArrayDesc = GetTypeDescription<BoolArray>();
    MetaClassDescription* intArrayDesc = GetTypeDescription<IntArray>();
    MetaClassDescription* intBoolDesc = GetTypeDescription<IntBoolMap>();
    MetaClassDescription* boolIntDesc = GetTypeDescription<BoolIntMap>();

    // Element types differ: each element converted through the destination type (int32 takes bools).
    BoolArray flags;
    flags.AddElement(true);
    flags.AddElement(false);
    flags.AddElement(true);
    IntArray numbers;
    numbers.AddElement(9);  // kept: the destination is not cleared
    EXPECT_EQ(DefaultConvert(numbers, flags, intArrayDesc, boolArrayDesc), eMetaOp_Succeed);
    // One old element and three converted ones. The new ones stand in source order before the old
    // 9.
    ASSERT_EQ(numbers.GetSize(), 4);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 0);
    EXPECT_EQ(numbers[2], 1);
    EXPECT_EQ(numbers[3], 9);

    // Unkeyed into keyed: keys made from the index (bool from int32: not 0).
    BoolIntMap byFlag;
    BoolArray two;
    two.AddElement(true);
    two.AddElement(false);
    EXPECT_EQ(DefaultConvert(byFlag, two, boolIntDesc, boolArrayDesc), eMetaOp_Succeed);
    // Index 0 becomes the key false with value 1, and index 1 the key true with value 0. A third
    // element would get the key true again. The count is checked first because reading with []
    // adds a missing key.
    ASSERT_EQ(byFlag.GetNumElements(), 2);
    EXPECT_EQ(byFlag[false], 1);
    EXPECT_EQ(byFlag[true], 0);

    // Unkeyed into a map keyed by int32: each key is the element's index.
    IntBoolMap byIndex;
    BoolArray three;
    three.AddElement(true);
    three.AddElement(false);
    three.AddElement(true);
    EXPECT_EQ(DefaultConvert(byIndex, three, intBoolDesc, boolArrayDesc), eMetaOp_Succeed);
    ASSERT_EQ(byIndex.GetNumElements(), 3);
    EXPECT_TRUE(byIndex[0]);
    EXPECT_FALSE(byIndex[1]);
    EXPECT_TRUE(byIndex[2]);

    // Keyed into keyed with other key types: keys converted too.
    IntBoolMap byNumber;
    byNumber[0] = true;
    byNumber[5] = false;
    BoolIntMap converted;
    EXPECT_EQ(DefaultConvert(converted, byNumber, boolIntDesc, intBoolDesc), eMetaOp_Succeed);
    // The key 0 becomes false and 5 becomes true, while the values true and false become 1 and 0.
    ASSERT_EQ(converted.GetNumElements(), 2);
    EXPECT_EQ(converted[false], 1);
    EXPECT_EQ(converted[true], 0);

    // Keyed into unkeyed: the values in key order.
    IntArray values;
    EXPECT_EQ(DefaultConvert(values, byNumber, intArrayDesc, intBoolDesc), eMetaOp_Succeed);
    ASSERT_EQ(values.GetSize(), 2);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0);

    { // A container converted into itself is left as it is (the walk would never end).
        EXPECT_EQ(DefaultConvert(values, values, intArrayDesc, intArrayDesc), eMetaOp_Succeed);
        EXPECT_EQ(values.GetSize(), 2);
    }
    { // Elements of a type without a description are not copied byte by byte: nothing converts.
        UndescribedArray opaque;
        opaque.AddElement()->mValue = 7;
        // The null name is fine because SetUp has already built this description, so the call only
        // returns it.
        EXPECT_EQ(DefaultConvert(numbers, opaque, intArrayDesc, ContainerDescription<UndescribedArray>(nullptr)),
                  eMetaOp_Fail);
        // The failure comes before anything is added: numbers still has its four elements.
        EXPECT_EQ(numbers.GetSize(), 4);
    }
    { // A container and a plain value do not convert.
        int32_t plain = 3;
        EXPECT_EQ(DefaultConvert(plain, values, GetTypeDescription<int>(), intArrayDesc), eMetaOp_Fail);
        EXPECT_EQ(plain, 3);
    }
}

TEST_F(MetaDefaultOperations, AreEqualMemberByMember) {
    MetaClassDescription* desc = GetTypeDescription<defaultstest::Record>();
    defaultstest::Record a;
    defaultstest::Record b;
    a.mWeight = b.mWeight = 1.5f;
    MetaAreEqualData data;
    data.mpOther = &b;
    EXPECT_EQ(MetaOperation_AreEqual(&a, desc, nullptr, &data), eMetaOp_Succeed);
    EXPECT_TRUE(data.mbEqual);
    // Every member counts, whatever its flags.
    b.mHidden = 1;
    // Starts the data afresh, since the first comparison left its flag set to true.
    data = MetaAreEqualData{false, &b};
    EXPECT_EQ(MetaOperation_AreEqual(&a, desc, nullptr, &data), eMetaOp_Succeed);
    EXPECT_FALSE(data.mbEqual);
    // Restored so that the weight is the only difference left for the next check.
    b.mHidden = 0;
    b.mWeight = -0.0f;
    a.mWeight = 0.0f;
    // 0.0f and -0.0f are equal under ==, but their sign bits differ, so comparing bit patterns
    // tells them apart.
    EXPECT_FALSE(Meta_AreEqual(&a, &b, desc));  // floats by their bit patterns
}

TEST_F(MetaDefaultOperations, AreEqualWithoutMembersComparesBytesAndAnswersZero) {
    MetaClassDescription* desc = GetTypeDescription<defaultstest::NoMembers>();
    defaultstest::NoMembers a{1, 2};
    defaultstest::NoMembers b{1, 2};
    // The flag starts opposite to the expected answer, here and in the second round, so a call
    // that did not write it would be noticed.
    MetaAreEqualData data{false, &b};
    // Without members the return code says failure even though the comparison was made and its
    // answer stored. A caller that looks only at the code would miss the answer.
    EXPECT_EQ(MetaOperation_AreEqual(&a, desc, nullptr, &data), eMetaOp_Fail);
    EXPECT_TRUE(data.mbEqual);
    b.mB = 3;
    data = MetaAreEqualData{true, &b};
    EXPECT_EQ(MetaOperation_AreEqual(&a, desc, nullptr, &data), eMetaOp_Fail);
    EXPECT_FALSE(data.mbEqual);
}

TEST_F(MetaDefaultOperations, StateCrcSkipsFlaggedMembersAndTypes) {
    MetaClassDescription* desc = GetTypeDescription<defaultstest::Record>();
    defaultstest::Record record;
    record.mCount = 0;
    record.mWeight = 0.0f;
    MetaStateCrcData data;
    EXPECT_EQ(MetaOperation_StateCrc(&record, desc, nullptr, &data), eMetaOp_Succeed);
    // mCount and mWeight only: eight zero bytes.
    const unsigned char zeros[8] = {};
    // Four bytes for each of the two members. Had mHidden and mSkipped been included, sixteen
    // bytes would have been folded and the value would differ.
    EXPECT_EQ(data.mCrc, CRC32(0, zeros, 8));
    // The skipped members change nothing.
    const uint32_t before = data.mCrc;
    record.mHidden = 5;
    record.mSkipped.mValue = 6;
    // The operation continues from the value it finds, so the second run must start from 0 again
    // to be comparable.
    data.mCrc = 0;
    MetaOperation_StateCrc(&record, desc, nullptr, &data);
    EXPECT_EQ(data.mCrc, before);

    // A member flagged 0x2000 or a type flagged 0x2000 adds nothing and answers 1.
    MetaMemberRecord hiddenMember;
    // A bare record is enough here, since only its flag matters. The flag must stop the work
    // before any member of the object is read into the CRC.
    hiddenMember.mFlags = kMetaMember_SkipStateCrc;
    data.mCrc = 11;
    EXPECT_EQ(MetaOperation_StateCrc(&record, desc, &hiddenMember, &data), eMetaOp_Succeed);
    EXPECT_EQ(MetaOperation_StateCrc(&record.mSkipped, GetTypeDescription<defaultstest::Skipped>(), nullptr, &data),
              eMetaOp_Succeed);
    EXPECT_EQ(data.mCrc, 11u);

    // A structure holding only an int64 leaves the running value as it came.
    defaultstest::OnlyInt64 only{42};
    // Starting from a value other than zero shows that the running CRC is passed through and not
    // reset.
    data.mCrc = 0xABCDu;
    EXPECT_EQ(MetaOperation_StateCrc(&only, GetTypeDescription<defaultstest::OnlyInt64>(), nullptr, &data),
              eMetaOp_Succeed);
    EXPECT_EQ(data.mCrc, 0xABCDu);
}

TEST_F(MetaDefaultOperations, SimpleDefaultsAndTheDefaultTable) {
    // Passed as the user data of every row, so the check after the loop shows that none of these
    // defaults wrote to it.
    String text("kept");
    MetaClassDescription* desc = GetTypeDescription<defaultstest::NoMembers>();
    defaultstest::NoMembers object;
    struct Row {
        int32_t mId;
        int mExpected;
    };
    // The two answers differ in meaning: eMetaOp_Fail reports a failed operation, while
    // eMetaOp_NotHandled says that nothing took it up, which a member walk does not count as a
    // failure.
    const Row rows[] = {
        {eMetaOperation_MakeAnimatedValue, eMetaOp_Fail},  {eMetaOperation_MakeKeyframedValue, eMetaOp_Fail},
        {eMetaOperation_LoadDependants, eMetaOp_NotHandled},
        {eMetaOperation_AttachScript, eMetaOp_NotHandled}, {eMetaOperation_DetachScript, eMetaOp_NotHandled},
        {eMetaOperation_SetName, eMetaOp_NotHandled},      {eMetaOperation_MakeComputedValue, eMetaOp_Fail},
        {eMetaOperation_Preload, eMetaOp_NotHandled},      {eMetaOperation_ToString, eMetaOp_Fail},
        {eMetaOperation_FromString, eMetaOp_Fail},         {99, eMetaOp_NotHandled},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Meta_RunOperation(row.mId, &object, desc, nullptr, &text), row.mExpected) << row.mId;
    EXPECT_EQ(text, "kept");
    // This default writes its text and still answers failure, so the text has to be checked apart
    // from the code.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetName, &object, desc, nullptr, &text), eMetaOp_Fail);
    EXPECT_EQ(text, "K3 Object");
    { // Ids outside the table have a default that answers 2.
        // The lookup gives a callable function even for ids below or above the table, so the
        // result can be called without a null check.
        EXPECT_EQ(Meta_GetDefaultOperation(-1)(nullptr, nullptr, nullptr, nullptr), eMetaOp_NotHandled);
        EXPECT_EQ(Meta_GetDefaultOperation(4000)(nullptr, nullptr, nullptr, nullptr), eMetaOp_NotHandled);
    }
}

TEST_F(MetaDefaultOperations, HigherLayersInstallTheirDefaults) {
    constexpr int32_t kId = eMetaOperation_UnloadObject;
    // The lambda captures nothing, so the unary plus below can turn it into the plain function
    // pointer that the table takes.
    auto answerOne = [](void*, MetaClassDescription*, MetaMemberRecord*, void*) { return 1; };
    EXPECT_EQ(Meta_GetDefaultOperation(kId)(nullptr, nullptr, nullptr, nullptr), eMetaOp_NotHandled);
    Meta_SetDefaultOperation(kId, +answerOne);
    EXPECT_EQ(Meta_GetDefaultOperation(kId)(nullptr, nullptr, nullptr, nullptr), eMetaOp_Succeed);
    // Null puts the answer back to not handled. It also leaves the shared table as the test found
    // it, so later tests see no trace of the installed function.
    Meta_SetDefaultOperation(kId, nullptr);
    EXPECT_EQ(Meta_GetDefaultOperation(kId)(nullptr, nullptr, nullptr, nullptr), eMetaOp_NotHandled);
}
