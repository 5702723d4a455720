/*
 * Supplies the runtime descriptions of the core value types: how their objects are created and
 * copied, which members they have, and how they are compared, converted, turned into text and
 * streamed. A getter at the end passes its builder to MetaBuildDescription, which runs it on the
 * first call; the builder fetches its member types through their own getters, so describing a
 * Transform first describes Quaternion and Vector3, and those describe float. The operation
 * handlers share one signature with untyped pointers: pObj is the value, and what pUserData points
 * to depends on the operation the handler is registered for. Types made of consecutive floats
 * share templates that view the object as a float array, so their results depend on member order
 * in memory.
 */
#include "meta/reflection/values/CoreValueTypes.h"

#include <cmath>
#include <cstddef>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/colour/Color.h"
#include "core/console/ConsoleBase.h"
#include "core/math/colour/ColorHDR.h"
#include "core/base/Flags.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/numbers/TRange.h"
#include "core/math/transforms/Transform.h"
#include "core/math/shapes/Rect.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// The cast is unchecked. What makes it valid is that a handler is registered in the builder of the
// same type it reads here, so registering a handler under another type's description would
// reinterpret foreign memory.
template <class T>
T& Value(void* pObj) {
    return *static_cast<T*>(pObj);
}

// User data of the two text operations. ToString handlers overwrite this string with their result,
// FromString handlers read their input from it.
String& Text(void* pUserData) { return *static_cast<String*>(pUserData); }

// User data of an equality operation: mpOther comes in, mbEqual goes out. The verdict travels only
// in mbEqual; the handlers here return eMetaOp_Succeed for unequal values too, so a caller must
// not take the return code for the answer.
MetaAreEqualData& Equality(void* pUserData) { return *static_cast<MetaAreEqualData*>(pUserData); }

// The right-hand operand of a comparison. It is taken to have the same type as pObj; the handlers
// here do not test that, so the caller has to guarantee it.
template <class T>
const T& Other(void* pUserData) {
    return *static_cast<const T*>(Equality(pUserData).mpOther);
}

// Text of the first `count` float members of T, which lie in order from its start.
template <class T, size_t kCount>
int FloatsToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Guards the size only: T may be larger than the floats used, as with ColorHDR and a count of
    // 3, but that the leading members really are consecutive floats is left to whoever picks the
    // arguments.
    static_assert(sizeof(T) >= kCount * sizeof(float));
    Text(pUserData) = MetaText_FormatFloats(reinterpret_cast<const float*>(pObj), kCount);
    return eMetaOp_Succeed;
}

// The inverse of FloatsToString, writing straight into the object. It reports success whatever the
// text held, so the return code does not tell a caller whether all kCount values were found.
template <class T, size_t kCount>
int FloatsFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_assert(sizeof(T) >= kCount * sizeof(float));
    MetaText_ReadFloats(Text(pUserData), reinterpret_cast<float*>(pObj), kCount);
    return eMetaOp_Succeed;
}

// 74 of Vector3 and Quaternion: the components in order through the stream's float method,
// without a member pass, so neither type enters the stream's version table.
template <class T, size_t kCount>
int FloatsSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_assert(sizeof(T) >= kCount * sizeof(float));
    auto* stream = static_cast<MetaStream*>(pUserData);
    float* values = reinterpret_cast<float*>(pObj);
    // The loop order is the order of the values in the stream, so changing it changes the data
    // layout. It stops at the first failure without undoing anything: if the second of three
    // floats fails, the first has already been handled and the third is not attempted.
    for (size_t i = 0; i < kCount; ++i)
        if (!stream->SerializeFloat(&values[i]))
            return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

// Adds float members named by `names`, in order, at consecutive float offsets from the start.
template <size_t kCount>
void AddFloatMembers(MetaClassDescription* desc, MetaMemberRecord (&records)[kCount],
                     const char* const (&names)[kCount]) {
    // kCount is deduced from both arrays, so a builder with a different number of records and
    // names does not compile. The records keep the name pointers, not copies; string literals
    // satisfy that because they live as long as the program.
    MetaMemberList members(desc);
    // Offsets are computed rather than taken from the type: for names x, y, z the third record
    // gets 2 * 4 = 8. A type with padding or a non-float member before the last listed one needs
    // offsetof and separate Add calls instead.
    for (size_t i = 0; i < kCount; ++i)
        members.Add(records[i], names[i], static_cast<int64_t>(i * sizeof(float)), GetTypeDescription<float>());
}

