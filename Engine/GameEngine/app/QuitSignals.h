#pragma once
// SIGTERM and SIGINT become the quit message of the program's message loop, so the main loop
// ends after its current pass and the whole shutdown runs.
void InstallQuitSignalHandlers();
// Restores the default handling of both signals.
void RemoveQuitSignalHandlers();
