/*
 * Pins down the bytes in which the sound types are stored. A layout test fills an object, writes
 * it, compares the result with bytes built by hand, and then reads those hand-built bytes into a
 * fresh object, so writer and reader are each held to the layout. A block starts with a 32-bit
 * length that counts itself, symbols are stored as their 64-bit CRC, and handles as the name of
 * their object alone. Damaged or shortened copies of the same bytes check that reading fails
 * cleanly. Further tests cover the lookup of sound banks and the members that type descriptions
 * list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/handles/FileName.h"
#include "sound/SoundTypes.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"
#include "sound/modules/VoiceSpeaker.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/host/TempFolder.h"

namespace sound_layout_test {

using namespace layouttest;

namespace {

class SoundLayout : public StoredLayoutTest {
protected:
    // The base set-up comes first, since the description is asked for in the environment it
    // prepares.
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<SoundBusSnapshot::Snapshot>();
    }
};

}  // namespace

TEST_F(SoundLayout, SnapshotStoresItsFadeTimeFirst) {
    SoundBusSnapshot::Snapshot snapshot;
    snapshot.mfFadeTime = 0.5f;
    snapshot.mBusVolumes[Symbol("music")] = 0.25f;
    const StreamImage image = WriteImage(snapshot);
    // The block length is 20: its own 4 bytes, 4 for the pair count, 8 for the key and 4 for the
    // volume. With the fade time in front, which has no block, the whole is 24 bytes.
    const Bytes expected = ByteWriter()
                               .F32(0.5f)                                  // mfFadeTime
                               .I32(4 + 4 + 8 + 4).I32(1)                  // mBusVolumes: block, pairs
                               .U64(Symbol("music").GetCRC()).F32(0.25f)   // key, value
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    SoundBusSnapshot::Snapshot read;
    // The reader gets the expected bytes, not the written ones, so an error made alike in writing
    // and reading cannot hide.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mfFadeTime, 0.5f);
    EXPECT_TRUE(MetaEqual(read.mBusVolumes, snapshot.mBusVolumes));
    { // A pair count beyond the data.
        Bytes main = expected;
        // Offset 8 is the first byte of the pair count, after four bytes of fade time and four of
        // block length. The count now promises far more pairs than the single one that follows.
        main[8] = 0x7F;
        ConsoleCapture console;
        SoundBusSnapshot::Snapshot bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        // The announced count is refused as a whole: not even the one pair that is present ends up
        // in the map.
        EXPECT_TRUE(bad.mBusVolumes.empty());
    }
}

TEST_F(SoundLayout, SuitesHoldSnapshotHandlesByName) {
    SoundBusSnapshot::SnapshotSuite suite;
    String name("quiet");
    // Setting a handle from text adds the extension of its type, so "quiet" becomes
    // "quiet.bussnapshot". The index operator has already made the empty map entry that the
    // operation fills.
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &suite.mSnapshotMap[Symbol("night")],
                                GetTypeDescription<Handle<SoundBusSnapshot::Snapshot>>(), nullptr, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(suite.mSnapshotMap[Symbol("night")].GetObjectName(), Symbol("quiet.bussnapshot"));
    const StreamImage image = WriteImage(suite);
    // The length is 24: 4 for itself, 4 for the count, 8 for the key and 8 for the handle. The
    // snapshot's own contents are not part of the suite.
    const Bytes expected = ByteWriter()
                               .I32(4 + 4 + 8 + 8).I32(1)                       // mSnapshotMap: block, pairs
                               .U64(Symbol("night").GetCRC())                   // the key
                               .U64(Symbol("quiet.bussnapshot").GetCRC())       // the handle: its name alone
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    SoundBusSnapshot::SnapshotSuite read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(read.mSnapshotMap, suite.mSnapshotMap));
    // A copied suite must carry the handles too, not only one that was read from a stream.
    SoundBusSnapshot::SnapshotSuite copy(read);
    EXPECT_TRUE(MetaEqual(copy.mSnapshotMap, suite.mSnapshotMap));
}

TEST_F(SoundLayout, ReverbDefinitionsAndPresets) {
    // Only two members are changed, so the remaining values in the expected bytes are the defaults
    // of a new definition.
    SoundReverbDefinition reverb;
    reverb.mbEnabled = true;
    reverb.mfDensity = 42.0f;
    const StreamImage image = WriteImage(reverb);
    ByteWriter expected;
    // A bool is stored as the character '1', not as a byte of value 1.
    expected.U8('1');
    // Thirteen floats follow without padding, 1 + 13 * 4 = 53 bytes in total. The changed density
    // comes last; a default that changes or a member that moves breaks this list.
    for (float value : {-10.0f, -1.0f, 0.0f, 1.49f, 0.83f, -26.02f, 0.007f, 2.0f, 0.011f, 5000.0f, 250.0f, 100.0f, 42.0f})
        expected.F32(value);
    EXPECT_EQ(image.mMain, expected.Get());
    SoundReverbDefinition read;
    ASSERT_EQ(ReadBytes(read, image.With(expected.Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mfDensity, 42.0f);
    EXPECT_TRUE(read.mbEnabled);
    EXPECT_STREQ(GetTypeDescription<SoundReverbDefinition>()->mpExt, "reverb");
    SoundReverbPreset preset;
    preset.mPreset = 6;
    // A preset is its number alone, four bytes without a block.
    EXPECT_EQ(WriteImage(preset).mMain, ByteWriter().I32(6).Get());
    // The interface has a description but no objects of its own, so creating one gives null.
    EXPECT_EQ(GetTypeDescription<SoundReverbInterface>()->CreateObject(), nullptr);
}

TEST_F(SoundLayout, BanksAreFoundNotRead) {
    TempFolder folder("banks");
    ASSERT_TRUE(folder.IsValid());
    // The text is no valid bank, so a load that looked inside would have nothing to work with. The
    // temporary stream closes at the end of this statement, before the directory is set up.
    std::ofstream(folder.File("music.bank"), std::ios::binary) << "not read";
    // Locations only count their references: this one outlives every request below.
    ResourceConcreteLocation_Directory directory(Symbol("<Banks>/"), String(folder.GetPath().c_str()));
    Ptr<ResourceConcreteLocation> location(&directory);
    MetaClassDescription* type = GetTypeDescription<SoundEventBankDummy>();
    // Compared with the whole mask, so both flag bits must be set; one alone does not pass.
    EXPECT_EQ(type->GetFlags() & 0x6000000u, 0x6000000u);

    MetaLoadRequest load;
    load.mKind = MetaLoadRequest::eLoadRequest_Load;
    load.mName = Symbol("music.bank");
    load.mpLocation = location;
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &load), eMetaOp_Succeed);
    EXPECT_TRUE(load.mbExists);
    // Zero bytes, although the file has eight: the object gets its name and location from the
    // request, and the contents stay untouched.
    EXPECT_EQ(load.mByteCount, 0);
    auto* bank = static_cast<SoundEventBankDummy*>(load.mpObject);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->mName, Symbol("music.bank"));
    EXPECT_EQ(bank->mpLocation.Get(), location.Get());
    type->DeleteObject(bank);

    // A probe only asks whether the resource is there. For a missing bank the operation itself
    // succeeds and the answer is in mbExists, while the load of the same name below fails and
    // leaves no object.
    MetaLoadRequest probe;
    probe.mKind = MetaLoadRequest::eLoadRequest_Probe;
    probe.mName = Symbol("missing.bank");
    probe.mpLocation = location;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &probe), eMetaOp_Succeed);
    EXPECT_FALSE(probe.mbExists);
    MetaLoadRequest missing;
    missing.mKind = MetaLoadRequest::eLoadRequest_Load;
    missing.mName = Symbol("missing.bank");
    missing.mpLocation = location;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, type, nullptr, &missing), eMetaOp_Fail);
    EXPECT_EQ(missing.mpObject, nullptr);

    int32_t answer = 0;
    EXPECT_EQ(Meta_RunOperation(69, bank, type, nullptr, &answer), eMetaOp_Succeed);
    EXPECT_EQ(answer, 1);
}

TEST_F(SoundLayout, BankFileNamesAreStoredByName) {
    DCArray<FileName<SoundEventBankDummy>> banks;
    FileName<SoundEventBankDummy>* added = banks.AddElement();
    EXPECT_TRUE(added->mFileName.IsEmpty());
    // The file type comes from the template argument when the element is made, before anything is
    // assigned.
    EXPECT_EQ(added->mpFileType, GetTypeDescription<SoundEventBankDummy>());
    added->mFileName = Symbol("music.bank");
    const StreamImage image = WriteImage(banks);
    // The array is the outermost object here and starts directly with its count. The base class
    // block is 12 bytes, 4 for its length and 8 for the name, which makes 16 in total.
    const Bytes expected = ByteWriter()
                               .I32(1)                                      // the count
                               .I32(12).U64(Symbol("music.bank").GetCRC())  // Baseclass_FileNameBase: mFileName
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    DCArray<FileName<SoundEventBankDummy>> read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(read[0].mFileName, Symbol("music.bank"));
    // The bytes hold no file type, so it must have been set by construction again and not by
    // reading.
    EXPECT_EQ(read[0].mpFileType, GetTypeDescription<SoundEventBankDummy>());
    EXPECT_TRUE(MetaEqual(read, banks));
}

}  // namespace sound_layout_test

namespace sound_layout_test {

TEST_F(SoundLayout, AmbiencesListTheirEventsMemberByMember) {
    MetaClassDescription* type = GetTypeDescription<SoundAmbience::AmbienceDefinition>();
    // The extension has to lead back to the same description, not merely to one of the same shape.
    EXPECT_EQ(MetaClassDescription::FindByExtension("ambience"), type);
    EXPECT_EQ(MemberNames(type), std::vector<String>{"mEvents"});
    // The order of this list matters as well: it is the order in which the members are stored
    // below.
    EXPECT_EQ(MemberNames(GetTypeDescription<SoundAmbience::EventContext>()),
              (std::vector<String>{"mEventname", "mPlayChance", "mSilentTimeRange", "mPlayTimeRange", "mVolumeRangedB",
                                   "mVolumeFadeTimeRange"}));
    { // A new event plays at 100 percent, silent and playing for 10 to 15 seconds.
      // The event is built in raw storage through its description, so the defaults tested are
      // those that generic code gets when it constructs by type. Nothing destroys such an object
      // by itself, hence the DestroyObject at the end of the block.
      alignas(16) unsigned char storage[sizeof(SoundAmbience::EventContext)];
      GetTypeDescription<SoundAmbience::EventContext>()->ConstructObject(storage);
      auto* context = reinterpret_cast<SoundAmbience::EventContext*>(storage);
      EXPECT_EQ(context->mPlayChance, 100.0f);
      EXPECT_EQ(context->mSilentTimeRange.min, 10.0f);
      EXPECT_EQ(context->mPlayTimeRange.max, 15.0f);
      EXPECT_EQ(context->mVolumeRangedB.min, 0.0f);
      EXPECT_TRUE(context->mEventname.mEventGuid.IsEmpty());
      GetTypeDescription<SoundAmbience::EventContext>()->DestroyObject(storage); }

    SoundAmbience::AmbienceDefinition definition;
    SoundAmbience::EventContext* rain = definition.mEvents.AddElement();
    rain->mEventname.mEventGuid = Symbol("rain");
    rain->mPlayChance = 50.0f;
    rain->mSilentTimeRange = {1.0f, 2.0f};
    rain->mPlayTimeRange = {3.0f, 4.0f};
    rain->mVolumeRangedB = {-6.0f, 0.0f};
    rain->mVolumeFadeTimeRange = {0.5f, 0.5f};
    // One event takes 52 bytes: 16 for its name, 4 for the play chance and 4 * 8 for the ranges.
    // The name's 16 are a length of 4 around its base's block of 12, which is a length of 4 and a
    // CRC of 8. The ranges are plain pairs of floats without blocks.
    const Bytes expected = ByteWriter()
                               .I32(4 + 4 + 52).I32(1)                        // mEvents: block, count
                               .I32(16).I32(12).U64(Symbol("rain").GetCRC())  // mEventname: its base's block
                               .F32(50.0f)                                    // mPlayChance
                               .F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f)       // silent, play ranges
                               .F32(-6.0f).F32(0.0f).F32(0.5f).F32(0.5f)      // volume, fade ranges
                               .Get();
    const StreamImage image = WriteImage(definition);
    EXPECT_EQ(image.mMain, expected);
    SoundAmbience::AmbienceDefinition read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mEvents.GetSize(), 1);
    EXPECT_EQ(read.mEvents[0].mEventname.mEventGuid, Symbol("rain"));
    EXPECT_EQ(read.mEvents[0].mPlayChance, 50.0f);
    EXPECT_EQ(read.mEvents[0].mPlayTimeRange.min, 3.0f);
    EXPECT_EQ(read.mEvents[0].mVolumeFadeTimeRange.max, 0.5f);
    { // Cut short inside the event: a failure, never a crash.
      ConsoleCapture console;
      SoundAmbience::AmbienceDefinition bad;
      // Six bytes less leaves the last range with 2 of its 8 bytes, so the event starts well and
      // ends inside a float.
      EXPECT_NE(ReadBytes(bad, image.Truncated(expected.size() - 6)), eMetaOp_Succeed); }
}

TEST_F(SoundLayout, FootstepBanksStoreTheirTwoListsAndNotTheirPlaces) {
    FootSteps::FootstepBank bank;
    Handle<SoundData> step, grass;
    step.SetObject(Symbol("step1.wav"));
    grass.SetObject(Symbol("grass1.wav"));
    bank.mSounds.AddElement(step);
    SoundFootsteps::EnumMaterial material;
    material.mVal = 6;
    // Filled as a map of its own and handed to the bank in one call.
    FootSteps::MaterialSounds materials;
    materials[material].AddElement(grass);
    bank.SetMaterialSounds(materials);
    bank.mDefaultIndex = 3;  // in memory only
    // The inner 12 bytes of the second block are a sound count of 4 and one handle of 8; with
    // length, pair count and key the block comes to 24. The default index has no bytes here.
    const Bytes expected = ByteWriter()
                               .I32(4 + 4 + 8).I32(1).U64(Symbol("step1.wav").GetCRC())  // mSounds
                               .I32(4 + 4 + 4 + 12).I32(1)        // mMaterialFootsteps: block, pairs
                               .I32(6)                            // "Grass": a map's keys have no block
                               .I32(1).U64(Symbol("grass1.wav").GetCRC())  // nor its values
                               .Get();
    const StreamImage image = WriteImage(bank);
    EXPECT_EQ(image.mMain, expected);
    FootSteps::FootstepBank read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mSounds.GetSize(), 1);
    EXPECT_EQ(read.mSounds[0].GetObjectName(), Symbol("step1.wav"));
    // Checked with count before the index operator is used, because that operator would insert an
    // empty entry for a missing key.
    ASSERT_EQ(read.mMaterialFootsteps.count(material), 1u);
    EXPECT_EQ(read.mMaterialFootsteps[material][0].GetObjectName(), Symbol("grass1.wav"));
    // The 3 set in memory was not written, so a bank that is read has the default again.
    EXPECT_EQ(read.mDefaultIndex, 0);
}

// The modules of agents that describe a member name their agent (a shared pointer, never
// stored); the event-based footsteps describe none.
TEST_F(SoundLayout, AgentModulesDescribeTheirAgent) {
    // The expected names in order; an empty list stands for a type that describes no member.
    const struct {
        MetaClassDescription* mpType;
        std::vector<std::string> mMembers;
    } cases[] = {{GetTypeDescription<VoiceSpeaker>(), {"mpAgent"}},
                 {GetTypeDescription<FootSteps>(), {"mpAgent"}},
                 {GetTypeDescription<Footsteps2>(), {}}};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // Follows the description's linked list of members. A type without members has a null
        // head, and its list of names stays empty.
        for (const MetaMemberRecord* m = c.mpType->mpFirstMember; m != nullptr; m = m->mpNextMember) {
            names.push_back(m->mpName);
            // The agent is described as a general counted pointer, not as a pointer to its own
            // class.
            EXPECT_EQ(m->mpMemberDesc, GetTypeDescription<Ptr<PtrBase>>()) << m->mpName;
        }
        EXPECT_EQ(names, c.mMembers) << c.mpType->mpTypeInfoName;
    }
}

// The event-based bank: its default event, then its events by material.
TEST_F(SoundLayout, EventFootstepBanksStoreTheirDefaultEventThenTheirMaterialEvents) {
    Footsteps2::FootstepBank bank;
    bank.mEventName.mEventGuid = Symbol("step");
    SoundFootsteps::EnumMaterial gravel;
    gravel.mVal = 3;
    bank.mMaterialMap[gravel].mEventGuid = Symbol("crunch");
    // The same event type takes 16 bytes as a member but 12 as a map value: the member has a
    // length around its base's block, while the map value has the base's block alone. The map's
    // length is 4 + 4 + 4 + 12 = 24.
    const Bytes expected = ByteWriter()
                               .I32(16).I32(12).U64(Symbol("step").GetCRC())  // mEventName: its base's block
                               .I32(4 + 4 + 4 + 12).I32(1)                  // mMaterialMap: block, pairs
                               .I32(3)                                      // the key, no block
                               .I32(12).U64(Symbol("crunch").GetCRC())      // the event: its base's block
                               .Get();
    const StreamImage image = WriteImage(bank);
    EXPECT_EQ(image.mMain, expected);
    Footsteps2::FootstepBank read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mEventName.mEventGuid, Symbol("step"));
    ASSERT_EQ(read.mMaterialMap.count(gravel), 1u);
    EXPECT_EQ(read.mMaterialMap[gravel].mEventGuid, Symbol("crunch"));
    { // Cut short inside the map: a failure, never a crash.
      ConsoleCapture console;
      Footsteps2::FootstepBank bad;
      // The last four bytes are half of the event's CRC, so key and block length still read well
      // and the failure comes in the value.
      EXPECT_NE(ReadBytes(bad, image.Truncated(expected.size() - 4)), eMetaOp_Succeed); }
}

}  // namespace sound_layout_test
