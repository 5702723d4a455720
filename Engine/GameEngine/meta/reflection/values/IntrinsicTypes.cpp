/*
 * Builds the type descriptions of the built-in scalars and String, then supplies their checksum,
 * equality and conversion operations. A Get call returns the one static description of its type
 * and fills it in on first use. The registration functions fetch descriptions through the same
 * path, so they need no earlier set-up of the types. Handlers share one signature and find their
 * operands in a user data structure that differs by operation. Among the conversions, only int32,
 * uint32 and float accept a source; the other handlers installed here refuse.
 */
#include "meta/reflection/values/IntrinsicTypes.h"

#include <cstring>

#include "core/digest/CRC.h"
#include "core/math/colour/ColorHDR.h"
#include "core/base/Flags.h"
#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// Intrinsic descriptions carry literal names instead of their compiler spelling.
template <class T>
MetaClassDescription* BuildIntrinsic(const char* name, void (*describe)(MetaClassDescription*)) {
    // Naming the static member makes the compiler instantiate it, and with it its initialisation,
    // which an unused member of a class template would not get.
    static_cast<void>(MetaTypeHookInstaller<T>::kInstalled);
    // One description exists per T. It is initialised at compile time, so it can be used even
    // while other static objects are still being constructed.
    static constinit MetaClassDescription sDescription;
    // After the first build a call costs only this check.
    if (!sDescription.IsRegistered()) [[unlikely]]
        sDescription.BuildOnce(name, static_cast<uint32_t>(sizeof(T)), describe);
    return &sDescription;
}

// The flags are a template argument so that each instantiation is a plain function taking just the
// description, the form the builder expects.
template <class T, uint32_t kFlags>
void DescribeIntrinsic(MetaClassDescription* desc) {
    desc->AddFlags(kFlags);
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
}

constexpr uint32_t kScalar = kMetaClass_NoBlock;
// Used for int32, float and bool. String carries the same marker but not kMetaClass_NoBlock.
constexpr uint32_t kMarkedScalar = kMetaClass_NoBlock | kMetaClass_Marker4;

}  // namespace

