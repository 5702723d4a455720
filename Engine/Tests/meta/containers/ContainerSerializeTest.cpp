// Container serialisation: the binary layouts written by hand from the stored formats, the
// read paths (merging, appending, growth), the scope calls that shape the JSON form, and the
// failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/numbers/TRange.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/values/MetaStream.h"
#include "support/engine/ConsoleCapture.h"

namespace sertest {
// An int32 element whose stream operations fail for the value 2 and count their calls.
struct Flaky {
    int32_t mValue = 0;
};
inline int sFinishCalls = 0;
// A struct holding an array member, written by the default member serialisation.
struct Holder {
    DCArray<int> mValues;
};
// An enum wrapper whose own default is not 0, stored as its int32.
struct Shade : EnumBase {
    int32_t mVal = 3;
    bool operator<(const Shade& other) const { return mVal < other.mVal; }
};
}  // namespace sertest

KV_META_STRUCT_NAME(sertest::Flaky)
KV_META_STRUCT_NAME(sertest::Holder)
KV_META_STRUCT_NAME(sertest::Shade)

template <>
struct MetaTypeDescriptor<sertest::Shade> {
    static int Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        return static_cast<MetaStream*>(pUserData)->SerializeInt32(&static_cast<sertest::Shade*>(pObj)->mVal)
                   ? eMetaOp_Succeed
                   : eMetaOp_Fail;
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOperations[1];
        desc->mpLifecycle = &MetaStandardLifecycle<sertest::Shade>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &Serialize);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<sertest::Shade>(&Describe); }
};

template <>
struct MetaTypeDescriptor<sertest::Flaky> {
    static int Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        auto* value = static_cast<sertest::Flaky*>(pObj);
        static_cast<MetaStream*>(pUserData)->SerializeInt32(&value->mValue);
        return value->mValue == 2 ? eMetaOp_Fail : eMetaOp_Succeed;
    }
    static int SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
        ++sertest::sFinishCalls;
        return static_cast<sertest::Flaky*>(pObj)->mValue == 2 ? eMetaOp_Fail : eMetaOp_Succeed;
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOperations[2];
        desc->mpLifecycle = &MetaStandardLifecycle<sertest::Flaky>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &SerializeFinish);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<sertest::Flaky>(&Describe); }
};

template <>
struct MetaTypeDescriptor<sertest::Holder> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<sertest::Holder>::kTable;
        MetaMemberList(desc).Add(sMembers[0], "mValues", KV_META_OFFSET_OF(sertest::Holder, mValues),
                                 GetTypeDescription<DCArray<int>>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<sertest::Holder>(&Describe); }
};

namespace container_serialize_test {
using namespace metatest;

namespace {

using sertest::Flaky;

class ContainerSerialize : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        sertest::sFinishCalls = 0;
    }
};

// A version-6 stream image: header, version table, then the main section.
Bytes Image(const Bytes& main, std::initializer_list<MetaVersionInfo> entries = {}) {
    ByteWriter out;
    out.Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(static_cast<int32_t>(entries.size()));
    for (const MetaVersionInfo& entry : entries)
        out.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    return out.Append(main).Get();
}

// Writes `value` as a whole object; the answer and the stream image.
template <class C>
std::pair<int, Bytes> Write(C& value) {
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    MetaStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    const int answer = Meta_SerializeFull(&stream, &value, GetTypeDescription<C>());
    stream.Close();
    return {answer, ReadAll(*target)};
}

// Reads the main section `main` into `value` as a whole object; the answer.
template <class C>
int Read(C& value, const Bytes& main, std::initializer_list<MetaVersionInfo> entries = {}) {
    MetaStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(MakeStorage(Image(main, entries)), eMetaStream_Read, MetaStreamOpenParams{}));
    return Meta_SerializeFull(&stream, &value, GetTypeDescription<C>());
}

