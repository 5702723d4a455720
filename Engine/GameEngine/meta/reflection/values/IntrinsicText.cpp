/*
 * Converts built-in values to text and back, and offers the number parsers and float-list helpers
 * behind it. A handler gets the value as its object and the String as its user data; the ToString
 * handlers write that String and the FromString handlers read it. Integers up to 32 bits go
 * through a lenient parser that clamps and then narrows, while 64-bit integers use a strict one
 * that can refuse. The two registration functions at the end bind one handler to each type and
 * operation, and that choice decides which parser a type gets.
 */
#include "meta/reflection/values/IntrinsicText.h"

#include <cstdlib>
#include <cstring>

#include "core/text/String.h"
#include "meta/reflection/values/DebugString.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

// ---- Parsers ---------------------------------------------------------------------------------

namespace {

// A fixed set of characters, so the result does not depend on the locale as isspace does.
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading white space, a sign and the decimal digits of `text` as strtol reads them: the
// magnitude saturates just above 2^32, which is all either caller needs to know.
struct DecimalPrefix {
    bool mbNegative = false;
    uint64_t mMagnitude = 0;
};

DecimalPrefix ReadDecimalPrefix(const char* text) {
    // This is 4294967297, beyond the largest magnitude either caller accepts, so a saturated value
    // is out of range for both.
    constexpr uint64_t kSaturated = (1ull << 32) + 1;
    DecimalPrefix prefix;
    if (text == nullptr)
        return prefix;
    while (IsCSpace(*text))
        ++text;
    // Steps over one sign at most. In "+-5" the digit loop then stops at the '-' at once and the
    // magnitude is 0.
    if (*text == '+' || *text == '-')
        prefix.mbNegative = *text++ == '-';
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The magnitude is at most 4294967297 before this step, so the product stays near 43
        // billion and cannot overflow 64 bits, however many digits follow.
        prefix.mMagnitude = prefix.mMagnitude * 10 + static_cast<uint64_t>(*text - '0');
        if (prefix.mMagnitude > kSaturated)
            prefix.mMagnitude = kSaturated;
    }
    return prefix;
}

}  // namespace

int32_t MetaText_ParseLong32(const char* text) {
    const DecimalPrefix prefix = ReadDecimalPrefix(text);
    // The magnitude 2147483648 is answered as INT32_MIN directly, because it has no positive int32
    // form that could be negated.
    if (prefix.mbNegative)
        return prefix.mMagnitude >= 2147483648ull ? INT32_MIN : -static_cast<int32_t>(prefix.mMagnitude);
    return prefix.mMagnitude > 2147483647ull ? INT32_MAX : static_cast<int32_t>(prefix.mMagnitude);
}

uint32_t MetaText_ParseULong32(const char* text) {
    const DecimalPrefix prefix = ReadDecimalPrefix(text);
    // The range check comes before the sign, so "-4294967296" gives 4294967295, the same as its
    // positive form, while "-1" is in range and reaches 4294967295 by wrapping.
    if (prefix.mMagnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const uint32_t magnitude = static_cast<uint32_t>(prefix.mMagnitude);
    return prefix.mbNegative ? 0u - magnitude : magnitude;
}

// Neither white space nor a '+' is accepted. A lone '-' passes when signs are allowed and gives 0,
// as no character after it is refused. Overflow wraps: "18446744073709551616", which is 2^64,
// gives 0. The output is written only after the whole text has been checked.
bool MetaText_ParseInt64(const String& text, bool allowSign, uint64_t* pOut) {
    size_t at = 0;
    const bool negative = allowSign && !text.empty() && text[0] == '-';
    if (negative)
        at = 1;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    *pOut = negative ? 0ull - value : value;
    return true;
}

// Commas go between values only, so 1 and 2.5 give "1.000000,2.500000" and a count of 0 gives the
// empty text.
String MetaText_FormatFloats(const float* values, size_t count) {
    String text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += ',';
        text += String::Format("%f", static_cast<double>(values[i]));
    }
    return text;
}

