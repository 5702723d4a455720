// The demo's chore, built by the game-data tool from Game/Data/lighthouse_beam.chore.json,
// read back from the built game-data archive as the game would read it.
#include <gtest/gtest.h>

#include <memory>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/files/PlatformFile.h"
#include "resource/archive/KVArchive2.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/engine/ArchiveServices.h"
#include "support/engine/LayoutTestSupport.h"

// The archive services are started once for the whole suite, while the type set-up below runs
// before each test.
class DemoChore : public layouttest::StoredLayoutTest {
protected:
    // The services an archive read runs on, as the game starts them.
    static void SetUpTestSuite() { ASSERT_TRUE(StartArchiveServices()); }
    static void TearDownTestSuite() { StopArchiveServices(); }
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Chore_RegisterTypes();
        // The returned description is not used; the call is made for its effect of setting up the
        // float curve type, which the chore's curves are stored as.
        GetTypeDescription<KeyframedValue<float>>();
    }
};

TEST_F(DemoChore, ReadsFromTheBuiltArchive) {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file) << PLAYHOST_DEMO_ARCHIVE;
    // Declared before the resource stream, so on leaving the test the stream is let go first and
    // the archive after it.
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
    ASSERT_TRUE(archive);
    Ptr<DataStream> stream = archive->OpenResource(Symbol("lighthouse_beam.chore"));
    ASSERT_TRUE(stream);
    MetaStream meta;
    ASSERT_TRUE(meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams{}));
    Chore chore;
    // Reads the whole chore in one call, between opening the meta stream and closing it. A failure
    // ends the test here, since the checks below would only describe a half-read object.
    ASSERT_EQ(Meta_SerializeFull(&meta, &chore, GetTypeDescription<Chore>()), eMetaOp_Succeed);
    meta.Close();

    EXPECT_EQ(chore.mName, String("lighthouse_beam.chore"));
    EXPECT_EQ(chore.mLength, 6.0f);
    // The length worked out from the content agrees with the stored one: the second block of the
    // sweep, checked below, ends at 6 s.
    EXPECT_EQ(chore.ComputeLength(), 6.0f);
    EXPECT_EQ(chore.mFlags.mFlags, 0x4);
    ASSERT_EQ(chore.GetNumAgents(), 2);
    // Three belong to the lighthouse and one to the harbour camera, as the two agent checks below
    // confirm.
    ASSERT_EQ(chore.GetNumResources(), 4);  // with the lighthouse's blocking resource

    ChoreAgent& lighthouse = *chore.GetAgent(chore.FindAgent(Symbol("lighthouse")));
    ASSERT_EQ(lighthouse.GetNumResources(), 3);
    EXPECT_EQ(lighthouse.GetAgentResource()->mPriority, 5);
    Ptr<ChoreResource> blocking = lighthouse.GetBlockingResource(false);
    ASSERT_TRUE(blocking);
    // Far above the agent resource's priority of 5.
    EXPECT_EQ(blocking->mPriority, 100000);
    EXPECT_EQ(chore.GetAgent(chore.FindAgent(Symbol("harbour_cam")))->GetNumResources(), 1);

    DCArray<int> found;
    ASSERT_TRUE(chore.FindResourcesByName(Symbol("lighthouse_sweep.anm"), found));
    // Indexing the first hit relies on the search having returned true just above.
    const ChoreResource& sweep = *chore.GetResource(found[0]);
    EXPECT_EQ(sweep.mResLength, 3.0f);
    EXPECT_EQ(sweep.GetObjectType(), GetTypeDescription<Animation>());
    // The animation lasts 3 s and the chore 6 s. Block 1 runs from 3 to 6, one full length of the
    // animation, up to the end of the chore.
    ASSERT_EQ(sweep.mBlocks.GetSize(), 2);
    EXPECT_EQ(sweep.mBlocks[1].mStartTime, 3.0f);
    EXPECT_EQ(sweep.mBlocks[1].mEndTime, 6.0f);
    EXPECT_TRUE(sweep.mBlocks[1].mbLoopingBlock);
    // Its "time" and "contribution" curves came with binding.
    EXPECT_NE(sweep.FindControlValue(Symbol("time"), 1), nullptr);
    // The number is the kind of value looked for along with the name: 1 for the time curve, 2 for
    // the contribution and 5 for the agent's own property below.
    EXPECT_NE(sweep.FindControlValue(Symbol("contribution"), 2), nullptr);

    // The lighthouse's own curve, keys as written.
    auto* beam = static_cast<KeyframedValue<float>*>(lighthouse.GetAgentResource()->FindControlValue(Symbol("Beam Intensity"), 5));
    // The cast above is not checked at run time, so the name and kind must select a float curve.
    // Null means no curve matched.
    ASSERT_NE(beam, nullptr);
    // Must hold before samples 1 and 2 are read by index.
    ASSERT_EQ(beam->GetNumSamples(), 4);
    EXPECT_EQ(beam->GetSampleTime(1), 1.5f);
    EXPECT_EQ(beam->GetSampleTangentMode(1), eTangentSmooth);
    EXPECT_EQ(beam->mSamples[2].mValue, 1.0f);
}

