#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "containers/List.h"
#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ListDescription.h"
#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/json/MetaStream_JSON.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/legacy/DataStreamMetaStorage.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/StreamTestEnvironment.h"
#include "support/engine/ConsoleCapture.h"

namespace property_set_serialize_test {

using namespace metatest;

namespace {

MetaVersionInfo EntryOf(MetaClassDescription* desc) {
    return MetaVersionInfo{desc->mHash.GetCRC(), desc->GetSerializedVersionInfo()->mVersionCrc};
}

// The version table every file below carries, in the order a writer meets the types.
std::vector<MetaClassDescription*> VersionTypes() {
    return {GetTypeDescription<PropertySet>(), GetTypeDescription<Flags>(), GetTypeDescription<Symbol>()};
}

// A whole ".prop" file: header, version table, main section, then one empty name record in
// the annotation section per Symbol of the main section.
Bytes PropFile(const Bytes& main, int symbolCount) {
    ByteWriter out;
    const auto types = VersionTypes();
    out.Text("6VSM").U32(uint32_t(main.size())).U32(uint32_t(4 * symbolCount)).U32(0).I32(int32_t(types.size()));
    for (MetaClassDescription* type : types) {
        const MetaVersionInfo entry = EntryOf(type);
        out.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    }
    out.Append(main);
    for (int i = 0; i < symbolCount; ++i)
        out.U32(0);
    return out.Get();
}

uint64_t Crc(const char* name) {
    return Symbol(name).GetCRC();
}
uint64_t TypeCrc(MetaClassDescription* desc) {
    return desc->GetTypeNameSymbol().GetCRC();
}

// The block of a set: its size first (counting itself), then `body`.
ByteWriter& Block(ByteWriter& out, const Bytes& body) {
    return out.I32(int32_t(body.size() + 4)).Append(body);
}

int ValueOf(PropertySet& set, const char* key) {
    int* value = set.GetKeyValue<int>(Symbol(key), false);
    return value != nullptr ? *value : -1;
}

class PropertySetSerializeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
    }
    static Bytes Write(PropertySet& set) {
        auto* target = new MemoryStorage();
        Ptr<MetaStreamStorage> keep(target);
        MetaStream stream;
        EXPECT_TRUE(stream.OpenOnStorage(keep, eMetaStream_Write, MetaStreamOpenParams()));
        EXPECT_EQ(Meta_SerializeFull(&stream, &set, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        stream.Close();
        return target->mBytes;
    }
    static bool Read(PropertySet& set, const Bytes& bytes) {
        MetaStream stream;
        if (!stream.OpenOnStorage(MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams()))
            return false;
        return Meta_SerializeFull(&stream, &set, GetTypeDescription<PropertySet>()) == eMetaOp_Succeed;
    }
};

// Version 2, the given flags, one parent "base.prop", the groups int {a = 1, b = 2} and
// String {s = "x"}; with `trailing`, an empty set follows the keys. 6 Symbols.
Bytes SampleMain(uint32_t flags, bool trailing) {
    ByteWriter body;
    body.I32(1).U64(Crc("base.prop"));  // a typed handle stores its name alone
    body.I32(2);
    body.U64(TypeCrc(GetTypeDescription<int>())).I32(2).U64(Crc("a")).I32(1).U64(Crc("b")).I32(2);
    body.U64(TypeCrc(GetTypeDescription<String>())).I32(1).U64(Crc("s")).Str("x");
    if (trailing) {
        ByteWriter empty;
        empty.I32(2).U32(0);
        Block(empty, ByteWriter().I32(0).I32(0).Get());
        body.Append(empty.Get());
    }
    ByteWriter main;
    main.I32(2).U32(flags);
    Block(main, body.Get());
    return main.Get();
}

}  // namespace

TEST_F(PropertySetSerializeTest, ReadsAHandWrittenFileAndWritesTheSameBytes) {
    ASSERT_LT(TypeCrc(GetTypeDescription<int>()), TypeCrc(GetTypeDescription<String>()));  // group order
    PropertySet set;
    { ConsoleCapture console;  // the parent is not found: it stays an unloaded reference
      ASSERT_TRUE(Read(set, PropFile(SampleMain(eTrailingSet | eRuntime, true), 6))); }
    EXPECT_EQ(set.mPropVersion, 2);
    EXPECT_EQ(ValueOf(set, "a"), 1);
    EXPECT_EQ(ValueOf(set, "b"), 2);
    ASSERT_NE(set.GetKeyValue<String>(Symbol("s")), nullptr);
    EXPECT_STREQ(set.GetKeyValue<String>(Symbol("s"))->c_str(), "x");
    EXPECT_EQ(set.GetKeyMapSize(), 3);
    ASSERT_EQ(set.GetNumParents(), 1);
    EXPECT_EQ(set.GetParentList().front().mhParent.GetObjectName(), Symbol("base.prop"));
    // The trailing set was read and dropped.
    EXPECT_EQ(set.mPropertyFlags.mFlags, int32_t(eRuntime));

    // Written back: the same layout, the runtime set without its parent references.
    ByteWriter runtimeBody;
    runtimeBody.I32(0).I32(2);
    runtimeBody.U64(TypeCrc(GetTypeDescription<int>())).I32(2).U64(Crc("a")).I32(1).U64(Crc("b")).I32(2);
    runtimeBody.U64(TypeCrc(GetTypeDescription<String>())).I32(1).U64(Crc("s")).Str("x");
    ByteWriter runtimeMain;
    runtimeMain.I32(2).U32(eRuntime);
    Block(runtimeMain, runtimeBody.Get());
    EXPECT_EQ(Write(set), PropFile(runtimeMain.Get(), 5));

    set.mPropertyFlags.Clear(eRuntime);
    EXPECT_EQ(Write(set), PropFile(SampleMain(0, false), 6));
}

TEST_F(PropertySetSerializeTest, DescribesItsKeyMapWithoutWritingIt) {
    MetaClassDescription* desc = GetTypeDescription<PropertySet>();
    std::vector<std::string> names;
    const MetaMemberRecord* keyMap = nullptr;
    for (const MetaMemberRecord* m = desc->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.emplace_back(m->mpName);
        keyMap = m;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mPropVersion", "mPropertyFlags", "mKeyMap"}));
    ASSERT_NE(keyMap, nullptr);
    EXPECT_EQ(keyMap->mFlags & kMetaMember_NotSerialized, uint32_t(kMetaMember_NotSerialized));
    EXPECT_STREQ(keyMap->mpMemberDesc->mpTypeInfoName,
                 "class IntrusiveSet<class Symbol,class PropertySet::KeyInfo,struct TagPropertyKeyInfoSet>");

    // The version CRC covers the two written members only: blocked, then each member's name,
    // its type's name CRC (little-endian) and 0 (int32 and Flags are written without a block).
    ByteWriter layout;
    layout.U32(0xFFFFFFFFu);
    layout.Text("mPropVersion").U64(TypeCrc(GetTypeDescription<int32_t>())).U8(0);
    layout.Text("mPropertyFlags").U64(TypeCrc(GetTypeDescription<Flags>())).U8(0);
    const Bytes bytes = layout.Get();
    EXPECT_EQ(desc->GetSerializedVersionInfo()->mVersionCrc, CRC32(0, bytes.data(), bytes.size()));

    // The state of a set is that of its values, in key order.
    auto stateCrc = [&](PropertySet& set) {
        MetaStateCrcData data;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &set, desc, nullptr, &data), eMetaOp_Succeed);
        return data.mCrc;
    };
    PropertySet a, b;
    a.SetKeyValue(Symbol("a"), 1);
    b.SetKeyValue(Symbol("a"), 1);
    EXPECT_EQ(stateCrc(a), stateCrc(b));
    b.SetKeyValue(Symbol("a"), 2);
    EXPECT_NE(stateCrc(a), stateCrc(b));
    b.SetKeyValue(Symbol("a"), 1);
    b.SetKeyValue(Symbol("s"), String("x"));
    EXPECT_NE(stateCrc(a), stateCrc(b));
}

