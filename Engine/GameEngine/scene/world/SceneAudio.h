#pragma once
// What a scene's sound settings need of the sound area, which sits above the scene layer and
// installs these when it registers: the sound modules on agents' nodes, the sound-bank
// registry, and the key callbacks whose values are sound resources. Without them the scene
// keeps its settings and the module steps of its fallbacks find nothing.
#include "core/text/String.h"
#include "core/text/Symbol.h"

class Node;
class PropertySet;
class Scene;
class SoundEventNameBase;

struct SceneAudioHooks {
    // The listener module on `node`: its listener and player-origin agent names. False when
    // the node carries none.
    bool (*mpGetListenerNames)(Node* node, String* pListener, String* pPlayerOrigin) = nullptr;
    // The reverb module on `node`: its two event names copied into `pOut`. False when none.
    bool (*mpGetReverbEvent)(Node* node, SoundEventNameBase* pOut) = nullptr;
    // The sound-bank registry: forget the banks of a scene, record one more.
    void (*mpResetSceneBanks)(const Symbol& scene) = nullptr;
    void (*mpAddSceneBank)(const Symbol& bank, const Symbol& scene) = nullptr;
    // Registers the scene's key callbacks of the sound-valued keys ("Scene Audio: Snapshot
    // Suite", "Scene Audio: Reverb Definition", "Scene Audio Reverb", "Scene Audio Event Banks")
    // on its agent set; called between the scene's own audio levels and "Scene Preloadable".
    void (*mpAddSoundKeys)(Scene* scene, PropertySet& set) = nullptr;
    // A scene open is about to replace every scene: the sound buses' keys go back to their
    // defaults first.
    void (*mpResetAudioBuses)() = nullptr;

    // The installed hooks (all null until the sound area installs them).
    static SceneAudioHooks& Get();
    static void Install(const SceneAudioHooks& hooks) { Get() = hooks; }
};
