#include "voice/VoiceAnimatedValueTypes.h"

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
#include "voice/LanguageRes.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceData.h"

void Voice_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("AudioData", &RegisterHandleMixer<AudioData>);
    Meta_ProvideHandleMixer("LanguageResource", &RegisterHandleMixer<LanguageResource>);
    Meta_ProvideHandleMixer("VoiceData", &RegisterHandleMixer<VoiceData>);
    Meta_ProvideAnimatedValueType("PhonemeKey", &RegisterAnimatedValueType<PhonemeKey>);
}