TEST_F(PropertySetSerializeTest, DescribesItsKeysAndTheirStateCrc) {
    MetaClassDescription* keyMap = GetTypeDescription<PropertySet>()->FindMember("mKeyMap")->mpMemberDesc;
    EXPECT_TRUE(keyMap->HasFlag(kMetaClass_NotSerialized));
    // The key type is reachable by its name once sets are described.
    MetaClassDescription* keyType = MetaClassDescription::FindBySymbol(Symbol("PropertySet::KeyInfo"));
    ASSERT_NE(keyType, nullptr);
    EXPECT_EQ(keyType, GetTypeDescription<PropertySet::KeyInfo>());
    struct Member {
        std::string mName;
        MetaClassDescription* mpType;
        uint32_t mFlags;
    };
    std::vector<Member> members;
    for (const MetaMemberRecord* m = keyType->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back({m->mpName, m->mpMemberDesc, m->mFlags});
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].mName, "mKeyName");
    EXPECT_EQ(members[0].mpType, GetTypeDescription<Symbol>());
    EXPECT_EQ(members[1].mName, "mFlags");
    EXPECT_EQ(members[1].mpType, GetTypeDescription<Flags>());
    EXPECT_EQ(members[1].mFlags, uint32_t(kMetaMember_NotSerialized));
    EXPECT_EQ(members[2].mName, "mValue");
    EXPECT_EQ(members[2].mpType, GetTypeDescription<PropertyValue>());

    // A key adds its value's bytes to the running CRC, whatever its name; a key without a
    // value answers 2 and adds nothing.
    PropertySet set;
    set.SetKeyValue(Symbol("five"), 5);
    PropertySet::KeyInfo* five = nullptr;
    set.FindKeyInfo(Symbol("five"), &five, nullptr, 0);
    ASSERT_NE(five, nullptr);
    MetaStateCrcData data;
    data.mCrc = 0x1234u;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, five, keyType, nullptr, &data), eMetaOp_Succeed);
    const uint8_t bytes[] = {5, 0, 0, 0};
    EXPECT_EQ(data.mCrc, CRC32(0x1234u, bytes, sizeof(bytes)));
    PropertySet::KeyInfo* empty = set.GetOrCreateKeyInfo(Symbol("empty"));
    ASSERT_NE(empty, nullptr);
    const uint32_t before = data.mCrc;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, empty, keyType, nullptr, &data), eMetaOp_NotHandled);
    EXPECT_EQ(data.mCrc, before);
}

