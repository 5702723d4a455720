// The engine's event bank format: bytes written by hand from its layout are read field by field
// and written back the same; damaged data of every kind is refused; banks built from
// descriptions by the game-data tool load into the back end, and their events play their tones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SoundBankSource.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/backend/LoopbackTestSupport.h"

namespace {

// Little-endian fields appended by hand.
struct HandBytes {
    // Nothing is padded or aligned, so the size of this vector is the offset at which the next
    // field lands.
    std::vector<uint8_t> mBytes;
    // Every integer, whole or as a float's bits, goes out through here. Returning the object lets
    // calls be chained, and a chain appends strictly left to right, so a line of calls reads like
    // the record it builds.
    HandBytes& Raw(std::initializer_list<uint8_t> bytes) {
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    // The terminating zero is copied too. A text therefore takes its length plus one in the string
    // table, and the next text starts right behind that zero.
    HandBytes& Text(const char* text) {
        mBytes.insert(mBytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    // The casts keep the low eight bits after each shift, so the low byte comes first whatever the
    // byte order of the machine: 265 is 0x0109 and becomes 09 01 00 00 through U32.
    HandBytes& U16(uint16_t v) { return Raw({uint8_t(v), uint8_t(v >> 8)}); }
    HandBytes& U32(uint32_t v) { return Raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    // The float's bit pattern is copied, not its value converted: 0.5f is 0x3F000000 and is stored
    // as 00 00 00 3F.
    HandBytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // Sixteen consecutive values from `first`, so each byte is different and a swapped or shifted
    // read shows up. Guid(0x01) ends in 0x10, which the reading test checks at index 15.
    HandBytes& Guid(uint8_t first) {
        for (uint8_t i = 0; i < 16; ++i)
            mBytes.push_back(static_cast<uint8_t>(first + i));
        // Starts 0x01, 0x21 and 0x41 are used for the event, the snapshot and the bus, far enough
        // apart that their bytes never overlap.
        return *this;
    }
};

// One event with one entry in each list, one snapshot, one bus and one sound of four bytes:
// 265 bytes, its string table of 57 in the order the writer meets the texts.
std::vector<uint8_t> HandWrittenBank() {
    HandBytes b;
    // The 32-byte header: magic at 0, version at 4, a zero at 6, string table size at 8, then the
    // counts of events, snapshots, buses and sounds at 12, 16, 20 and 24, and the size of the
    // whole bank at 28.
    b.Raw({'P', 'H', 'B', 'K'}).U16(1).U16(0).U32(57).U32(1).U32(1).U32(1).U32(1).U32(265);
    // Records refer to texts by byte offset into this table. With the terminators counted the
    // texts start at 0, 9, 20, 27, 33, 37 and 52, and the table ends at 57. Changing the length of
    // one text moves all offsets after it and the sizes in the header.
    b.Text("event:/A").Text("bus:/Music").Text("Weight").Text("Speed").Text("hit").Text("snapshot:/Duck").Text("tone");
    // Event: path 0, bus 9, sound 0, looping and 3D, immediate stop, distances 2 and 30,
    // length 1500 ms, sustain 400 ms, one property, parameter and marker.
    b.Guid(0x01).U32(0).U32(9).U32(0).Raw({3, 1}).U16(0).F32(2.0f).F32(30.0f).U32(1500).U32(400);
    // Counts of properties, parameters, markers and automations, 48 bytes into the event. The four
    // lists follow in the same order, with entries of 8, 20, 8 and 12 bytes, so the event takes 56
    // + 48 = 104 bytes.
    b.U16(1).U16(1).U16(1).U16(1);
    b.U32(20).F32(0.5f);                                                // Weight = 0.5
    b.U32(27).F32(0.0f).F32(10.0f).F32(2.0f).Raw({1, 0, 0, 0});         // Speed 0..10, 2, game
    b.U32(33).U32(250);                                                 // hit at 250 ms
    // An automation names its parameter by index into this event's own parameter list, not by
    // string offset as the other entries do.
    b.U16(0).Raw({2, 0}).F32(0.5f).F32(2.0f);                           // Speed: pitch 0.5..2
    // The U32 after the path is the number of bus levels. Each level is a bus path offset and a
    // float, here offset 9 and 0.25, which makes the record 32 bytes long.
    b.Guid(0x21).U32(37).U32(1).U32(9).F32(0.25f);                      // snapshot:/Duck
    // kNoString stands where the offset of the parent's path would be, since offset 0 is a real
    // text and cannot mean "none".
    b.Guid(0x41).U32(9).U32(SoundBankFormat::kNoString);                // bus:/Music
    // Encoding, name offset, data size, then the data itself. The four bytes are not real WAV
    // data: reading the format does not decode sounds, so this bank serves the format tests but
    // holds nothing playable.
    b.U32(SoundBankFormat::eWav).U32(52).U32(4).Raw({1, 2, 3, 4});      // sound "tone"
    // Header 32, table 57, event 104, snapshot 32, bus 24 and sound 16 make 265. The damage cases
    // patch fixed offsets, so a layout edit that changes this sum also needs those offsets and the
    // size in the header changed.
    EXPECT_EQ(b.mBytes.size(), 265u);
    return b.mBytes;
}

// Each list size is asserted before the list is indexed, so a reader that drops an entry ends the
// test instead of reading outside a vector. The floats can be compared exactly because 0.5, 2, 10,
// 30 and 0.25 have exact binary forms.
TEST(SoundBankFormat, ReadsEveryFieldOfHandWrittenBytesAndWritesThemBack) {
    const std::vector<uint8_t> bytes = HandWrittenBank();
    SoundBankData bank;
    std::string error;
    ASSERT_TRUE(SoundBankFormat::Read(bytes.data(), bytes.size(), &bank, &error)) << error;
    ASSERT_EQ(bank.mEvents.size(), 1u);
    const SoundBankEvent& event = bank.mEvents[0];
    EXPECT_EQ(event.mGuid.mBytes[0], 0x01);
    EXPECT_EQ(event.mGuid.mBytes[15], 0x10);
    EXPECT_EQ(event.mPath, "event:/A");
    EXPECT_EQ(event.mBus, "bus:/Music");
    EXPECT_EQ(event.mSound, 0u);
    // Both flags come from the one byte 3, bit values 1 and 2 together. The byte after it is the
    // stop behaviour.
    EXPECT_TRUE(event.mbLooping);
    EXPECT_TRUE(event.mb3D);
    EXPECT_EQ(event.mStopBehaviour, 1);
    EXPECT_EQ(event.mMinDistance, 2.0f);
    EXPECT_EQ(event.mMaxDistance, 30.0f);
    EXPECT_EQ(event.mLengthMs, 1500u);
    EXPECT_EQ(event.mSustainMs, 400u);
    ASSERT_EQ(event.mUserProperties.size(), 1u);
    EXPECT_EQ(event.mUserProperties[0], std::make_pair(std::string("Weight"), 0.5f));
    ASSERT_EQ(event.mParameters.size(), 1u);
    EXPECT_EQ(event.mParameters[0].mName, "Speed");
    EXPECT_EQ(event.mParameters[0].mMaximum, 10.0f);
    EXPECT_EQ(event.mParameters[0].mDefault, 2.0f);
    EXPECT_TRUE(event.mParameters[0].mbGameControlled);
    ASSERT_EQ(event.mMarkers.size(), 1u);
    EXPECT_EQ(event.mMarkers[0].mName, "hit");
    EXPECT_EQ(event.mMarkers[0].mPositionMs, 250u);
    ASSERT_EQ(event.mAutomations.size(), 1u);
    EXPECT_EQ(event.mAutomations[0].mParameter, 0);
    EXPECT_EQ(event.mAutomations[0].mTarget, SoundBankAutomation::ePitch);
    EXPECT_EQ(event.mAutomations[0].mAtMinimum, 0.5f);
    EXPECT_EQ(event.mAutomations[0].mAtMaximum, 2.0f);
    ASSERT_EQ(bank.mSnapshots.size(), 1u);
    EXPECT_EQ(bank.mSnapshots[0].mPath, "snapshot:/Duck");
    ASSERT_EQ(bank.mSnapshots[0].mBusLevels.size(), 1u);
    EXPECT_EQ(bank.mSnapshots[0].mBusLevels[0], std::make_pair(std::string("bus:/Music"), 0.25f));
    ASSERT_EQ(bank.mBuses.size(), 1u);
    EXPECT_EQ(bank.mBuses[0].mPath, "bus:/Music");
    // The reader turns kNoString into an empty path, and the writer has to turn the empty path
    // back into kNoString for the byte comparison below to hold.
    EXPECT_EQ(bank.mBuses[0].mParent, "");
    EXPECT_EQ(bank.mBuses[0].mGuid.mBytes[0], 0x41);
    ASSERT_EQ(bank.mSounds.size(), 1u);
    EXPECT_EQ(bank.mSounds[0].mName, "tone");
    EXPECT_EQ(bank.mSounds[0].mData, (std::vector<uint8_t>{1, 2, 3, 4}));

    std::vector<uint8_t> written;
    ASSERT_TRUE(SoundBankFormat::Write(bank, &written, &error)) << error;
    // Equality also fixes how the writer builds its string table: texts in the order they are met,
    // and each text once. "bus:/Music" is used by the event, the snapshot and the bus, yet all
    // three must point at offset 9.
    EXPECT_EQ(written, bytes);
}

TEST(SoundBankFormat, RefusesDamagedData) {
    const std::vector<uint8_t> good = HandWrittenBank();
    SoundBankData bank;
    std::string error;
    // Every truncation.
    for (size_t size = 0; size < good.size(); ++size) {
        // The copy has exactly `size` bytes, so a read past the cut leaves the allocation, where a
        // memory checker can see it, instead of landing in the rest of the good bank. The first
        // pass hands over zero bytes, with a data pointer that may be null.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(SoundBankFormat::Read(cut.data(), cut.size(), &bank, &error)) << size;
        // A refused read must not leave events behind, even when the cut comes after the whole
        // event record, as it does from 193 bytes on.
        EXPECT_TRUE(bank.mEvents.empty());
    }
    struct Damage {
        const char* mpWhat;
        size_t mOffset;
        std::vector<uint8_t> mBytes;
    };
    // Offsets are sums of the layout: 32 + 57 = 89 is the start of the event, its path is at +16,
    // its sound index at +24, its automation at +92, and the snapshot starts at +104. The sound
    // record is counted back from the end. Several values are the first one out of range: offset
    // 57 in a table of 57 bytes, index 1 in a list of one, 5 bytes of data where 4 remain.
    const Damage cases[] = {
        {"magic", 0, {'P', 'H', 'B', 'X'}},
        {"version", 4, {2, 0}},
        {"stated size", 28, {10, 1, 0, 0}},
        {"event count", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"string outside the table", 32 + 57 + 16, {57, 0, 0, 0}},
        {"string without its end", 32 + 57 + 16, {56, 0, 0, 0}},
        {"sound index outside the table", 32 + 57 + 24, {1, 0, 0, 0}},
        {"marker count", 32 + 57 + 52, {0xFF, 0xFF}},
        {"automation count", 32 + 57 + 54, {0xFF, 0xFF}},
        {"automated parameter", 32 + 57 + 92, {1, 0}},
        {"automation target", 32 + 57 + 92 + 2, {9}},
        {"snapshot level count", 32 + 57 + 104 + 20, {0, 0, 0, 0x10}},
        {"sound encoding", 265 - 16, {9, 0, 0, 0}},
        {"sound size", 265 - 8, {5, 0, 0, 0}},
    };
    for (const Damage& damage : cases) {
        std::vector<uint8_t> bytes = good;
        // Offset 56 is inside the table and normally a valid empty string. It only becomes a text
        // that runs off the end once the zero stored there is overwritten, so this case needs a
        // second patch.
        if (std::string(damage.mpWhat) == "string without its end")
            bytes[32 + 56] = 'x';  // the table's last terminator
        std::copy(damage.mBytes.begin(), damage.mBytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(damage.mOffset));
        // Without the clear, the message of the previous case would satisfy the check that this
        // refusal gave one.
        error.clear();
        EXPECT_FALSE(SoundBankFormat::Read(bytes.data(), bytes.size(), &bank, &error)) << damage.mpWhat;
        EXPECT_FALSE(error.empty()) << damage.mpWhat;
    }
    // Bytes after the last record.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The low bytes 10 and 1 state 0x010A = 266, the new real length. The stated size is therefore
    // right, and the refusal has to come from the byte no record accounts for.
    longer[28] = 10;
    longer[29] = 1;
    EXPECT_FALSE(SoundBankFormat::Read(longer.data(), longer.size(), &bank, &error));
}

// The bank has no sounds, so even index 0 is out of range. The message must carry the event's
// path, as that is what leads an author to the faulty entry.
TEST(SoundBankFormat, WriterRefusesASoundIndexOutsideTheTable) {
    SoundBankData bank;
    bank.mEvents.emplace_back();
    bank.mEvents[0].mPath = "event:/A";
    bank.mEvents[0].mSound = 0;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(SoundBankFormat::Write(bank, &bytes, &error));
    EXPECT_NE(error.find("event:/A"), std::string::npos);
}

// Shared by the parser test and the load tests, which rely on its order: sounds beep, hum, voice
// are 0, 1, 2 and events Beep, Hum are 0, 1. The indented lines belong to the event or snapshot
// above them. No event uses voice; it is there so that an Ogg Vorbis sound is built and loaded as
// well.
constexpr const char* kDemoBankSource = R"(# A scene bank
sound beep = tone 1000 0.25
sound hum = tone 220 0.5 flac stereo
sound voice = tone 440 0.2 ogg rate 44100
bus {00000000-0000-0000-0000-000000000001} bus:/Music
bus {00000000-0000-0000-0000-000000000002} bus:/Music/Score parent bus:/Music
event {0123abcd-0001-0002-0a0b-0c0d0e0f1011} event:/Doors/Beep
    sound beep
    property Weight = 0.75
    parameter Speed 0 10 2
    parameter Distance 0 50 0 builtin
    marker hit 100
    stop immediate
event {0123abcd-0001-0002-0a0b-0c0d0e0f1012} event:/Ambience/Hum
    sound hum
    loop
    3d
    distance 2 40
    bus bus:/Music/Score
snapshot {0123abcd-0001-0002-0a0b-0c0d0e0f1013} snapshot:/Quiet
    level bus:/Music 0.5
)";

TEST(SoundBankSource, ParsesDescriptionsAndNamesTheFaultyLine) {
    SoundBankData bank;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse(kDemoBankSource, "", &bank, &error)) << error;
    ASSERT_EQ(bank.mSounds.size(), 3u);
    EXPECT_EQ(bank.mSounds[1].mEncoding, SoundBankFormat::eFlac);
    EXPECT_EQ(bank.mSounds[2].mEncoding, SoundBankFormat::eOggVorbis);
    ASSERT_EQ(bank.mEvents.size(), 2u);
    // The event names its sound "hum", and the parser stores the position of that declaration, 1.
    EXPECT_EQ(bank.mEvents[1].mSound, 1u);
    EXPECT_EQ(bank.mEvents[1].mBus, "bus:/Music/Score");
    // Distance carries the word builtin. Speed, without it, stays under the game's control and
    // reaches the back end as another parameter type.
    EXPECT_FALSE(bank.mEvents[0].mParameters[1].mbGameControlled);
    EXPECT_EQ(bank.mEvents[0].mGuid.mBytes[0], 0xcd);  // Data1 is little-endian
    EXPECT_EQ(bank.mEvents[0].mGuid.mBytes[3], 0x01);
    // From the fourth group on, bytes keep the order of the text: 0a0b puts 0x0a at index 8, where
    // a swap as in the first group would put 0x0b.
    EXPECT_EQ(bank.mEvents[0].mGuid.mBytes[8], 0x0a);
    EXPECT_EQ(bank.mBuses[1].mParent, "bus:/Music");

    const struct {
        const char* mpSource;
        const char* mpError;
    } faults[] = {
        {"event {nonsense} event:/A\n", "line 1: \"{nonsense}\" is not a GUID"},
        {"sound a = tone 440 1\nevent {00000000-0000-0000-0000-000000000001} event:/A\n    sound b\n",
         "line 3: sound \"b\" is not declared above"},
        {"event {00000000-0000-0000-0000-000000000001} bus:/A\n", "line 1: \"bus:/A\" does not start with event:/"},
        {"    loop\n", "line 1: an indented line belongs to no event or snapshot"},
        {"sound a = tone 440 0\n", "line 1: a tone lasts more than 0 and at most 600 seconds at 8000 to 192000 Hz"},
        {"music x\n", "line 1: unknown statement \"music\""},
    };
    for (const auto& fault : faults) {
        EXPECT_FALSE(SoundBankSource::Parse(fault.mpSource, "", &bank, &error));
        // `error` is shared by all cases and not cleared, so the parser has to replace the old
        // message, not append to it.
        EXPECT_EQ(error, fault.mpError);
    }
}

// Two builds of one bank are alike byte for byte: libsndfile's random Ogg serial numbers are
// replaced by one fixed number (the built bank's Ogg sound still decodes, below).
TEST(SoundBankSource, TonesComeOutAlikeOnEveryRun) {
    // 48000 Hz is a rate all four encodings accept; Opus takes only a few fixed rates.
    for (const uint32_t encoding : {SoundBankFormat::eWav, SoundBankFormat::eFlac, SoundBankFormat::eOggVorbis,
                                    SoundBankFormat::eOpus}) {
        std::vector<uint8_t> first, second;
        ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, 0.5f, encoding, 48000, 2, &first)) << encoding;
        ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, 0.5f, encoding, 48000, 2, &second)) << encoding;
        EXPECT_EQ(first, second) << encoding;
        if (encoding == SoundBankFormat::eOggVorbis || encoding == SoundBankFormat::eOpus) {
            // An Ogg page header has 27 fixed bytes before its segment table, with the stream's
            // serial number at bytes 14 to 17. Those four bytes must read "tone". The page
            // checksum covers the serial number, so a page given another number needs a new
            // checksum before a decoder accepts it.
            ASSERT_GT(first.size(), 27u);
            EXPECT_EQ(std::string(first.begin() + 14, first.begin() + 18), "tone");
        }
    }
}

