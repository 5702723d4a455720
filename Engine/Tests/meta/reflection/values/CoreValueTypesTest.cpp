/*
 * Runs the engine's core value types through their type descriptions, so what is checked is the
 * reflected behaviour and not the C++ operators alone. The fixture registers the types before each
 * test body. Small helpers then look up a description from the static type and run the text,
 * comparison or conversion operation on a value. Other tests walk the member lists, create and
 * delete objects, and write values to a memory stream and read them back. The tables and literals
 * fix flags, sizes, tolerances and byte layouts, so a change to one of those has to be made here
 * too.
 */
#include <gtest/gtest.h>

#include "core/math/shapes/Rect.h"

#include <cstddef>
#include <cstring>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/colour/Color.h"
#include "core/math/colour/ColorHDR.h"
#include "core/base/Flags.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Polar.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/numbers/TRange.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace core_value_types_test {

using namespace metatest;

namespace {

// GoogleTest builds a new fixture for each test, so registration is repeated when several tests
// run in one process and has to tolerate that.
class CoreValueTypes : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// Takes the value by copy so that temporaries can be passed and the operation still gets an
// address. The text starts as "unchanged", which exposes an operation that answers success without
// writing anything.
template <class T>
String ToText(T value) {
    String text("unchanged");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, GetTypeDescription<T>(), nullptr, &text),
              eMetaOp_Succeed);
    return text;
}

// The operation writes over `start`, so parts of a value that the text does not cover show through
// in the result. Pass a `start` that differs from the expected value where that matters.
template <class T>
T FromText(const char* text, T start = T()) {
    String source(text);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &start, GetTypeDescription<T>(), nullptr, &source),
              eMetaOp_Succeed);
    return start;
}

// Goes through the description instead of operator==, so the type's own tolerance decides.
template <class T>
bool Equal(T a, T b) {
    return Meta_AreEqual(&a, &b, GetTypeDescription<T>());
}

// The source travels as a bare pointer paired with its description, and the two must match. Both
// come from the static type `From`, so the caller's argument type selects the conversion. The
// result is returned unchecked because callers test refusals as well.
template <class To, class From>
int Convert(To& to, const From& from) {
    MetaConvertValueData data;
    data.mpFromObj = &from;
    data.mpFromObjDesc = GetTypeDescription<From>();
    return Meta_RunOperation(eMetaOperation_ConvertValue, &to, GetTypeDescription<To>(), nullptr, &data);
}

// The member names of a description, joined by blanks.
String MemberNames(MetaClassDescription* desc) {
    // Names appear in list order, which makes the order of the members part of what is compared. A
    // description without members gives an empty text, as the Matrix4 row expects.
    String names;
    for (MetaMemberRecord* member = desc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if (!names.empty())
            names += ' ';
        names += member->mpName;
    }
    return names;
}

}  // namespace

