/*
 * Keeps one process-wide map from scene to its ordered bank list, plus a single changed flag
 * shared by all scenes, which stays set until ClearChanged.
 */
#include "sound/SoundBankRegistry.h"

#include <map>

namespace {

struct Registry {
    std::map<Symbol, std::vector<Symbol>> mBanksByScene;
    bool mbChanged = false;
};

Registry& GetRegistry() {
    static Registry sRegistry;
    return sRegistry;
}

}  // namespace

void SoundBankRegistry::ResetSceneBanks(const Symbol& scene) {
    // Erasing a scene that has no entry returns 0 and leaves the flag alone.
    if (GetRegistry().mBanksByScene.erase(scene) != 0)
        GetRegistry().mbChanged = true;  // an emptied list is a change too
}

void SoundBankRegistry::AddSceneBank(const Symbol& bank, const Symbol& scene) {
    // Creates the list on first use; a bank added twice is listed twice.
    GetRegistry().mBanksByScene[scene].push_back(bank);
    GetRegistry().mbChanged = true;
}

std::vector<Symbol> SoundBankRegistry::GetSceneBanks(const Symbol& scene) {
    const auto found = GetRegistry().mBanksByScene.find(scene);
    return found != GetRegistry().mBanksByScene.end() ? found->second : std::vector<Symbol>();
}

bool SoundBankRegistry::HasChanged() {
    return GetRegistry().mbChanged;
}

void SoundBankRegistry::ClearChanged() {
    GetRegistry().mbChanged = false;
}

void SoundBankRegistry::Clear() {
    GetRegistry().mBanksByScene.clear();
}
