/*
 * Exercises the file callbacks through which the sound back end reads resources, from the building
 * of a name to the closing of a handle. The fixture writes real files into a temporary folder,
 * registers that folder as a location and rescans it, so a name made of two hashes leads to bytes
 * on disk. The tests then compare what comes back through a handle with what was written, for
 * short reads, sizes above 32 bits, parallel readers and voice data decoded on opening. Install
 * must come before the callbacks are used, and Uninstall gives back the records kept for reading
 * threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VoiceSource.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "sound/SoundFile.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"
#include "voice/VoiceData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a 32-bit xorshift generator from a fixed seed, so two calls with the same count give the
// same bytes and a test can rebuild its expectation later. A shorter result is a prefix of a
// longer one.
Bytes PatternBytes(size_t count) {
    Bytes bytes(count);
    // The state must start non-zero: xorshift turns zero into zero, and the whole buffer would
    // then hold one repeated value.
    uint32_t x = 2463534242u;
    for (uint8_t& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes bits 7 to 14 of the state as the byte.
        byte = static_cast<uint8_t>(x >> 7);
    }
    return bytes;
}

// A folder location "<Sound>/" holding the test's files, registered for the bridge to find.
class SoundFileTest : public ::testing::Test {
protected:
    static constexpr const char* kLocation = "<Sound>/";

    // The location needs the folder's path, so the folder is checked first. If that check fails,
    // googletest skips the test body but still calls TearDown, so Uninstall also runs without an
    // Install before it.
    void SetUp() override {
        ThreadRegistry::Initialize();
        ASSERT_TRUE(mFolder.IsValid());
        mLocation = std::make_unique<ResourceConcreteLocation_Directory>(Symbol(kLocation),
                                                                         String(mFolder.GetPath().c_str()));
        mCallbacks = SoundFile::Install();
    }
    void TearDown() override { SoundFile::Uninstall(); }

    // Creates the file or replaces its contents. The stream is closed before the rescan so that
    // the bytes are on disk and the location lists the new file; without the rescan a later Open
    // would look in an outdated listing.
    void WriteFile(const char* name, const Bytes& bytes) {
        std::ofstream out(mFolder.File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        mLocation->Rescan();
    }
    // The longest name is 16 digits, a slash, 16 digits and the terminating null, 34 bytes, so 64
    // are enough.
    static std::string NameOf(const char* resource) {
        char name[64];
        SoundFile::MakeName(name, sizeof(name), Symbol(kLocation), Symbol(resource));
        return name;
    }

    // Declared before mLocation and therefore destroyed after it: the folder outlives the location
    // that points into it.
    TempFolder mFolder{"soundfile"};
    std::unique_ptr<ResourceConcreteLocation_Directory> mLocation;
    SoundFileCallbacks mCallbacks;
};

}  // namespace

// Symbols are made from raw numbers here, so the expected text can be read off: 0x1A2B becomes
// "1a2b", in lower case and without leading zeros. The returned length leaves out the terminating
// null: 4 + 1 + 16 = 21.
TEST_F(SoundFileTest, NamesAreTheTwoSymbolsInHexadecimal) {
    char name[64];
    EXPECT_EQ(SoundFile::MakeName(name, sizeof(name), Symbol(uint64_t{0x1A2B}), Symbol(uint64_t{0xFFFFFFFFFFFFFFFF})),
              21);
    EXPECT_STREQ(name, "1a2b/ffffffffffffffff");
    // Zero still gives one digit, so neither side of the slash is empty; Open refuses names with
    // an empty part.
    SoundFile::MakeName(name, sizeof(name), Symbol(uint64_t{0}), Symbol(uint64_t{0x10}));
    EXPECT_STREQ(name, "0/10");
    EXPECT_EQ(mCallbacks.mpOpen, &SoundFile::Open);
    EXPECT_EQ(mCallbacks.mpRead, &SoundFile::Read);
    EXPECT_EQ(mCallbacks.mBlockAlignment, -1);
}

// The back end knows its files by these names only: its console lines name the resources.
TEST_F(SoundFileTest, TheBackEndsLinesNameTheResources) {
    // The file has capitals while the names below are built from the lower-case spelling. Both
    // give the same symbol, and the replaced text shows the spelling found in the folder.
    WriteFile("Door Creak.wav", Bytes{1, 2, 3});
    const std::string door = NameOf("door creak.wav");
    const std::string unknown = NameOf("gone.wav");
    // Each pair is a console line and the line expected after replacement. A resource that is not
    // found becomes its CRC in decimal, although the name carried it in hexadecimal. Quoted text
    // that is not such a name, and a quote that is not closed, pass through unchanged.
    const struct {
        std::string line;
        std::string named;
    } cases[] = {
        {"Sound: reading '" + door + "' failed", "Sound: reading 'Door Creak.wav' failed"},
        {"Sound: '" + door + "' and '" + door + "'", "Sound: 'Door Creak.wav' and 'Door Creak.wav'"},
        {"Sound: reading '" + unknown + "' failed",  // not in the folder: its number is all there is
         "Sound: reading '" + std::to_string(Symbol("gone.wav").GetCRC()) + "' failed"},
        {"Sound: no output device", "Sound: no output device"},
        {"Sound: 'plain words' stay, 'open", "Sound: 'plain words' stay, 'open"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(SoundFile::NameResourcesIn(c.line.c_str()).c_str()), c.named) << c.line;
}

TEST_F(SoundFileTest, OpenRefusesBadNamesAndMissingResources) {
    WriteFile("Master.bank", Bytes{1, 2, 3});
    // One character more than the longest part that is accepted.
    const std::string longPart(256, '1');
    const std::string good = NameOf("master.bank");
    // Taken from a name that opens, so the cases built on it can fail only because of their
    // resource part.
    const std::string locationPart = good.substr(0, good.find('/'));
    // The overflow case has 17 digits, a 1 followed by sixteen f, which needs 65 bits.
    const struct {
        std::string mName;
        SoundFileResult mResult;
    } cases[] = {
        {good, eSoundFile_Ok},
        {NameOf("MASTER.BANK"), eSoundFile_Ok},                   // names fold case
        {"abc", eSoundFile_NotFound},                              // no separator
        {"/" + good.substr(good.find('/') + 1), eSoundFile_NotFound},  // empty location part
        {locationPart + "/", eSoundFile_NotFound},                 // empty resource part
        {locationPart + "/" + longPart, eSoundFile_NotFound},      // part over 255 characters
        {locationPart + "/12xz", eSoundFile_NotFound},             // not hexadecimal
        {locationPart + "/1ffffffffffffffff", eSoundFile_NotFound},  // over 64 bits
        {NameOf("missing.bank"), eSoundFile_NotFound},
        {"123/" + good.substr(good.find('/') + 1), eSoundFile_NotFound},  // unknown location
    };
    for (const auto& c : cases) {
        // Both outputs start with values that Open would not leave there, so the checks below show
        // that a refusal resets them to zero and null instead of leaving them alone.
        uint64_t size = 99;
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(SoundFile::Open(c.mName.c_str(), &size, &handle), c.mResult) << c.mName;
        if (c.mResult == eSoundFile_Ok) {
            EXPECT_EQ(size, 3u);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(SoundFile::Close(handle), eSoundFile_Ok);
        } else {
            EXPECT_EQ(handle, nullptr) << c.mName;
            EXPECT_EQ(size, 0u) << c.mName;
        }
    }
}

TEST_F(SoundFileTest, ReadsAdvanceByTheBytesReadAndEndShort) {
    // Ten bytes read in sixes give a full read of 6, a short one of 4 and an empty one.
    const Bytes data = PatternBytes(10);
    WriteFile("voice.wav", data);
    void* first = nullptr;
    void* second = nullptr;
    // The size output is optional: null is passed for it here.
    ASSERT_EQ(SoundFile::Open(NameOf("voice.wav").c_str(), nullptr, &first), eSoundFile_Ok);
    ASSERT_EQ(SoundFile::Open(NameOf("voice.wav").c_str(), nullptr, &second), eSoundFile_Ok);

    uint8_t buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(SoundFile::Read(first, buffer, 6, &read), eSoundFile_Ok);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 6), 0);
    // Four bytes are left: they come with the end-of-file result, and the position stops at
    // the end instead of running past it.
    EXPECT_EQ(SoundFile::Read(first, buffer, 6, &read), eSoundFile_Eof);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 6, 4), 0);
    EXPECT_EQ(SoundFile::GetPosition(first), 10u);
    EXPECT_EQ(SoundFile::Read(first, buffer, 6, &read), eSoundFile_Eof);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(SoundFile::GetPosition(first), 10u);

    // The second handle has a position of its own; a seek back reads the same bytes again.
    EXPECT_EQ(SoundFile::GetPosition(second), 0u);
    EXPECT_EQ(SoundFile::Read(second, buffer, 3, &read), eSoundFile_Ok);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 3), 0);
    // The end-of-file result does not stick to the handle: after a seek back to 2, a read of two
    // bytes succeeds and gives bytes 2 and 3.
    EXPECT_EQ(SoundFile::Seek(first, 2), eSoundFile_Ok);
    EXPECT_EQ(SoundFile::Read(first, buffer, 2, &read), eSoundFile_Ok);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 2, 2), 0);
    // Past the end: nothing comes.
    EXPECT_EQ(SoundFile::Seek(first, 1000), eSoundFile_Ok);
    EXPECT_EQ(SoundFile::Read(first, buffer, 4, &read), eSoundFile_Eof);
    EXPECT_EQ(read, 0u);
    // Seek does not clamp to the ten bytes of the file, and the empty read leaves the position
    // where the seek put it.
    EXPECT_EQ(SoundFile::GetPosition(first), 1000u);

    SoundFile::Close(first);
    SoundFile::Close(second);
}

TEST_F(SoundFileTest, SizesAndPositionsBeyondFourGigabytes) {
    // A sparse file of 4 GiB + 16 bytes whose last 16 bytes are known.
    const uint64_t size = 0x100000010ull;
    {
        std::ofstream out(mFolder.File("long.stream"), std::ios::binary);
    }
    std::filesystem::resize_file(mFolder.File("long.stream"), size);
    {
        // Opened for reading and writing because output mode alone would cut the file back to zero
        // bytes and lose the size just set.
        std::fstream out(mFolder.File("long.stream"), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(size - 16));
        const Bytes tail = PatternBytes(16);
        out.write(reinterpret_cast<const char*>(tail.data()), 16);
    }
    mLocation->Rescan();
    uint64_t reported = 0;
    void* handle = nullptr;
    ASSERT_EQ(SoundFile::Open(NameOf("long.stream").c_str(), &reported, &handle), eSoundFile_Ok);
    // The size is chosen to expose 32-bit arithmetic: cut to 32 bits it would be 16, and the seek
    // target below would be 0.
    EXPECT_EQ(reported, size);
    uint8_t buffer[32] = {};
    uint32_t read = 0;
    EXPECT_EQ(SoundFile::Seek(handle, size - 16), eSoundFile_Ok);
    EXPECT_EQ(SoundFile::Read(handle, buffer, 8, &read), eSoundFile_Ok);
    EXPECT_EQ(SoundFile::Read(handle, buffer + 8, 32, &read), eSoundFile_Eof);
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(std::memcmp(buffer, PatternBytes(16).data(), 16), 0);
    EXPECT_EQ(SoundFile::GetPosition(handle), size);
    SoundFile::Close(handle);
}

TEST_F(SoundFileTest, SeveralThreadsReadTheSameResource) {
    const Bytes data = PatternBytes(200003);  // not a multiple of any chunk below
    WriteFile("music.stream", data);
    // Counted before the threads start, as the baseline for the records they take.
    const int32_t freeBefore = ThreadRegistry::CountFreeExternalRecords();
    constexpr int kThreads = 4;
    // Sized up front, so each thread writes only to its own elements and no lock is needed; the
    // main thread looks at them after the joins.
    std::vector<Bytes> results(kThreads);
    std::vector<int> endings(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            void* handle = nullptr;
            // A thread that cannot open leaves its result empty, and the comparison after the
            // joins reports it.
            if (SoundFile::Open(NameOf("music.stream").c_str(), nullptr, &handle) != eSoundFile_Ok)
                return;
            // Chunks of 4093, 5093, 6093 and 7093 bytes keep the threads at different positions.
            const uint32_t chunk = 4093u + static_cast<uint32_t>(t) * 1000u;
            Bytes buffer(chunk);
            for (;;) {
                uint32_t read = 0;
                const SoundFileResult result = SoundFile::Read(handle, buffer.data(), chunk, &read);
                // Appended before the result is looked at, because the last bytes arrive together
                // with end-of-file: thread 0 gets 48 full chunks, 196464 bytes, and then 3539
                // more.
                results[t].insert(results[t].end(), buffer.begin(), buffer.begin() + read);
                if (result != eSoundFile_Ok) {
                    endings[t] = result;
                    break;
                }
            }
            SoundFile::Close(handle);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(endings[t], eSoundFile_Eof) << t;
        EXPECT_TRUE(results[t] == data) << "thread " << t << " read " << results[t].size() << " bytes";
    }
    // Each reading thread got a record of its own, given back at uninstall.
    EXPECT_EQ(SoundFile::CountForeignThreads(), kThreads);
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), freeBefore - kThreads);
    // TearDown uninstalls again after this, so a second call has to be harmless.
    SoundFile::Uninstall();
    EXPECT_EQ(SoundFile::CountForeignThreads(), 0);
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), freeBefore);
}

// Voice data opens as the WAV file its Speex packets decode to: 16-bit mono at the voice's
// rate, carrying its tone. Voice data that does not read is refused with a line naming it.
TEST_F(SoundFileTest, VoiceDataOpensAsTheWaveItDecodesTo) {
    Meta_RegisterIntrinsicSerialize();
    VoiceData voice;
    std::string error;
    ASSERT_TRUE(BuildVoiceToneFromText("tone 600 0.8 rate 16000", voice, &error)) << error;
    MetaStream out;
    ASSERT_TRUE(out.OpenInMemory(ResourceAddress(Symbol("line.vox"), ResourceAddress::eScheme_Memory), MetaStreamOpenParams()));
    ASSERT_EQ(Meta_SerializeFull(&out, &voice, GetTypeDescription<VoiceData>()), eMetaOp_Succeed);
    // The voice is serialized in memory and its stream detached to get the raw bytes, which then
    // go into the folder like any other file.
    Ptr<DataStream> stored = out.CloseAndDetachStream();
    ASSERT_TRUE(stored);
    Bytes bytes(static_cast<size_t>(stored->GetSize()), 0);
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    ASSERT_TRUE(stored->Read(op));
    WriteFile("line.vox", bytes);

    uint64_t size = 0;
    void* handle = nullptr;
    ASSERT_EQ(SoundFile::Open(NameOf("line.vox").c_str(), &size, &handle), eSoundFile_Ok);
    // The size reported by Open is that of the decoded wave, not of the stored voice data, so it
    // can size the buffer.
    Bytes wave(static_cast<size_t>(size), 0);
    uint32_t read = 0;
    SoundFile::Read(handle, wave.data(), uint32_t(wave.size()), &read);
    SoundFile::Close(handle);
    ASSERT_EQ(read, size);
    ASSERT_GT(wave.size(), 44u);
    // Assembles the header's little-endian fields byte by byte, independent of alignment and of
    // the host's byte order.
    const auto u32 = [&](size_t at) { return uint32_t(wave[at]) | uint32_t(wave[at + 1]) << 8 | uint32_t(wave[at + 2]) << 16 | uint32_t(wave[at + 3]) << 24; };
    const auto u16 = [&](size_t at) { return uint32_t(wave[at]) | uint32_t(wave[at + 1]) << 8; };
    EXPECT_EQ(std::memcmp(wave.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wave.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 1u);      // one channel
    EXPECT_EQ(u32(24), 16000u);  // the voice's rate
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::memcmp(wave.data() + 36, "data", 4), 0);
    // Every packet as one wideband frame of 320 samples.
    EXPECT_EQ(u32(40), uint32_t(voice.GetPacketCount()) * 320u * 2u);
    // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
    // chunk's head. The rest must be samples.
    EXPECT_EQ(u32(40), wave.size() - 44);
    // From 0.2 s to 0.6 s (past the codec's start-up) the tone's pitch.
    int crossings = 0;
    const auto sample = [&](size_t i) { return int16_t(u16(44 + 2 * i)); };
    // At 16000 samples a second, 3200 to 9600 covers 0.4 s. A 600 Hz tone changes sign twice per
    // period, about 480 times here, and 480 * 0.5 / 0.4 = 600. The tolerance of 20 Hz allows 16
    // crossings more or fewer.
    for (size_t i = 3200 + 1; i < 9600; ++i)
        crossings += (sample(i) >= 0) != (sample(i - 1) >= 0) ? 1 : 0;
    EXPECT_NEAR(crossings * 0.5 / 0.4, 600.0, 20.0);

    { // Voice data whose members are cut short after the stream's head.
        // The damage already shows at Open, not at the first read, because the voice is decoded
        // there to learn the size of the wave.
        WriteFile("damaged.vox", Bytes(bytes.begin(), bytes.begin() + 24));
        ConsoleCapture console;
        handle = nullptr;
        EXPECT_EQ(SoundFile::Open(NameOf("damaged.vox").c_str(), &size, &handle), eSoundFile_Bad);
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(console.Contains("cannot be read")); }
}