TEST_F(CoreValueTypes, DescriptionsFlagsAndMembers) {
    struct Row {
        MetaClassDescription* mpDesc;
        const char* mpCleanName;
        // Holds the flags without kMetaClass_Registered, which is added when the row is compared.
        uint32_t mFlags;
        const char* mpMembers;
        // Mostly sizeof of the type itself. The literal sizes of TextBuffer::Line and Polar pin
        // the layout to a number, so adding a field there fails the row.
        size_t mSize;
    };
    const Row rows[] = {
        {GetTypeDescription<Symbol>(), "Symbol", 0x400002, "mCrc64", sizeof(Symbol)},
        {GetTypeDescription<Flags>(), "Flags", 0x2, "mFlags", sizeof(Flags)},
        {GetTypeDescription<Vector2>(), "Vector2", 0x6, "x y", sizeof(Vector2)},
        {GetTypeDescription<Vector3>(), "Vector3", 0x6, "x y z", sizeof(Vector3)},
        {GetTypeDescription<Vector4>(), "Vector4", 0x2, "x y z w", sizeof(Vector4)},
        {GetTypeDescription<Quaternion>(), "Quaternion", 0x6, "x y z w", sizeof(Quaternion)},
        {GetTypeDescription<Transform>(), "Transform", 0x0, "mRot mTrans", sizeof(Transform)},
        {GetTypeDescription<Color>(), "Color", 0x6, "r g b a", sizeof(Color)},
        {GetTypeDescription<ColorHDR>(), "ColorHDR", 0x2, "r g b intensity", sizeof(ColorHDR)},
        {GetTypeDescription<Matrix4>(), "Matrix4", 0x2, "", sizeof(Matrix4)},
        {GetTypeDescription<BoundingBox>(), "BoundingBox", 0x2, "mMin mMax", sizeof(BoundingBox)},
        {GetTypeDescription<Sphere>(), "Sphere", 0x0, "mCenter mRadius", sizeof(Sphere)},
        {GetTypeDescription<TRange<float>>(), "TRange<float>", 0x6, "min max", sizeof(TRange<float>)},
        {GetTypeDescription<TextBuffer::Line>(), "TextBuffer::Line", 0x0, "mLength", 40},
        {GetTypeDescription<Polar>(), "Polar", 0x0, "mR mTheta mPhi", 12},
        // Described, and so stored, as left, right, top, bottom.
        {GetTypeDescription<Rect>(), "Rect", 0x2, "left right top bottom", sizeof(Rect)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.mpDesc->GetCleanTypeName(), row.mpCleanName);
        EXPECT_EQ(row.mpDesc->GetFlags(), row.mFlags | kMetaClass_Registered) << row.mpCleanName;
        EXPECT_EQ(MemberNames(row.mpDesc), row.mpMembers) << row.mpCleanName;
        EXPECT_EQ(row.mpDesc->mClassSize, row.mSize) << row.mpCleanName;
    }
    // The offset must agree with the real layout, since it is how a member is found inside its
    // object. Member descriptions are compared by address, so a member must refer to the same
    // description object that GetTypeDescription returns.
    EXPECT_EQ(GetTypeDescription<Transform>()->FindMember("mTrans")->mOffset, offsetof(Transform, mTrans));
    EXPECT_EQ(GetTypeDescription<Transform>()->FindMember("mTrans")->mpMemberDesc, GetTypeDescription<Vector3>());
    EXPECT_EQ(GetTypeDescription<Symbol>()->FindMember("mCrc64")->mpMemberDesc, GetTypeDescription<uint64_t>());
}

// Vectors and quaternions are their bare components in a stream: no entry of their type in the
// version table, so data that never listed them reads.
TEST_F(CoreValueTypes, VectorsAndQuaternionsSerialiseAsBareFloats) {
    // Compares raw bytes, so it suits only types whose first `floats` * 4 bytes are their
    // components in stream order. The ASSERT macros return from the lambda alone, which therefore
    // has to return void; a failed first call does not stop the second.
    auto roundTrip = [](auto value, size_t floats) {
        using T = decltype(value);
        MetaStream writer;
        Ptr<MetaStreamStorage> target(new MemoryStorage());
        ASSERT_TRUE(writer.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
        ASSERT_EQ(Meta_SerializeFull(&writer, &value, GetTypeDescription<T>()), eMetaOp_Succeed);
        writer.Close();
        // The storage is read after Close, so the checks see the finished stream.
        const Bytes bytes = ReadAll(*target);
        // "6VSM", the three section sizes, an empty version table, then the components.
        ASSERT_EQ(bytes.size(), 20 + floats * 4);
        // The header takes 4 + 3 * 4 + 4 = 20 bytes, so a Vector3 gives 32 bytes and a Quaternion
        // 36. Byte 16 is where the version count begins; an entry for the type would make it
        // nonzero and also lengthen the stream.
        EXPECT_EQ(bytes[16], 0);
        EXPECT_EQ(std::memcmp(bytes.data() + 20, &value, floats * 4), 0);
        // Reads from a new storage built from the bytes, so nothing the writer kept in memory can
        // help the reader.
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStorage(Ptr<MetaStreamStorage>(new MemoryStorage(bytes)), eMetaStream_Read,
                                         MetaStreamOpenParams{}));
        T back{};
        EXPECT_EQ(Meta_SerializeFull(&reader, &back, GetTypeDescription<T>()), eMetaOp_Succeed);
        EXPECT_EQ(std::memcmp(&back, &value, floats * 4), 0);
    };
    roundTrip(Vector3(1.0f, -2.0f, 3.5f), 3);
    roundTrip(Quaternion(0.5f, 0.25f, -0.125f, 0.75f), 4);
}

