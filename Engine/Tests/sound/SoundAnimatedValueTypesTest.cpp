#include <gtest/gtest.h>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
#include "animation/values/RegistrationOrderCheck.h"
#include "meta/MetaRegistration.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/SoundTypes.h"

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
}

namespace {

MetaClassDescription* ReverbHandle() {
    return GetTypeDescription<Handle<SoundReverbDefinition>>();
}

}  // namespace

// With the sound rows filled, the sound handles and the three kinds of event names (0, 2, 1)
// register in table order with the rest; the phoneme key's row waits for voice.
TEST(SoundAnimatedValueTypes, RegistrationOrderInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> empty = {"PhonemeKey"};
    EXPECT_EXIT(registrationtest::CheckRegistrationInFreshProcess(&Sound_ProvideAnimatedValueTypes, empty, &ReverbHandle),
                ::testing::ExitedWithCode(0), "");
}
