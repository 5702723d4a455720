#pragma once
// The acting area's rows of the start-up type registration (meta/StartupTypeRegistration.h):
// the overridable acting properties and transition maps. The program runs it once, before the
// engine starts.
void Acting_ProvideStartupRows();
