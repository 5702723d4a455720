#pragma once
// Which agent of a scene holds each sound role (ambience, music, sound effects, event preload):
// the name the role's module wrote when it was made, empty when none. Kept by scene; a scene's
// names go when the last of them is cleared. Main thread only.
#include "core/text/Symbol.h"

class Scene;

enum class SoundSceneRole { eAmbience, eMusic, eSfx, ePreload };

void SoundSceneRole_Set(const Scene* scene, SoundSceneRole role, const Symbol& agentName);
Symbol SoundSceneRole_Get(const Scene* scene, SoundSceneRole role);
