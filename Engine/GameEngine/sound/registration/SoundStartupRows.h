#pragma once
// The sound area's rows of the start-up type registration (meta/StartupTypeRegistration.h):
// reverb, bus snapshots and event-bank names. The program runs it once, before the engine
// starts.
void Sound_ProvideStartupRows();