// The version entry that the default serialisation of `desc`'s members writes.
MetaVersionInfo VersionEntry(MetaClassDescription* desc) {
    return MetaVersionInfo{desc->mHash.GetCRC(), desc->GetSerializedVersionInfo()->mVersionCrc};
}

// `value` is written as exactly `main` (after the version table `entries`), and `main` reads
// back into an equal fresh value.
template <class C>
void ExpectLayout(const char* name, C value, const Bytes& main, std::initializer_list<MetaVersionInfo> entries = {}) {
    SCOPED_TRACE(name);
    const auto [answer, image] = Write(value);
    EXPECT_EQ(answer, eMetaOp_Succeed);
    EXPECT_EQ(image, Image(main, entries));
    C read{};
    EXPECT_EQ(Read(read, main, entries), eMetaOp_Succeed);
    EXPECT_TRUE(Meta_AreEqual(&read, &value, GetTypeDescription<C>()));
}

template <class C, class T>
C Make(std::initializer_list<T> values) {
    C container;
    for (const T& value : values)
        container.InsertElement(container.GetNumElements(), nullptr, &value, nullptr);
    return container;
}

// Records the stream calls that shape the JSON form (and the counts) while writing or reading
// the binary form.
class RecordingStream : public MetaStream {
public:
    bool ShapesObjects() const override { return true; }
    void BeginObject(const char* name, const void*) override { mCalls.push_back(std::string("begin ") + name); }
    void BeginObject(Symbol name, const void*) override { mCalls.push_back("begin " + SymbolText(name)); }
    void EndObject(const char* name) override { mCalls.push_back(std::string("end ") + name); }
    void EndObject(Symbol name) override { mCalls.push_back("end " + SymbolText(name)); }
    int32_t BeginAnonObject(const void* pObj) override {
        mCalls.push_back(pObj != nullptr ? "element" : "element null");
        return ++mTokens;
    }
    void EndAnonObject(int32_t id) override { mCalls.push_back("end element " + std::to_string(id)); }
    void SetObjectAsArrayType() override { mCalls.push_back("array"); }
    bool SerializeInt32(int32_t* pValue, MetaMemberRecord* pMember) override {
        mCalls.push_back("int32");
        return MetaStream::SerializeInt32(pValue, pMember);
    }
    static std::string SymbolText(Symbol name) { return std::string("#").append(std::to_string(name.GetCRC())); }

    std::vector<std::string> mCalls;

private:
    int32_t mTokens = 0;
};

using Calls = std::vector<std::string>;

// The calls made while writing `value` with operation 74.
template <class C>
Calls WriteCalls(C& value, int expectedAnswer = eMetaOp_Succeed) {
    RecordingStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(Ptr<MetaStreamStorage>(new MemoryStorage()), eMetaStream_Write,
                                     MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &value, GetTypeDescription<C>(), nullptr, &stream),
              expectedAnswer);
    return stream.mCalls;
}

// The calls made while reading `main` into `value` with operation 74, and its answer.
template <class C>
std::pair<int, Calls> ReadCalls(C& value, const Bytes& main) {
    RecordingStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(MakeStorage(Image(main)), eMetaStream_Read, MetaStreamOpenParams{}));
    const int answer = Meta_RunOperation(eMetaOperation_Serialize, &value, GetTypeDescription<C>(), nullptr, &stream);
    return {answer, stream.mCalls};
}

}  // namespace

