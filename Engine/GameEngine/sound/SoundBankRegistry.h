#pragma once
// The event banks that belong to each scene, by the scene's name. A scene's "Scene Audio
// Event Banks" key replaces its list; the sound system loads what the registry lists and
// notices a change through the changed flag. Main thread only.
#include <vector>

#include "core/text/Symbol.h"

class SoundBankRegistry {
public:
    // Forgets the banks recorded for `scene`.
    static void ResetSceneBanks(const Symbol& scene);
    // Records `bank` for `scene` (after the ones it has) and marks the registry changed.
    static void AddSceneBank(const Symbol& bank, const Symbol& scene);
    // The banks of `scene` in the order they were recorded.
    static std::vector<Symbol> GetSceneBanks(const Symbol& scene);
    static bool HasChanged();
    static void ClearChanged();
    // Forgets every scene's banks.
    static void Clear();
};
