/*
 * Exercises MetaStream through full round trips and through byte images built by hand, so that the
 * writer and the reader are checked apart as well as together. Images live in memory streams;
 * where a test needs lookup by name, a MemoryLocation is hung under a logical root and found
 * through the location tree rather than passed to the reader. Tests that build such a tree clear
 * the root's children before the stack-allocated locations go out of scope. The last test covers
 * the tree alone: priority order, lookup and activation.
 */
#include <gtest/gtest.h>

#include <map>

#include "resource/LegacyEncipher.h"
#include "resource/StreamTestEnvironment.h"
#include "core/jobs/JobScheduler.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/SerializeTestTypes.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/container/DataStream_Container.h"
#include "resource/handles/MetaStreamResource.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "support/engine/ConsoleCapture.h"

namespace meta_stream_resource_test {

using metatest::ByteWriter;
using metatest::Bytes;

namespace {

// A concrete location holding memory streams by name, under the address "file:///test/".
class MemoryLocation final : public ResourceConcreteLocation {
public:
    explicit MemoryLocation(const char* name) : ResourceConcreteLocation(Symbol(name), 1) {
        mAddress = ResourceAddress(String("file:///test/") + name + "/");
    }
    ResourceAddress GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return mFiles.count(name) != 0; }
    // Gives out the stored stream itself, not a copy, so every opener of a name shares one object.
    // A missing name gives null, and the last two arguments are ignored.
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t, int32_t) override {
        auto found = mFiles.find(name);
        return found != mFiles.end() ? found->second : nullptr;
    }
    // Stores the new stream before returning it, so whatever the caller writes is what a later
    // OpenStream finds. An existing entry of the same name is replaced.
    Ptr<DataStream> CreateStream(const Symbol& name, int32_t) override {
        return mFiles[name] = DataStreamMemory::Create(ResourceAddress(mAddress.GetChildAddress(name)));
    }
    // Reports found names as readable only. CreateStream does not consult this, so writing through
    // the location still works.
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? eAccess_Readable : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeWritable(const Symbol&) override { return false; }
    bool IsRemote() override { return false; }
    bool GetResourceInfo(const Symbol&, ResourceFileInfo*) override { return false; }
    String GetResourceName(const Symbol&) override { return String(); }
    bool DeleteResource(const Symbol& name) override { return mFiles.erase(name) != 0; }
    void Put(const char* name, const Bytes& bytes) { mFiles[Symbol(name)] = MemoryStreamOf(bytes); }

    // Public so that a test can compare the stored bytes directly, without going through a
    // MetaStream.
    std::map<Symbol, Ptr<DataStream>> mFiles;
    ResourceAddress mAddress;
};

// The 64-bit type hash that identifies a class in a stream header; the forms that store names
// carry the type's text in its place.
uint64_t CrcOf(MetaClassDescription* desc) {
    return desc->mHash.GetCRC();
}

// The version CRC of the compiled layout. Handwritten headers pair it with CrcOf so that the data
// is read as the current layout; the schema test stores 3 instead to ask for an older one.
uint32_t VersionOf(MetaClassDescription* desc) {
    return desc->GetSerializedVersionInfo()->mVersionCrc;
}

Bytes ReadStreamBytes(const Ptr<DataStream>& stream) {
    return ReadAll(stream);
}

class MetaStreamResourceTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration is repeated within one process.
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }
};

}  // namespace

