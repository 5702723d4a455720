// Golden type names: every text below is a type name as the stored data and the engine's
// formats give it, and each must come out of the naming trait exactly. Texts with a
// blank are the raw compiler spelling with the keywords removed; texts without one may also
// be the cleaned identity (keywords and blanks removed); the name Symbol is always taken from
// the cleaned form.
//
// The containers, arrays, bit sets and Ptr are the real templates, named beside their
// declarations; the handle and animation templates that do not exist yet are stand-ins here,
// named the same way.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "containers/BitSetBase.h"
#include "containers/DArray.h"
#include "containers/DCArray.h"
#include "containers/Deque.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "containers/SArray.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/MapDescription.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace golden {
// The templates in this namespace are declared but have no body. Naming a type needs only a
// specialisation to match on, so incomplete types are enough, also as arguments of the real
// containers. Creating an object of one, or taking its size, would not compile.
template <class T>
class Handle;
template <class T>
class HandleLock;
template <class T>
class KeyframedValue;
// A separate template is needed because a partial specialisation cannot deduce T from a nested
// type such as KeyframedValue<T>::Sample. With the nested type written as a template of its own,
// the trait can match it and rebuild the nested spelling from T.
template <class T>
struct KeyframedValueSample;  // KeyframedValue<T>::Sample
template <class T>
class SingleValue;
template <class T>
class AnimatedValueInterface;
// The argument is a signed int because the number itself is part of the name, and a negative one
// must keep its sign: the value -1 is checked below.
template <int N>
class SoundEventName;
template <class Data, class Allocator>
class K3VertexBufferSample;
template <class T>
class DFA;
// Both parameters reach the name: T belongs to the enclosing DFA and U to the State inside it. As
// with the keyed sample above, a nested template could not be deduced by a partial specialisation.
template <class T, class U>
class DFAState;  // DFA<T>::State<U>

// The class or struct written in these declarations has no effect on the names. The text comes
// only from the KV_META_TYPE_NAME lines further down, so K3MeshLOD is declared as a class here and
// still spelled "struct K3MeshLOD".
class Agent;
class PropertySet;
class Scene;
class Chore;
class D3DMesh;
class AgentMap;
class K3MeshLOD;
class K3MeshBonePaletteEntry;
class K3PositionSampleData;
class K3NormalSampleData;
class K3HeapAllocator;
class MetaVersionInfo;
class SerializedVersionInfo;
class DlgNodeChainContext;
class LuaCallback;
class ScriptObject;
class ScriptSleepHandler;
class JobThreadGroup;
class NoteCategory;
class ResourceAddress;
class ClipResourceFilter;
// A nested class cannot be declared without the full definition of the class around it, so the
// nested types here are flat ones. Their scope exists only in the text registered for them below.
class PhonemeEntry;                 // PhonemeTable::PhonemeEntry
class LocalizationLanguage;         // Localization::Language
class PaletteClassStatus;           // ActingPaletteClass::PaletteClassStatus
class ModRes;                       // LanguageResourceProxy::ModRes
class ProceduralLookAtConstraint;   // Procedural_LookAt::Constraint
class AnimationInfo;                // LocomotionDB::AnimationInfo
class RuntimeDataDialog;            // PreloadPackage::RuntimeDataDialog
class EnumLanguageSet;              // FontTool::EnumLanguageSet
class FontConfig;
class GlyphInfo;                    // Font::GlyphInfo
class LanguageRes;
class LanguageResLocal;
class Note;
class K3GFXVertexState;
// A scoped enum is a type of its own, whatever integer lies under it, so it can have its own
// specialisation. A plain alias of uint32_t would be the same type as that integer and would take
// over its spelling instead of "unsigned long".
enum class WinULong : uint32_t {};  // the original's 32-bit "unsigned long"
}  // namespace golden

