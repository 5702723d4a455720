#include <gtest/gtest.h>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/RegistrationOrderCheck.h"
#include "meta/registration/MetaRegistration.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/SoundTypes.h"
#include "animation/mixers/AnimationMixer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/types/SoundEventName.h"

// The sound rows, once provided, are registered with the rest: handle mixers and keyframed
// values of sound handles.
TEST(SoundAnimatedValueTypes, ProvidedRowsRegister) {
    Meta_RegisterAllTypes();
    Sound_ProvideAnimatedValueTypes();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    EXPECT_NE(GetTypeDescription<Handle<SoundReverbDefinition>>()->FindOperation(eMetaOperation_MakeAnimatedValue),
              nullptr);
    EXPECT_NE(GetTypeDescription<Handle<SoundEventBankDummy>>()->FindOperation(eMetaOperation_MakeAnimatedValue),
              nullptr);
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<SoundBusSnapshot::Snapshot>>")), nullptr);
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("SingleValue<Handle<SoundEventData>>")), nullptr);
    // Ambiences are handled as the real type, never as a stand-in under its name.
    MetaClassDescription* ambience = GetTypeDescription<Handle<SoundAmbience::AmbienceDefinition>>();
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<SoundAmbience::AmbienceDefinition>")), ambience);
    EXPECT_NE(ambience->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("SoundAmbience::AmbienceDefinition")),
              GetTypeDescription<SoundAmbience::AmbienceDefinition>());
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<SoundAmbience::AmbienceDefinition>>")),
              nullptr);
    // So are snapshots: one description answers to each of their names, with its operation 7.
    MetaClassDescription* snapshots = GetTypeDescription<Handle<SoundEventSnapshotData>>();
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Handle<SoundEventSnapshotData>")), snapshots);
    EXPECT_NE(snapshots->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("SoundEventSnapshotData")),
              GetTypeDescription<SoundEventSnapshotData>());
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<SoundEventSnapshotData>>")),
              GetTypeDescription<KeyframedValue<Handle<SoundEventSnapshotData>>>());
    EXPECT_EQ(Meta_ReportSharedTypeNames(), 0);
    // Chores key event names: each kind makes a mixer and a computed value of its own type.
    for (MetaClassDescription* type : {GetTypeDescription<SoundEventName<0>>(), GetTypeDescription<SoundEventName<1>>(),
                                       GetTypeDescription<SoundEventName<2>>()}) {
        SCOPED_TRACE(type->mpTypeInfoName);
        EXPECT_NE(type->FindOperation(eMetaOperation_MakeComputedValue), nullptr);
        MakeAnimatedValueData make;
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make), eMetaOp_Succeed);
        ASSERT_NE(make.mpResult, nullptr);
        EXPECT_EQ(make.mpResult->GetValueDescription(), type);
        delete make.mpResult;
    }
}

namespace {

MetaClassDescription* ReverbHandle() {
    return GetTypeDescription<Handle<SoundReverbDefinition>>();
}

}  // namespace

// With the sound rows filled, the sound handles and the three kinds of event names (0, 2, 1)
// register in table order with the rest; the rows of dialog handles, phoneme tables and phoneme
// keys wait for their areas.
TEST(SoundAnimatedValueTypes, RegistrationOrderInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> empty = {"Handle<Dlg>", "Handle<PhonemeTable>", "PhonemeKey"};
    EXPECT_EXIT(registrationtest::CheckRegistrationInFreshProcess(&Sound_ProvideAnimatedValueTypes, empty, &ReverbHandle),
                ::testing::ExitedWithCode(0), "");
}
