#pragma once
// The process-wide look-at switches, mirrored from the user preferences by key callbacks:
// "Animated Lookats Active" selects the current solve (true) or the legacy one (false, the
// start value); "Display Debug Lookat Data" asks for the look-ats' debug display.
namespace LookAt {

bool IsAnimatedLookatsActive();
bool IsDisplayDebugLookatData();
// The preference callbacks: each stores the new value into its switch.
void OnAnimatedLookatsActive(bool on);
void OnDisplayDebugLookatData(bool on);

// Registers both callbacks on the user preferences and fires the preferences' key callbacks
// once, so the switches take the stored values; the removal undoes the registration.
void InstallPreferenceCallbacks();
void RemovePreferenceCallbacks();

}  // namespace LookAt

// Puts the switches' preference callbacks into the engine's start-up (with the game
// preferences) and removes them at shutdown.
void Animation_InstallLookAtModule();