TEST_F(ContainerSerialize, BinaryLayouts) {
    ExpectLayout("empty DCArray", DCArray<int>(), ByteWriter().I32(0).Get());
    ExpectLayout("DCArray {5, 6}", Make<DCArray<int>>({5, 6}), ByteWriter().I32(2).I32(5).I32(6).Get());
    DCArray<DCArray<int>> nested;
    nested.AddElement(Make<DCArray<int>>({7}));
    nested.AddElement();
    ExpectLayout("nested DCArray", nested, ByteWriter().I32(2).I32(1).I32(7).I32(0).Get());
    ExpectLayout("DCArray of String", Make<DCArray<String>>({String("ab"), String()}),
                 ByteWriter().I32(2).Str("ab").Str("").Get());

    Map<int, String> map;
    map[2] = "b";
    map[-1] = "a";
    ExpectLayout("Map in key order", map, ByteWriter().I32(2).I32(-1).Str("a").I32(2).Str("b").Get());
    ExpectLayout("empty Map", Map<int, String>(), ByteWriter().I32(0).Get());
    Map<int, bool> flags;
    flags[3] = true;
    ExpectLayout("Map<int,bool>", flags, ByteWriter().I32(1).I32(3).U8('1').Get());
    Map<String, bool> named;
    named[String("a")] = true;
    ExpectLayout("Map<String,bool>", named, ByteWriter().I32(1).Str("a").U8('1').Get());
    ExpectLayout("DCArray<bool>", Make<DCArray<bool>>({true, false}), ByteWriter().I32(2).U8('1').U8('0').Get());
    ExpectLayout("empty Map<String,bool>", Map<String, bool>(), ByteWriter().I32(0).Get());

    ExpectLayout("Set in order", Make<Set<String>>({String("b"), String("a")}),
                 ByteWriter().I32(2).Str("a").Str("b").Get());
    ExpectLayout("List front to back", Make<List<int>>({3, 1}), ByteWriter().I32(2).I32(3).I32(1).Get());
    ExpectLayout("Deque front to back", Make<Deque<unsigned int>>({9u, 8u}), ByteWriter().I32(2).U32(9).U32(8).Get());
    ExpectLayout("SArray: no count", SArray<int, 3>{{1, 2, 3}}, ByteWriter().I32(1).I32(2).I32(3).Get());
    SArray<TRange<float>, 2> ranges{{{0.5f, 1.0f}, {-1.0f, 2.0f}}};
    // Ranges go through the default member serialisation: floats without blocks, and an entry
    // in the version table.
    ExpectLayout("SArray of ranges", ranges, ByteWriter().F32(0.5f).F32(1.0f).F32(-1.0f).F32(2.0f).Get(),
                 {VersionEntry(GetTypeDescription<TRange<float>>())});
    DArray<int> plain;
    plain.AddElement(7);
    ExpectLayout("DArray", plain, ByteWriter().I32(1).I32(7).Get());
    BitSetBase<2> bits;
    bits.mWords[0] = 0x1;
    bits.mWords[1] = 0x80000002u;
    ExpectLayout("BitSetBase<2>: the words", bits, ByteWriter().U32(0x1).U32(0x80000002u).Get());
}

TEST_F(ContainerSerialize, ArrayMemberLiesInItsBlock) {
    MetaClassDescription* desc = GetTypeDescription<sertest::Holder>();
    sertest::Holder holder;
    holder.mValues.AddElement(5);
    holder.mValues.AddElement(6);
    const Bytes main = ByteWriter().I32(16).I32(2).I32(5).I32(6).Get();
    const MetaVersionInfo version = VersionEntry(desc);
    const auto [answer, image] = Write(holder);
    EXPECT_EQ(answer, eMetaOp_Succeed);
    EXPECT_EQ(image, Image(main, {version}));

    sertest::Holder read;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(Image(main, {version})), eMetaStream_Read, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_SerializeFull(&stream, &read, desc), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    EXPECT_EQ(read.mValues[1], 6);
}

