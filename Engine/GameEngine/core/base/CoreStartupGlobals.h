#pragma once
// The core's start-up globals: the engine heap first, then the pools, then the core's own
// constant tables. Each area has one such registration function; the program calls them in
// link order before StartupGlobals::ConstructAll.
void Core_RegisterStartupGlobals();