class SoundBankLoad : public ::testing::Test {
protected:
    void SetUp() override {
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings();
        settings.mpLog = &LoopbackTest::LogLines::Receive;
        mpSystem = std::make_unique<SoundBackendSystem>(settings);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use mpSystem
        // without checking it.
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
    }
    // The file map is reached through a static function and outlives the fixture. Left uncleared,
    // a bank of one test could be found by the next.
    void TearDown() override { LoopbackTest::MemoryFiles::Files().clear(); }
    // Builds the description into a file of the memory bridge and loads it.
    SoundBackendResult LoadBuilt(const char* source, const char* name, SoundBackendBank** pOut) {
        SoundBankData data;
        std::string error;
        // ASSERT cannot be used in a function that returns a value, so a faulty description is
        // recorded and the load still goes ahead; callers assert on the result.
        EXPECT_TRUE(SoundBankSource::Parse(source, "", &data, &error)) << error;
        // A reference to the map's own entry: Write fills the file in place, and it must be
        // complete before Load asks the bridge for it.
        std::vector<uint8_t>& file = LoopbackTest::MemoryFiles::Files()[name];
        EXPECT_TRUE(SoundBankFormat::Write(data, &file, &error)) << error;
        return SoundBackendBank::Load(*mpSystem, name, pOut);
    }
    // Declared before mpSystem and so destroyed after it: lines the system logs while it shuts
    // down still find a receiver.
    LoopbackTest::LogLines mLog;
    std::unique_ptr<SoundBackendSystem> mpSystem;
};