TEST_F(ContainerSerialize, ReadingAddsToWhatIsThere) {
    { // A map merges: keys read again take the read value, others stay.
        Map<int, String> map;
        map[2] = "x";
        map[3] = "y";
        EXPECT_EQ(Read(map, ByteWriter().I32(2).I32(1).Str("a").I32(2).Str("b").Get()), eMetaOp_Succeed);
        ASSERT_EQ(map.size(), 3u);
        EXPECT_EQ(map[1], "a");
        EXPECT_EQ(map[2], "b");
        EXPECT_EQ(map[3], "y");
        // An empty map in the stream leaves it as it was.
        EXPECT_EQ(Read(map, ByteWriter().I32(0).Get()), eMetaOp_Succeed);
        EXPECT_EQ(map.size(), 3u);
    }
    { // Arrays, lists and deques append.
        DCArray<int> array = Make<DCArray<int>>({1, 2});
        EXPECT_EQ(Read(array, ByteWriter().I32(3).I32(7).I32(8).I32(9).Get()), eMetaOp_Succeed);
        EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2, 7, 8, 9}));
        List<int> list = Make<List<int>>({1});
        EXPECT_EQ(Read(list, ByteWriter().I32(2).I32(5).I32(6).Get()), eMetaOp_Succeed);
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 5, 6}));
        Deque<int> deque = Make<Deque<int>>({1});
        EXPECT_EQ(Read(deque, ByteWriter().I32(1).I32(4).Get()), eMetaOp_Succeed);
        EXPECT_EQ(std::vector<int>(deque.begin(), deque.end()), (std::vector<int>{1, 4}));
    }
    { // A set keeps one copy of an element read twice.
        Set<String> set;
        EXPECT_EQ(Read(set, ByteWriter().I32(3).Str("a").Str("b").Str("a").Get()), eMetaOp_Succeed);
        EXPECT_EQ(set.size(), 2u);
    }
    { // A count of 0 or less reads nothing.
        DCArray<int> array = Make<DCArray<int>>({1});
        EXPECT_EQ(Read(array, ByteWriter().I32(-5).Get()), eMetaOp_Succeed);
        EXPECT_EQ(array.GetSize(), 1);
        DArray<int> plain;
        EXPECT_EQ(Read(plain, ByteWriter().I32(-1).Get()), eMetaOp_Succeed);
        EXPECT_EQ(plain.GetCapacity(), 0);
    }
}

TEST_F(ContainerSerialize, ArraysReserveTheWholeCountFirst) {
    DCArray<int> array = Make<DCArray<int>>({1, 2});
    const int capacity = array.GetCapacity();
    EXPECT_EQ(Read(array, ByteWriter().I32(1).I32(3).Get()), eMetaOp_Succeed);
    EXPECT_EQ(array.GetCapacity(), capacity + 1);

    DArray<int> empty;
    EXPECT_EQ(Read(empty, ByteWriter().I32(3).I32(1).I32(2).I32(3).Get()), eMetaOp_Succeed);
    EXPECT_EQ(empty.GetCapacity(), 3);
    EXPECT_EQ(empty.GetSize(), 3);

    DArray<int> full;
    full.Resize(4);
    for (int i = 0; i < 4; ++i)
        full.AddElement(i);
    EXPECT_EQ(Read(full, ByteWriter().I32(2).I32(40).I32(50).Get()), eMetaOp_Succeed);
    EXPECT_EQ(full.GetCapacity(), 6);
    ASSERT_EQ(full.GetSize(), 6);
    EXPECT_EQ(full[4], 40);
    EXPECT_EQ(full[5], 50);

    { // More elements announced than the bytes left could hold: 0 before anything is
      // allocated, a console message, nothing read, the array kept.
        DCArray<int> kept = Make<DCArray<int>>({1, 2});
        const int keptCapacity = kept.GetCapacity();
        ConsoleCapture console;
        const auto [answer, calls] = ReadCalls(kept, ByteWriter().I32(INT32_MAX).I32(5).Get());
        EXPECT_EQ(answer, eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only 4 bytes follow"));
        EXPECT_EQ(calls, (Calls{"int32", "begin DCArray", "array", "end DCArray"}));
        EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), (std::vector<int>{1, 2}));
        EXPECT_EQ(kept.GetCapacity(), keptCapacity);
        // Plain arrays and deques are bounded the same way: a count that would fit the
        // engine heap's largest block (2 GiB less 4 bytes of int) used to be reserved whole
        // from a 4-byte stream.
        DArray<int64_t> plain;
        EXPECT_EQ(Read(plain, ByteWriter().I32(INT32_MAX).Get()), eMetaOp_Fail);
        EXPECT_EQ(plain.GetCapacity(), 0);
        DArray<int> large;
        EXPECT_EQ(Read(large, ByteWriter().I32(0x1FFFFFFF).Get()), eMetaOp_Fail);
        EXPECT_EQ(large.GetCapacity(), 0);
        Deque<int> deque;
        EXPECT_EQ(Read(deque, ByteWriter().I32(1000).I32(7).Get()), eMetaOp_Fail);
        EXPECT_TRUE(deque.empty());
        EXPECT_EQ(console.CountContaining("announced, but only"), 4);
    }
    { // Elements that store nothing leave the count nothing to be checked against: a count
      // past the limit is refused (five bytes used to make sixteen million elements).
        ConsoleCapture console;
        DCArray<Ptr<PtrBase>> pointers;
        EXPECT_EQ(Read(pointers, ByteWriter().I32(0x01000000).Get()), eMetaOp_Fail);
        EXPECT_EQ(pointers.GetSize(), 0);
        EXPECT_TRUE(console.Contains("more than the 65536 allowed for entries that store nothing"));
    }
}