TEST_F(PropertySetSerializeTest, KeepsItsOwnBits1000And2000AcrossAReadAndWritesThemAsZero) {
    struct Case {
        uint32_t mFileFlags;
        int32_t mSetFlags;
        int32_t mAfter;
    };
    const Case cases[] = {
        {0x3000, 0, 0},                       // the file's bits do not survive the read
        {0x1000 | eRuntime, 0x2000, 0x2000 | eRuntime},
        {0, 0x3000, 0x3000},                  // the set's bits come back
        {0x2000000 | 0x8000, 0x8000, 0x8000},  // the file's anonymous bit goes; 0x8000 is the set's
    };
    for (const Case& c : cases) {
        ByteWriter body;
        body.I32(0).I32(0);
        ByteWriter main;
        main.I32(2).U32(c.mFileFlags);
        Block(main, body.Get());
        PropertySet set;
        set.mPropertyFlags.mFlags = c.mSetFlags;
        ASSERT_TRUE(Read(set, PropFile(main.Get(), 0)));
        EXPECT_EQ(set.mPropertyFlags.mFlags, c.mAfter) << std::hex << c.mFileFlags << " into " << c.mSetFlags;
    }
    // Written as 0 (the flags follow the version at the start of the main section, after the
    // 20-byte header and its 12-byte version entries), and still set afterwards.
    PropertySet set;
    set.mPropertyFlags.mFlags = 0x3000 | eRuntime;
    const Bytes written = Write(set);
    ASSERT_GE(written.size(), 20u);
    int32_t entries = 0;
    std::memcpy(&entries, written.data() + 16, 4);
    const size_t flagsAt = 20 + 12 * size_t(entries) + 4;
    ASSERT_GE(written.size(), flagsAt + 4);
    uint32_t writtenFlags = 0;
    std::memcpy(&writtenFlags, written.data() + flagsAt, 4);
    EXPECT_EQ(writtenFlags, uint32_t(eRuntime));
    EXPECT_EQ(set.mPropertyFlags.mFlags, 0x3000 | eRuntime);
}