void MetaText_ReadFloats(const String& text, float* pOut, size_t count) {
    // The values are cut off the front of a copy, which leaves the caller's text whole. Reading
    // three values from "1,2" gives 1, 2 and 2; from "5," it gives 5, 0 and 0.
    String work(text);
    for (size_t i = 0; i < count; ++i) {
        pOut[i] = static_cast<float>(std::atof(work.c_str()));
        // Nothing is read after the last value, so the cut is skipped.
        if (i + 1 == count)
            break;
        const size_t comma = work.find(',');
        if (comma != String::npos)
            work.erase(0, comma + 1);
    }
}

// ---- Operations --------------------------------------------------------------------------------

namespace {

String& TextField(void* pUserData) { return *static_cast<String*>(pUserData); }

// The cast is unchecked: T must be the type whose description the handler is installed on.
template <class T>
T& ValueAt(void* pObj) {
    return *static_cast<T*>(pObj);
}

// The bool is read as a raw byte, so a byte other than 0 or 1 still gives "True".
int BoolToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    TextField(pUserData) = *static_cast<const unsigned char*>(pObj) != 0 ? "True" : "False";
    return eMetaOp_Succeed;
}

int Int8ToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // "%c": one character of that code; the text ends at a NUL, so 0 gives the empty text.
    const char c = static_cast<char>(ValueAt<signed char>(pObj));
    TextField(pUserData) = String(&c, c == '\0' ? 0 : 1);
    return eMetaOp_Succeed;
}

// Shown is the type that the format specifier expects. The cast to it matters because variadic
// arguments are not converted to fit the format. The extra format parameter does not fit the
// operation signature, hence the thin wrappers below.
template <class T, class Shown>
int FormatToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData, const char* format) {
    TextField(pUserData) = String::Format(format, static_cast<Shown>(ValueAt<T>(pObj)));
    return eMetaOp_Succeed;
}

int UInt8ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<unsigned char, unsigned int>(o, d, m, u, "%u");
}
int Int16ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<short, int>(o, d, m, u, "%d");
}
int UInt16ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<unsigned short, unsigned int>(o, d, m, u, "%u");
}
int Int32ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<int, int>(o, d, m, u, "%d");
}
int UInt32ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<unsigned int, unsigned int>(o, d, m, u, "%u");
}
// The type registered as int64 is long, which is cast to long long so that it matches "%lld".
int Int64ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<long, long long>(o, d, m, u, "%lld");
}
int UInt64ToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<unsigned long, unsigned long long>(o, d, m, u, "%llu");
}
int FloatToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<float, double>(o, d, m, u, "%f");
}
int DoubleToString(void* o, MetaClassDescription* d, MetaMemberRecord* m, void* u) {
    return FormatToString<double, double>(o, d, m, u, "%f");
}

int StringToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    TextField(pUserData) = ValueAt<String>(pObj);
    return eMetaOp_Succeed;
}

int DebugStringToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const DebugString& value = ValueAt<DebugString>(pObj);
    // The length is passed along, so the copy does not depend on finding the terminator.
    TextField(pUserData) = String(value.c_str(), value.size());
    return eMetaOp_Succeed;
}

// The match is exact and case-sensitive. Any other text, such as "yes" or "tRUE", stores false and
// still answers success.
int BoolFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static constexpr const char* kTrueTexts[] = {"true", "1", "True", "TRUE", "t", "T"};
    const String& text = TextField(pUserData);
    bool value = false;
    for (const char* candidate : kTrueTexts)
        value = value || text == candidate;
    ValueAt<bool>(pObj) = value;
    return eMetaOp_Succeed;
}

