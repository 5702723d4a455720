/*
 * Builds one static table from the key lists of KeySymbols.h and answers two questions from it:
 * which keys exist, area by area, and which text a given Symbol was made from. Each list expands
 * into an array of entries, and kGroups views those arrays under readable area names. Nothing is
 * written after constant initialisation, so neither call depends on start-up order.
 */
#include "core/text/KeySymbols.h"

namespace {

// Swaps the list's order, since KeySymbolEntry holds the text first: X(kSymPan, "pan") becomes
// KeySymbolEntry{"pan", kSymPan}.
#define KV_KEY_SYMBOL_ENTRY(name, text) KeySymbolEntry{text, name},

// constinit makes the build fail if an entry would need code at start-up.
constinit const KeySymbolEntry kApplicationKeys[] = {KV_KEY_SYMBOLS_APPLICATION(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kSceneKeys[] = {KV_KEY_SYMBOLS_SCENE(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kWalkingKeys[] = {KV_KEY_SYMBOLS_WALKING(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kChoreKeys[] = {KV_KEY_SYMBOLS_CHORE(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kActingKeys[] = {KV_KEY_SYMBOLS_ACTING(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kRenderKeys[] = {KV_KEY_SYMBOLS_RENDER(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kLightingKeys[] = {KV_KEY_SYMBOLS_LIGHTING(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kEffectsKeys[] = {KV_KEY_SYMBOLS_EFFECTS(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kDialogKeys[] = {KV_KEY_SYMBOLS_DIALOG(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kVoiceKeys[] = {KV_KEY_SYMBOLS_VOICE(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kSoundKeys[] = {KV_KEY_SYMBOLS_SOUND(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kOnlineKeys[] = {KV_KEY_SYMBOLS_ONLINE(KV_KEY_SYMBOL_ENTRY)};
constinit const KeySymbolEntry kPropertyKeys[] = {KV_KEY_SYMBOLS_PROPERTY(KV_KEY_SYMBOL_ENTRY)};

#undef KV_KEY_SYMBOL_ENTRY

// Each row takes its length from its array, so new keys need no count here. A new area needs its
// own row, or the lookup never sees it.
constinit const KeySymbolGroup kGroups[] = {
    {"Application shell", kApplicationKeys},
    {"Scenes and agents", kSceneKeys},
    {"Walking, look-at, skeletons and inverse kinematics", kWalkingKeys},
    {"Chores and the navigation camera", kChoreKeys},
    {"Acting and style idles", kActingKeys},
    {"Rendering, meshes, materials and overlays", kRenderKeys},
    {"Lighting and environments", kLightingKeys},
    {"Visual effects", kEffectsKeys},
    {"Dialogs", kDialogKeys},
    {"Voice, lip sync and localization", kVoiceKeys},
    {"Sound", kSoundKeys},
    {"Online services and event logs", kOnlineKeys},
    {"Property sets, resources and the frame loop", kPropertyKeys},
};

}  // namespace

std::span<const KeySymbolGroup> GetKeySymbolGroups() {
    return kGroups;
}

const char* FindKeySymbolText(Symbol key) {
    if (key.IsEmpty())
        return nullptr;
    // Linear scan, first match wins.
    for (const KeySymbolGroup& group : kGroups)
        for (const KeySymbolEntry& entry : group.mEntries)
            if (entry.mKey == key)
                return entry.mpText;
    return nullptr;
}
