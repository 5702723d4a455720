#pragma once
// Provides the voice types' rows of the animation area's start-up registrations, and how a
// chore's sound test finds a language line's voice data. Called once while the program
// starts, before the animation area registers its types.
void Voice_ProvideAnimatedValueTypes();
// Provides the voice types' rows of the meta area's start-up type registration (the phoneme
// table and its entry maps).
void Voice_ProvideStartupRows();