MetaClassDescription* MetaTypeDescriptor<signed char>::Get() {
    return BuildIntrinsic<signed char>("int8", &DescribeIntrinsic<signed char, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<unsigned char>::Get() {
    return BuildIntrinsic<unsigned char>("uint8", &DescribeIntrinsic<unsigned char, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<short>::Get() {
    return BuildIntrinsic<short>("int16", &DescribeIntrinsic<short, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<unsigned short>::Get() {
    return BuildIntrinsic<unsigned short>("uint16", &DescribeIntrinsic<unsigned short, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<int>::Get() {
    return BuildIntrinsic<int>("int32", &DescribeIntrinsic<int, kMarkedScalar>);
}
MetaClassDescription* MetaTypeDescriptor<unsigned int>::Get() {
    return BuildIntrinsic<unsigned int>("uint32", &DescribeIntrinsic<unsigned int, kScalar>);
}
// long stands for the 64-bit integer here, so the name "int64" holds on platforms where long has
// eight bytes.
MetaClassDescription* MetaTypeDescriptor<long>::Get() {
    return BuildIntrinsic<long>("int64", &DescribeIntrinsic<long, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<unsigned long>::Get() {
    return BuildIntrinsic<unsigned long>("uint64", &DescribeIntrinsic<unsigned long, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<float>::Get() {
    return BuildIntrinsic<float>("float", &DescribeIntrinsic<float, kMarkedScalar>);
}
MetaClassDescription* MetaTypeDescriptor<double>::Get() {
    return BuildIntrinsic<double>("double", &DescribeIntrinsic<double, kScalar>);
}
MetaClassDescription* MetaTypeDescriptor<bool>::Get() {
    return BuildIntrinsic<bool>("bool", &DescribeIntrinsic<bool, kMarkedScalar>);
}
// String takes the general builder, so no literal name is passed for it, unlike the scalars above.
MetaClassDescription* MetaTypeDescriptor<String>::Get() {
    return MetaBuildDescription<String>(&DescribeIntrinsic<String, kMetaClass_Marker4>);
}

// ---- Operation 15: the value's bytes into the running CRC-32 -----------------------------------

namespace {

template <class T>
int StateCrcOf(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaStateCrcData*>(pUserData);
    // The running value is both seed and result, so the order in which values are digested
    // matters. The bytes are taken as they lie in memory: 0.0 and -0.0 give different checksums,
    // and so do machines of different byte order.
    data->mCrc = CRC32(data->mCrc, pObj, sizeof(T));
    return eMetaOp_Succeed;
}

int StateCrcOfString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaStateCrcData*>(pUserData);
    const String& text = *static_cast<const String*>(pObj);
    // The characters are digested, not the String object, so the checksum follows the text and not
    // where it is stored.
    data->mCrc = CRC32(data->mCrc, text.data(), text.size());
    return eMetaOp_Succeed;
}

// ---- Operation 9: equal bit patterns ---------------------------------------------------------

template <class T>
int AreEqualOf(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    // Comparing bits differs from comparing numbers: 0.0 and -0.0 count as unequal, while two NaNs
    // with the same bits count as equal. The comparison operation gives 0.0 and -0.0 as equal.
    data->mbEqual = std::memcmp(pObj, data->mpOther, sizeof(T)) == 0;
    return eMetaOp_Succeed;
}

// Strings are compared by their text; a byte compare of the objects would look at their internals
// instead.
int AreEqualOfString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    data->mbEqual = *static_cast<const String*>(pObj) == *static_cast<const String*>(data->mpOther);
    return eMetaOp_Succeed;
}

// ---- Operation 6 -----------------------------------------------------------------------------

// int32 and uint32: from a Flags word or a bool.
template <class T>
int ConvertToWord(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The source type is recognised by the address of its description, which works because each
    // type has a single one. A source other than the two below is refused with the target
    // unchanged, even one of the target's own type.
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    if (data->mpFromObjDesc == GetTypeDescription<Flags>()) {
        *static_cast<T*>(pObj) = static_cast<T>(static_cast<const Flags*>(data->mpFromObj)->mFlags);
        return eMetaOp_Succeed;
    }
    // The bool is read as a raw byte and reduced to 1 or 0, so a byte of 2 also converts to 1.
    if (data->mpFromObjDesc == GetTypeDescription<bool>()) {
        *static_cast<T*>(pObj) = *static_cast<const unsigned char*>(data->mpFromObj) != 0 ? 1 : 0;
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

// float: from a ColorHDR's intensity or a bool.
int ConvertToFloat(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Only the intensity of a colour is taken and its other components are ignored; a bool becomes
    // 1.0 or 0.0.
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    if (data->mpFromObjDesc == GetTypeDescription<ColorHDR>()) {
        *static_cast<float*>(pObj) = static_cast<const ColorHDR*>(data->mpFromObj)->intensity;
        return eMetaOp_Succeed;
    }
    if (data->mpFromObjDesc == GetTypeDescription<bool>()) {
        *static_cast<float*>(pObj) = *static_cast<const unsigned char*>(data->mpFromObj) != 0 ? 1.0f : 0.0f;
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

// The other intrinsic types convert nothing.
int ConvertNothing(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Fail; }

// Adds one static entry per (type, operation): the set-ups may run again harmlessly.
template <class T, int32_t kId>
void InstallIntrinsic(MetaOperation op) {
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, kId, op);
}

}  // namespace

// The installed type selects the description and the handler's type sets how many bytes are read,
// so the two must agree on each line. String needs its own handler because its text is not held to
// sizeof(String) bytes.
void Meta_RegisterIntrinsicStateCrc() {
    constexpr int32_t kId = eMetaOperation_StateCrc;
    InstallIntrinsic<bool, kId>(&StateCrcOf<bool>);
    InstallIntrinsic<signed char, kId>(&StateCrcOf<signed char>);
    InstallIntrinsic<unsigned char, kId>(&StateCrcOf<unsigned char>);
    InstallIntrinsic<short, kId>(&StateCrcOf<short>);
    InstallIntrinsic<unsigned short, kId>(&StateCrcOf<unsigned short>);
    InstallIntrinsic<int, kId>(&StateCrcOf<int>);
    InstallIntrinsic<unsigned int, kId>(&StateCrcOf<unsigned int>);
    InstallIntrinsic<unsigned long, kId>(&StateCrcOf<unsigned long>);
    InstallIntrinsic<float, kId>(&StateCrcOf<float>);
    InstallIntrinsic<double, kId>(&StateCrcOf<double>);
    InstallIntrinsic<String, kId>(&StateCrcOfString);
}

// Same pairing of types as above, with String again going to a handler that compares texts.
void Meta_RegisterIntrinsicAreEqual() {
    constexpr int32_t kId = eMetaOperation_AreEqual;
    InstallIntrinsic<bool, kId>(&AreEqualOf<bool>);
    InstallIntrinsic<signed char, kId>(&AreEqualOf<signed char>);
    InstallIntrinsic<unsigned char, kId>(&AreEqualOf<unsigned char>);
    InstallIntrinsic<short, kId>(&AreEqualOf<short>);
    InstallIntrinsic<unsigned short, kId>(&AreEqualOf<unsigned short>);
    InstallIntrinsic<int, kId>(&AreEqualOf<int>);
    InstallIntrinsic<unsigned int, kId>(&AreEqualOf<unsigned int>);
    InstallIntrinsic<float, kId>(&AreEqualOf<float>);
    InstallIntrinsic<double, kId>(&AreEqualOf<double>);
    InstallIntrinsic<String, kId>(&AreEqualOfString);
}

// Types given ConvertNothing answer a conversion with failure from their own entry.
void Meta_RegisterIntrinsicConvertValue() {
    constexpr int32_t kId = eMetaOperation_ConvertValue;
    InstallIntrinsic<signed char, kId>(&ConvertNothing);
    InstallIntrinsic<short, kId>(&ConvertNothing);
    InstallIntrinsic<int, kId>(&ConvertToWord<int>);
    InstallIntrinsic<long, kId>(&ConvertNothing);
    InstallIntrinsic<unsigned char, kId>(&ConvertNothing);
    InstallIntrinsic<unsigned short, kId>(&ConvertNothing);
    InstallIntrinsic<unsigned int, kId>(&ConvertToWord<unsigned int>);
    InstallIntrinsic<unsigned long, kId>(&ConvertNothing);
    InstallIntrinsic<float, kId>(&ConvertToFloat);
    InstallIntrinsic<String, kId>(&ConvertNothing);
}
