// The demo's particle properties, written by the game-data tool from their JSON source, and the
// emitter module's default set, written by the tool from the key table, load from the built
// game-data archive.
#include <gtest/gtest.h>

#include <memory>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/files/PlatformFile.h"
#include "particles/ParticleTypes.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/ParticleEmitterKeys.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "resource/archive/KVArchive2.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "support/engine/ArchiveServices.h"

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

namespace {

// Reads the resource `name` of the built demo archive into `out`.
template <class T>
bool ReadDemoResource(const char* name, T* out) {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    std::unique_ptr<KVArchive2> archive(file ? KVArchive2::Create(file) : nullptr);
    if (!archive || !archive->IsLoaded())
        return false;
    Ptr<DataStream> stream = archive->OpenResource(Symbol(name));
    MetaStream meta;
    if (!stream || !meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
        return false;
    const bool read = Meta_SerializeFull(&meta, out, GetTypeDescription<T>()) == eMetaOp_Succeed;
    meta.Close();
    return read;
}

}  // namespace

TEST_F(DemoParticleProperties, SmokeLoadsFromTheBuiltArchive) {
    ParticleProperties smoke;
    ASSERT_TRUE(ReadDemoResource("demo_smoke.particle", &smoke)) << PLAYHOST_DEMO_ARCHIVE;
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

// The tool writes every key of the emitter's table with the default the engine itself writes.
TEST_F(DemoParticleProperties, EmitterModuleSetHoldsEveryDefault) {
    // Written first: it describes every value type of the table, as the program's start-up does.
    PropertySet expected;
    ParticleEmitter::CreateModuleProps(expected);
    PropertySet stored;
    ASSERT_TRUE(ReadDemoResource(ParticleEmitter::kModuleFile, &stored)) << PLAYHOST_DEMO_ARCHIVE;
    int32_t count = 0;
    const ParticleEmitterKey* rows = ParticleEmitterKeys::Get(&count);
    EXPECT_EQ(stored.GetNumKeys(false), count);
    for (int32_t i = 0; i < count; ++i) {
        const Symbol key(rows[i].mpKey);
        MetaClassDescription* type = expected.GetKeyValueType(key);
        ASSERT_EQ(stored.GetKeyValueType(key), type) << rows[i].mpKey;
        PropertySet::KeyInfo* want = nullptr;
        PropertySet::KeyInfo* got = nullptr;
        PropertySet* owner = nullptr;
        expected.FindKeyInfo(key, &want, &owner, 0);
        stored.FindKeyInfo(key, &got, &owner, 0);
        ASSERT_TRUE(want != nullptr && got != nullptr) << rows[i].mpKey;
        EXPECT_TRUE(Meta_AreEqual(got->mValue.GetData(), want->mValue.GetData(), type)) << rows[i].mpKey;
    }
    EXPECT_EQ(*stored.GetKeyValue<float>(Symbol("Emitter - Spawn Rate")), -1.0f);
    EXPECT_EQ(*stored.GetKeyValue<int32_t>(Symbol("Emitter - Max Particles")), 1);
}