// ---- Symbol ----------------------------------------------------------------------------------

int SymbolAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Equality(pUserData).mbEqual = Value<Symbol>(pObj) == Other<Symbol>(pUserData);
    return eMetaOp_Succeed;
}

// Adds one source type, String, to what the default conversion handles. The string is hashed into
// the symbol.
int SymbolConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    // Types are recognised by the address of their description, which works because a type has a
    // single static one. A null source description simply does not match and goes on to the
    // default operation.
    if (data->mpFromObjDesc == GetTypeDescription<String>()) {
        Value<Symbol>(pObj) = Symbol(*static_cast<const String*>(data->mpFromObj));
        return eMetaOp_Succeed;
    }
    // Passes on the arguments untouched, so for other sources the outcome and the return code are
    // those of the default operation.
    return Meta_GetDefaultOperation(eMetaOperation_ConvertValue)(pObj, pClassDesc, pMember, pUserData);
}

// A Symbol keeps no text: its text form is empty.
int SymbolToString(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Text(pUserData).clear();
    return eMetaOp_Succeed;
}

// Hashes the text as a name. Because SymbolToString writes no text, the two are not inverses: a
// symbol cannot be carried through its text form, and mCrc64 is the member that holds its value.
int SymbolFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Value<Symbol>(pObj) = Symbol(Text(pUserData));
    return eMetaOp_Succeed;
}

void DescribeSymbol(MetaClassDescription* desc) {
    // Records and operation entries are static because the description links to them by address
    // and outlives this call. Being static they also start zeroed, which MetaAddOperation relies
    // on to see that an entry is still unfilled.
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[4];
    desc->AddFlags(kMetaClass_Marker400000 | kMetaClass_NoBlock);
    // The table's functions work on void pointers, so its template argument must be the type being
    // described; the compiler cannot notice a mismatch.
    desc->mpLifecycle = &MetaStandardLifecycle<Symbol>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_AreEqual, &SymbolAreEqual);
    MetaAddOperation(desc, sOps[1], eMetaOperation_ConvertValue, &SymbolConvertValue);
    MetaAddOperation(desc, sOps[2], eMetaOperation_ToString, &SymbolToString);
    MetaAddOperation(desc, sOps[3], eMetaOperation_FromString, &SymbolFromString);
    MetaMemberList members(desc);
    // The description has to match the member's width: unsigned long is 64 bits on LP64 platforms,
    // the size of mCrc64.
    members.Add(sMembers[0], "mCrc64", offsetof(Symbol, mCrc64), GetTypeDescription<unsigned long>());
}

// ---- Flags -----------------------------------------------------------------------------------

int FlagsConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    // Unlike the Symbol conversion, anything but an int is refused here and does not reach the
    // default operation. A null source description also lands in this branch, which is why the
    // name is fetched conditionally before printing.
    if (data->mpFromObjDesc != GetTypeDescription<int>()) {
        const String from = data->mpFromObjDesc != nullptr ? data->mpFromObjDesc->GetCleanTypeName() : String();
        ConsolePrintf("Don't know how to convert from \"%s\" to \"%s\".\n", from.c_str(),
                      pClassDesc->GetCleanTypeName().c_str());
        return eMetaOp_Fail;
    }
    // Replaces the whole word instead of merging bits: with mFlags at 6 and a source of 1 the
    // result is 1, not 7.
    Value<Flags>(pObj).mFlags = *static_cast<const int32_t*>(data->mpFromObj);
    return eMetaOp_Succeed;
}

void DescribeFlags(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[2];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<Flags>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ConvertValue, &FlagsConvertValue);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", offsetof(Flags, mFlags), GetTypeDescription<int>());
}

// ---- Vectors ---------------------------------------------------------------------------------

// Equal when the squared distance (in single precision) is below the limit.
template <class T, size_t kCount>
bool CloserThan(const T& a, const T& b, float limit) {
    // The limit applies to the squared distance, so 1e-6 means a distance of 0.001. Differences
    // add up over the components: two offsets of 0.0005 give 5e-7 and pass that limit, two of
    // 0.0008 give 1.28e-6 and do not, though each alone would. A distance exactly at the limit
    // counts as unequal, and so does any NaN component, since comparisons with NaN are false.
    const float* pa = reinterpret_cast<const float*>(&a);
    const float* pb = reinterpret_cast<const float*>(&b);
    float distanceSquared = 0.0f;
    for (size_t i = 0; i < kCount; ++i) {
        const float d = pa[i] - pb[i];
        distanceSquared += d * d;
    }
    return distanceSquared < limit;
}

