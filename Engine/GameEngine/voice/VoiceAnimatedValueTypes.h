#pragma once
#include "core/base/Ptr.h"

class AnimationValueInterfaceBase;
class Symbol;
struct PhonemeKey;

// Provides the voice types' rows of the animation area's start-up registrations, and how a
// chore's sound test finds a language line's voice data. Called once while the program
// starts, before the animation area registers its types.
void Voice_ProvideAnimatedValueTypes();
// Provides the voice types' rows of the meta area's start-up type registration (the phoneme
// table and its entry maps).
void Voice_ProvideStartupRows();
// A stepped track of phoneme keys (a keyed value of PhonemeKey of value kind `kind`), as a
// line's lip-sync animation holds it under "Phoneme"; `times` and `keys` hold `count` entries.
Ptr<AnimationValueInterfaceBase> Voice_MakePhonemeTrack(const Symbol& name, int kind, const float* times,
                                                        const PhonemeKey* keys, int count);
