#pragma once
// The particle area's rows of the start-up type registration
// (meta/StartupTypeRegistration.h): the emitter and affector enumerations. The program runs it
// once, before the engine starts.
void Particles_ProvideStartupRows();