// The specialisations stand at global scope with the trait, outside namespace golden. They must
// come before the first use that needs the name of such a type, because a specialisation declared
// after its implicit instantiation is ill-formed.
template <class T>
struct MetaTypeName<golden::Handle<T>> {
    // The text is built from the argument's own kText, so nesting resolves from the inside out at
    // compile time. An argument type without a name of its own makes this fail to compile, not
    // fail at run time.
    static constexpr auto kText = MetaNameTemplate("class Handle", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<golden::HandleLock<T>> {
    static constexpr auto kText = MetaNameTemplate("class HandleLock", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<golden::KeyframedValue<T>> {
    // When the argument's text itself ends in '>', a blank goes before the closing bracket. For
    // Handle<D3DMesh> the result is "class KeyframedValue<class Handle<class D3DMesh> >", and the
    // golden table checks that blank.
    static constexpr auto kText = MetaNameTemplate("class KeyframedValue", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<golden::KeyframedValueSample<T>> {
    // The first argument replaces the keyword of the enclosing type; it is not put in front of it.
    // From "class KeyframedValue<class Vector3>" comes "struct KeyframedValue<class
    // Vector3>::Sample": the outer "class " is gone, while the one inside the brackets stays.
    static constexpr auto kText = MetaNameNested("struct ", MetaTypeName<golden::KeyframedValue<T>>::kText, "::Sample");
};
template <class T>
struct MetaTypeName<golden::SingleValue<T>> {
    static constexpr auto kText = MetaNameTemplate("class SingleValue", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<golden::AnimatedValueInterface<T>> {
    static constexpr auto kText = MetaNameTemplate("class AnimatedValueInterface", MetaTypeName<T>::kText);
};
template <int N>
struct MetaTypeName<golden::SoundEventName<N>> {
    // A number has no MetaTypeName of its own, so it is turned into text by MetaNameNumber and
    // then passed on like a type's name. SoundEventName<0> becomes "class SoundEventName<0>".
    static constexpr auto kText = MetaNameTemplate("class SoundEventName", MetaNameNumber<N>());
};
template <class D, class A>
struct MetaTypeName<golden::K3VertexBufferSample<D, A>> {
    // Several arguments are joined by a comma without a blank, as in "class
    // K3VertexBufferSample<struct K3PositionSampleData,class K3HeapAllocator>". A blank after the
    // comma would break the exact comparison in the golden test.
    static constexpr auto kText =
        MetaNameTemplate("class K3VertexBufferSample", MetaTypeName<D>::kText, MetaTypeName<A>::kText);
};
template <class T>
struct MetaTypeName<golden::DFA<T>> {
    static constexpr auto kText = MetaNameTemplate("class DFA", MetaTypeName<T>::kText);
};
template <class T, class U>
struct MetaTypeName<golden::DFAState<T, U>> {
    // The name is made in two steps, since there are two argument lists. For String and String the
    // inner call gives "class DFA<class String>::State", and the outer call uses that whole text
    // as the template name, giving "class DFA<class String>::State<class String>".
    static constexpr auto kText =
        MetaNameTemplate(MetaNameNested("class ", MetaTypeName<golden::DFA<T>>::kText, "::State"),
                         MetaTypeName<U>::kText);
};

// Each text is the full raw spelling with its keyword and, for a nested type, its outer scope. The
// namespace golden must stay out of it, because these texts are copied as they are into the names
// of the containers and templates around them.
KV_META_TYPE_NAME(golden::Agent, "class Agent")
KV_META_TYPE_NAME(golden::PropertySet, "class PropertySet")
KV_META_TYPE_NAME(golden::Scene, "class Scene")
KV_META_TYPE_NAME(golden::Chore, "class Chore")
KV_META_TYPE_NAME(golden::D3DMesh, "class D3DMesh")
KV_META_TYPE_NAME(golden::AgentMap, "class AgentMap")
KV_META_TYPE_NAME(golden::K3MeshLOD, "struct K3MeshLOD")
KV_META_TYPE_NAME(golden::K3MeshBonePaletteEntry, "struct K3MeshBonePaletteEntry")
KV_META_TYPE_NAME(golden::K3PositionSampleData, "struct K3PositionSampleData")
KV_META_TYPE_NAME(golden::K3NormalSampleData, "struct K3NormalSampleData")
KV_META_TYPE_NAME(golden::K3HeapAllocator, "class K3HeapAllocator")
KV_META_TYPE_NAME(golden::MetaVersionInfo, "struct MetaVersionInfo")
KV_META_TYPE_NAME(golden::SerializedVersionInfo, "class SerializedVersionInfo")
KV_META_TYPE_NAME(golden::DlgNodeChainContext, "class DlgNodeChainContext")
KV_META_TYPE_NAME(golden::LuaCallback, "class LuaCallback")
KV_META_TYPE_NAME(golden::ScriptObject, "class ScriptObject")
KV_META_TYPE_NAME(golden::ScriptSleepHandler, "class ScriptSleepHandler")
KV_META_TYPE_NAME(golden::JobThreadGroup, "class JobThreadGroup")
KV_META_TYPE_NAME(golden::NoteCategory, "class NoteCategory")
KV_META_TYPE_NAME(golden::ResourceAddress, "class ResourceAddress")
KV_META_TYPE_NAME(golden::ClipResourceFilter, "class ClipResourceFilter")
KV_META_TYPE_NAME(golden::PhonemeEntry, "struct PhonemeTable::PhonemeEntry")
KV_META_TYPE_NAME(golden::LocalizationLanguage, "class Localization::Language")
KV_META_TYPE_NAME(golden::PaletteClassStatus, "class ActingPaletteClass::PaletteClassStatus")
KV_META_TYPE_NAME(golden::ModRes, "struct LanguageResourceProxy::ModRes")
KV_META_TYPE_NAME(golden::ProceduralLookAtConstraint, "struct Procedural_LookAt::Constraint")
KV_META_TYPE_NAME(golden::AnimationInfo, "class LocomotionDB::AnimationInfo")
KV_META_TYPE_NAME(golden::RuntimeDataDialog, "class PreloadPackage::RuntimeDataDialog")
KV_META_TYPE_NAME(golden::EnumLanguageSet, "class FontTool::EnumLanguageSet")
KV_META_TYPE_NAME(golden::FontConfig, "class FontConfig")
KV_META_TYPE_NAME(golden::GlyphInfo, "struct Font::GlyphInfo")
KV_META_TYPE_NAME(golden::LanguageRes, "class LanguageRes")
KV_META_TYPE_NAME(golden::LanguageResLocal, "class LanguageResLocal")
KV_META_TYPE_NAME(golden::Note, "class Note")
KV_META_TYPE_NAME(golden::K3GFXVertexState, "class K3GFXVertexState")
KV_META_TYPE_NAME(golden::WinULong, "unsigned long")

namespace meta_type_name_test {
// The stand-ins, not the engine's own classes of the same names.
using golden::Handle;
using golden::HandleLock;
using golden::KeyframedValue;
using golden::KeyframedValueSample;
using golden::SingleValue;
using golden::AnimatedValueInterface;
using golden::SoundEventName;
using golden::K3VertexBufferSample;
using golden::DFA;
using golden::DFAState;
using golden::Agent;
using golden::PropertySet;
using golden::Scene;
using golden::Chore;
using golden::D3DMesh;
using golden::AgentMap;
using golden::K3MeshLOD;
using golden::K3MeshBonePaletteEntry;
using golden::K3PositionSampleData;
using golden::K3NormalSampleData;
using golden::K3HeapAllocator;
using golden::MetaVersionInfo;
using golden::SerializedVersionInfo;
using golden::DlgNodeChainContext;
using golden::LuaCallback;
using golden::ScriptObject;
using golden::ScriptSleepHandler;
using golden::JobThreadGroup;
using golden::NoteCategory;
using golden::ResourceAddress;
using golden::ClipResourceFilter;
using golden::PhonemeEntry;
using golden::LocalizationLanguage;
using golden::PaletteClassStatus;
using golden::ModRes;
using golden::ProceduralLookAtConstraint;
using golden::AnimationInfo;
using golden::RuntimeDataDialog;
using golden::EnumLanguageSet;
using golden::FontConfig;
using golden::GlyphInfo;
using golden::LanguageRes;
using golden::LanguageResLocal;
using golden::Note;
using golden::K3GFXVertexState;
using golden::WinULong;
namespace {

// Compares the characters, not the addresses, and works in a constant expression, which the
// static_asserts below need. The first argument must be a terminated string and not null, since
// the string_view constructor reads up to the terminator.
constexpr bool TextEquals(const char* a, std::string_view b) { return std::string_view(a) == b; }

// The raw spelling itself, checked at compile time.
static_assert(TextEquals(GetMetaTypeName<DCArray<DCArray<K3MeshBonePaletteEntry>>>(),
                         "class DCArray<class DCArray<struct K3MeshBonePaletteEntry> >"));
// The comparator appears although the type does not mention it: the default is std::less of the
// key type, and the name includes it. Its namespace and "struct " are part of the raw spelling and
// are removed only later.
static_assert(TextEquals(GetMetaTypeName<Map<String, String>>(),
                         "class Map<class String,class String,struct std::less<class String> >"));
// A pointer adds " * __ptr64" to the name of the type it points to. The text then ends in a digit,
// not in '>', so no blank comes before the closing bracket.
static_assert(TextEquals(GetMetaTypeName<List<JobThreadGroup*>>(), "class List<class JobThreadGroup * __ptr64>"));
// The 64-bit integer must be spelled "unsigned __int64" on every platform, whichever built-in type
// uint64_t stands for there, because this text becomes part of the type's name.
static_assert(TextEquals(GetMetaTypeName<SingleValue<uint64_t>>(), "class SingleValue<unsigned __int64>"));
static_assert(TextEquals(GetMetaTypeName<KeyframedValueSample<Vector3>>(),
                         "struct KeyframedValue<class Vector3>::Sample"));
// The blank is put only between two closing brackets. Here the inner '>' is followed by a comma,
// so nothing is added.
static_assert(TextEquals(GetMetaTypeName<SArray<TRange<float>, 3>>(), "class SArray<class TRange<float>,3>"));
static_assert(TextEquals(GetMetaTypeName<SoundEventName<-1>>(), "class SoundEventName<-1>"));
// The real containers, nested in each other and around pointers.
static_assert(TextEquals(GetMetaTypeName<DCArray<String>>(), "class DCArray<class String>"));
// Each level that closes directly after another adds its own blank, so three levels end in "> >
// >".
static_assert(TextEquals(GetMetaTypeName<DCArray<DCArray<DCArray<int>>>>(),
                         "class DCArray<class DCArray<class DCArray<int> > >"));
static_assert(TextEquals(GetMetaTypeName<Map<Symbol, int>>(),
                         "class Map<class Symbol,int,struct std::less<class Symbol> >"));
static_assert(TextEquals(GetMetaTypeName<Map<unsigned int, golden::SerializedVersionInfo>>(),
                         "class Map<unsigned int,class SerializedVersionInfo,struct std::less<unsigned int> >"));
static_assert(TextEquals(GetMetaTypeName<Set<Symbol>>(), "class Set<class Symbol,struct std::less<class Symbol> >"));
// A comparator given explicitly takes the place of std::less in the name. So this Set and
// Set<String> have different names and different identities, though they hold the same element
// type.
static_assert(TextEquals(GetMetaTypeName<Set<String, StringCompareCaseInsensitive>>(),
                         "class Set<class String,struct StringCompareCaseInsensitive>"));
static_assert(TextEquals(GetMetaTypeName<List<Ptr<Agent>>>(), "class List<class Ptr<class Agent> >"));
static_assert(TextEquals(GetMetaTypeName<Deque<DlgObjID>>(), "class Deque<class DlgObjID>"));

// Keywords removed, blanks kept: the compiler's spelling as most formats print it.
String WithoutKeywords(const char* raw) {
    // The edits are made on a copy, because ReplaceAll changes the string in place and the trait's
    // text is constant.
    String name(raw);
    // The blank belongs to the pattern. It removes the separator together with the keyword, and it
    // leaves names that merely contain the word alone: in "ActingPaletteClass::PaletteClassStatus"
    // no blank follows it.
    name.ReplaceAll("class ", "");
    name.ReplaceAll("struct ", "");
    name.ReplaceAll("enum ", "");
    // The formats write the comparator without its namespace. Traced through the four
    // replacements, "class Map<int,class String,struct std::less<int> >" becomes
    // "Map<int,String,less<int> >", with the blank before the last bracket kept.
    name.ReplaceAll("std::", "");
    return name;
}

// One row of the table. The three values come from the same type by different routes, so a
// mismatch shows which of them has changed.
struct GoldenName {
    const char* mpRaw;       // what the trait produces
    // A blank anywhere in this text also turns on the exact comparison, so a text must have all
    // the blanks of the raw spelling or none. "DCArray<DCArray<String>>" is accepted, but
    // "Map<unsigned int,bool,less<unsigned int>>" would fail for the missing blank before the last
    // bracket.
    const char* mpExpected;  // the text as the formats give it
    Symbol mCompiledName;    // the Symbol of the cleaned name, as the compiler made it
};

// The type comes last and is variadic because the preprocessor splits at the comma in Map<int,
// String>; __VA_ARGS__ puts the pieces together again. Using it for both trait calls keeps the raw
// name and the Symbol on the same type.
#define GOLDEN(text, ...) GoldenName{GetMetaTypeName<__VA_ARGS__>(), text, kMetaTypeNameSymbol<__VA_ARGS__>}

// Collected from the formats of every area: containers, maps with their comparators, sets,
// handles, locks, pointers, keyed values, nested and numeric template arguments.
const GoldenName kGoldenNames[] = {
    // Arrays.
    GOLDEN("DCArray<int>", DCArray<int>),
    GOLDEN("DCArray<String>", DCArray<String>),
    GOLDEN("DCArray<K3MeshLOD>", DCArray<K3MeshLOD>),
    GOLDEN("DCArray<Ptr<Agent> >", DCArray<Ptr<Agent>>),
    GOLDEN("DCArray<DCArray<K3MeshBonePaletteEntry> >", DCArray<DCArray<K3MeshBonePaletteEntry>>),
    GOLDEN("DCArray<MetaVersionInfo>", DCArray<MetaVersionInfo>),
    GOLDEN("DCArray<unsignedchar>", DCArray<unsigned char>),
    GOLDEN("DCArray<DCArray<String>>", DCArray<DCArray<String>>),
    GOLDEN("DCArray<Handle<Scene>>", DCArray<Handle<Scene>>),
    GOLDEN("DCArray<Color>", DCArray<Color>),
    GOLDEN("DCArray<bool>", DCArray<bool>),
    GOLDEN("DCArray<Procedural_LookAt::Constraint>", DCArray<ProceduralLookAtConstraint>),
    GOLDEN("DCArray<LocomotionDB::AnimationInfo*__ptr64>", DCArray<AnimationInfo*>),
    GOLDEN("DCArray<Ptr<K3GFXVertexState>>", DCArray<Ptr<K3GFXVertexState>>),
    GOLDEN("DCArray<Transform>", DCArray<Transform>),
    GOLDEN("SArray<TRange<float>,3>", SArray<TRange<float>, 3>),
    GOLDEN("BitSetBase<2>", BitSetBase<2>),
    GOLDEN("BitSetBase<3>", BitSetBase<3>),
    GOLDEN("SArray<int,3>", SArray<int, 3>),
    GOLDEN("SArray<unsigned int,3>", SArray<unsigned int, 3>),
    GOLDEN("SArray<float,9>", SArray<float, 9>),
    GOLDEN("DArray<int>", DArray<int>),
    GOLDEN("DArray<bool>", DArray<bool>),
    // Lists and deques.
    GOLDEN("List<Ptr<PropertySet> >", List<Ptr<PropertySet>>),
    GOLDEN("List<Ptr<ScriptSleepHandler> >", List<Ptr<ScriptSleepHandler>>),
    GOLDEN("List<LuaCallback * __ptr64>", List<LuaCallback*>),
    GOLDEN("List<JobThreadGroup*__ptr64>", List<JobThreadGroup*>),
    GOLDEN("List<int>", List<int>),
    GOLDEN("List<unsignedint>", List<unsigned int>),
    GOLDEN("List<float>", List<float>),
    GOLDEN("List<HandleLock<Scene>>", List<HandleLock<Scene>>),
    GOLDEN("List<List<Symbol>>", List<List<Symbol>>),
    GOLDEN("List<Map<String,String,less<String>>>", List<Map<String, String>>),
    GOLDEN("List<Vector3>", List<Vector3>),
    GOLDEN("Deque<DlgObjID>", Deque<DlgObjID>),
    // Maps: the comparator is part of the name.
    GOLDEN("Map<int,String,less<int> >", Map<int, String>),
    GOLDEN("Map<int,bool,less<int> >", Map<int, bool>),
    GOLDEN("Map<int,LanguageResourceProxy::ModRes,less<int> >", Map<int, ModRes>),
    GOLDEN("Map<int,Ptr<DlgNodeChainContext>,less<int> >", Map<int, Ptr<DlgNodeChainContext>>),
    GOLDEN("Map<unsigned int,Ptr<Localization::Language>,less<unsigned int> >",
           Map<unsigned int, Ptr<LocalizationLanguage>>),
    GOLDEN("Map<unsigned int,Symbol,less<unsigned int> >", Map<unsigned int, Symbol>),
    GOLDEN("Map<void * __ptr64,ScriptObject * __ptr64,less<void * __ptr64> >", Map<void*, ScriptObject*>),
    GOLDEN("Map<String,String,less<String> >", Map<String, String>),
    GOLDEN("Map<String,DCArray<Ptr<ActingPaletteClass::PaletteClassStatus> >,less<String> >",
           Map<String, DCArray<Ptr<PaletteClassStatus>>>),
    GOLDEN("Map<String,NoteCategory,less<String> >", Map<String, NoteCategory>),
    GOLDEN("Map<String,float,less<String> >", Map<String, float>),
    GOLDEN("Map<Symbol,unsigned int,less<Symbol> >", Map<Symbol, unsigned int>),
    GOLDEN("Map<Symbol,Localization::Language,less<Symbol> >", Map<Symbol, LocalizationLanguage>),
    GOLDEN("Map<Symbol,Symbol,less<Symbol> >", Map<Symbol, Symbol>),
    GOLDEN("Map<Symbol,PhonemeTable::PhonemeEntry,less<Symbol> >", Map<Symbol, PhonemeEntry>),
    GOLDEN("Map<unsignedint,SerializedVersionInfo,less<unsignedint>>",
           Map<unsigned int, golden::SerializedVersionInfo>),
    GOLDEN("Map<unsignedint,Set<Symbol,less<Symbol>>,less<unsignedint>>", Map<unsigned int, Set<Symbol>>),
    GOLDEN("Map<unsignedlong,Font::GlyphInfo,less<unsignedlong>>", Map<WinULong, GlyphInfo>),
    GOLDEN("Map<unsignedlong,LanguageRes,less<unsignedlong>>", Map<WinULong, LanguageRes>),
    GOLDEN("Map<FontTool::EnumLanguageSet,DCArray<FontConfig>,less<FontTool::EnumLanguageSet>>",
           Map<EnumLanguageSet, DCArray<FontConfig>>),
    GOLDEN("Map<String,DCArray<unsignedchar>,less<String>>", Map<String, DCArray<unsigned char>>),
    GOLDEN("Map<String,Handle<PropertySet>,less<String>>", Map<String, Handle<PropertySet>>),
    GOLDEN("Map<String,Map<String,DCArray<String>,less<String>>,less<String>>",
           Map<String, Map<String, DCArray<String>>>),
    GOLDEN("Map<Symbol,Map<Symbol,int,less<Symbol>>,less<Symbol>>", Map<Symbol, Map<Symbol, int>>),
    GOLDEN("Map<Symbol,DCArray<LanguageResLocal>,less<Symbol>>", Map<Symbol, DCArray<LanguageResLocal>>),
    GOLDEN("Map<String,Set<String,less<String>>,less<String>>", Map<String, Set<String>>),
    GOLDEN("Map<String,bool,less<String>>", Map<String, bool>),
    GOLDEN("Map<int,Ptr<Note>,less<int>>", Map<int, Ptr<Note>>),
    GOLDEN("Map<int,PropertySet,less<int>>", Map<int, PropertySet>),
    GOLDEN("Map<String,Vector3,less<String>>", Map<String, Vector3>),
    GOLDEN("Map<String,DFA<String>::State<String>,less<String> >", Map<String, DFAState<String, String>>),
    GOLDEN("Map<String,ClipResourceFilter,StringCompareCaseInsensitive>",
           Map<String, ClipResourceFilter, StringCompareCaseInsensitive>),
    // Sets.
    GOLDEN("Set<Symbol,less<Symbol>>", Set<Symbol>),
    GOLDEN("Set<String,less<String> >", Set<String>),
    GOLDEN("Set<ResourceAddress,less<ResourceAddress> >", Set<ResourceAddress>),
    GOLDEN("Set<Handle<PropertySet>,less<Handle<PropertySet> > >", Set<Handle<PropertySet>>),
    GOLDEN("Set<String,StringCompareCaseInsensitive>", Set<String, StringCompareCaseInsensitive>),
    // Handles, keyed and animated values, nested types.
    GOLDEN("Handle<AgentMap>", Handle<AgentMap>),
    GOLDEN("Handle<PreloadPackage::RuntimeDataDialog>", Handle<RuntimeDataDialog>),
    GOLDEN("KeyframedValue<Vector3>", KeyframedValue<Vector3>),
    GOLDEN("KeyframedValue<Vector3>::Sample", KeyframedValueSample<Vector3>),
    GOLDEN("DCArray<KeyframedValue<Vector3>::Sample>", DCArray<KeyframedValueSample<Vector3>>),
    GOLDEN("AnimatedValueInterface<Vector3>", AnimatedValueInterface<Vector3>),
    GOLDEN("SingleValue<Vector3>", SingleValue<Vector3>),
    GOLDEN("KeyframedValue<Handle<D3DMesh> >", KeyframedValue<Handle<D3DMesh>>),
    GOLDEN("DCArray<KeyframedValue<Handle<D3DMesh> >::Sample>", DCArray<KeyframedValueSample<Handle<D3DMesh>>>),
    GOLDEN("DCArray<KeyframedValue<Handle<Chore>>::Sample>", DCArray<KeyframedValueSample<Handle<Chore>>>),
    GOLDEN("SingleValue<unsigned __int64>", SingleValue<uint64_t>),
    GOLDEN("KeyframedValue<SoundEventName<0> >", KeyframedValue<SoundEventName<0>>),
    GOLDEN("SoundEventName<1>", SoundEventName<1>),
    GOLDEN("KeyframedValue<K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator> >",
           KeyframedValue<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>),
    GOLDEN("K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>",
           K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>),
    GOLDEN("DFA<String>::State<String>", DFAState<String, String>),
    GOLDEN("TRange<float>", TRange<float>),
};

#undef GOLDEN

}  // namespace

// The checks are EXPECT and not ASSERT, so one wrong name does not hide the rows after it. The raw
// spelling is printed with a failure, because the row number is not.
TEST(MetaTypeName, GoldenNamesOfTheStoredFormats) {
    for (const GoldenName& golden : kGoldenNames) {
        const String expected(golden.mpExpected);
        String clean(golden.mpRaw);
        // Cleans in place, so it needs its own String. For example, "class List<class Ptr<class
        // PropertySet> >" must become "List<Ptr<PropertySet>>".
        MetaType_CleanName(clean);
        // A second copy is needed because the blanks in the expected text are still looked for and
        // compared further down.
        String expectedClean(expected);
        // Without blanks, both ways of writing a golden text meet in one form: "List<LuaCallback *
        // __ptr64>" becomes "List<LuaCallback*__ptr64>", the same shape as the pointer texts
        // stored without blanks.
        expectedClean.RemoveBlanks();
        EXPECT_EQ(clean, expectedClean) << golden.mpRaw;
        // Checks the cleaning done at compile time against the one done at run time. If the two
        // drifted apart, the same type would have two identities, depending on which path made its
        // Symbol.
        EXPECT_EQ(golden.mCompiledName, Symbol(clean)) << golden.mpRaw;
        // Where a format prints the compiler's spelling, the blanks sit exactly there.
        if (expected.find(' ') != String::npos) {
            // This catches what the cleaned comparison cannot: a misplaced or lost blank. Texts
            // without one are left out, since "DCArray<unsignedchar>" can never equal the spelling
            // "DCArray<unsigned char>".
            EXPECT_EQ(WithoutKeywords(golden.mpRaw), expected) << golden.mpRaw;
        }
    }
}

// The built-in names are the leaves from which the longer names are made, so an error here would
// show up in many golden rows at once. EXPECT_STREQ compares the characters; EXPECT_EQ on two char
// pointers would compare addresses.
TEST(MetaTypeName, BuiltInSpellings) {
    EXPECT_STREQ(GetMetaTypeName<int>(), "int");
    EXPECT_STREQ(GetMetaTypeName<unsigned int>(), "unsigned int");
    EXPECT_STREQ(GetMetaTypeName<unsigned short>(), "unsigned short");
    EXPECT_STREQ(GetMetaTypeName<unsigned char>(), "unsigned char");
    EXPECT_STREQ(GetMetaTypeName<int64_t>(), "__int64");
    EXPECT_STREQ(GetMetaTypeName<uint64_t>(), "unsigned __int64");
    // On platforms where int64_t is long, long long is a different type of the same size. Both
    // must give the same text, or the name would depend on which of them the code happens to use.
    EXPECT_STREQ(GetMetaTypeName<long long>(), "__int64");
    EXPECT_STREQ(GetMetaTypeName<void*>(), "void * __ptr64");
    EXPECT_STREQ(GetMetaTypeName<std::less<int>>(), "struct std::less<int>");
    EXPECT_STREQ(GetMetaTypeName<String>(), "class String");
}

TEST(MetaTypeName, IdentityIsTheSymbolOfTheCleanName) {
    // The stored identities of "int32" and "float" given by the schema format.
    EXPECT_EQ(GetTypeDescription<int>()->mHash.GetCRC(), 0x7CACEEBCD26D075Cull);
    // The expected value is written as a number, not as a Symbol made here, so the test also fails
    // if the hash function itself changes. A Symbol on both sides would change together and still
    // match.
    EXPECT_EQ(GetTypeDescription<float>()->mHash.GetCRC(), 0xBAE4CBD77F139A91ull);
    EXPECT_EQ(GetTypeDescription<String>()->mHash, Symbol("String"));
    // The description keeps two forms side by side: the hash is taken from the cleaned "String",
    // while the stored text keeps its keyword.
    EXPECT_STREQ(GetTypeDescription<String>()->mpTypeInfoName, "class String");
    // Described types take the compiler's Symbol of their cleaned name: every description built
    // so far must hold the one the run-time cleaning makes.
    GetTypeDescription<Map<String, DCArray<String>>>();
    // The returned description is not used. The calls are made so that a map, whose name contains
    // a comparator and a nested array, and a set are in the list walked below.
    GetTypeDescription<Set<Symbol>>();
    int checked = 0;
    // The list is shared by the whole process, so it can also hold descriptions built by other
    // tests in the same program; they must pass as well. A failed EXPECT does not end the loop, so
    // checked counts all the descriptions in the list.
    for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr;
         desc = desc->mpNext, ++checked)
        EXPECT_EQ(desc->mHash, desc->GetTypeNameSymbol()) << desc->mpTypeInfoName;
    // Without this, an empty list would pass, since the loop would compare nothing. Five types are
    // asked for above (int, float, String, the Map and the Set), so more than three must be found.
    EXPECT_GT(checked, 3);
}
}  // namespace meta_type_name_test
