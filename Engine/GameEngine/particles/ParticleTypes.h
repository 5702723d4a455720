#pragma once
// The particle area's part of the program's start-up type registration, called once on the
// main thread while the program starts.

// Provides the particle rows of the animation area's handle-mixer registration; runs before
// that registration.
void Particles_ProvideAnimatedValueTypes();
// Describes the particle-properties resource (so that "particle" files find their type) and
// installs the description getters of the particle entries and arrays.
void Particles_RegisterTypes();
