#pragma once
// Provides the sound types' rows of the animation area's start-up registrations (handle
// mixers and animated value types). Called once while the program starts, before the
// animation area registers its types.
void Sound_ProvideAnimatedValueTypes();