TEST_F(ContainerSerialize, ScopesGiveTheJsonFormItsShape) {
    DCArray<int> array = Make<DCArray<int>>({5, 6});
    EXPECT_EQ(WriteCalls(array), (Calls{"int32", "begin DCArray", "array", "element", "int32", "end element 1",
                                        "element", "int32", "end element 2", "end DCArray"}));
    DCArray<int> readArray;
    EXPECT_EQ(ReadCalls(readArray, ByteWriter().I32(1).I32(5).Get()).second,
              (Calls{"int32", "begin DCArray", "array", "element null", "int32", "end element 1", "end DCArray"}));

    SArray<int, 2> fixed{{1, 2}};
    EXPECT_EQ(WriteCalls(fixed), (Calls{"begin SArray", "array", "element", "int32", "end element 1", "element",
                                        "int32", "end element 2", "end SArray"}));

    // Empty containers: Set and List still open their array scope; Map and Deque write the count only.
    Set<int> set;
    EXPECT_EQ(WriteCalls(set), (Calls{"int32", "begin Set", "array", "end Set"}));
    List<int> list;
    EXPECT_EQ(WriteCalls(list), (Calls{"int32", "begin List", "array", "end List"}));
    Map<String, int> emptyMap;
    EXPECT_EQ(WriteCalls(emptyMap), (Calls{"int32"}));
    Deque<int> deque = Make<Deque<int>>({4});
    EXPECT_EQ(WriteCalls(deque), (Calls{"int32", "int32"}));
    DArray<int> plain;
    plain.AddElement(4);
    EXPECT_EQ(WriteCalls(plain), (Calls{"int32", "int32"}));

    // Map values sit in a scope chosen by the key type, in both directions.
    Map<String, int> byText;
    byText["door"] = 1;
    EXPECT_EQ(WriteCalls(byText), (Calls{"int32", "begin door", "int32", "end door"}));
    Map<Symbol, int> bySymbol;
    bySymbol[Symbol("door")] = 1;
    const std::string door = RecordingStream::SymbolText(Symbol("door"));
    EXPECT_EQ(WriteCalls(bySymbol), (Calls{"int32", "begin " + door, "int32", "end " + door}));
    Map<int, int> byNumber;
    byNumber[3] = 1;
    const Calls numbered{"int32", "int32", "element null", "int32", "end element 1"};
    EXPECT_EQ(WriteCalls(byNumber), numbered);
    Map<int, int> readMap;
    EXPECT_EQ(ReadCalls(readMap, ByteWriter().I32(1).I32(3).I32(1).Get()).second, numbered);
    Map<String, int> readByText;
    EXPECT_EQ(ReadCalls(readByText, ByteWriter().I32(1).Str("door").I32(1).Get()).second,
              (Calls{"int32", "begin door", "int32", "end door"}));
}

