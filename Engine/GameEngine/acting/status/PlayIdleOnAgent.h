#pragma once
// Plays one looping idle, an animation or a chore, on an agent under a new playback
// controller with a priority and a fade-in. An animation binds through the agent's
// animation manager (made on first use); a chore is instanced in the agent's scene with the
// agent in its roles: the walk animator's idle remap when the agent has one, else "default",
// "Default" and "DEFAULT" mapped to the agent. The animation wins when both can be had.
#include <cstdint>

#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Agent;
class AnimOrChore;

// The idle's controller, playing, looping and fading in over `fadeTime` (eased or linear);
// it keeps `hold` locked while it lives. Null when neither the animation nor the chore loads.
// Without an agent an animation still gets its controller (length, priority, name) but binds
// to nothing, and a chore is instanced with no scene and no roles filled.
Ptr<PlaybackController> PlayIdleOnAgent(const AnimOrChore& idle, int32_t priority, const Ptr<Agent>& agent,
                                        const HandleBase& hold, float fadeTime, bool eased);
