#pragma once
// SIGTERM and SIGINT become the quit message of the program's message loop, so the main loop
// ends after its current pass and the whole shutdown runs. A second signal of the same kind
// takes its default action (the program ends at once).
void InstallQuitSignalHandlers();
// Restores the default handling of both signals.
void RemoveQuitSignalHandlers();
