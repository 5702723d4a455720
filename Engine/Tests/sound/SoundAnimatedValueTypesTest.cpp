#include <gtest/gtest.h>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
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