TEST_F(CoreValueTypes, LifecycleDefaults) {
    // CreateObject hands back an untyped pointer that the caller owns; it goes back through
    // DeleteObject of the same description.
    auto* hdr = static_cast<ColorHDR*>(GetTypeDescription<ColorHDR>()->CreateObject());
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(*hdr, ColorHDR(0, 0, 0, 1.0f));
    GetTypeDescription<ColorHDR>()->DeleteObject(hdr);
    Matrix4 matrix;
    // Spoils one element first, so the identity found below can only come from ConstructObject.
    matrix.m[0][1] = 5.0f;
    GetTypeDescription<Matrix4>()->ConstructObject(&matrix);
    EXPECT_EQ(std::memcmp(matrix.Data(), Matrix4().Data(), sizeof(Matrix4)), 0);  // the identity
}

TEST_F(CoreValueTypes, VectorAndColourText) {
    // Components are written with six decimals and joined by commas without blanks.
    EXPECT_EQ(ToText(Vector2(1.0f, -2.5f)), "1.000000,-2.500000");
    EXPECT_EQ(ToText(Vector3(1.0f, 0.5f, 0.0f)), "1.000000,0.500000,0.000000");
    EXPECT_EQ(ToText(Vector4(1.0f, 0.5f, 0.0f, 2.0f)), "1.000000,0.500000,0.000000,2.000000");
    EXPECT_EQ(ToText(Quaternion(0, 0, 0, 1)), "0.000000,0.000000,0.000000,1.000000");
    EXPECT_EQ(ToText(Color(1.0f, 0.5f, 0.0f, 1.0f)), "1.000000,0.500000,0.000000,1.000000");
    EXPECT_EQ(ToText(ColorHDR(1.0f, 2.0f, 3.0f, 9.0f)), "1.000000,2.000000,3.000000");  // no intensity

    // A number with no comma after it also serves the components that follow, while a comma with
    // nothing behind it gives 0. So "3" fills both components and "3," only the first.
    EXPECT_EQ(FromText<Vector2>("3"), Vector2(3, 3));
    EXPECT_EQ(FromText<Vector2>("3,"), Vector2(3, 0));
    EXPECT_EQ(FromText<Vector3>("5"), Vector3(5, 5, 5));
    // The 2 is the last piece of the text, so it supplies y and z.
    EXPECT_EQ(FromText<Vector3>("1,2"), Vector3(1, 2, 2));
    EXPECT_EQ(FromText<Vector3>("1,2,"), Vector3(1, 2, 0));
    EXPECT_EQ(FromText<Vector4>("1,2,3"), Vector4(1, 2, 3, 3));
    EXPECT_EQ(FromText<Vector4>(""), Vector4(0, 0, 0, 0));
    EXPECT_EQ(FromText<Color>("0.25"), Color(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(FromText<Color>("1,2"), Color(1, 2, 2, 2));
    EXPECT_EQ(FromText<Color>("1,2,"), Color(1, 2, 0, 0));
    // The text form of ColorHDR covers three channels, so the intensity of 3 in the start value
    // survives.
    EXPECT_EQ(FromText<ColorHDR>("1,1,1", ColorHDR(0, 0, 0, 3.0f)), ColorHDR(1, 1, 1, 3.0f));
    EXPECT_EQ(FromText<Quaternion>("0,1,0,0"), Quaternion(0, 1, 0, 0));
}

TEST_F(CoreValueTypes, TransformTextJoinsItsParts) {
    const Transform transform(Quaternion(0, 0, 0, 1), Vector3(1, 2, 3));
    const String text = ToText(transform);
    EXPECT_EQ(text, "0.000000,0.000000,0.000000,1.000000|1.000000,2.000000,3.000000");
    // The rotation is read from before the bar and the translation from after it. These numbers
    // are exact at six decimals, so the round trip can be compared with ==.
    EXPECT_EQ(FromText<Transform>(text.c_str()), transform);
    // Without "|" the transform is left as it was.
    const Transform start(Quaternion(1, 0, 0, 0), Vector3(4, 5, 6));
    // FromText also expects success here, so a text without the bar is ignored and not reported as
    // an error.
    EXPECT_EQ(FromText<Transform>("1,2,3", start), start);
}

TEST_F(CoreValueTypes, Equality) {
    // Vector2: squared distance below 1e-6 in single precision.
    EXPECT_TRUE(Equal(Vector2(0, 0), Vector2(0.0005f, 0)));
    // 0.0005 squares to 2.5e-7 and passes, while 0.001 squares to about 1e-6, which is no longer
    // below the limit.
    EXPECT_FALSE(Equal(Vector2(0.001f, 0), Vector2(0, 0)));
    // Vector3: below 1e-8.
    EXPECT_FALSE(Equal(Vector3(0, 0, 0), Vector3(0.0002f, 0, 0)));
    // 0.0002 squares to 4e-8 and is too far, 0.00009 squares to 8.1e-9 and still counts as equal.
    EXPECT_TRUE(Equal(Vector3(0, 0, 0), Vector3(0.00009f, 0, 0)));
    // Exact components.
    EXPECT_TRUE(Equal(Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 1)));
    EXPECT_FALSE(Equal(Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 0.99f)));
    EXPECT_FALSE(Equal(ColorHDR(1, 1, 1, 2), ColorHDR(1, 1, 1, 3)));  // intensity counts
    EXPECT_TRUE(Equal(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1)));
    // Both stand for the same rotation, but the components are compared, so a negated quaternion
    // is a different value.
    EXPECT_FALSE(Equal(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)));
    // Letter case does not count in a Symbol's name.
    EXPECT_TRUE(Equal(Symbol("Agent"), Symbol("agent")));
    EXPECT_FALSE(Equal(Symbol("Agent"), Symbol("Agents")));
    // Vector4 and Transform compare member by member through the defaults.
    EXPECT_TRUE(Equal(Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4)));
    EXPECT_FALSE(Equal(Vector4(1, 2, 3, 4), Vector4(1, 2, 3, -4)));
    // The translations differ by about 1e-5, whose square of 1e-10 lies below Vector3's limit.
    // Comparing member by member therefore keeps each member type's own tolerance.
    EXPECT_TRUE(Equal(Transform(Quaternion(), Vector3(1, 2, 3)), Transform(Quaternion(), Vector3(1, 2, 3.00001f))));
}