// Points less than about 0.001 apart are equal. Such a tolerance is not transitive: a may equal b
// and b equal c while a and c differ, so the result is unfit as a key for sorting or grouping.
int Vector2AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Equality(pUserData).mbEqual = CloserThan<Vector2, 2>(Value<Vector2>(pObj), Other<Vector2>(pUserData), 1e-6f);
    return eMetaOp_Succeed;
}

// Ten times tighter in distance than Vector2, about 0.0001. A gap of 0.0005 along x squares to
// 2.5e-7, which is equal for a Vector2 but not for a Vector3.
int Vector3AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Equality(pUserData).mbEqual = CloserThan<Vector3, 3>(Value<Vector3>(pObj), Other<Vector3>(pUserData), 1e-8f);
    return eMetaOp_Succeed;
}

// Equal when every component compares equal as a float.
template <class T, size_t kCount>
int ComponentsAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // No tolerance, but not a byte comparison either: 0.0 and -0.0 are equal, and a NaN component
    // makes a value unequal even to itself. For quaternions, q and -q compare unequal although
    // they stand for the same rotation.
    const float* a = reinterpret_cast<const float*>(pObj);
    const float* b = reinterpret_cast<const float*>(Equality(pUserData).mpOther);
    bool equal = true;
    for (size_t i = 0; i < kCount; ++i)
        equal = equal && a[i] == b[i];
    Equality(pUserData).mbEqual = equal;
    return eMetaOp_Succeed;
}

void DescribeVector2(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<Vector2>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Vector2, 2>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Vector2, 2>);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &Vector2AreEqual);
    // The names must follow the order of the floats in memory, because their position in this list
    // decides the offset they get.
    AddFloatMembers(desc, sMembers, {"x", "y"});
}

void DescribeRect(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<Rect>::kTable;
    MetaMemberList members(desc);
    // Described (and so stored) as left, right, top, bottom; held as left, top, right, bottom.
    members.Add(sMembers[0], "left", offsetof(Rect, left), GetTypeDescription<int>());
    // The list order is independent of the memory order here because each record takes its offset
    // from offsetof. Sorting these calls to match the struct would change the described order.
    members.Add(sMembers[1], "right", offsetof(Rect, right), GetTypeDescription<int>());
    members.Add(sMembers[2], "top", offsetof(Rect, top), GetTypeDescription<int>());
    members.Add(sMembers[3], "bottom", offsetof(Rect, bottom), GetTypeDescription<int>());
}

void DescribeVector3(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[4];
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<Vector3>::kTable;
    // The index into sOps only picks storage; the order of the calls decides the order of
    // registration. Two operations must not share a slot: MetaAddOperation leaves a filled entry
    // as it is, so the second call would add the first operation again.
    MetaAddOperation(desc, sOps[3], eMetaOperation_Serialize, &FloatsSerialize<Vector3, 3>);
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Vector3, 3>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Vector3, 3>);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &Vector3AreEqual);
    AddFloatMembers(desc, sMembers, {"x", "y", "z"});
}

// Registers neither an equality nor a serialize operation, in contrast to Quaternion, which has
// the same four float members.
void DescribeVector4(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOps[2];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<Vector4>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Vector4, 4>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Vector4, 4>);
    AddFloatMembers(desc, sMembers, {"x", "y", "z", "w"});
}

int PolarAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const Polar& a = Value<Polar>(pObj);
    const Polar& b = Other<Polar>(pUserData);
    // The bound is inclusive and applies to each component separately, so three differences just
    // under 1e-6 still count as equal; they are not summed as in CloserThan. The values are
    // compared as plain numbers, without any wrap-around.
    const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-6f; };
    Equality(pUserData).mbEqual = near(a.mR, b.mR) && near(a.mTheta, b.mTheta) && near(a.mPhi, b.mPhi);
    return eMetaOp_Succeed;
}

// Sets no class flags, so a Polar does not carry kMetaClass_NoBlock as the vectors above do.
void DescribePolar(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<Polar>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Polar, 3>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Polar, 3>);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &PolarAreEqual);
    AddFloatMembers(desc, sMembers, {"mR", "mTheta", "mPhi"});
}