TEST_F(MetaStreamResourceTest, LargeSectionsAreStoredCompressed) {
    // The sizes straddle the threshold: 0x8000 bytes are still stored raw, 0x8001 is the first
    // size to be compressed, and 0x30000 needs several 64 KiB pages.
    for (uint32_t size : {0x8000u, 0x8001u, 0x30000u}) {
        SCOPED_TRACE(size);
        const Bytes payload = CountingBytes(size, 3);
        Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("out.test")));
        MetaStream writer;
        ASSERT_TRUE(writer.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams{true}));
        // SerializeBytes serves both directions and so takes a mutable pointer; the cast is needed
        // because the payload is const, though a writing stream only reads from it.
        ASSERT_TRUE(writer.SerializeBytes(const_cast<uint8_t*>(payload.data()), size));
        const uint64_t written = writer.Close();
        const Bytes image = ReadStreamBytes(target);
        ASSERT_EQ(written, image.size());
        uint32_t mainSize = 0;
        // The main section's size word follows the 4-byte magic. Its top bit marks compression and
        // the low 31 bits hold the stored size, hence the two masks below.
        std::memcpy(&mainSize, image.data() + 4, 4);
        const bool compressed = size > 0x8000;
        EXPECT_EQ((mainSize & 0x80000000u) != 0, compressed);
        if (compressed) {
            // A paged container ("KVCZ", stored low byte first) of 64 KiB pages.
            EXPECT_EQ(std::memcmp(image.data() + 20, "ZCVK", 4), 0);
            uint32_t pageSize = 0;
            std::memcpy(&pageSize, image.data() + 24, 4);
            EXPECT_EQ(pageSize, 0x10000u);
            // The header is 20 bytes: magic, three section sizes and a class count. Raw bytes
            // register no class, so no 12-byte class entries follow and the section starts at
            // offset 20.
            EXPECT_EQ(image.size(), 20u + (mainSize & 0x7FFFFFFFu));
            EXPECT_LT(image.size(), size);
        } else {
            EXPECT_EQ(image.size(), 20u + size);
        }
        MetaStream reader;
        // The parameters do not ask for compression here; the reader has to learn it from the
        // header's flag.
        ASSERT_TRUE(reader.OpenOnStream(target, eMetaStream_Read, MetaStreamOpenParams{}));
        EXPECT_EQ(reader.IsSectionCompressed(eMetaSection_Main), compressed);
        Bytes read(size);
        ASSERT_TRUE(reader.SerializeBytes(read.data(), size));
        EXPECT_EQ(read, payload);
    }
}

TEST_F(MetaStreamResourceTest, ReadsACompressedSectionWrittenByHand) {
    // A container of a payload holding one Pair, placed as the compressed main section.
    MetaClassDescription* pair = GetTypeDescription<metatest::Pair>();
    ContainerStreamParams params;
    params.mpDestination = DataStreamMemory::Create(ResourceAddress(Symbol("c")));
    // Two 32-bit integers, 8 bytes in all, far below the writer's own threshold. Building the
    // container directly shows that the reader accepts a compressed section of any size the flag
    // announces.
    params.mpSource = MemoryStreamOf(ByteWriter().I32(31).I32(32).Get());
    params.mbCompress = true;
    const uint64_t containerSize = DataStream_Container::Write(params);
    ASSERT_GT(containerSize, 0u);
    const Bytes containerBytes = ReadStreamBytes(params.mpDestination);
    ByteWriter file;
    // The flag is merged into the container's stored size, not the 8-byte payload size. The other
    // two sections are empty and one class entry follows.
    file.Text("6VSM").U32(static_cast<uint32_t>(containerSize) | 0x80000000u).U32(0).U32(0).I32(1);
    file.U64(CrcOf(pair)).U32(VersionOf(pair)).Append(containerBytes);

    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStream(MemoryStreamOf(file.Get()), eMetaStream_Read, MetaStreamOpenParams{}));
    EXPECT_EQ(reader.GetSize(), 0x10000u) << "a paged container reads as whole pages";
    metatest::Pair value;
    EXPECT_EQ(Meta_SerializeFull(&reader, &value, pair), eMetaOp_Succeed);
    EXPECT_EQ(value.mA, 31);
    EXPECT_EQ(value.mB, 32);

    { // A damaged container fails the open.
      ConsoleCapture console;
      // Works on a copy, and flipping all eight bits guarantees that the byte differs from the
      // original.
      Bytes damaged = file.Get();
      damaged[32] ^= 0xFF;  // the container's magic, after the 32-byte header
      MetaStream bad;
      EXPECT_FALSE(bad.OpenOnStream(MemoryStreamOf(damaged), eMetaStream_Read, MetaStreamOpenParams{})); }
}

