#include "voice/VoiceAnimatedValueTypes.h"

#include "animation/values/AnimatedValueRegistration.h"
#include "voice/LanguageRes.h"

void Voice_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("LanguageResource", &RegisterHandleMixer<LanguageResource>);
}