TEST_F(CoreValueTypes, SymbolOperations) {
    Symbol symbol;
    EXPECT_EQ(Convert(symbol, String("Agent")), eMetaOp_Succeed);
    EXPECT_EQ(symbol, Symbol("agent"));
    EXPECT_EQ(FromText<Symbol>("Door"), Symbol("door"));
    // The helper's "unchanged" is gone, so the operation succeeds and empties the text instead of
    // skipping it.
    EXPECT_EQ(ToText(Symbol("Door")), "");  // a Symbol keeps no text
    { // Any other source goes to the default conversion, which knows none.
        EXPECT_EQ(Convert(symbol, 5.0f), eMetaOp_Fail);
        // A refused conversion leaves the target alone: it still holds the value set from the
        // String.
        EXPECT_EQ(symbol, Symbol("agent"));
    }
}

TEST_F(CoreValueTypes, FlagsConvertFromInt32Only) {
    Flags flags;
    // The cast matters, because Convert takes the source description from the argument's type.
    EXPECT_EQ(Convert(flags, int32_t(0x41)), eMetaOp_Succeed);
    EXPECT_EQ(flags.mFlags, 0x41);
    { // Another source is reported and changes nothing.
        // Has to exist before the conversion, or the message would not be captured.
        ConsoleCapture console;
        EXPECT_EQ(Convert(flags, 2.0f), eMetaOp_Fail);
        EXPECT_EQ(flags.mFlags, 0x41);
        EXPECT_TRUE(console.Contains("Don't know how to convert from \"float\" to \"Flags\"."));
    }
}