TEST_F(PropertySetSerializeTest, ReadsOlderAndNewerVersions) {
    { // Version 0 stores type and key names as strings.
      ByteWriter body;
      body.I32(0).I32(1).Str("int32").I32(1).Str("a").I32(7);
      ByteWriter main;
      main.I32(0).U32(0);
      Block(main, body.Get());
      PropertySet set;
      ASSERT_TRUE(Read(set, PropFile(main.Get(), 0)));
      EXPECT_EQ(ValueOf(set, "a"), 7);
      EXPECT_EQ(set.mPropVersion, 0); }
    { // A version above 2 reads as version 1 (names as Symbols).
      ByteWriter body;
      body.I32(0).I32(1).U64(TypeCrc(GetTypeDescription<int>())).I32(1).U64(Crc("a")).I32(9);
      ByteWriter main;
      main.I32(5).U32(0);
      Block(main, body.Get());
      PropertySet set;
      ASSERT_TRUE(Read(set, PropFile(main.Get(), 2)));
      EXPECT_EQ(ValueOf(set, "a"), 9);
      EXPECT_EQ(set.mPropVersion, 1); }
    { // An empty set writes no groups and reads back empty.
      PropertySet empty, back;
      ASSERT_TRUE(Read(back, Write(empty)));
      EXPECT_EQ(back.GetKeyMapSize(), 0); }
}

