#include "animation/lookat/LookAtSwitches.h"

#include <atomic>

#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/text/KeySymbols.h"
#include "resource/propertyset/PropertySet.h"

namespace {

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
    RemovePreferenceCallbacks();
    prefs->AddKeyCallback(kSymAnimatedLookatsActive, new FunctionImpl<void (*)(bool)>(&OnAnimatedLookatsActive));
    prefs->AddKeyCallback(kSymDisplayDebugLookatData, new FunctionImpl<void (*)(bool)>(&OnDisplayDebugLookatData));
    prefs->FireKeyCallbacks();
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
    GameEngine::GetInitializeSteps().Add("GameEngine::SetUpGamePreferences", &LookAt::InstallPreferenceCallbacks);
    GameEngine::GetShutdownSteps().Add("GlobalPrefsObject::DetachAll", &LookAt::RemovePreferenceCallbacks);
}