TEST_F(SoundBankLoad, ABuiltBankGivesItsEventsBusesAndSnapshots) {
    SoundBackendBank* bank = nullptr;
    ASSERT_EQ(LoadBuilt(kDemoBankSource, "Harbour.bank", &bank), eSoundBackend_Ok);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(mLog.mLines.empty());
    EXPECT_EQ(bank->GetSoundCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(bank->GetSound(i), nullptr) << i;

    const SoundBackendEventDescription* beep = mpSystem->FindEvent("event:/Doors/Beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_TRUE(beep->IsOneShot());
    // The description states no length, so it comes from the sound: 0.25 s of tone is 250 ms.
    EXPECT_EQ(beep->GetLengthMs(), 250u);
    EXPECT_TRUE(beep->mbStopImmediate);
    float weight = 0.0f;
    EXPECT_TRUE(beep->GetUserProperty("Weight", &weight));
    EXPECT_EQ(weight, 0.75f);
    ASSERT_NE(beep->FindParameter("Speed"), nullptr);
    // Type 0 is a parameter the game sets, type 1 one declared builtin.
    EXPECT_EQ(beep->FindParameter("Speed")->mDescription.mType, 0);
    EXPECT_EQ(beep->FindParameter("Distance")->mDescription.mType, 1);
    ASSERT_EQ(beep->mMarkers.size(), 1u);

    const SoundBackendEventDescription* hum = mpSystem->FindEvent("event:/Ambience/Hum");
    ASSERT_NE(hum, nullptr);
    EXPECT_FALSE(hum->IsOneShot());
    EXPECT_TRUE(hum->Is3D());
    EXPECT_EQ(hum->mMaxDistance, 40.0f);
    // Pointers are compared, so the event must be tied to the very bus object the system hands out
    // for that path, not to a second one of the same name.
    EXPECT_EQ(hum->mpBus, mpSystem->GetBus("bus:/Music/Score"));
    EXPECT_EQ(hum->mpSound->GetChannels(), 2);

    // Snapshots are found through the same lookup as events, by their own path prefix.
    const SoundBackendEventDescription* quiet = mpSystem->FindEvent("snapshot:/Quiet");
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->mSnapshotTargets.size(), 1u);
    EXPECT_EQ(quiet->mSnapshotTargets[0].mpBus, mpSystem->GetBus("bus:/Music"));

    std::string path;
    SoundBankGuid busGuid;
    ASSERT_TRUE(SoundBankSource::ParseGuid("{00000000-0000-0000-0000-000000000002}", &busGuid));
    SoundBackendGuid lookup;
    // The format and the back end have separate GUID types, both with 16 bytes in the same order,
    // so the bytes carry over unchanged.
    std::memcpy(lookup.mBytes, busGuid.mBytes, 16);
    EXPECT_TRUE(mpSystem->LookupPath(lookup, &path));
    EXPECT_EQ(path, "bus:/Music/Score");

    // Unloading releases the bank's events and sounds.
    mpSystem->UnloadBank(bank);
    // The event pointers fetched above went with the bank and must not be followed any more; the
    // path is looked up afresh.
    EXPECT_EQ(mpSystem->FindEvent("event:/Doors/Beep"), nullptr);
    EXPECT_EQ(mpSystem->GetBankCount(), 0u);
}

// Distances in a bank that are not finite numbers leave the event with the default range.
TEST_F(SoundBankLoad, ARangeThatIsNotFiniteKeepsTheDefault) {
    SoundBankData data;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse(kDemoBankSource, "", &data, &error)) << error;
    // The NaN is set on the parsed data, and the writer passes it on, so the loader is what has to
    // deal with it.
    data.mEvents[1].mMinDistance = std::nanf("");
    std::vector<uint8_t>& file = LoopbackTest::MemoryFiles::Files()["Range.bank"];
    ASSERT_TRUE(SoundBankFormat::Write(data, &file, &error)) << error;
    SoundBackendBank* bank = nullptr;
    ASSERT_EQ(SoundBackendBank::Load(*mpSystem, "Range.bank", &bank), eSoundBackend_Ok);
    const SoundBackendEventDescription* hum = mpSystem->FindEvent("event:/Ambience/Hum");
    ASSERT_NE(hum, nullptr);
    EXPECT_EQ(hum->mMinDistance, 1.0f);
    // The bank's maximum of 40 is finite, yet it is dropped along with the bad minimum: the range
    // is taken as a pair or not at all.
    EXPECT_EQ(hum->mMaxDistance, 20.0f);
}

