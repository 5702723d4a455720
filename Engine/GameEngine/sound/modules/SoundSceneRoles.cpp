/*
 * Keeps, per scene, one agent name for each sound role in a single table that the ambience, music,
 * effects and preload modules share. An entry appears when a role is first written and is erased
 * once all its names are empty, so finished scenes leave no keys behind.
 */
#include "sound/modules/SoundSceneRoles.h"

#include <array>
#include <map>

namespace {

using SoundRoleNames = std::array<Symbol, 4>;  // one per SoundSceneRole

std::map<const Scene*, SoundRoleNames>& SoundRoleTable() {
    static std::map<const Scene*, SoundRoleNames> sTable;
    return sTable;
}

}  // namespace

void SoundSceneRole_Set(const Scene* scene, SoundSceneRole role, const Symbol& agentName) {
    if (scene == nullptr)
        return;
    auto& table = SoundRoleTable();
    // Indexing creates a missing entry, even for an empty name; the loop below then finds no name
    // and the entry is erased again. Clearing music while ambience is still named keeps the entry.
    SoundRoleNames& names = table[scene];
    names[static_cast<size_t>(role)] = agentName;
    for (const Symbol& name : names)
        if (!name.IsEmpty())
            return;
    table.erase(scene);
}

// A null or unknown scene is simply not found and gives an empty name, without adding an entry.
Symbol SoundSceneRole_Get(const Scene* scene, SoundSceneRole role) {
    auto& table = SoundRoleTable();
    auto found = table.find(scene);
    return found != table.end() ? found->second[static_cast<size_t>(role)] : Symbol();
}