TEST_F(ContainerSerialize, ElementFailures) {
    { // List, Set, Map, Deque, DArray: every element processed, the answer 0.
        List<Flaky> list = Make<List<Flaky>>({Flaky{1}, Flaky{2}, Flaky{3}, Flaky{4}, Flaky{5}});
        const auto [answer, image] = Write(list);
        EXPECT_EQ(answer, eMetaOp_Fail);
        EXPECT_EQ(image, Image(ByteWriter().I32(5).I32(1).I32(2).I32(3).I32(4).I32(5).Get()));
        List<Flaky> read;
        EXPECT_EQ(Read(read, ByteWriter().I32(5).I32(1).I32(2).I32(3).I32(4).I32(5).Get()), eMetaOp_Fail);
        EXPECT_EQ(read.size(), 5u);
        Deque<Flaky> deque;
        EXPECT_EQ(Read(deque, ByteWriter().I32(3).I32(2).I32(3).I32(4).Get()), eMetaOp_Fail);
        EXPECT_EQ(deque.size(), 3u);
        DArray<Flaky> plain;
        EXPECT_EQ(Read(plain, ByteWriter().I32(2).I32(2).I32(3).Get()), eMetaOp_Fail);
        EXPECT_EQ(plain.GetSize(), 2);
        EXPECT_EQ(plain[1].mValue, 3);
    }
    { // DCArray and SArray stop at the failing element, which stays.
        DCArray<Flaky> array;
        EXPECT_EQ(Read(array, ByteWriter().I32(3).I32(1).I32(2).I32(3).Get()), eMetaOp_Fail);
        ASSERT_EQ(array.GetSize(), 2);
        EXPECT_EQ(array[1].mValue, 2);
        SArray<Flaky, 3> fixed{{Flaky{2}, Flaky{3}, Flaky{4}}};
        const auto [answer, image] = Write(fixed);
        EXPECT_EQ(answer, eMetaOp_Fail);
        EXPECT_EQ(image, Image(ByteWriter().I32(2).Get()));
    }
    { // Ptr elements are not serialisable: a list writes count and scopes and answers 0,
      // an array answers 2 after one element, when writing as when reading.
        List<Ptr<ContainerInterface>> pointers;
        pointers.push_back(Ptr<ContainerInterface>());
        pointers.push_back(Ptr<ContainerInterface>());
        pointers.push_back(Ptr<ContainerInterface>());
        EXPECT_EQ(WriteCalls(pointers, eMetaOp_Fail),
                  (Calls{"int32", "begin List", "array", "element", "end element 1", "element", "end element 2",
                         "element", "end element 3", "end List"}));
        List<Ptr<ContainerInterface>> none;
        EXPECT_EQ(Write(none).first, eMetaOp_Succeed);

        DCArray<Ptr<ContainerInterface>> array;
        array.AddElement();
        array.AddElement();
        EXPECT_EQ(WriteCalls(array, eMetaOp_NotHandled),
                  (Calls{"int32", "begin DCArray", "array", "element", "end element 1", "end DCArray"}));
        DCArray<Ptr<ContainerInterface>> read;
        EXPECT_EQ(ReadCalls(read, ByteWriter().I32(2).Get()).first, eMetaOp_NotHandled);
        ASSERT_EQ(read.GetSize(), 1);
        EXPECT_EQ(read[0].Get(), nullptr);
    }
}

// Operation 75 on `container`: the answer and how many elements it reached.
template <class C>
std::pair<int, int> Finish(C& container) {
    MetaStream stream;
    sertest::sFinishCalls = 0;
    const int answer =
        Meta_RunOperation(eMetaOperation_SerializeFinish, &container, GetTypeDescription<C>(), nullptr, &stream);
    return {answer, sertest::sFinishCalls};
}

