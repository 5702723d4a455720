/*
 * Keeps two process-wide flags in step with the user preferences. A start-up step hooks one setter
 * to each preference key and fires both, so the flags take the stored values; later changes arrive
 * through the same setters, and a shutdown step unhooks them. Readers poll the flags, which start
 * as false.
 */
#include "animation/lookat/LookAtSwitches.h"

#include <atomic>

#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/text/KeySymbols.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Relaxed access is enough, since each flag stands alone and no other data is published through
// it.
std::atomic<bool> sbAnimatedLookatsActive{false};
std::atomic<bool> sbDisplayDebugLookatData{false};

}  // namespace

namespace LookAt {

bool IsAnimatedLookatsActive() {
    return sbAnimatedLookatsActive.load(std::memory_order_relaxed);
}

bool IsDisplayDebugLookatData() {
    return sbDisplayDebugLookatData.load(std::memory_order_relaxed);
}

void OnAnimatedLookatsActive(bool on) {
    sbAnimatedLookatsActive.store(on, std::memory_order_relaxed);
}

void OnDisplayDebugLookatData(bool on) {
    sbDisplayDebugLookatData.store(on, std::memory_order_relaxed);
}

void InstallPreferenceCallbacks() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return;
    // Earlier registrations go first, so a second call does not leave a setter hooked twice.
    RemovePreferenceCallbacks();
    prefs->AddKeyCallback(kSymAnimatedLookatsActive, new FunctionImpl<void (*)(bool)>(&OnAnimatedLookatsActive));
    prefs->AddKeyCallback(kSymDisplayDebugLookatData, new FunctionImpl<void (*)(bool)>(&OnDisplayDebugLookatData));
    // Only these two: the preferences' other callbacks fire once, at the end of their set-up.
    prefs->CallKeyCallbacks(kSymAnimatedLookatsActive, nullptr);
    prefs->CallKeyCallbacks(kSymDisplayDebugLookatData, nullptr);
}

void RemovePreferenceCallbacks() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return;
    prefs->RemoveFunctionKeyCallback(kSymAnimatedLookatsActive, &OnAnimatedLookatsActive);
    prefs->RemoveFunctionKeyCallback(kSymDisplayDebugLookatData, &OnDisplayDebugLookatData);
}

}  // namespace LookAt

void Animation_InstallLookAtModule() {
    // Once the project's settings are in the preferences.
    GameEngine::GetInitializeSteps().Add("GameEngine::CreateLocationsAndLoadProps", &LookAt::InstallPreferenceCallbacks);
    GameEngine::GetShutdownSteps().Add("GlobalPrefsObject::DetachAll", &LookAt::RemovePreferenceCallbacks);
}