TEST_F(SoundBankLoad, AnEventsToneStartsAtItsOnsetWithinOneRenderBlock) {
    SoundBackendBank* bank = nullptr;
    ASSERT_EQ(LoadBuilt(kDemoBankSource, "Harbour.bank", &bank), eSoundBackend_Ok);
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(mpSystem->FindEvent("event:/Doors/Beep"));
    ASSERT_NE(instance, nullptr);
    mpSystem->AdvanceClock(0.1);  // silence before the start
    // The capture is interleaved stereo, so half its size is the frame count. It has to be taken
    // before Start to mark where the tone may begin.
    const size_t startFrame = mpSystem->GetCapture().size() / 2;
    ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
    mpSystem->AdvanceClock(0.4);
    const std::vector<float>& capture = mpSystem->GetCapture();
    std::vector<float> before(capture.begin(), capture.begin() + static_cast<std::ptrdiff_t>(startFrame * 2));
    // SIZE_MAX means no onset was found. Checking the lead-in alone separates sound that was there
    // too early from a late start.
    EXPECT_EQ(LoopbackTest::Onset(before), SIZE_MAX);
    const size_t onset = LoopbackTest::Onset(capture);
    ASSERT_NE(onset, SIZE_MAX);
    EXPECT_GE(onset, startFrame);
    EXPECT_LT(onset, startFrame + 1024);  // one render block
    // The 1000 Hz tone plays for its 0.25 s and then ends.
    EXPECT_GT(LoopbackTest::Rms(capture, startFrame + 2400, 4800), 0.1);
    // At 48000 Hz the first window covers 50 to 150 ms after the start, inside the tone of 12000
    // frames. This one covers 300 to 400 ms, after its end and just within the 0.4 s rendered.
    EXPECT_LT(LoopbackTest::Rms(capture, startFrame + 14400, 4800), 1e-4);
}