TEST_F(MetaStreamResourceTest, ReadsTheEncipheredHeaderForms) {
    MetaClassDescription* pair = GetTypeDescription<metatest::Pair>();
    // One row per header form. mVariant is both the encipherment to apply and the version the
    // reader must report; mbExtraWord puts a word between magic and class count; mbNames stores
    // the class as text instead of its hash.
    struct Form {
        uint32_t mMagic;
        int32_t mVariant;
        bool mbExtraWord;
        bool mbNames;
    };
    const Form forms[] = {
        {0x4D424553, 1, false, true},  // "SEBM"
        {0xFB4A1764, 2, false, true},  {0xEB794091, 2, false, true}, {0x64AFDEFB, 2, false, true},
        {0x64AFDEAA, 3, false, false}, {0x64AFDEBB, 3, true, false},
    };
    // A main section long enough for every block rule of every variant.
    ByteWriter main;
    main.I32(51).I32(52);
    for (int32_t i = 0; i < 6000; ++i)
        main.I32(i);
    Ptr<BlowfishCipher> cipher(new BlowfishCipher("a test key"));
    for (const Form& form : forms) {
        SCOPED_TRACE(form.mMagic);
        ByteWriter plain;
        plain.U32(form.mMagic);
        if (form.mbExtraWord)
            plain.U32(0x12345678);
        // The class count. Unlike the "6VSM" header, these forms carry no section sizes: the main
        // data simply follows the class entries to the end of the stream.
        plain.I32(1);
        if (form.mbNames)
            plain.Str("struct metatest::Pair");
        else
            plain.U64(CrcOf(pair));
        plain.U32(VersionOf(pair)).Append(main.Get());
        // Deciphering starts right after the magic.
        const Bytes stored = LegacyEncipher(plain.Get(), *cipher, form.mVariant, 4);

        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStream(MemoryStreamOf(stored), eMetaStream_Read, MetaStreamOpenParams{}, cipher));
        EXPECT_EQ(reader.GetStreamVersion(), form.mVariant);
        metatest::Pair value;
        EXPECT_EQ(Meta_SerializeFull(&reader, &value, pair), eMetaOp_Succeed);
        EXPECT_EQ(value.mA, 51);
        EXPECT_EQ(value.mB, 52);
        // The Pair took 8 bytes, so skipping 5999 integers lands at 8 + 23996 = 24004, the last 4
        // of 24008 bytes. Reading 5999 there shows that deciphering held up across the whole
        // section.
        reader.Advance(4 * 5999);
        int32_t last = 0;
        EXPECT_TRUE(reader.SerializeInt(&last));
        EXPECT_EQ(last, 5999);

        // With another key the header does not read.
        ConsoleCapture console;
        // No cipher is passed, so the test key is not in play and the class entries cannot be made
        // out.
        MetaStream wrongKey;
        EXPECT_FALSE(wrongKey.OpenOnStream(MemoryStreamOf(stored), eMetaStream_Read, MetaStreamOpenParams{}));
    }
}