// The chore modules' default files, written by the game-data tool from each module's defaults.
TEST_F(DemoChore, TheArchiveHoldsTheInverseKinematicsModuleDefaults) {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file) << PLAYHOST_DEMO_ARCHIVE;
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
    ASSERT_TRUE(archive);
    // One row per module file. A null name states that the key must be missing, not that it goes
    // unchecked.
    struct Case {
        const char* file;
        int keys;
        const char* targetNode;  // "Target Node", when the module has it
        const char* attachAgent; // "Attach Agent", when the module has it
    };
    // The key counts are exact, so an added or dropped default fails its row. The third file has a
    // single key, the attach agent, which leaves no room for a target node or a chain length.
    const Case cases[] = {
        {"module_inversekinematics.prop", 3, "root", nullptr},
        {"module_inversekinematicsattach.prop", 4, "root", "default"},
        {"module_particleinversekinematics.prop", 1, nullptr, "default"},
    };
    for (const Case& c : cases) {
        // The archive is opened once, but each file gets its own stream, meta stream and property
        // set, so no keys carry over from one row to the next.
        Ptr<DataStream> stream = archive->OpenResource(Symbol(c.file));
        ASSERT_TRUE(stream) << c.file;
        MetaStream meta;
        ASSERT_TRUE(meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams{}));
        PropertySet set;
        ASSERT_EQ(Meta_SerializeFull(&meta, &set, GetTypeDescription<PropertySet>()), eMetaOp_Succeed) << c.file;
        meta.Close();
        EXPECT_EQ(set.GetNumKeys(false), c.keys) << c.file;
        const Symbol* target = set.GetKeyValue<Symbol>(Symbol("Target Node"), false);
        // A missing key and a null expectation both become the empty symbol, so one comparison
        // checks presence and value together. For the third row both sides are empty.
        EXPECT_EQ(target != nullptr ? *target : Symbol(), c.targetNode != nullptr ? Symbol(c.targetNode) : Symbol()) << c.file;
        const Symbol* attach = set.GetKeyValue<Symbol>(Symbol("Attach Agent"), false);
        EXPECT_EQ(attach != nullptr ? *attach : Symbol(), c.attachAgent != nullptr ? Symbol(c.attachAgent) : Symbol()) << c.file;
        // The chain length goes with the target node, so it is looked for only in the rows that
        // have one.
        if (c.targetNode != nullptr) {
            const int* length = set.GetKeyValue<int>(Symbol("Chain Length"), false);
            ASSERT_NE(length, nullptr) << c.file;
            EXPECT_EQ(*length, 1) << c.file;
        }
    }
}