// An automated parameter drives what is heard: "Level" 0..1 takes the volume from 0 to 1.
TEST_F(SoundBankLoad, AutomatedParametersDriveTheEventsVolume) {
    SoundBackendBank* bank = nullptr;
    ASSERT_EQ(LoadBuilt("sound hum = tone 440 1.0\n"
                        "event {00000009-0000-0000-0000-000000000001} event:/Hum\n"
                        "    sound hum\n"
                        "    loop\n"
                        "    parameter Level 0 1 1\n"
                        "    automate Level volume 0 1\n",
                        "Level.bank", &bank),
              eSoundBackend_Ok);
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(mpSystem->FindEvent("event:/Hum"));
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
    // Level starts at its default of 1, which maps to full volume. Later levels are divided by
    // this one, so the tone's own amplitude drops out of the comparison.
    const double full = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    ASSERT_GT(full, 0.1);
    const struct {
        float mLevel;
        double mRatio;
    } cases[] = {{0.5f, 0.5}, {0.25f, 0.25}, {7.0f, 1.0}, {0.0f, 0.0}};
    for (const auto& c : cases) {
        ASSERT_EQ(instance->SetParameterValue("Level", c.mLevel), eSoundBackend_Ok);
        EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.1) / full, c.mRatio, 0.02) << c.mLevel;
    }
    // The instance's own volume multiplies with it.
    instance->SetParameterValue("Level", 0.5f);
    instance->SetVolume(0.5f);
    // 0.5 from the automation times 0.5 from the instance gives 0.25; if one replaced the other,
    // the ratio would be 0.5.
    EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.1) / full, 0.25, 0.02);
}