TEST_F(MetaStreamResourceTest, OpensThroughLocationsAndDetaches) {
    ResourceLogicalLocation root(Symbol("<>"));
    MemoryLocation data("data");
    root.AddChild(Symbol("data"), 100, &data);

    metatest::Record record{5, 2.5f, Symbol("five"), String("fifth")};
    MetaClassDescription* type = GetTypeDescription<metatest::Record>();
    {
        MetaStream writer;
        // Writing needs the full address, which names the location that is to create the stream.
        // The reader below gives only the bare name and relies on the search through the root.
        const ResourceAddress address(ResourceAddress::eScheme_File, Symbol("record.test"),
                                      ResourceAddress::Intern(data.GetAddress()));
        ASSERT_TRUE(writer.Open(address, eMetaStream_Write, MetaStreamOpenParams{}));
        EXPECT_EQ(Meta_SerializeFull(&writer, &record, type), eMetaOp_Succeed);
        EXPECT_GT(writer.Close(), 0u);
    }
    {
        MetaStream reader;
        ASSERT_TRUE(reader.Open(ResourceAddress(Symbol("record.test")), eMetaStream_Read, MetaStreamOpenParams{}));
        EXPECT_EQ(reader.GetName(), Symbol("record.test"));
        metatest::Record read;
        EXPECT_EQ(Meta_SerializeFull(&reader, &read, type), eMetaOp_Succeed);
        EXPECT_EQ(read.mId, 5);
        EXPECT_EQ(read.mName, Symbol("five"));
        EXPECT_STREQ(read.mLabel.c_str(), "fifth");
        // The rest of the section as a data stream.
        reader.SetPos(0);
        Ptr<DataStream> rest = reader.ReadStream(4);
        ASSERT_TRUE(rest);
        EXPECT_EQ(ReadAll(rest), ByteWriter().I32(5).Get());
        EXPECT_EQ(reader.GetPos(), 4u);
    }
    { // No location holds the name.
      MetaStream reader;
      EXPECT_FALSE(reader.Open(ResourceAddress(Symbol("missing.test")), eMetaStream_Read, MetaStreamOpenParams{})); }

    // Detached images equal what Close writes.
    MetaStream detached;
    ASSERT_TRUE(detached.OpenInMemory(ResourceAddress(Symbol("image.test")), MetaStreamOpenParams{}));
    Meta_SerializeFull(&detached, &record, type);
    Ptr<DataStream> image = detached.CloseAndDetachStream();
    ASSERT_TRUE(image);
    // The two streams were opened under different names, so equality also shows that the name does
    // not enter the image.
    EXPECT_EQ(ReadAll(image), ReadAll(data.mFiles[Symbol("record.test")]));
    // Locals are destroyed in reverse order, so data goes before root. Clearing here lets the root
    // drop its child while that child still exists.
    root.ClearChildren();
}

TEST_F(MetaStreamResourceTest, ClosesAndCopiesOnAJob) {
    metatest::Record record{8, 1.5f, Symbol("eight"), String("eighth")};
    MetaClassDescription* type = GetTypeDescription<metatest::Record>();
    MetaStream direct;
    ASSERT_TRUE(direct.OpenInMemory(ResourceAddress(Symbol("a.test")), MetaStreamOpenParams{}));
    Meta_SerializeFull(&direct, &record, type);
    const Bytes expected = ReadAll(direct.CloseAndDetachStream());

    Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("b.test")));
    // Allocated with new and never deleted here, because a close that schedules a job takes the
    // stream over. The pointer must not be used after that call.
    auto* stream = new MetaStream();
    ASSERT_TRUE(stream->OpenInMemory(ResourceAddress(Symbol("b.test")), MetaStreamOpenParams{}));
    Meta_SerializeFull(stream, &record, type);
    JobHandleBase handle = stream->CloseAndDetachStreamAndCopyAsync(target, 16, 1, 0.0f);
    ASSERT_FALSE(handle.IsEmpty());
    // The copy happens on the job, so target may be read only after this wait; 0 is the result of
    // success.
    EXPECT_EQ(JobScheduler::Get()->Wait(handle), 0);
    // The image lands at the requested offset 16, so it is compared from there and not from the
    // start of target.
    EXPECT_EQ(ReadRange(target, 16, expected.size()), expected);

    { // Compression runs inside the job.
      const Bytes payload = CountingBytes(0x20000, 9);
      Ptr<DataStream> packed = DataStreamMemory::Create(ResourceAddress(Symbol("c.test")));
      auto* large = new MetaStream();
      ASSERT_TRUE(large->OpenInMemory(ResourceAddress(Symbol("c.test")), MetaStreamOpenParams{true}));
      large->SerializeBytes(const_cast<uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
      // Offset 0 this time, since the reader below opens the packed stream from its beginning.
      EXPECT_EQ(JobScheduler::Get()->Wait(large->CloseAndDetachStreamAndCopyAsync(packed, 0, 1, 0.0f)), 0);
      MetaStream reader;
      ASSERT_TRUE(reader.OpenOnStream(packed, eMetaStream_Read, MetaStreamOpenParams{}));
      EXPECT_TRUE(reader.IsSectionCompressed(eMetaSection_Main));
      Bytes read(payload.size());
      EXPECT_TRUE(reader.SerializeBytes(read.data(), static_cast<uint32_t>(read.size())));
      EXPECT_EQ(read, payload); }
    { // A stream that is not writing schedules nothing and stays the caller's.
      MetaStream closed;
      EXPECT_TRUE(closed.CloseAndDetachStreamAndCopyAsync(target, 0, 1, 0.0f).IsEmpty()); }
}