void DescribeQuaternion(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOps[4];
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<Quaternion>::kTable;
    MetaAddOperation(desc, sOps[3], eMetaOperation_Serialize, &FloatsSerialize<Quaternion, 4>);
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Quaternion, 4>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Quaternion, 4>);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &ComponentsAreEqual<Quaternion, 4>);
    AddFloatMembers(desc, sMembers, {"x", "y", "z", "w"});
}

// ---- Transform: "rotation|translation" through the parts' own text operations ---------------

int TransformToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    Transform& transform = Value<Transform>(pObj);
    String rotation, translation;
    // Going through the descriptions of the parts keeps their formatting in one place: a change to
    // the text operation of Quaternion or Vector3 shows up here by itself. The result is four
    // floats, a bar and three floats.
    Meta_RunOperation(eMetaOperation_ToString, &transform.mRot, GetTypeDescription<Quaternion>(), nullptr, &rotation);
    Meta_RunOperation(eMetaOperation_ToString, &transform.mTrans, GetTypeDescription<Vector3>(), nullptr,
                      &translation);
    Text(pUserData) = rotation + "|" + translation;
    return eMetaOp_Succeed;
}

int TransformFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const String& text = Text(pUserData);
    const size_t bar = text.find('|');
    // Text without a bar is accepted and changes nothing. The test comes before any write, so such
    // input cannot leave the transform half updated.
    if (bar == String::npos)
        return eMetaOp_Succeed;
    Transform& transform = Value<Transform>(pObj);
    // The operation takes a pointer to a mutable String, so the parts are separate copies and the
    // caller's text stays unchanged.
    String rotation = text.substr(0, bar);
    // A bar at the very end is fine: bar + 1 then equals the length, and the translation part is
    // an empty string.
    String translation = text.substr(bar + 1);
    Meta_RunOperation(eMetaOperation_FromString, &transform.mRot, GetTypeDescription<Quaternion>(), nullptr, &rotation);
    Meta_RunOperation(eMetaOperation_FromString, &transform.mTrans, GetTypeDescription<Vector3>(), nullptr,
                      &translation);
    return eMetaOp_Succeed;
}

void DescribeTransform(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Transform>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &TransformToString);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &TransformFromString);
    MetaMemberList members(desc);
    // These getters build the Quaternion and Vector3 descriptions if they do not exist yet, while
    // this build is still under way. That works because neither of them leads back to Transform; a
    // member type that did would need its description while it is being built.
    members.Add(sMembers[0], "mRot", offsetof(Transform, mRot), GetTypeDescription<Quaternion>());
    members.Add(sMembers[1], "mTrans", offsetof(Transform, mTrans), GetTypeDescription<Vector3>());
}

// ---- Colours ---------------------------------------------------------------------------------

void DescribeColor(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOps[3];
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<Color>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<Color, 4>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<Color, 4>);
    // Color compares exactly, so values that went through text and lost digits there may no longer
    // equal their source.
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &ComponentsAreEqual<Color, 4>);
    AddFloatMembers(desc, sMembers, {"r", "g", "b", "a"});
}

// r, g and b only: the intensity keeps its value when read from text.
void DescribeColorHDR(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOps[3];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<ColorHDR>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_ToString, &FloatsToString<ColorHDR, 3>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &FloatsFromString<ColorHDR, 3>);
    // Compares four floats where the text operations handle three. Colours (1, 0.5, 0) with
    // intensities 2 and 4 therefore give the same text but are unequal, so matching text does not
    // prove equal values.
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &ComponentsAreEqual<ColorHDR, 4>);
    AddFloatMembers(desc, sMembers, {"r", "g", "b", "intensity"});
}

// ---- Matrix and shapes -----------------------------------------------------------------------

// 74 of Matrix4: the sixteen floats row by row through the stream's float method, with no
// block around them; fails when the stream does.
int Matrix4Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Both loops bind by reference so that the stream gets the addresses of the matrix's own
    // elements; with copies, anything the stream stores would be lost. A failure at the sixth
    // float leaves the first five already processed.
    for (auto& row : static_cast<Matrix4*>(pObj)->m)
        for (float& value : row)
            if (!stream->SerializeFloat(&value))
                return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

// Adds no member records, so code that walks members finds nothing in a Matrix4. Its contents are
// reachable through the serialize operation instead.
void DescribeMatrix4(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[1];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<Matrix4>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &Matrix4Serialize);
}

