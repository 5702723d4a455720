#pragma once
// Type names as stored data knows them. A type is identified in meta streams, schemas and
// lookups by the Symbol of its cleaned name, and the cleaned name is derived from the raw
// name that the original 64-bit Windows compiler printed for the type:
//
//     class DCArray<class DCArray<class K3MeshBonePaletteEntry> >
//     class Map<class String,class String,struct std::less<class String> >
//     class List<class JobThreadGroup * __ptr64>
//     struct SingleValue<unsigned __int64>
//
// that is: "class ", "struct " or "enum " before every class name, template arguments joined
// by a bare comma, a blank between two closing angle brackets, integral arguments in decimal,
// pointers as " * __ptr64" and the built-in types in that compiler's words ("unsigned int",
// "__int64"). Our compiler spells names differently, so every described type states its raw
// name here, through the trait MetaTypeName<T>, and never through typeid.
//
// The trait is built at compile time: MetaTypeName<T>::kText is a MetaNameText holding the
// raw name. A type names itself beside its declaration:
//
//     class Agent;
//     KV_META_CLASS_NAME(Agent)                          // "class Agent"
//     KV_META_STRUCT_NAME(Vector3)                       // "struct Vector3"
//
//     template <class T> class DCArray;
//     template <class T> struct MetaTypeName<DCArray<T>> {
//         static constexpr auto kText = MetaNameTemplate("class DCArray", MetaTypeName<T>::kText);
//     };
//
// A type without a name here cannot be described: MetaTypeName<T> has no definition.
#include <cstddef>
#include <cstdint>
#include <functional>

// A NUL-terminated name text of at most `Capacity` characters, built at compile time.
template <size_t Capacity>
struct MetaNameText {
    char mChars[Capacity + 1] = {};
    size_t mLength = 0;

    constexpr const char* c_str() const { return mChars; }
    constexpr size_t size() const { return mLength; }
    constexpr char Back() const { return mLength == 0 ? '\0' : mChars[mLength - 1]; }

    constexpr void Append(char c) { mChars[mLength++] = c; }
    constexpr void Append(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i)
            mChars[mLength++] = text[i];
    }
    template <size_t Other>
    constexpr void Append(const MetaNameText<Other>& other) {
        Append(other.mChars, other.mLength);
    }
};

// A name text from a literal.
template <size_t N>
constexpr MetaNameText<N - 1> MetaNameLiteral(const char (&text)[N]) {
    MetaNameText<N - 1> out;
    out.Append(text, N - 1);
    return out;
}

// The decimal text of an integral template argument ("3", "-1").
template <long long Value>
constexpr MetaNameText<20> MetaNameNumber() {
    MetaNameText<20> out;
    unsigned long long magnitude = Value < 0 ? 0ull - static_cast<unsigned long long>(Value)
                                             : static_cast<unsigned long long>(Value);
    char digits[20] = {};
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (Value < 0)
        out.Append('-');
    while (count > 0)
        out.Append(digits[--count]);
    return out;
}

// Texts joined end to end.
template <size_t... Capacities>
constexpr MetaNameText<(Capacities + ... + 0)> MetaNameJoin(const MetaNameText<Capacities>&... parts) {
    MetaNameText<(Capacities + ... + 0)> out;
    (out.Append(parts), ...);
    return out;
}

// A template's name: the keyword and name, then the arguments joined by bare commas within
// angle brackets, with a blank before the closing bracket when the last argument ends in one.
template <size_t Prefix, size_t... Arguments>
constexpr MetaNameText<Prefix + (Arguments + ... + 0) + sizeof...(Arguments) + 2>
MetaNameTemplate(const MetaNameText<Prefix>& prefix, const MetaNameText<Arguments>&... arguments) {
    MetaNameText<Prefix + (Arguments + ... + 0) + sizeof...(Arguments) + 2> out;
    out.Append(prefix);
    out.Append('<');
    bool first = true;
    auto appendArgument = [&](const auto& argument) {
        if (!first)
            out.Append(',');
        out.Append(argument);
        first = false;
    };
    (appendArgument(arguments), ...);
    if (out.Back() == '>')
        out.Append(' ');
    out.Append('>');
    return out;
}