TEST_F(SoundBankLoad, RefusesBanksOfOtherEnginesAndDamagedOnesWithOneLine) {
    HandBytes other;
    other.Raw({'R', 'I', 'F', 'F', 100, 0, 0, 0, 'F', 'E', 'V', ' ', 0, 0, 0, 0});
    LoopbackTest::MemoryFiles::Files()["Other.bank"] = other.mBytes;
    std::vector<uint8_t> damaged = HandWrittenBank();
    // 100 bytes end 11 bytes into the event's GUID: the magic and the string table are whole, so
    // the bank is recognised as the engine's own and refused for its contents.
    damaged.resize(100);
    LoopbackTest::MemoryFiles::Files()["Damaged.bank"] = damaged;
    LoopbackTest::MemoryFiles::Files()["Text.bank"] = {'h', 'e', 'l', 'l', 'o'};
    const struct {
        const char* mpName;
        SoundBackendResult mResult;
    } cases[] = {{"Other.bank", eSoundBackend_Unsupported},
                 {"Damaged.bank", eSoundBackend_Format},
                 {"Text.bank", eSoundBackend_Format},
                 {"Missing.bank", eSoundBackend_FileNotFound}};
    for (const auto& c : cases) {
        mLog.mLines.clear();
        // Starting from a pointer that is not null shows that Load itself clears the output when
        // it fails.
        SoundBackendBank* bank = reinterpret_cast<SoundBackendBank*>(1);
        EXPECT_EQ(SoundBackendBank::Load(*mpSystem, c.mpName, &bank), c.mResult) << c.mpName;
        EXPECT_EQ(bank, nullptr);
        EXPECT_EQ(mLog.mLines.size(), 1u) << c.mpName;
    }
    EXPECT_EQ(mpSystem->GetBankCount(), 0u);
}

}  // namespace
