/*
 * Checks the stream itself, below the level of objects: header forms, blocks, primitive values,
 * sections, positions, nested streams and damage. Most tests write into memory through OpenWrite,
 * compare the closed bytes with an image built by Header6 and ByteWriter, then read them back.
 * Sizes and the version table stand ahead of the data, so an image is compared after Close. The
 * damage tests feed altered images or a failing storage and expect a refused open or a failed read
 * with the caller's value unchanged, never a partly filled one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/SerializeTestTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace meta_stream_test {

using namespace metatest;

namespace {

// The key of a type in the version table.
uint64_t CrcOf(MetaClassDescription* desc) {
    return desc->mHash.GetCRC();
}

// Needs a type that has version info; the pointer is used unchecked.
uint32_t VersionOf(MetaClassDescription* desc) {
    return desc->GetSerializedVersionInfo()->mVersionCrc;
}

// A version-6 header with the given sizes and entries.
ByteWriter Header6(uint32_t mainSize, uint32_t annotationSize, uint32_t payloadSize,
                   std::initializer_list<MetaVersionInfo> entries) {
    // Gives back the writer rather than its bytes, so a test can append the sections. The sizes
    // are stated freely and need not match what follows, which is how the bad headers are made.
    // Length: 20 bytes plus 12 per entry.
    ByteWriter out;
    out.Text("6VSM").U32(mainSize).U32(annotationSize).U32(payloadSize).I32(static_cast<int32_t>(entries.size()));
    for (const MetaVersionInfo& entry : entries)
        out.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    return out;
}

// The target is held twice: mTarget owns it, and mpTarget gives access to the bytes, which the
// storage interface hides.
class MetaStreamTest : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }

    // Opens a stream for writing into a fresh memory target.
    void OpenWrite(MetaStream& stream, bool compress = false) {
        // A second call in the same test replaces the target, after which mpTarget refers to the
        // new one. The ASSERT below leaves this helper but not the calling test.
        mpTarget = new MemoryStorage();
        mTarget = mpTarget;
        ASSERT_TRUE(stream.OpenOnStorage(mTarget, eMetaStream_Write, MetaStreamOpenParams{compress}));
    }
    Ptr<MetaStreamStorage> mTarget;  // keeps the target alive after the stream closes
    MemoryStorage* mpTarget = nullptr;
};

}  // namespace

TEST_F(MetaStreamTest, EmptyObjectWritesHeaderAndVersionTable) {
    MetaStream stream;
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(stream.GetStreamVersion(), 6);
    Empty empty;
    EXPECT_EQ(Meta_SerializeFull(&stream, &empty, GetTypeDescription<Empty>()), eMetaOp_Succeed);
    // Close answers the bytes written: 20 of header and one entry of 12.
    EXPECT_EQ(stream.Close(), 32u);
    EXPECT_EQ(stream.GetMode(), eMetaStream_Closed);
    const Bytes expected = Header6(0, 0, 0, {{CrcOf(GetTypeDescription<Empty>()), 0xFFFFFFFFu}}).Get();
    EXPECT_EQ(ReadAll(*target), expected);
}

TEST_F(MetaStreamTest, ReadsEveryPlainHeaderForm) {
    const uint64_t pair = CrcOf(GetTypeDescription<Pair>());
    const uint32_t pairVersion = VersionOf(GetTypeDescription<Pair>());
    // mVersion is what the stream reports, which is not one number per magic: ERTM and MOCM both
    // count as 3.
    struct Form {
        const char* mpName;
        Bytes mBytes;
        int32_t mVersion;
    };
    // Each stream: one version entry for Pair, then a main section holding 41 and 42.
    const Bytes main = ByteWriter().I32(41).I32(42).Get();
    // The forms differ in their table and sizes. NIBM names its types in text, the others by CRC.
    // MOCM has four more bytes before the count. 4VSM gives no main size, so main is what remains
    // after taking off the payload, while 5VSM and 6VSM state all three.
    const Form forms[] = {
        {"NIBM", ByteWriter().Text("NIBM").I32(1).Str("struct metatest::Pair").U32(pairVersion).Append(main).Get(), 1},
        {"ERTM", ByteWriter().Text("ERTM").I32(1).U64(pair).U32(pairVersion).Append(main).Get(), 3},
        {"MOCM", ByteWriter().Text("MOCM").U32(0xABCDEF).I32(1).U64(pair).U32(pairVersion).Append(main).Get(), 3},
        // Version 4: annotation and payload sizes; main is the rest. The payload holds 7.
        {"4VSM", ByteWriter().Text("4VSM").U32(0).U32(4).I32(1).U64(pair).U32(pairVersion).Append(main).I32(7).Get(),
         4},
        {"5VSM",
         ByteWriter().Text("5VSM").U32(8).U32(0).U32(4).I32(1).U64(pair).U32(pairVersion).Append(main).I32(7).Get(), 5},
        {"6VSM", Header6(8, 0, 4, {{pair, pairVersion}}).Append(main).I32(7).Get(), 6},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.mpName);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(form.mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
        EXPECT_EQ(stream.GetStreamVersion(), form.mVersion);
        ASSERT_NE(stream.FindVersionInfo(GetTypeDescription<Pair>()), nullptr) << "names resolve through cleaning";
        EXPECT_EQ(stream.FindVersionInfoByCrc(pair)->mVersionCrc, pairVersion);
        // The one entry carries Pair's current version, so the whole table counts as current.
        EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_AllCurrent, 0u);
        // The size is that of the main section, 8 bytes, whatever the header and payload add to
        // the file.
        EXPECT_EQ(stream.GetSize(), 8u);
        Pair value;
        EXPECT_EQ(Meta_SerializeFull(&stream, &value, GetTypeDescription<Pair>()), eMetaOp_Succeed);
        EXPECT_EQ(value.mA, 41);
        EXPECT_EQ(value.mB, 42);
        EXPECT_EQ(stream.HasPayloadSection(), form.mVersion >= 4);
        // Answers false for versions 1 and 3, which have no payload, so the block is skipped and
        // End is called only after a successful Begin.
        if (stream.BeginPayloadSection()) {
            int32_t payload = 0;
            EXPECT_TRUE(stream.SerializeInt(&payload));
            EXPECT_EQ(payload, 7);
            stream.EndPayloadSection();
        }
        EXPECT_FALSE(stream.HasReadError());
        // When reading, Close counts header, table, main and payload, which is the whole image
        // here.
        EXPECT_EQ(stream.Close(), form.mBytes.size());
    }
}

TEST_F(MetaStreamTest, OldTypeNamesResolveOrCountAsNotCurrent) {
    ConsoleCapture console;
    const Bytes bytes =
        ByteWriter().Text("NIBM").I32(2).Str("class NoSuchType").U32(1).Str("metatest::Pair").U32(2).Get();
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams{}));
    // The unknown name ahead of Pair does not stop the rest of the table from being read.
    ASSERT_NE(stream.FindVersionInfo(GetTypeDescription<Pair>()), nullptr);
    // The word "class" is dropped before the CRC is taken, so the entry is found under the bare
    // name.
    EXPECT_NE(stream.FindVersionInfoByCrc(Symbol("NoSuchType").GetCRC()), nullptr) << "kept as the CRC of the name";
    // One entry that cannot be matched to a type is enough to clear the flag.
    EXPECT_EQ(stream.GetFlags() & eMetaStreamFlag_AllCurrent, 0u);
    EXPECT_TRUE(console.Contains("NoSuchType"));
}

TEST_F(MetaStreamTest, RejectsBadHeaders) {
    ConsoleCapture console;
    auto opens = [](const Bytes& bytes) {
        MetaStream stream;
        const bool open = stream.OpenOnStorage(MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams{});
        // Checked for each image: a refused open must leave the stream closed, not half open.
        EXPECT_EQ(stream.GetMode(), open ? eMetaStream_Read : eMetaStream_Closed);
        return open;
    };
    auto withEntries = [](int32_t count, int32_t stated) {
        ByteWriter out;
        // The stated count and the entries written are separate, so the count can lie. The type
        // CRCs start at 1.
        out.Text("6VSM").U32(0).U32(0).U32(0).I32(stated);
        for (int32_t i = 0; i < count; ++i)
            out.U64(static_cast<uint64_t>(i) + 1).U32(0);
        return out.Get();
    };
    { // 1000 version entries read; 1001 or a negative count are corrupt.
      // The limit from its inner side; one entry more is refused although the data for it is
      // there.
      EXPECT_TRUE(opens(withEntries(1000, 1000)));
      EXPECT_FALSE(opens(withEntries(1001, 1001)));
      EXPECT_FALSE(opens(withEntries(0, -1))); }
    { // Shorter than a magic; an unknown magic; an empty storage.
      EXPECT_FALSE(opens(ByteWriter().Text("6VS").Get()));
      EXPECT_FALSE(opens(ByteWriter().Text("7VSMxxxxxxxxxxxxxxxx").Get()));
      EXPECT_FALSE(opens(Bytes{})); }
    { // Section sizes beyond the stream's end, also through bit 31 cleared and 32-bit wrap.
      // The main section claims 9 bytes while two int32 give 8.
      EXPECT_FALSE(opens(Header6(9, 0, 0, {}).I32(1).I32(2).Get()));
      EXPECT_FALSE(opens(Header6(0xFFFFFFFFu, 0, 0, {}).Get()));
      // Added in 32 bits, 0xFFFFFFF0 and 0x20 wrap round to 0x10 and would look small, so the sum
      // has to be formed in a wider type.
      EXPECT_FALSE(opens(ByteWriter().Text("4VSM").U32(0xFFFFFFF0u).U32(0x20).I32(0).Get())); }
    { // A version table cut short.
      // Two entries are present and three are stated, so the third runs past the end.
      EXPECT_FALSE(opens(withEntries(2, 3))); }
    { // Not opened: null storage, mode 0.
      MetaStream stream;
      EXPECT_FALSE(stream.OpenOnStorage(nullptr, eMetaStream_Read, MetaStreamOpenParams{}));
      EXPECT_FALSE(stream.OpenOnStorage(MakeStorage(Header6(0, 0, 0, {}).Get()), eMetaStream_Closed,
                                        MetaStreamOpenParams{})); }
    { // Enciphered and compressed forms need a storage that can decipher and decompress.
      EXPECT_FALSE(opens(ByteWriter().U32(0x64AFDEAA).I32(0).Get()));
      // With bit 31 taken off, the size is 4, which the int32 fills, so it is not the length that
      // gets this one refused.
      EXPECT_FALSE(opens(Header6(0x80000004u, 0, 0, {}).I32(0).Get())); }
}

TEST_F(MetaStreamTest, BlocksCarryTheirSizeAndRestoreThePosition) {
    MetaStream writer;
    OpenWrite(writer);
    int32_t a = 1, b = 2, c = 3;
    writer.BeginBlock();
    writer.SerializeInt(&a);
    writer.BeginBlock();
    writer.SerializeInt(&b);
    writer.EndBlock();
    writer.EndBlock();
    writer.SerializeInt(&c);
    writer.Close();
    // By position: outer size at 0, a at 4, inner size at 8, b at 12, c at 16. The inner block
    // counts 4 + 4 = 8 and the outer 4 + 4 + 8 = 16.
    const Bytes main = ByteWriter().I32(16).I32(1).I32(8).I32(2).I32(3).Get();
    EXPECT_EQ(mpTarget->mBytes, Header6(20, 0, 0, {}).Append(main).Get());

    // A reader that stops early in the outer block, skipping the nested block with it.
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(mpTarget->mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
    int32_t value = 0;
    reader.BeginBlock();
    reader.SerializeInt(&value);
    EXPECT_EQ(value, 1);
    // Ending the block jumps from 8 to 16, so the inner block needs no Begin and End of its own to
    // be passed over.
    reader.EndBlock();
    EXPECT_EQ(reader.GetPos(), 16u);
    reader.SerializeInt(&value);
    EXPECT_EQ(value, 3);

    // A reader that reads too far goes back to the block's end; SkipToEndOfBlock jumps there.
    reader.SetPos(0);
    reader.BeginBlock();
    reader.SerializeInt(&value);
    reader.BeginBlock();
    // Beginning a block consumes its size, which leaves the position at the first value.
    EXPECT_EQ(reader.GetPos(), 12u);
    reader.SkipToEndOfBlock();
    EXPECT_EQ(reader.GetPos(), 16u);
    reader.SerializeInt(&value);  // past the inner block's end
    EXPECT_EQ(value, 3);
    reader.EndBlock();
    // The read went to 20 and the end brings it back to 16.
    EXPECT_EQ(reader.GetPos(), 16u);
    reader.EndBlock();
    // Both blocks end at 16, so the second end changes nothing.
    EXPECT_EQ(reader.GetPos(), 16u);
    // Reading past a block is no error as long as the bytes lie in the section.
    EXPECT_FALSE(reader.HasReadError());
}

TEST_F(MetaStreamTest, BlockSizesReachBackPastCollectedWrites) {
    // Blocks longer than the write cache, small and large writes mixed.
    MetaStream writer;
    OpenWrite(writer);
    ByteWriter expected;
    writer.BeginBlock();
    ByteWriter inner;
    // 200 int32 make 800 bytes, so by EndBlock the outer size field, written as a placeholder, has
    // long left the cache and has to be filled in where it landed.
    for (int32_t i = 0; i < 200; ++i) {
        writer.SerializeInt(&i);
        inner.I32(i);
    }
    writer.BeginBlock();
    Bytes big(700, 0x3C);
    writer.SerializeBytes(big.data(), static_cast<uint32_t>(big.size()));
    writer.EndBlock();
    // The inner block is 4 + 700 = 704, with no length in front of the raw bytes.
    inner.I32(704).Append(big);
    writer.EndBlock();
    // The outer size comes to 4 + 800 + 704 = 1508, which is also the main size in the header.
    expected.I32(static_cast<int32_t>(4 + inner.Size())).Append(inner.Get());
    writer.Close();
    EXPECT_EQ(mpTarget->mBytes, Header6(static_cast<uint32_t>(expected.Size()), 0, 0, {}).Append(expected.Get()).Get());
}

TEST_F(MetaStreamTest, CorruptBlockSizesFailTheStream) {
    struct Case {
        const char* mpWhat;
        int32_t mSize;
    };
    // The inner block starts at 4 and the outer one ends at 16 in a section of 20. Size 40 would
    // end at 44, beyond the section; size 16 would end at 20, inside the section but outside the
    // outer block, so that case tests the nesting alone.
    const Case cases[] = {{"negative", -8}, {"below its own 4 bytes", 3}, {"past the section", 40},
                          {"past the enclosing block", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        ConsoleCapture console;
        // An outer block of 16 bytes holding an inner block of the given size.
        const Bytes main = ByteWriter().I32(16).I32(c.mSize).I32(5).I32(6).I32(7).Get();
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(Header6(20, 0, 0, {}).Append(main).Get()), eMetaStream_Read,
                                         MetaStreamOpenParams{}));
        reader.BeginBlock();
        reader.BeginBlock();
        // The error is raised when the block begins, before anything in it is used.
        EXPECT_TRUE(reader.HasReadError());
        // The ends are still called after the error: Begin and End stay paired, and a bad inner
        // size is held to the outer block's end.
        reader.EndBlock();
        reader.EndBlock();
        EXPECT_EQ(reader.GetPos(), 16u) << "the blocks end within the enclosing one";
        // Messages are printed at Close, so the check for the text has to follow it.
        reader.Close();
        EXPECT_TRUE(console.Contains("block size"));
    }
}

TEST_F(MetaStreamTest, BoolsReadBothForms) {
    // Two characters, then three int32. 0x01000000 is stored as 00 00 00 01, so its first byte
    // alone would say false; the four bytes have to be judged together.
    const Bytes main = ByteWriter().Text("1").Text("0").I32(0).I32(1).I32(0x01000000).Get();
    MetaStream reader;
    const Bytes bytes = Header6(static_cast<uint32_t>(main.size()), 0, 0, {}).Append(main).Get();
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams{}));
    const bool expected[] = {true, false, false, true, true};
    for (bool want : expected) {
        // Starts as the opposite, so a read that stores nothing fails the comparison.
        bool value = !want;
        EXPECT_TRUE(reader.SerializeBool(&value));
        EXPECT_EQ(value, want);
    }
    bool past = true;
    { // Past the end: false, the value unchanged.
      ConsoleCapture console;
      EXPECT_FALSE(reader.SerializeBool(&past));
      EXPECT_TRUE(past);
      // Closes while the console is still captured, since the error text comes out here.
      reader.Close(); }

    MetaStream writer;
    OpenWrite(writer);
    bool yes = true, no = false;
    writer.SerializeBool(&yes);
    writer.SerializeBool(&no);
    writer.Close();
    // Writing uses the one-character form, two bytes for the two bools.
    EXPECT_EQ(mpTarget->mBytes, Header6(2, 0, 0, {}).Text("10").Get());
}

TEST_F(MetaStreamTest, SymbolsGoToMainAndAnnotation) {
    MetaStream writer;
    OpenWrite(writer);
    Symbol name("Agent");
    EXPECT_TRUE(writer.SerializeSymbol(&name));
    int32_t after = 9;
    writer.SerializeInt(&after);
    writer.Close();
    MetaClassDescription* symbol = GetTypeDescription<Symbol>();
    // The main section has 8 bytes of CRC and 4 of int32, and the annotation's 4 bytes come after
    // it. Symbol gets a table entry, unlike the int32.
    const Bytes expected =
        Header6(12, 4, 0, {{CrcOf(symbol), VersionOf(symbol)}}).U64(name.GetCRC()).I32(9).U32(0).Get();
    EXPECT_EQ(mpTarget->mBytes, expected);

    // At the top level the annotation section is not read: only the 8 bytes of the CRC.
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(expected), eMetaStream_Read, MetaStreamOpenParams{}));
    EXPECT_FALSE(reader.HasAnnotationSection());
    EXPECT_FALSE(reader.BeginAnnotationSection());
    Symbol read;
    EXPECT_TRUE(reader.SerializeSymbol(&read));
    EXPECT_EQ(read, name);
    EXPECT_EQ(reader.GetPos(), 8u);
    // The image has 20 + 12 + 12 + 4 = 48 bytes, so reading counts 44.
    EXPECT_EQ(reader.Close(), expected.size() - 4) << "the annotation is not counted when reading";
}

TEST_F(MetaStreamTest, StringsAndTheirLengths) {
    MetaStream writer;
    OpenWrite(writer);
    String empty, text("abc");
    writer.SerializeString(&empty);
    writer.SerializeString(&text);
    writer.Close();
    // A string is its length and then its letters without a terminator: 4 for the empty one and 4
    // + 3 for "abc", 11 together.
    const Bytes expected = Header6(11, 0, 0, {}).U32(0).U32(3).Text("abc").Get();
    EXPECT_EQ(mpTarget->mBytes, expected);

    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(expected), eMetaStream_Read, MetaStreamOpenParams{}));
    // Starts with text so that reading an empty string is seen to replace it.
    String first("x"), second;
    EXPECT_TRUE(reader.SerializeString(&first));
    EXPECT_TRUE(reader.SerializeString(&second));
    EXPECT_TRUE(first.empty());
    EXPECT_STREQ(second.c_str(), "abc");

    { // A length beyond the section: nothing is allocated or read, the value is unchanged.
      ConsoleCapture console;
      // The length asks for nearly 2 GB while four bytes are left, so it must be checked against
      // the section before memory is taken.
      const Bytes bad = Header6(8, 0, 0, {}).U32(0x7FFFFFF0u).Text("abcd").Get();
      MetaStream damaged;
      ASSERT_TRUE(damaged.OpenOnStorage(MakeStorage(bad), eMetaStream_Read, MetaStreamOpenParams{}));
      String value("keep");
      EXPECT_FALSE(damaged.SerializeString(&value));
      EXPECT_STREQ(value.c_str(), "keep");
      EXPECT_TRUE(damaged.HasReadError());
      damaged.Close();
      EXPECT_TRUE(console.Contains("string length")); }
}

TEST_F(MetaStreamTest, PositionsStopAtTheEndWhenReadingAndGrowWhenWriting) {
    MetaStream writer;
    OpenWrite(writer);
    // Moving past the end while writing makes the section longer at once, before anything is
    // written there.
    EXPECT_EQ(writer.SetPos(6), 6u);
    EXPECT_EQ(writer.GetSize(), 6u);
    int32_t value = 0x01020304;
    writer.SerializeInt(&value);
    // Ten bytes back from 10 gives 0. Close still writes all ten, as the size does not follow the
    // position back.
    writer.Advance(-10);
    EXPECT_EQ(writer.GetPos(), 0u);
    writer.Close();
    ASSERT_EQ(mpTarget->mBytes.size(), 20u + 10u);

    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(mpTarget->mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
    // Reading stops at the section's 10 bytes; four back from there is 6, where the int32 was
    // written.
    EXPECT_EQ(reader.SetPos(100), 10u);
    reader.Advance(-4);
    EXPECT_TRUE(reader.SerializeInt(&value));
    EXPECT_EQ(value, 0x01020304);
}

TEST_F(MetaStreamTest, RandomReadsOfEverySizeGiveTheWrittenBytes) {
    // Reads below the read cache's size go through it; larger ones go to the storage straight
    // into the caller's buffer. Either way, mixed at random with jumps, each read gives the
    // bytes written at its position and leaves the position after them.
    std::mt19937 random(512);
    Bytes data(20000);
    for (uint8_t& byte : data)
        byte = uint8_t(random());
    MetaStream writer;
    OpenWrite(writer);
    writer.WriteData(data.data(), uint32_t(data.size()));
    writer.Close();

    // Kept as a raw pointer beside the owning Ptr, because the read counter used at the end
    // belongs to MemoryStorage.
    auto* storage = new MemoryStorage(mpTarget->mBytes);
    Ptr<MetaStreamStorage> held(storage);
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(held, eMetaStream_Read, MetaStreamOpenParams{}));
    // Chosen around the 512-byte cache, from one byte below it to one above, plus sizes far
    // smaller and far larger.
    const uint32_t sizes[] = {1, 7, 511, 512, 513, 1000, 4096, 9000};
    uint64_t pos = 0;
    for (int step = 0; step < 400; ++step) {
        if (random() % 8 == 0) {
            pos = random() % data.size();
            reader.SetPos(pos);
        }
        const uint32_t size = sizes[random() % 8];
        // A read at the end gives what is left: from 19500, a request for 1000 gives 500.
        const uint64_t expected = std::min<uint64_t>(size, data.size() - pos);
        Bytes got(size, 0xEE);
        ASSERT_EQ(reader.ReadData(got.data(), size), expected) << "step " << step;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + expected, data.begin() + pos)) << "step " << step;
        pos += expected;
        ASSERT_EQ(reader.GetPos(), pos) << "step " << step;
        // Goes back to the start, or the steps up to the next jump would read nothing.
        if (pos == data.size())
            pos = 0, reader.SetPos(0);
    }
    EXPECT_FALSE(reader.HasReadError());

    // From an empty cache, a large read is one request of the storage.
    reader.SetPos(100);
    const int before = storage->mReadCount;
    Bytes big(15000);
    EXPECT_EQ(reader.ReadData(big.data(), uint32_t(big.size())), big.size());
    EXPECT_EQ(storage->mReadCount, before + 1);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin() + 100));
}

TEST_F(MetaStreamTest, FailedReadRequestsFailTheLoad) {
    ConsoleCapture console;
    Pair pair{5, 6};
    MetaStream writer;
    OpenWrite(writer);
    Meta_SerializeFull(&writer, &pair, GetTypeDescription<Pair>());
    writer.Close();
    const Bytes bytes = mpTarget->mBytes;

    auto* storage = new MemoryStorage(bytes);
    Ptr<MetaStreamStorage> held(storage);
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(held, eMetaStream_Read, MetaStreamOpenParams{}));
    // Set after opening, so the header has been read and the failure falls on the main section.
    storage->mFailReadsFrom = 0;  // the storage fails from now on
    Pair read{-1, -1};
    EXPECT_EQ(Meta_SerializeFull(&reader, &read, GetTypeDescription<Pair>()), eMetaOp_Fail);
    EXPECT_EQ(read.mA, -1) << "no garbage taken for data";
    EXPECT_TRUE(reader.HasReadError());
    int32_t more = 77;
    // The error stays: a later read fails as well and leaves its variable alone.
    EXPECT_FALSE(reader.SerializeInt(&more));
    EXPECT_EQ(more, 77);
    reader.Close();
    EXPECT_TRUE(console.Contains("read request failed"));
}

TEST_F(MetaStreamTest, TruncatedAndDamagedStreamsFailCleanly) {
    ConsoleCapture console;
    Dog dog;
    dog.mName = "Rex";
    dog.mLegs = 3;
    MetaStream writer;
    OpenWrite(writer);
    ASSERT_EQ(Meta_SerializeFull(&writer, &dog, GetTypeDescription<Dog>()), eMetaOp_Succeed);
    writer.Close();
    const Bytes bytes = mpTarget->mBytes;

    // Every prefix either fails to open or fails to read; only the whole stream reads.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        MetaStream reader;
        Dog read;
        const bool ok =
            reader.OpenOnStorage(MakeStorage(Bytes(bytes.begin(), bytes.begin() + length)), eMetaStream_Read,
                                 MetaStreamOpenParams{}) &&
            Meta_SerializeFull(&reader, &read, GetTypeDescription<Dog>()) == eMetaOp_Succeed;
        EXPECT_EQ(ok, length == bytes.size()) << length;
    }
    // The main section's size kept but its bytes cut: reads fail, nothing runs past the data.
    {
        Bytes cut = bytes;
        cut.resize(cut.size() - 5);
        auto* storage = new MemoryStorage(bytes);
        Ptr<MetaStreamStorage> held(storage);
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStorage(held, eMetaStream_Read, MetaStreamOpenParams{}));
        // The bytes are swapped after the open, when the header's sizes have already been checked
        // against the full length, so the reads themselves must notice the end.
        storage->mBytes = cut;
        Dog read;
        EXPECT_EQ(Meta_SerializeFull(&reader, &read, GetTypeDescription<Dog>()), eMetaOp_Fail);
    }
    // Any single byte damaged: no crash, no read beyond the data.
    for (size_t index = 0; index < bytes.size(); ++index) {
        Bytes damaged = bytes;
        // XOR with a nonzero value changes the byte whatever it was.
        damaged[index] ^= 0xA5;
        MetaStream reader;
        Dog read;
        // The result is not checked, because some damage gives another valid value, such as a
        // different leg count.
        if (reader.OpenOnStorage(MakeStorage(damaged), eMetaStream_Read, MetaStreamOpenParams{}))
            Meta_SerializeFull(&reader, &read, GetTypeDescription<Dog>());
    }
}

TEST_F(MetaStreamTest, NestedStreamsHaveTheirOwnHeader) {
    MetaStream writer;
    OpenWrite(writer);
    int32_t outer = 1, inner = 2, last = 3;
    writer.SerializeInt(&outer);
    ASSERT_TRUE(writer.PushContext());
    // The outer stream counts as depth 1, the nested one as 2.
    EXPECT_EQ(writer.GetContextDepth(), 2);
    Pair pair{4, 5};
    Meta_SerializeFull(&writer, &pair, GetTypeDescription<Pair>());
    writer.SerializeInt(&inner);
    // Ends the nested stream: its header, table and data become part of the outer main section
    // before the next int32 is written.
    writer.PopContext();
    writer.SerializeInt(&last);
    writer.Close();
    MetaClassDescription* pairDesc = GetTypeDescription<Pair>();
    // The nested main section holds the pair's 8 bytes and the int32, 12 together. With its header
    // and one entry it takes 44 bytes of the outer section.
    const Bytes nested = Header6(12, 0, 0, {{CrcOf(pairDesc), VersionOf(pairDesc)}}).I32(4).I32(5).I32(2).Get();
    const Bytes main = ByteWriter().I32(1).Append(nested).I32(3).Get();
    EXPECT_EQ(mpTarget->mBytes, Header6(static_cast<uint32_t>(main.size()), 0, 0, {}).Append(main).Get())
        << "the outer table does not list the nested stream's types";

    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(MakeStorage(mpTarget->mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
    int32_t value = 0;
    reader.SerializeInt(&value);
    ASSERT_TRUE(reader.PushContext());
    Pair read;
    EXPECT_EQ(Meta_SerializeFull(&reader, &read, pairDesc), eMetaOp_Succeed);
    EXPECT_EQ(read.mB, 5);
    // Leaving the context moves to the nested stream's end, so what was left unread there does not
    // reach the outer reader.
    reader.PopContext();  // without reading the nested stream's last int
    reader.SerializeInt(&value);
    EXPECT_EQ(value, 3);

    { // A nested header that is not a meta stream.
      ConsoleCapture console;
      MetaStream bad;
      ASSERT_TRUE(bad.OpenOnStorage(MakeStorage(Header6(8, 0, 0, {}).Text("JUNKJUNK").Get()), eMetaStream_Read,
                                    MetaStreamOpenParams{}));
      // The eight letters are within the outer section but start with no known magic. The outer
      // stream stays open and is closed as usual.
      EXPECT_FALSE(bad.PushContext());
      bad.Close();
      EXPECT_EQ(bad.GetContextDepth(), 0); }
}

TEST_F(MetaStreamTest, DetachedImageEqualsTheClosedOne) {
    Record record{12, 0.5f, Symbol("name"), String("label")};
    MetaStream writer;
    OpenWrite(writer);
    Meta_SerializeFull(&writer, &record, GetTypeDescription<Record>());
    const uint64_t written = writer.Close();

    MetaStream detached;
    // No target is written here: the image stays in memory and is handed over by
    // CloseAndDetachStorage in place of a Close.
    ASSERT_TRUE(detached.OpenInMemoryOnStorage(MakeStorage({}), MetaStreamOpenParams{}));
    Meta_SerializeFull(&detached, &record, GetTypeDescription<Record>());
    Ptr<MetaStreamStorage> image = detached.CloseAndDetachStorage();
    ASSERT_TRUE(image);
    // Both ways of closing must give the same bytes, so either image can be read by the same
    // reader.
    EXPECT_EQ(ReadAll(*image), mpTarget->mBytes);
    EXPECT_EQ(written, mpTarget->mBytes.size());
    // The first call took the image and closed the stream, so the second answers null.
    EXPECT_FALSE(detached.CloseAndDetachStorage()) << "closed";
    // Opened in memory there is no target to close into.
    MetaStream inMemory;
    ASSERT_TRUE(inMemory.OpenInMemoryOnStorage(MakeStorage({}), MetaStreamOpenParams{}));
    // Nothing is written anywhere, which is why Close counts zero bytes.
    EXPECT_EQ(inMemory.Close(), 0u);
}

TEST_F(MetaStreamTest, CompressionNeedsAStorageThatCompresses) {
    // The memory storage of these tests cannot compress: a large section stays plain.
    MetaStream writer;
    OpenWrite(writer, true);
    Bytes big(0x8001, 0x5A);
    writer.SerializeBytes(big.data(), static_cast<uint32_t>(big.size()));
    writer.Close();
    // The raw bytes carry no length and no type is listed, so the 32769 bytes follow the 20-byte
    // header directly.
    ASSERT_EQ(mpTarget->mBytes.size(), 20u + big.size());
    // Byte 7 is the top byte of the main size, and its high bit is the mark of a compressed
    // section. It must be off, or a reader would try to decompress plain data.
    EXPECT_EQ(mpTarget->mBytes[4 + 3] & 0x80, 0);
}

TEST_F(MetaStreamTest, MessagesPrintAtClose) {
    ConsoleCapture console;
    MetaStream stream;
    stream.AddMessage(1, "just so");
    // A warning is printed but answered with false; true is kept for errors.
    EXPECT_FALSE(stream.PrintMessages());
    stream.AddMessage(0, "broken");
    EXPECT_TRUE(stream.PrintMessages());
    // The error went with the printing, so a later call does not report it a second time.
    EXPECT_FALSE(stream.PrintMessages()) << "cleared";
    EXPECT_TRUE(console.Contains("WARNING: just so"));
    EXPECT_TRUE(console.Contains("ERROR: broken"));
}

}  // namespace meta_stream_test