template <size_t N, size_t... Arguments>
constexpr auto MetaNameTemplate(const char (&prefix)[N], const MetaNameText<Arguments>&... arguments) {
    return MetaNameTemplate(MetaNameLiteral(prefix), arguments...);
}

// The name without a leading "class ", "struct " or "enum ".
template <size_t Capacity>
constexpr MetaNameText<Capacity> MetaNameWithoutKeyword(const MetaNameText<Capacity>& name) {
    constexpr const char* kKeywords[] = {"class ", "struct ", "enum "};
    size_t skip = 0;
    for (const char* keyword : kKeywords) {
        size_t length = 0;
        while (keyword[length] != '\0')
            ++length;
        bool matches = name.mLength >= length;
        for (size_t i = 0; matches && i < length; ++i)
            matches = name.mChars[i] == keyword[i];
        if (matches) {
            skip = length;
            break;
        }
    }
    MetaNameText<Capacity> out;
    out.Append(name.mChars + skip, name.mLength - skip);
    return out;
}

// A type nested in another: `keyword` ("struct "), the enclosing type's name without its own
// keyword, then `tail` ("::Sample"): "struct KeyframedValue<class Vector3>::Sample".
template <size_t K, size_t Outer, size_t T>
constexpr auto MetaNameNested(const char (&keyword)[K], const MetaNameText<Outer>& outer, const char (&tail)[T]) {
    return MetaNameJoin(MetaNameLiteral(keyword), MetaNameWithoutKeyword(outer), MetaNameLiteral(tail));
}

// `name` without any match of `word`: the matches in the text as it was, left to right.
template <size_t Capacity, size_t N>
constexpr MetaNameText<Capacity> MetaNameRemoveEvery(const MetaNameText<Capacity>& name, const char (&word)[N]) {
    constexpr size_t kWordLength = N - 1;
    MetaNameText<Capacity> out;
    size_t at = 0;
    while (at < name.mLength) {
        bool matches = name.mLength - at >= kWordLength;
        for (size_t i = 0; matches && i < kWordLength; ++i)
            matches = name.mChars[at + i] == word[i];
        if (matches) {
            at += kWordLength;
        } else {
            out.Append(name.mChars[at]);
            ++at;
        }
    }
    return out;
}

// The cleaned name a type is known by in data (MetaType_CleanName at run time): every "class ",
// "struct ", "enum " and "std::" removed, word by word in that order, then every blank.
template <size_t Capacity>
constexpr MetaNameText<Capacity> MetaNameCleaned(const MetaNameText<Capacity>& name) {
    auto cleaned = MetaNameRemoveEvery(name, "class ");
    cleaned = MetaNameRemoveEvery(cleaned, "struct ");
    cleaned = MetaNameRemoveEvery(cleaned, "enum ");
    cleaned = MetaNameRemoveEvery(cleaned, "std::");
    return MetaNameRemoveEvery(cleaned, " ");
}

// The raw name of T: `static constexpr auto kText` (a MetaNameText). No definition here, so
// naming a type that never declared its name fails to compile.
template <class T>
struct MetaTypeName;

// The raw name of T as text.
template <class T>
constexpr const char* GetMetaTypeName() {
    return MetaTypeName<T>::kText.c_str();
}

// Declares the raw name `text` of `Type`.
#define KV_META_TYPE_NAME(Type, text)                                 \
    template <>                                                       \
    struct MetaTypeName<Type> {                                       \
        static constexpr auto kText = MetaNameLiteral(text);          \
    };
