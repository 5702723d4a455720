/*
 * Keeps the one global manager and forwards the static switch calls to it, so they may be made
 * before Create or after Destroy. The global is read and written without a lock.
 */
#include "render/effects/K3EffectPreloadManager.h"

namespace {

K3EffectPreloadManager* gpEffectPreloadManager = nullptr;

}  // namespace

void K3EffectPreloadManager::Create() {
    if (gpEffectPreloadManager == nullptr)
        gpEffectPreloadManager = new K3EffectPreloadManager();
}

// The global is emptied before the delete, so Get and the switch calls already find no manager
// while the destructor runs.
void K3EffectPreloadManager::Destroy() {
    K3EffectPreloadManager* manager = gpEffectPreloadManager;
    gpEffectPreloadManager = nullptr;
    delete manager;
}

K3EffectPreloadManager* K3EffectPreloadManager::Get() {
    return gpEffectPreloadManager;
}

void K3EffectPreloadManager::SetAutoRecordingEnabled(bool enabled) {
    if (gpEffectPreloadManager != nullptr)
        gpEffectPreloadManager->mbAutoRecordingEnabled = enabled;
}

void K3EffectPreloadManager::SetRecordingEnabled(bool enabled) {
    if (gpEffectPreloadManager != nullptr)
        gpEffectPreloadManager->mbRecordingEnabled = enabled;
}

bool K3EffectPreloadManager::GetAutoRecordingEnabled() {
    return gpEffectPreloadManager != nullptr && gpEffectPreloadManager->mbAutoRecordingEnabled;
}

bool K3EffectPreloadManager::GetRecordingEnabled() {
    return gpEffectPreloadManager != nullptr && gpEffectPreloadManager->mbRecordingEnabled;
}

bool K3EffectPreloadManager::IsRecording() {
    return gpEffectPreloadManager != nullptr && gpEffectPreloadManager->mbRecordingActive;
}
