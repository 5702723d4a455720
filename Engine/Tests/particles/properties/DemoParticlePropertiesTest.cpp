// The demo's particle properties, written by the game-data tool from their JSON source, load
// from the built game-data archive.
#include <gtest/gtest.h>

#include <memory>

#include "meta/MetaRegistration.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "os/PlatformFile.h"
#include "particles/ParticleTypes.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "resource/archive/KVArchive2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/streams/DataStreamFile.h"
#include "support/ArchiveServices.h"

// The services an archive is read on, as the program starts them.
class DemoParticleProperties : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(StartArchiveServices());
        Meta_RegisterAllTypes();
        Meta_RegisterResourceOperations();
        Particles_RegisterTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    static void TearDownTestSuite() {
        HandleObjectCache::Destroy();
        StopArchiveServices();
    }
};

TEST_F(DemoParticleProperties, SmokeLoadsFromTheBuiltArchive) {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file) << PLAYHOST_DEMO_ARCHIVE;
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
    ASSERT_TRUE(archive && archive->IsLoaded());
    Ptr<DataStream> stream = archive->OpenResource(Symbol("demo_smoke.particle"));
    ASSERT_TRUE(stream);
    MetaStream meta;
    ASSERT_TRUE(meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()));
    ParticleProperties smoke;
    ASSERT_EQ(Meta_SerializeFull(&meta, &smoke, GetTypeDescription<ParticleProperties>()), eMetaOp_Succeed);
    meta.Close();
    EXPECT_EQ(smoke.mName, String("demo_smoke.particle"));
    ASSERT_EQ(smoke.mAnimations.GetSize(), 2);
    EXPECT_EQ(smoke.FindAnimation(Symbol("rise")), 0);
    EXPECT_EQ(smoke.FindAnimation(Symbol("drift")), 1);
    EXPECT_EQ(smoke.FindAnimation(Symbol("fall")), -1);
    EXPECT_EQ(smoke.mAnimations[0].mParams.mPositionMax, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(smoke.mAnimations[1].mParams.mPositionMin, Vector3(-1.0f, 0.0f, -1.0f));
    const ParticlePropertySamples* rise = smoke.mAnimations[0].mpSamples;
    ASSERT_NE(rise, nullptr);
    ASSERT_EQ(rise->GetSampleCount(), 3);
    EXPECT_EQ(rise->SampleAt(1.0f).mValues[1], 1.0f);   // position y of the middle sample
    EXPECT_EQ(rise->SampleAt(1.5f).mValues[11], 0.25f);  // alpha halfway to the last
    EXPECT_EQ(smoke.mAnimations[1].mpSamples, nullptr);
    EXPECT_EQ(smoke.mTextureFlags.mFlags, 0);
    EXPECT_EQ(smoke.mTextureCount, 4);
}