TEST_F(CoreValueTypes, PolarTextEqualityAndVectors) {
    EXPECT_EQ(ToText(Polar(1.0f, 0.5f, 0.25f)), "1.000000,0.500000,0.250000");
    EXPECT_EQ(FromText<Polar>("1.0,0.5,0.25"), Polar(1.0f, 0.5f, 0.25f));
    // Each component within 1e-6 of the other's.
    EXPECT_TRUE(Equal(Polar(1.0f, 0.5f, 0.25f), Polar(1.0f, 0.5f + 5e-7f, 0.25f)));
    // A single component that is off by 2e-6 is enough to make the values differ.
    EXPECT_FALSE(Equal(Polar(1.0f, 0.5f, 0.25f), Polar(1.0f, 0.5f, 0.25f + 2e-6f)));
    auto* made = static_cast<Polar*>(GetTypeDescription<Polar>()->CreateObject());
    ASSERT_NE(made, nullptr);
    // The default is a unit radius with zero angles, not all zeros.
    EXPECT_EQ(*made, Polar(1.0f, 0.0f, 0.0f));
    GetTypeDescription<Polar>()->DeleteObject(made);

    const float kHalfPi = 1.5707964f;
    const struct {
        // The rows fix the axes: theta turns from +z towards +x, so (3, 0, 0) has theta at half pi
        // and (0, 0, -1) at pi. Phi is the elevation and is negative towards +y, so (0, 4, 0)
        // gives minus half pi.
        Vector3 mVector;
        Polar mPolar;
    } cases[] = {
        {Vector3(0, 0, 0), Polar(1.0f, 0.0f, 0.0f)},  // no direction: the unit default
        {Vector3(0, 0, 2), Polar(2.0f, 0.0f, 0.0f)},
        {Vector3(3, 0, 0), Polar(3.0f, kHalfPi, 0.0f)},
        {Vector3(0, 0, -1), Polar(1.0f, 2.0f * kHalfPi, 0.0f)},
        {Vector3(0, 4, 0), Polar(4.0f, 0.0f, -kHalfPi)},
        {Vector3(0, -1, 0), Polar(1.0f, 0.0f, kHalfPi)},
    };
    for (const auto& c : cases) {
        const Polar polar = Polar::FromVector3(c.mVector);
        EXPECT_NEAR(polar.mR, c.mPolar.mR, 1e-6f) << ToText(c.mVector).c_str();
        EXPECT_NEAR(polar.mTheta, c.mPolar.mTheta, 1e-6f) << ToText(c.mVector).c_str();
        EXPECT_NEAR(polar.mPhi, c.mPolar.mPhi, 1e-6f) << ToText(c.mVector).c_str();
        // The zero vector becomes radius 1 with zero angles, which stands for (0, 0, 1), so it
        // cannot come back as it was.
        if (c.mVector == Vector3(0, 0, 0))
            continue;
        const Vector3 back = polar.ToVector3();
        // The limit is ten times wider than above, since the sine and cosine of rounded float
        // angles leave small remainders that grow with the radius.
        EXPECT_NEAR(back.x, c.mVector.x, 1e-5f) << ToText(c.mVector).c_str();
        EXPECT_NEAR(back.y, c.mVector.y, 1e-5f) << ToText(c.mVector).c_str();
        EXPECT_NEAR(back.z, c.mVector.z, 1e-5f) << ToText(c.mVector).c_str();
    }
}

}  // namespace core_value_types_test