TEST_F(ContainerSerialize, SecondPassVisitsEveryElement) {
    // Flaky answers 0 for the value 2; no container stops there.
    DCArray<Flaky> array = Make<DCArray<Flaky>>({Flaky{1}, Flaky{2}, Flaky{3}});
    Map<int, Flaky> map;
    map[1] = Flaky{2};
    map[2] = Flaky{1};
    List<Flaky> list = Make<List<Flaky>>({Flaky{2}, Flaky{1}});
    SArray<Flaky, 2> fixed{{Flaky{1}, Flaky{1}}};
    DArray<Flaky> plain;
    plain.AddElement(Flaky{2});
    Set<int> emptySet;
    EXPECT_EQ(Finish(array), std::make_pair(int(eMetaOp_Fail), 3));
    EXPECT_EQ(Finish(map), std::make_pair(int(eMetaOp_Fail), 2));
    EXPECT_EQ(Finish(list), std::make_pair(int(eMetaOp_Fail), 2));
    EXPECT_EQ(Finish(fixed), std::make_pair(int(eMetaOp_Succeed), 2));
    EXPECT_EQ(Finish(plain), std::make_pair(int(eMetaOp_Fail), 1));
    EXPECT_EQ(Finish(emptySet).first, eMetaOp_Succeed);
}

TEST_F(ContainerSerialize, DamagedStreams) {
    { // A count beyond the data: the array stops at the first element that cannot be read.
        DCArray<int> array;
        EXPECT_EQ(Read(array, ByteWriter().I32(3).I32(7).Get()), eMetaOp_Fail);
        EXPECT_EQ(array.GetSize(), 2);
        EXPECT_EQ(array[0], 7);
    }
    { // Lists, deques, sets and maps make no more empty elements once the stream has failed.
        List<int> list;
        EXPECT_EQ(Read(list, ByteWriter().I32(1000000).I32(7).Get()), eMetaOp_Fail);
        EXPECT_LE(list.size(), 2u);
        Deque<String> deque;
        EXPECT_EQ(Read(deque, ByteWriter().I32(1000000).Get()), eMetaOp_Fail);
        EXPECT_LE(deque.size(), 1u);
        Set<int> set;
        EXPECT_EQ(Read(set, ByteWriter().I32(1000000).Get()), eMetaOp_Fail);
        EXPECT_LE(set.size(), 1u);
        Map<int, int> map;
        EXPECT_EQ(Read(map, ByteWriter().I32(1000000).I32(1).Get()), eMetaOp_Fail);
        EXPECT_LE(map.size(), 1u);
        DArray<int> plain;
        EXPECT_EQ(Read(plain, ByteWriter().I32(1000).Get()), eMetaOp_Fail);
        EXPECT_LE(plain.GetSize(), 1);
    }
    { // A key that cannot be read is still entered, as the empty key: for an enum wrapper the
      // value 0, not the wrapper's own default.
        Map<sertest::Shade, int> shades;
        EXPECT_EQ(Read(shades, ByteWriter().I32(1).U8(7).Get()), eMetaOp_Fail);
        ASSERT_EQ(shades.size(), 1u);
        EXPECT_EQ(shades.begin()->first.mVal, 0);
    }
    { // No count at all: nothing is read and nothing changes.
        DCArray<int> array = Make<DCArray<int>>({1});
        EXPECT_EQ(Read(array, Bytes{}), eMetaOp_Fail);
        EXPECT_EQ(array.GetSize(), 1);
        Map<int, int> map;
        map[1] = 2;
        EXPECT_EQ(Read(map, ByteWriter().U8(1).Get()), eMetaOp_Fail);
        EXPECT_EQ(map.size(), 1u);
    }
    { // A closed stream moves nothing.
        MetaStream closed;
        List<int> list = Make<List<int>>({1, 2});
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &list, GetTypeDescription<List<int>>(), nullptr, &closed),
                  eMetaOp_Fail);
        EXPECT_EQ(list.size(), 2u);
    }
}
}  // namespace container_serialize_test
