/*
 * Tests preload packs from their bytes up to recording and replay. A pack built by hand, word by
 * word, is the reference: Serialize must produce it, Parse must read it back, and damaged copies
 * of it must be refused. The recording tests go through the static pack manager in a fixed order:
 * Create, begin a recording, record uses, Write or EndRecording, Destroy. Replay is observed
 * through console output, because the effects it asks for are not in the cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/params/ParameterBufferSlots.h"
#include "resource/ProbeStream.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/engine/MountedLocationSupport.h"
#include "support/host/TempFolder.h"
#include "core/text/String.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace k3effectpreloadpacktest {

TEST(K3EffectPreloadPack, OneManagerWithItsSwitches) {
    K3EffectPreloadPack::Destroy();  // nothing to destroy
    EXPECT_EQ(K3EffectPreloadPack::Get(), nullptr);
    K3EffectPreloadPack::SetRecordingEnabled(false);  // no manager: ignored
    EXPECT_FALSE(K3EffectPreloadPack::GetRecordingEnabled());

    K3EffectPreloadPack::Create();
    K3EffectPreloadPack* first = K3EffectPreloadPack::Get();
    ASSERT_NE(first, nullptr);
    // A second Create keeps the existing manager, so its switches and any recording in progress
    // are not lost.
    K3EffectPreloadPack::Create();
    EXPECT_EQ(K3EffectPreloadPack::Get(), first);
    EXPECT_FALSE(K3EffectPreloadPack::IsAutoRecordingEnabled());
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    // Permission to record is on from the start, while auto-recording must be switched on.
    EXPECT_TRUE(K3EffectPreloadPack::GetRecordingEnabled());

    K3EffectPreloadPack::SetAutoRecordingEnabled(true);
    K3EffectPreloadPack::SetRecordingEnabled(false);
    EXPECT_TRUE(K3EffectPreloadPack::IsAutoRecordingEnabled());
    EXPECT_FALSE(K3EffectPreloadPack::GetRecordingEnabled());
    K3EffectPreloadPack::Destroy();
    EXPECT_EQ(K3EffectPreloadPack::Get(), nullptr);
    // Both switches live with the manager: auto-recording was on, yet reads as false once the
    // manager is gone.
    EXPECT_FALSE(K3EffectPreloadPack::IsAutoRecordingEnabled());
}

// Little-endian words as a pack holds them.
struct PackBytes {
    std::vector<uint8_t> mBytes;
    PackBytes& W(uint32_t value) {
        for (int i = 0; i < 4; ++i) mBytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // Stores the float's bit pattern, not its converted value: 2.0f is written as the word
    // 0x40000000.
    PackBytes& F(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return W(bits);
    }
};

// Header, one layout {index 7, one attribute, one buffer, vertex-state value 9, stride 24,
// attribute {0, 4, 0, 1, 0, 8}}, then entries for types 40, 3 and 70 at times 0, 2 and 5.
PackBytes HandWrittenPack() {
    PackBytes pack;
    // The header is three words: the magic, the entry count and the layout count.
    pack.W(0x87E10AD3u).W(3).W(1);
    // These 11 words are four fixed ones, one stride for the single buffer and six for the single
    // attribute. Other counts change the record's length, so a reader must take the counts before
    // it can find the next record.
    pack.W(7).W(1).W(1).W(9).W(24).W(0).W(4).W(0).W(1).W(0).W(8);
    // The three words after the material key are the render state a new K3EffectPreloadEntry
    // starts with, as the serialize test leaves them unset. The layout index 0xFFFFFFFF is -1, for
    // an entry without a layout.
    pack.W(40).W(0).W(0).W(0).W(0).W(0x04000058u).W(0xF0u).W(0x80000000u).W(0xFFFFFFFFu).F(0.0f);
    // An entry has ten words: type, two feature words, the material key's low and high words,
    // three render state words, layout index and time. Here the key is 0x100001234 and the index 0
    // picks the pack's only layout.
    pack.W(3).W(0x40).W(0x20).W(0x1234).W(0x1).W(1).W(2).W(3).W(0).F(2.0f);
    pack.W(70).W(0).W(0).W(0).W(0).W(0x04000058u).W(0xF0u).W(0x80000000u).W(0xFFFFFFFFu).F(5.0f);
    return pack;
}

// Builds the same layout as the one in HandWrittenPack. The two must be changed together, or the
// byte comparison and the hash comparison fail.
K3EffectCacheLayoutDesc OneLayout() {
    K3EffectCacheLayoutDesc layout;
    layout.mIndexValue = 7;
    layout.mAttributeCount = 1;
    layout.mBufferCount = 1;
    layout.mVertexStateValue = 9;
    layout.mStrides[0] = 24;
    layout.mAttributes[0] = GFXPlatformAttributeParams{0, 4, 0, 1, 0, 8};
    return layout;
}

TEST(K3EffectPreloadPack, WritesEntriesInTimeOrderAsTheLayoutSays) {
    const K3EffectCacheLayoutDesc layout = OneLayout();
    // The entries are given at times 5, 0 and 2 so that the test fails unless Serialize sorts them
    // by time.
    std::vector<K3EffectPreloadEntry> entries(3);
    entries[0].mEffectType = 70;
    entries[0].mTime = 5.0f;
    entries[1].mEffectType = 40;
    entries[1].mTime = 0.0f;
    entries[2].mEffectType = 3;
    entries[2].mTime = 2.0f;
    entries[2].mFeatures[0] = 0x40;
    entries[2].mFeatures[1] = 0x20;
    entries[2].mMaterialKey = 0x100001234ull;
    entries[2].mRenderState[0] = 1;
    entries[2].mRenderState[1] = 2;
    entries[2].mRenderState[2] = 3;
    entries[2].mpLayout = &layout;
    // The layout record is not passed in: Serialize collects it from the entry that points to it.
    EXPECT_EQ(K3EffectPreloadPack::Serialize(entries), HandWrittenPack().mBytes);

    K3EffectPreloadPackContents read;
    const std::vector<uint8_t> bytes = HandWrittenPack().mBytes;
    ASSERT_TRUE(K3EffectPreloadPack::Parse(bytes.data(), bytes.size(), "harbour", &read));
    ASSERT_EQ(read.mLayouts.size(), 1u);
    EXPECT_EQ(read.mLayouts[0].Hash(), layout.Hash());
    ASSERT_EQ(read.mEntries.size(), 3u);
    EXPECT_EQ(read.mEntries[1].mEffectType, 3);
    EXPECT_EQ(read.mEntries[1].mMaterialKey, 0x100001234ull);
    // Parsed entries point into the mLayouts vector of the same contents, so they are usable only
    // while that vector lives and is not reallocated.
    EXPECT_EQ(read.mEntries[1].mpLayout, &read.mLayouts[0]);
    EXPECT_EQ(read.mEntries[0].mpLayout, nullptr);
    EXPECT_EQ(read.mEntries[2].mTime, 5.0f);
    EXPECT_EQ(K3EffectPreloadPack::Serialize(read.mEntries), bytes);  // and back
}

TEST(K3EffectPreloadPack, RefusesDamagedPacks) {
    struct Case {
        const char* mpWhy;
        std::vector<uint8_t> mBytes;
        const char* mpMessage;
    };
    // Replaces one word in a fresh copy of the good pack, so a case fails for that word alone. The
    // index counts words from the start: 4 is the attribute count and 5 the buffer count.
    auto withWord = [](size_t word, uint32_t value) {
        PackBytes pack = HandWrittenPack();
        for (int i = 0; i < 4; ++i) pack.mBytes[word * 4 + size_t(i)] = uint8_t(value >> (8 * i));
        return pack.mBytes;
    };
    std::vector<uint8_t> cutEntry = HandWrittenPack().mBytes;
    // Cutting 3 bytes leaves the last entry incomplete, so the bytes hold two whole entries
    // against a count of 3.
    cutEntry.resize(cutEntry.size() - 3);
    std::vector<uint8_t> cutLayout = HandWrittenPack().mBytes;
    // 36 bytes are the header and six of the layout's 11 words. The expected message is about the
    // layout, although the three entries are absent too, so layouts must be checked first.
    cutLayout.resize(12 + 24);  // the layout's words up to its first attribute word
    const size_t entry0 = 3 + 11;  // words before the first entry
    const Case cases[] = {
        {"another magic", withWord(0, 0x87E10AD4u), "not a preload pack"},
        {"33 attributes", withWord(4, 33), "more than 32 attributes"},
        {"17 buffers", withWord(5, 17), "more than 16 buffers"},
        {"a layout index past the layouts", withWord(entry0 + 8, 1), "a layout the pack does not hold"},
        {"a negative layout index other than -1", withWord(entry0 + 8, 0xFFFFFFFEu), "a layout the pack does not hold"},
        {"effect type 129", withWord(entry0, 129), "effect type of 129 or more"},
        {"more entries than bytes", withWord(1, 0x10000000u), "more entries than its bytes"},
        {"more layouts than bytes", withWord(2, 0x10000000u), "more layouts than its bytes"},
        {"a cut entry", cutEntry, "more entries than its bytes"},
        {"a cut layout", cutLayout, "a layout record is cut short"},
        {"an empty file", {}, "not a preload pack"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        K3EffectPreloadPackContents read;
        // The one entry put in beforehand shows whether a failed Parse has touched its output.
        read.mEntries.resize(1);
        EXPECT_FALSE(K3EffectPreloadPack::Parse(c.mBytes.data(), c.mBytes.size(), "cove.k3fxpreloadpack", &read))
            << c.mpWhy;
        EXPECT_TRUE(console.Contains("'cove.k3fxpreloadpack'")) << c.mpWhy;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpWhy;
        EXPECT_EQ(read.mEntries.size(), 1u) << c.mpWhy;  // nothing of the pack is taken
    }
}

TEST(K3EffectPreloadPack, RecordingKeepsTheFirstUseAndWritesWhenChanged) {
    const uint32_t state[3] = {1, 2, 3};
    K3EffectPreloadPack::RecordEffectUse(40, 0, 0, 0, state, nullptr, 1.0f);  // no pack: nothing
    K3EffectPreloadPack::Create();
    Ptr<DataStream> stream = DataStreamMemory::CreateNamed(Symbol("harbour.k3fxpreloadpack"));
    ASSERT_TRUE(stream);
    K3EffectPreloadPack::SetRecordingEnabled(false);
    // With the switch off a recording cannot start, even with a manager and a valid stream.
    EXPECT_FALSE(K3EffectPreloadPack::BeginRecordingTo(stream));
    K3EffectPreloadPack::SetRecordingEnabled(true);
    ASSERT_TRUE(K3EffectPreloadPack::BeginRecordingTo(stream));
    EXPECT_TRUE(K3EffectPreloadPack::IsRecording());
    EXPECT_TRUE(K3EffectPreloadPack::BeginRecordingTo(stream));  // already recording

    // Times are stored relative to the first recorded use: 10.0 becomes 0, and 12.5 below becomes
    // 2.5.
    K3EffectPreloadPack::RecordEffectUse(40, 0, 0, 0, state, nullptr, 10.0f);  // the clock starts: time 0
    K3EffectPreloadPack::RecordEffectUse(3, 0x40, 0x1, 5, state, nullptr, 12.5f);
    EXPECT_TRUE(K3EffectPreloadPack::IsDirty());
    K3EffectPreloadPack::Write();
    EXPECT_FALSE(K3EffectPreloadPack::IsDirty());
    // The same use at 20.0 finds its entry already there, so the earlier time is kept and the pack
    // stays unchanged.
    K3EffectPreloadPack::RecordEffectUse(40, 0, 0, 0, state, nullptr, 20.0f);  // a later use changes nothing
    EXPECT_FALSE(K3EffectPreloadPack::IsDirty());
    EXPECT_EQ(K3EffectPreloadPack::GetEntryCount(), 2);

    K3EffectPreloadPackContents read;
    ASSERT_TRUE(engineeffects::ReadPack(*stream, "harbour", &read));
    ASSERT_EQ(read.mEntries.size(), 2u);
    EXPECT_EQ(read.mEntries[0].mEffectType, 40);
    EXPECT_EQ(read.mEntries[0].mTime, 0.0f);
    EXPECT_EQ(read.mEntries[1].mEffectType, 3);
    EXPECT_EQ(read.mEntries[1].mTime, 2.5f);
    // Feature bits: the program's in the low bits, the variant key from bit 37.
    EXPECT_EQ(read.mEntries[1].mFeatures[0], 0x40u);
    // The variant key 0x1 is shifted to bit 37 of the 64 feature bits, which is bit 5 of the high
    // word: 1 << (37 - 32) = 0x20.
    EXPECT_EQ(read.mEntries[1].mFeatures[1], 0x20u);
    EXPECT_EQ(read.mEntries[1].mRenderState[2], 3u);

    // Ending the recording also drops the entries, so a later one starts empty.
    K3EffectPreloadPack::EndRecording();
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    EXPECT_EQ(K3EffectPreloadPack::GetEntryCount(), 0);
    K3EffectPreloadPack::Destroy();
}

// A write the stream refuses says nothing and is not tried again each frame: the next change
// writes the whole pack.
TEST(K3EffectPreloadPack, AFailedWriteWaitsForTheNextChange) {
    K3EffectPreloadPack::Create();
    Ptr<DataStream> holder;
    // The raw pointer is for making writes fail and counting them, while the pack is given the
    // stream through holder.
    ProbeStream* stream = ProbeStream::Make({}, holder);
    ASSERT_TRUE(K3EffectPreloadPack::BeginRecordingTo(holder));
    const uint32_t state[3] = {1, 2, 3};
    K3EffectPreloadPack::RecordEffectUse(40, 0, 0, 0, state, nullptr, 1.0f);
    stream->mbFailWrites = true;
    {
        ConsoleCapture console;
        K3EffectPreloadPack::Write();
        // The second call must not reach the stream: the failed attempt has already cleared the
        // dirty flag, so the write count stays at 1.
        K3EffectPreloadPack::Write();
        EXPECT_EQ(console.GetLineCount(), 0u);
    }
    EXPECT_FALSE(K3EffectPreloadPack::IsDirty());
    EXPECT_EQ(stream->mWrites.load(), 1);
    stream->mbFailWrites = false;
    K3EffectPreloadPack::RecordEffectUse(3, 0, 0, 0, state, nullptr, 2.0f);
    K3EffectPreloadPack::Write();
    EXPECT_EQ(stream->mWrites.load(), 2);
    // The header's three words and both entries, including the one whose write failed. There are
    // no layout bytes, as both uses were recorded with a null layout.
    EXPECT_EQ(stream->Bytes().size(), 3 * 4 + 2 * K3EffectPreloadPack::kEntryBytes);
    K3EffectPreloadPack::EndRecording();
    K3EffectPreloadPack::Destroy();
}

// Without the effects in the cache every preload is reported missing, so the console shows
// what was asked for: the tool-only feature bit 0 is dropped. Nothing is critical without a
// frame; a refused pack replays nothing.
TEST(K3EffectPreloadPack, ReplayAsksTheCacheForEveryEntry) {
    K3EffectTypes::Build();
    K3EffectParameterTables::Initialize();
    K3EffectCache::Initialize();
    PackBytes pack = HandWrittenPack();
    // The second entry starts at word 24, after 3 header words, 11 layout words and the 10 words
    // of the first entry.
    const size_t entry1 = 3 + 11 + 10;
    // Changes the low feature word from 0x40 to 0x41, which sets bit 0.
    for (int i = 0; i < 4; ++i) pack.mBytes[(entry1 + 1) * 4 + size_t(i)] = uint8_t(0x41u >> (8 * i));
    char asked[128], withBit0[128];
    // The two feature words are joined into one 64-bit value, the second word on top. The first
    // name is the one expected after bit 0 is dropped, the second the one that must not appear.
    K3EffectTypes::BuildEffectName(asked, sizeof(asked), 3, 0x40 | uint64_t(0x20) << 32, -1, 0x100001234ull, false, "");
    K3EffectTypes::BuildEffectName(withBit0, sizeof(withBit0), 3, 0x41 | uint64_t(0x20) << 32, -1, 0x100001234ull, false,
                                   "");
    {
        ConsoleCapture console;
        // Replay starts at time 1.5, yet all three entries are asked for, including the one
        // recorded at time 0.
        EXPECT_TRUE(K3EffectPreloadPack::Replay(pack.mBytes.data(), pack.mBytes.size(), "harbour", 1.5f, 0,
                                                K3EffectPreloadPack::kCriticalWindow, 10.0f, nullptr));
        EXPECT_TRUE(console.Contains("Preloading 3 in pack \"harbour\" at time 1.500000 and priority NORMAL"));
        EXPECT_EQ(console.CountContaining("*** Trying to preload missing effect"), 3);
        EXPECT_TRUE(console.Contains((std::string("missing effect \"") + asked + "\"").c_str()));
        // The two names must differ, or the check that follows would contradict the one before.
        EXPECT_STRNE(asked, withBit0);  // the bit shows in the name ("_TOOL")
        EXPECT_FALSE(console.Contains((std::string("missing effect \"") + withBit0 + "\"").c_str()));
    }
    {
        ConsoleCapture console;
        // Flipping one bit spoils the magic, so the pack is refused before the "Preloading" line
        // is printed.
        pack.mBytes[0] ^= 1;
        EXPECT_FALSE(K3EffectPreloadPack::Replay(pack.mBytes.data(), pack.mBytes.size(), "harbour", 0.0f, -1, 0.0f,
                                                 0.0f, nullptr));
        EXPECT_FALSE(console.Contains("Preloading"));
    }
    // The priorities are -1, 0 and 1, with 0 shown as NORMAL in the replay message; a value
    // outside them gives "Unknown" instead of failing.
    EXPECT_STREQ(K3EffectPreloadPack::GetPriorityName(-1), "LOW");
    EXPECT_STREQ(K3EffectPreloadPack::GetPriorityName(1), "CRITICAL");
    EXPECT_STREQ(K3EffectPreloadPack::GetPriorityName(7), "Unknown");
    K3EffectCache::Shutdown();
}

// A scene's pack is recorded in "<User>/" as "<scene>.k3fxpreloadpack" while auto-recording
// is on; a scene name that would leave the location makes no file.
TEST(K3EffectPreloadPack, SceneRecordingInTheUserLocation) {
    TempFolder folder("preload-packs");
    Ptr<ResourceConcreteLocation> user =
        ResourceConcreteLocation_Directory::Create(Symbol("<User>/"), String((folder.GetPath() + "/").c_str()), false);
    ASSERT_TRUE(user);
    K3EffectPreloadPack::Create();
    // BeginSceneRecording needs auto-recording, not just the permission to record that is on by
    // default.
    EXPECT_FALSE(K3EffectPreloadPack::BeginSceneRecording(String("harbour.scene")));  // auto-recording off
    K3EffectPreloadPack::SetAutoRecordingEnabled(true);
    EXPECT_FALSE(K3EffectPreloadPack::PreloadForScene(String("harbour.scene"), 0.0f));  // being recorded instead
    {
        ConsoleCapture console;
        ASSERT_TRUE(K3EffectPreloadPack::BeginSceneRecording(String("harbour.scene")));
        EXPECT_TRUE(console.Contains("Recording shader preloads for scene \"harbour.scene\"..."));
    }
    const uint32_t state[3] = {1, 2, 3};
    K3EffectPreloadPack::RecordEffectUse(40, 0, 0, 0, state, nullptr, 3.0f);
    // Write is not called here, so EndRecording itself must write the pending entry before
    // dropping it.
    K3EffectPreloadPack::EndRecording();
    std::ifstream file(folder.GetPath() + "/harbour.k3fxpreloadpack", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. Binary mode above stops line-ending conversion from changing the bytes.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    K3EffectPreloadPackContents read;
    ASSERT_TRUE(K3EffectPreloadPack::Parse(bytes.data(), bytes.size(), "harbour", &read));
    ASSERT_EQ(read.mEntries.size(), 1u);
    EXPECT_EQ(read.mEntries[0].mEffectType, 40);
    {
        ConsoleCapture console;
        // The "../" would lead out of the user folder. The call must fail and also leave no
        // recording running.
        EXPECT_FALSE(K3EffectPreloadPack::BeginSceneRecording(String("../escape")));
        EXPECT_TRUE(console.Contains("FAILED to record shader preloads for scene \"../escape\", unable to create file"));
        EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    }
    K3EffectPreloadPack::Destroy();
    FreeMountedLocation(&user);
}

// A slot's index is its bit number, and -1 marks it unused. Slots 0 and 2 therefore give 1 + 4 =
// 5.
TEST(ParameterBufferSlots, UsedSlotsSetTheirBitsOnly) {
    int32_t slots[kParameterBufferSlotCount];
    for (int32_t& slot : slots)
        slot = -1;
    slots[0] = 0;  // an offset of 0 is a used slot
    slots[2] = 64;
    uint32_t mask[1] = {0};
    ParameterBufferSlotsToMask(slots, mask);
    EXPECT_EQ(mask[0], 0x5u);

    slots[28] = 128;
    uint32_t kept[1] = {0x80000000u};  // bits of unused slots are left as they are
    ParameterBufferSlotsToMask(slots, kept);
    // The old bit 31 remains beside 0x10000000 for slot 28 and 0x5 for slots 0 and 2. A caller who
    // wants only the current slots must clear the mask first.
    EXPECT_EQ(kept[0], 0x80000000u | 0x10000005u);
}

}  // namespace k3effectpreloadpacktest