// The parser clamps to 32 bits and the cast then keeps the low bits, so a small type wraps instead
// of clamping: "300" stored in an int8 becomes 44, and "99999999999" in an int16 becomes -1.
template <class T>
int SignedFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    ValueAt<T>(pObj) = static_cast<T>(MetaText_ParseLong32(TextField(pUserData).c_str()));
    return eMetaOp_Succeed;
}

// Narrowing works on the parsed 32-bit value: for uint8, "-1" becomes 4294967295 and then 255.
template <class T>
int UnsignedFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    ValueAt<T>(pObj) = static_cast<T>(MetaText_ParseULong32(TextField(pUserData).c_str()));
    return eMetaOp_Succeed;
}

// The number is parsed into a local, so a refused text leaves the object unchanged. With kSigned
// false a leading '-' is refused like any other character that is not a digit.
template <class T, bool kSigned>
int Strict64FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    uint64_t value = 0;
    if (!MetaText_ParseInt64(TextField(pUserData), kSigned, &value))
        return eMetaOp_Fail;
    ValueAt<T>(pObj) = static_cast<T>(value);
    return eMetaOp_Succeed;
}

// atof gives 0 for a text that does not start with a number, so such a text stores 0 and is not
// reported as a failure.
int FloatFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    ValueAt<float>(pObj) = static_cast<float>(std::atof(TextField(pUserData).c_str()));
    return eMetaOp_Succeed;
}

int DoubleFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    ValueAt<double>(pObj) = std::atof(TextField(pUserData).c_str());
    return eMetaOp_Succeed;
}

int StringFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    ValueAt<String>(pObj) = TextField(pUserData);
    return eMetaOp_Succeed;
}

// The one text-to-string handler that can fail: assign answers false when it gets no memory, and
// the old text then stays.
int DebugStringFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const String& text = TextField(pUserData);
    return ValueAt<DebugString>(pObj).assign(text.data(), text.size()) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Each pair of type and operation has its own static entry, which outlives the call as the
// description needs it to.
template <class T, int32_t kId>
void Install(MetaOperation op) {
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, kId, op);
}

}  // namespace

void Meta_RegisterIntrinsicToString() {
    constexpr int32_t kId = eMetaOperation_ToString;
    Install<String, kId>(&StringToString);
    Install<DebugString, kId>(&DebugStringToString);
    Install<bool, kId>(&BoolToString);
    Install<signed char, kId>(&Int8ToString);
    Install<float, kId>(&FloatToString);
    Install<double, kId>(&DoubleToString);
    Install<unsigned char, kId>(&UInt8ToString);
    Install<unsigned short, kId>(&UInt16ToString);
    Install<unsigned int, kId>(&UInt32ToString);
    Install<unsigned long, kId>(&UInt64ToString);
    Install<short, kId>(&Int16ToString);
    Install<int, kId>(&Int32ToString);
    Install<long, kId>(&Int64ToString);
}

// The handler's template type has to agree with the installed type, since it sets how many bytes
// are written into the object. The 64-bit types get the strict parser; the lenient ones would
// clamp them to 32 bits.
void Meta_RegisterIntrinsicFromString() {
    constexpr int32_t kId = eMetaOperation_FromString;
    Install<String, kId>(&StringFromString);
    Install<DebugString, kId>(&DebugStringFromString);
    Install<bool, kId>(&BoolFromString);
    Install<signed char, kId>(&SignedFromString<signed char>);
    Install<short, kId>(&SignedFromString<short>);
    Install<int, kId>(&SignedFromString<int>);
    Install<long, kId>(&Strict64FromString<long, true>);
    Install<unsigned char, kId>(&UnsignedFromString<unsigned char>);
    Install<unsigned short, kId>(&UnsignedFromString<unsigned short>);
    Install<unsigned int, kId>(&UnsignedFromString<unsigned int>);
    Install<unsigned long, kId>(&Strict64FromString<unsigned long, false>);
    Install<float, kId>(&FloatFromString);
    Install<double, kId>(&DoubleFromString);
}