TEST_F(PropertySetSerializeTest, RejectsDamagedFilesAndKeepsWhatTheSetHeld) {
    auto withBody = [](std::initializer_list<int32_t> counts) {
        ByteWriter body;
        body.I32(0);
        bool first = true;
        for (int32_t count : counts) {
            body.I32(count);
            if (!first)
                body.U64(Crc("a"));
            first = false;
        }
        ByteWriter main;
        main.I32(2).U32(0);
        Block(main, body.Get());
        return PropFile(main.Get(), 2);
    };
    struct Case {
        const char* mWhat;
        Bytes mBytes;
        const char* mMessage;
    };
    // The main section ends inside the second group (the header agrees).
    const Bytes fullMain = SampleMain(0, false);
    const Bytes truncated = PropFile(Bytes(fullMain.begin(), fullMain.end() - 12), 6);
    ByteWriter unknownBody;
    unknownBody.I32(0).I32(1).U64(Crc("NoSuchType")).I32(1).U64(Crc("a")).I32(1);
    ByteWriter unknownMain;
    unknownMain.I32(2).U32(0);
    Block(unknownMain, unknownBody.Get());
    ByteWriter hugeKeys;
    hugeKeys.I32(0).I32(1).U64(TypeCrc(GetTypeDescription<int>())).I32(0x7FFFFFFF);
    ByteWriter hugeKeysMain;
    hugeKeysMain.I32(2).U32(0);
    Block(hugeKeysMain, hugeKeys.Get());
    const Case cases[] = {
        {"truncated", truncated, "Property set"},
        {"unknown type", PropFile(unknownMain.Get(), 2), "is not known"},
        {"group count past the data", withBody({1000000}), "bad key group count"},
        {"negative group count", withBody({-5}), "bad key group count"},
        {"key count past the data", PropFile(hugeKeysMain.Get(), 1), "truncated key group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        PropertySet set;
        set.SetKeyValue(Symbol("kept"), 5);
        set.SetKeyValue(Symbol("a"), 99);
        ConsoleCapture console;
        EXPECT_FALSE(Read(set, c.mBytes));
        EXPECT_TRUE(console.Contains(c.mMessage));
        // The set keeps what it held: nothing half-read lands in it.
        EXPECT_EQ(ValueOf(set, "kept"), 5);
        EXPECT_EQ(ValueOf(set, "a"), 99);
        EXPECT_EQ(set.GetKeyMapSize(), 2);
    }
}

TEST_F(PropertySetSerializeTest, ReadIntoAForwardingSetLandsInTheForwardedSet) {
    PropertySet target, forwarder;
    forwarder.SetForward(target.GetHandle());
    { ConsoleCapture console;  // the parent "base.prop" is not found
      ASSERT_TRUE(Read(forwarder, PropFile(SampleMain(0, false), 6))); }
    EXPECT_EQ(ValueOf(target, "a"), 1);
    EXPECT_FALSE(forwarder.HasKey(Symbol("a"), true));

    // Writes, creations and removals follow the forwarding handle; reads do not.
    forwarder.SetKeyValue(Symbol("w"), 3);
    EXPECT_EQ(ValueOf(target, "w"), 3);
    EXPECT_NE(forwarder.CreateKeyValue(Symbol("c"), GetTypeDescription<int>()), nullptr);
    EXPECT_TRUE(target.HasKey(Symbol("c"), false));
    EXPECT_TRUE(forwarder.RemoveKey(Symbol("w")));
    EXPECT_FALSE(target.HasKey(Symbol("w"), false));
    EXPECT_EQ(forwarder.GetLocalKeyInfo(Symbol("a")), target.GetLocalKeyInfo(Symbol("a")));

    // Forwarding through a chain ends in the last set.
    PropertySet front;
    front.SetForward(forwarder.GetHandle());
    front.SetKeyValue(Symbol("far"), 4);
    EXPECT_EQ(ValueOf(target, "far"), 4);
}

// Embedded sets are read recursively: a file of thousands nested once overflowed the stack.
TEST_F(PropertySetSerializeTest, SetsNestedDeeperThan256AreRefused) {
    auto nested = [](PropertySet& root, int levels) {
        PropertySet* at = &root;
        for (int i = 0; i < levels; ++i) {
            PropertySet empty;
            at->SetKeyValue(Symbol("a"), &empty, GetTypeDescription<PropertySet>(), true);
            at = at->GetEmbeddedPropertySet(Symbol("a"), true);
        }
    };
    PropertySet deepest, tooDeep;
    nested(deepest, 255);  // 256 sets in all
    nested(tooDeep, 300);
    PropertySet read;
    EXPECT_TRUE(Read(read, Write(deepest)));
    ConsoleCapture console;
    PropertySet refused;
    EXPECT_FALSE(Read(refused, Write(tooDeep)));
    EXPECT_TRUE(console.Contains("sets nested deeper than 256"));
}

TEST_F(PropertySetSerializeTest, JsonStreamRoundTrip) {
    PropertySet set;
    set.SetKeyValue(Symbol("a"), 1);
    set.SetKeyValue(Symbol("s"), String("text"));
    set.SetKeyValue(Symbol("f"), 2.5f);
    Ptr<DataStream> memory = DataStreamMemory::Create(ResourceAddress(Symbol("set.json"), ResourceAddress::eScheme_Memory));
    {
        MetaStream_JSON writer(1);
        ASSERT_TRUE(writer.OpenOnStream(memory, eMetaStream_Write, MetaStreamOpenParams()));
        ASSERT_EQ(Meta_SerializeFull(&writer, &set, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
        ASSERT_NE(writer.Close(), uint64_t(-1));
    }
    PropertySet back;
    MetaStream_JSON reader(1);
    ASSERT_TRUE(reader.OpenOnStream(memory, eMetaStream_Read, MetaStreamOpenParams()));
    ASSERT_EQ(Meta_SerializeFull(&reader, &back, GetTypeDescription<PropertySet>()), eMetaOp_Succeed);
    EXPECT_TRUE(back.IsEqual(set));
    EXPECT_EQ(back.mPropVersion, 2);
}

TEST_F(PropertySetSerializeTest, ReadsJsonDocuments) {
    auto streamOf = [](const char* text) {
        return MemoryStreamOf(std::vector<uint8_t>(text, text + std::strlen(text)));
    };
    PropertySet set;
    ASSERT_TRUE(PropertySet::ReadJSON(&set, streamOf(R"({"a": 1, "b": [true, 2.5], "": {}, "n": null,
                                                          "t": "hi" /* a comment */})")));
    EXPECT_EQ(ValueOf(set, "a"), 1);
    PropertySet* array = set.GetEmbeddedPropertySet(Symbol("b"), false);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(array->GetKeyValue<bool>(Symbol("0")), nullptr);
    EXPECT_TRUE(*array->GetKeyValue<bool>(Symbol("0")));
    ASSERT_NE(array->GetKeyValue<double>(Symbol("1")), nullptr);
    EXPECT_EQ(*array->GetKeyValue<double>(Symbol("1")), 2.5);
    PropertySet* empty = set.GetEmbeddedPropertySet(Symbol("Zero length JSON Key String"), false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetKeyMapSize(), 0);
    EXPECT_EQ(ValueOf(set, "n"), 0);
    ASSERT_NE(set.GetKeyValue<String>(Symbol("t")), nullptr);
    EXPECT_STREQ(set.GetKeyValue<String>(Symbol("t"))->c_str(), "hi");

    { // Malformed text fails after the keys before the fault were written.
      PropertySet partial;
      ConsoleCapture console;
      EXPECT_FALSE(PropertySet::ReadJSON(&partial, streamOf(R"({"x": 3, "y": })")));
      EXPECT_EQ(ValueOf(partial, "x"), 3);
      EXPECT_TRUE(console.Contains("malformed")); }
    { // Nesting deeper than 256 is refused (its embedded sets, destroyed recursively, once
      // overflowed the stack); 256 levels read.
      auto nested = [&](int depth) {
          std::string text;
          for (int i = 0; i < depth; ++i)
              text += "{\"a\":";
          text += "1";
          text += std::string(size_t(depth), '}');
          return MemoryStreamOf(std::vector<uint8_t>(text.begin(), text.end()));
      };
      PropertySet deep;
      EXPECT_TRUE(PropertySet::ReadJSON(&deep, nested(256)));
      PropertySet tooDeep;
      ConsoleCapture console;
      EXPECT_FALSE(PropertySet::ReadJSON(&tooDeep, nested(100000)));
      EXPECT_TRUE(console.Contains("nested deeper than 256")); }
    { // An empty document.
      PropertySet none;
      ConsoleCapture console;
      EXPECT_FALSE(PropertySet::ReadJSON(&none, streamOf(""))); }
    // A document that is one array gives its elements the keys "0", "1", ... of the set.
    PropertySet listed;
    ASSERT_TRUE(PropertySet::ReadJSON(&listed, streamOf(R"([7, {"a": 1}, [true]])")));
    EXPECT_EQ(listed.GetKeyMapSize(), 3);
    EXPECT_EQ(ValueOf(listed, "0"), 7);
    PropertySet* object = listed.GetEmbeddedPropertySet(Symbol("1"), false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ValueOf(*object, "a"), 1);
    PropertySet* inner = listed.GetEmbeddedPropertySet(Symbol("2"), false);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->GetKeyValue<bool>(Symbol("0")), nullptr);
    EXPECT_TRUE(*inner->GetKeyValue<bool>(Symbol("0")));
    // A bare value at the top level has no key name: it is refused, and the set keeps what it
    // held.
    for (const char* text : {"3", "\"text\"", "null", "true"}) {
        SCOPED_TRACE(text);
        PropertySet kept;
        int32_t one = 1;
        kept.SetKeyValue(Symbol("kept"), &one, GetTypeDescription<int32_t>(), true);
        ConsoleCapture console;
        EXPECT_FALSE(PropertySet::ReadJSON(&kept, streamOf(text)));
        EXPECT_TRUE(console.Contains("not an object or an array at its top level"));
        EXPECT_EQ(kept.GetKeyMapSize(), 1);
        EXPECT_EQ(ValueOf(kept, "kept"), 1);
    }
}

}  // namespace property_set_serialize_test