void DescribeBoundingBox(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->AddFlags(kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<BoundingBox>::kTable;
    MetaMemberList members(desc);
    // Members are described as whole Vector3 values, so operations applied to them are those
    // registered for Vector3, including its distance tolerance.
    members.Add(sMembers[0], "mMin", offsetof(BoundingBox, mMin), GetTypeDescription<Vector3>());
    members.Add(sMembers[1], "mMax", offsetof(BoundingBox, mMax), GetTypeDescription<Vector3>());
}

// Like Transform and Polar, it gets a lifecycle table but no class flags.
void DescribeSphere(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Sphere>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mCenter", offsetof(Sphere, mCenter), GetTypeDescription<Vector3>());
    members.Add(sMembers[1], "mRadius", offsetof(Sphere, mRadius), GetTypeDescription<float>());
}

void DescribeFloatRange(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->AddFlags(kMetaClass_NoBlock | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<TRange<float>>::kTable;
    MetaMemberList members(desc);
    // offsetof is a macro, and TRange<float> passes as one argument because it contains no comma.
    // A template with two arguments would be split there and needs an alias first.
    members.Add(sMembers[0], "min", offsetof(TRange<float>, min), GetTypeDescription<float>());
    members.Add(sMembers[1], "max", offsetof(TRange<float>, max), GetTypeDescription<float>());
}

// The one builder here that sets no lifecycle table, so code must check mpLifecycle before
// creating or copying a line through its description. Of the line's contents, just mLength is
// described.
void DescribeTextLine(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mLength", offsetof(TextBuffer::Line, mLength), GetTypeDescription<int>());
}

}  // namespace

// The getters must stay in this file: the builders have internal linkage and cannot be named
// elsewhere. MetaBuildDescription also takes sizeof of the type, which needs the full definitions
// included above, whereas the header mostly forward-declares them.
MetaClassDescription* MetaTypeDescriptor<Symbol>::Get() { return MetaBuildDescription<Symbol>(&DescribeSymbol); }
MetaClassDescription* MetaTypeDescriptor<Flags>::Get() { return MetaBuildDescription<Flags>(&DescribeFlags); }
MetaClassDescription* MetaTypeDescriptor<Vector2>::Get() { return MetaBuildDescription<Vector2>(&DescribeVector2); }
MetaClassDescription* MetaTypeDescriptor<Rect>::Get() { return MetaBuildDescription<Rect>(&DescribeRect); }
MetaClassDescription* MetaTypeDescriptor<Vector3>::Get() { return MetaBuildDescription<Vector3>(&DescribeVector3); }
MetaClassDescription* MetaTypeDescriptor<Vector4>::Get() { return MetaBuildDescription<Vector4>(&DescribeVector4); }
MetaClassDescription* MetaTypeDescriptor<Polar>::Get() { return MetaBuildDescription<Polar>(&DescribePolar); }
MetaClassDescription* MetaTypeDescriptor<Quaternion>::Get() {
    return MetaBuildDescription<Quaternion>(&DescribeQuaternion);
}
MetaClassDescription* MetaTypeDescriptor<Transform>::Get() {
    return MetaBuildDescription<Transform>(&DescribeTransform);
}
MetaClassDescription* MetaTypeDescriptor<Color>::Get() { return MetaBuildDescription<Color>(&DescribeColor); }
MetaClassDescription* MetaTypeDescriptor<ColorHDR>::Get() { return MetaBuildDescription<ColorHDR>(&DescribeColorHDR); }
MetaClassDescription* MetaTypeDescriptor<Matrix4>::Get() { return MetaBuildDescription<Matrix4>(&DescribeMatrix4); }
MetaClassDescription* MetaTypeDescriptor<BoundingBox>::Get() {
    return MetaBuildDescription<BoundingBox>(&DescribeBoundingBox);
}
MetaClassDescription* MetaTypeDescriptor<Sphere>::Get() { return MetaBuildDescription<Sphere>(&DescribeSphere); }
// Covers the float instance alone. A range of another element type needs its own declaration,
// builder and getter, since the offsets and member descriptions differ.
MetaClassDescription* MetaTypeDescriptor<TRange<float>>::Get() {
    return MetaBuildDescription<TRange<float>>(&DescribeFloatRange);
}
MetaClassDescription* MetaTypeDescriptor<TextBuffer::Line>::Get() {
    return MetaBuildDescription<TextBuffer::Line>(&DescribeTextLine);
}
