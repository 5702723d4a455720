#pragma once
// The shell's start-up globals (registered with StartupGlobals in the shell's order range).
void App_RegisterStartupGlobals();
