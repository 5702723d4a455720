// The start-up registrations of animated values: table order, what each run builds and in
// which order, idempotence, and the handle mixers' operation 7.
#include <gtest/gtest.h>

#include "animation/procedural/AnimOrChore.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/RegistrationOrderCheck.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/overlay/K3OverlayData.h"
#include "scene/world/Scene.h"
#include "support/engine/ConsoleCapture.h"

namespace {

MetaClassDescription* SceneHandle() {
    return GetTypeDescription<Handle<Scene>>();
}

}  // namespace

TEST(AnimatedValueRegistration, TablesInRegistrationOrder) {
    int32_t count = 0;
    const TypeRegistrationRow* values = GetAnimatedValueRows(&count);
    ASSERT_EQ(count, 37);
    EXPECT_STREQ(values[0].mpName, "AnimOrChore");
    EXPECT_STREQ(values[23].mpName, "SoundEventName<0>");
    EXPECT_STREQ(values[24].mpName, "SoundEventName<2>");
    EXPECT_STREQ(values[25].mpName, "SoundEventName<1>");
    EXPECT_STREQ(values[36].mpName, "CompressedPathBlockingValue::CompressedPathInfoKey");
    const TypeRegistrationRow* handles = GetHandleMixerRows(&count);
    ASSERT_EQ(count, 48);
    EXPECT_STREQ(handles[0].mpName, "ActorAgentMapper");
    EXPECT_STREQ(handles[8].mpName, "SoundData");
    EXPECT_STREQ(handles[11].mpName, "Chore");
    EXPECT_STREQ(handles[47].mpName, "WalkBoxes");
    { // A row the table does not have cannot be provided.
        ConsoleCapture console;
        EXPECT_FALSE(Meta_ProvideHandleMixer("NoSuchResource", &RegisterHandleMixer<Scene>));
        EXPECT_TRUE(console.Contains("NoSuchResource"));
    }
}

TEST(AnimatedValueRegistration, OrderAndIdempotenceInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the areas above animation their rows stay empty.
    const std::vector<std::string> empty = {
        "Handle<Dlg>", "Handle<PhonemeTable>", "Handle<SoundEventData>", "Handle<SoundEventSnapshotData>", "Handle<SoundReverbDefinition>", "Handle<SoundBusSnapshot::Snapshot>",
        "Handle<SoundBusSnapshot::SnapshotSuite>", "Handle<SoundAmbience::AmbienceDefinition>", "PhonemeKey", "SoundEventName<0>", "SoundEventName<2>",
        "SoundEventName<1>"};
    EXPECT_EXIT(registrationtest::CheckRegistrationInFreshProcess(nullptr, empty, &SceneHandle),
                ::testing::ExitedWithCode(0), "");
}

TEST(AnimatedValueRegistration, HandleMixersMakeMixers) {
    Meta_RegisterAllTypes();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    MetaClassDescription* scene = GetTypeDescription<Handle<Scene>>();
    const MetaOperation make = scene->FindOperation(eMetaOperation_MakeAnimatedValue);
    ASSERT_NE(make, nullptr);
    MakeAnimatedValueData request;
    EXPECT_EQ(make(nullptr, scene, nullptr, &request), eMetaOp_Succeed);
    ASSERT_NE(request.mpResult, nullptr);
    EXPECT_EQ(request.mpResult->GetDescription(), GetTypeDescription<AnimationMixer<Handle<Scene>>>());
    delete request.mpResult;
    MakeAnimatedValueData other{1, nullptr};
    EXPECT_EQ(make(nullptr, scene, nullptr, &other), eMetaOp_Succeed);
    EXPECT_EQ(other.mpResult, nullptr);

    // Sound snapshots exist above animation, which leaves their rows to the sound area: no
    // stand-in takes their name.
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<SoundEventSnapshotData>")), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<SoundEventSnapshotData>>")), nullptr);
    // Phoneme tables exist above animation, which leaves their rows to the voice area.
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<PhonemeTable>")), nullptr);
    // Overlays exist: their row registers the real type, so one description answers to each name.
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("K3OverlayData")), GetTypeDescription<K3OverlayData>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<K3OverlayData>")),
              GetTypeDescription<Handle<K3OverlayData>>());
    EXPECT_NE(GetTypeDescription<Handle<K3OverlayData>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_EQ(Meta_ReportSharedTypeNames(), 0);
    // The dialog resources exist above animation, which leaves their rows to the dialogs.
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<Dlg>")), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<D3DMesh>")), GetTypeDescription<Handle<D3DMesh>>());
    EXPECT_NE(GetTypeDescription<Handle<D3DMesh>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<D3DMesh>>")),
              GetTypeDescription<KeyframedValue<Handle<D3DMesh>>>());
    EXPECT_NE(GetTypeDescription<Handle<Chore>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_NE(GetTypeDescription<Handle<AnimOrChore>>()->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    // A handle type outside the list has no operation 7.
    EXPECT_EQ(GetTypeDescription<Handle<SerializedVersionInfo>>()->FindOperation(eMetaOperation_MakeAnimatedValue),
              nullptr);
}