// "class Type" / "struct Type" / "enum Type", with Type as written ("Scene::AgentInfo").
#define KV_META_CLASS_NAME(Type) KV_META_TYPE_NAME(Type, "class " #Type)
#define KV_META_STRUCT_NAME(Type) KV_META_TYPE_NAME(Type, "struct " #Type)
#define KV_META_ENUM_NAME(Type) KV_META_TYPE_NAME(Type, "enum " #Type)

// ---- Built-in types, in the original compiler's words -------------------------------------
// 64-bit integers are "__int64" whichever of long and long long spells them here; char16_t
// stands for the 16-bit wchar_t of the original.
KV_META_TYPE_NAME(void, "void")
KV_META_TYPE_NAME(bool, "bool")
KV_META_TYPE_NAME(char, "char")
KV_META_TYPE_NAME(signed char, "signed char")
KV_META_TYPE_NAME(unsigned char, "unsigned char")
KV_META_TYPE_NAME(short, "short")
KV_META_TYPE_NAME(unsigned short, "unsigned short")
KV_META_TYPE_NAME(int, "int")
KV_META_TYPE_NAME(unsigned int, "unsigned int")
KV_META_TYPE_NAME(long, "__int64")
KV_META_TYPE_NAME(unsigned long, "unsigned __int64")
KV_META_TYPE_NAME(long long, "__int64")
KV_META_TYPE_NAME(unsigned long long, "unsigned __int64")
KV_META_TYPE_NAME(float, "float")
KV_META_TYPE_NAME(double, "double")
KV_META_TYPE_NAME(char16_t, "wchar_t")

static_assert(sizeof(long) == 8, "the 64-bit spelling above assumes an LP64 target");

// Pointers carry the compiler's 64-bit pointer marker: "class Agent * __ptr64".
template <class T>
struct MetaTypeName<T*> {
    static constexpr auto kText = MetaNameJoin(MetaTypeName<T>::kText, MetaNameLiteral(" * __ptr64"));
};

// The default ordering of maps and sets: "struct std::less<class String>".
template <class T>
struct MetaTypeName<std::less<T>> {
    static constexpr auto kText = MetaNameTemplate("struct std::less", MetaTypeName<T>::kText);
};

// ---- Core value types -----------------------------------------------------------------------
class String;
class Symbol;
class DlgObjID;
class Matrix4;
struct Vector2;
struct Rect;
struct Vector3;
struct Vector4;
struct Quaternion;
struct Transform;
struct Color;
struct ColorHDR;
struct BoundingBox;
struct Sphere;
struct Flags;
struct StringCompareCaseInsensitive;
struct DlgObjIDLess;
template <class T>
struct TRange;
template <class T>
class Ptr;

KV_META_CLASS_NAME(String)
KV_META_CLASS_NAME(Symbol)
KV_META_CLASS_NAME(DlgObjID)
KV_META_CLASS_NAME(Matrix4)
KV_META_CLASS_NAME(Vector2)
KV_META_CLASS_NAME(Rect)
KV_META_CLASS_NAME(Vector3)
KV_META_CLASS_NAME(Vector4)
KV_META_CLASS_NAME(Quaternion)
KV_META_CLASS_NAME(Transform)
KV_META_CLASS_NAME(Color)
KV_META_CLASS_NAME(ColorHDR)
KV_META_CLASS_NAME(BoundingBox)
KV_META_CLASS_NAME(Sphere)
KV_META_CLASS_NAME(Flags)
KV_META_STRUCT_NAME(StringCompareCaseInsensitive)
KV_META_STRUCT_NAME(DlgObjIDLess)

template <class T>
struct MetaTypeName<TRange<T>> {
    static constexpr auto kText = MetaNameTemplate("class TRange", MetaTypeName<T>::kText);
};

template <class T>
struct MetaTypeName<Ptr<T>> {
    static constexpr auto kText = MetaNameTemplate("class Ptr", MetaTypeName<T>::kText);
};
