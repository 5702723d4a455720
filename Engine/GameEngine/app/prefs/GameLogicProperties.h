#pragma once
// The game-logic set: one runtime property set, "runtime_game_logic.prop", through which
// scripts, rules and dialogs share game-state values. Scripts choose the one authored logic
// set it inherits from; its own keys are the game's state.
#include "core/text/String.h"
#include "resource/handles/Handle.h"

class PropertySet;

namespace GameEngine {

// Start-up: names the runtime set (made on first use and never purged), then attaches the
// logic set named by the preference "Default Game Logic Properties", which is created with
// the empty text when the preferences lack it.
void OpenGameLogicProps();
// The game-logic handle.
Handle<PropertySet>& GetGameLogicProps();
// Makes `logic` the one inherited logic set. Already inherited: nothing changes (the keys
// stay). Otherwise the set is cleared first; an empty or unloadable `logic` leaves it cleared.
void SetGameLogic(const Handle<PropertySet>& logic);
// Makes the game-logic handle name `agentProps` (an agent's own property set) instead; an
// empty handle changes nothing.
void SetGameLogicFromAgentProps(const Handle<PropertySet>& agentProps);
// Removes the game-logic set's parents and keys.
void ClearGameLogic();
// Accepted and ignored.
void SetGameLogicChangedCallback(const String& name);
// Shutdown: empties the handle.
void ReleaseGameLogicProps();

}  // namespace GameEngine