TEST_F(MetaStreamResourceTest, SchemaFilesComeFromTheLocations) {
    ResourceLogicalLocation root(Symbol("<>"));
    MemoryLocation schemas("schemas");
    root.AddChild(Symbol("schemas"), 100, &schemas);
    MetaStream_InstallSchemaFileLocations();

    MetaClassDescription* pair = GetTypeDescription<metatest::Pair>();
    ByteWriter main;
    // A schema for version 3 of Pair that lists a single member, mB, as a 4-byte int. The type
    // hash and version must agree with both the file name used below and the class entry of the
    // data stream.
    main.I32(-1).U32(1).U64(CrcOf(pair)).U32(3).I32(8).U8('1').I32(1);
    main.Str("mB").U64(CrcOf(GetTypeDescription<int>())).I32(4).U8('0').U32(0);
    const Bytes file = ByteWriter().Text("6VSM").U32(static_cast<uint32_t>(main.Size())).U32(0).U32(0).I32(0)
                           .Append(main.Get()).Get();
    // The reader derives the file name from hash and version, so the schema must be stored under
    // exactly the name GetFileName gives.
    schemas.Put(SerializedVersionInfo::GetFileName(CrcOf(pair), 3, false).c_str(), file);

    // Version 3 of Pair held only mB.
    const Bytes stream = ByteWriter().Text("6VSM").U32(4).U32(0).U32(0).I32(1).U64(CrcOf(pair)).U32(3).I32(99).Get();
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStream(MemoryStreamOf(stream), eMetaStream_Read, MetaStreamOpenParams{}));
    // Starts at -1 so that an untouched member can be told from a read one: the section's only
    // integer, 99, goes to mB and mA keeps its -1.
    metatest::Pair value{-1, -1};
    EXPECT_EQ(Meta_SerializeFull(&reader, &value, pair), eMetaOp_Succeed);
    EXPECT_EQ(value.mA, -1);
    EXPECT_EQ(value.mB, 99);
    root.ClearChildren();
    // The opener is static and would outlast this test, so it is reset once the schema location is
    // gone from the tree.
    SerializedVersionInfo::SetFileOpener(nullptr);
}

TEST(ResourceLocation, ChildrenAreSearchedByPriority) {
    ResourceLogicalLocation root(Symbol("<>"));
    MemoryLocation one("one"), two("two"), three("three");
    root.AddChild(Symbol("one"), 500, &one);
    root.AddChild(Symbol("two"), 10000, &two);
    root.AddChild(Symbol("three"), 500, &three);
    DCArray<Symbol> names;
    root.GetChildren(&names, nullptr, nullptr);
    ASSERT_EQ(names.GetSize(), 3);
    // The highest number comes first, and equal priorities keep the order of adding: 10000, then
    // the two at 500 as one, three.
    EXPECT_EQ(names[0], Symbol("two"));
    EXPECT_EQ(names[1], Symbol("one"));
    EXPECT_EQ(names[2], Symbol("three"));
    one.Put("shared", Bytes{1});
    two.Put("shared", Bytes{2});
    // Both one and two hold the name; the hit in two shows that priority decides, not the order of
    // adding.
    EXPECT_EQ(ResourceFinder::LocateConcrete(Symbol("shared")).Get(), &two);
    EXPECT_EQ(ResourceConcreteLocation::Find(Symbol("three")).Get(), &three);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(two.GetAddress()).Get(), &two);
    EXPECT_EQ(ResourceLogicalLocation::Find(Symbol("<>")).Get(), &root);
    // Activation reaches children added later; removal deactivates.
    root.Activate();
    MemoryLocation late("late");
    // The root is already active, so the child must become active on being added, without a second
    // Activate.
    root.AddChild(Symbol("late"), 1, &late);
    EXPECT_TRUE(late.IsActive());
    root.RemoveChild(Symbol("late"), &late);
    EXPECT_FALSE(late.IsActive());
    root.ClearChildren();
    EXPECT_TRUE(one.IsActive()) << "clearing deactivates nothing";
}

}  // namespace meta_stream_resource_test
