#pragma once
// The script side of input mapper dispatch: looks global functions up in the main Lua state,
// keeps them by registry reference and calls them (or the functions of handler tables) as
// script threads (ScriptManager::CallFunction) with the event table {"code", "type", "x", "y",
// "controller", "agent", "agentName"}; "agent" is the agent's script table (AgentQueries), nil
// without one. A called function may wait; an error inside it ends its thread without a message
// and does not stop dispatch. Main thread only.
#include "app/input/InputMapper.h"

class ScriptInputMapperCalls : public InputMapperScriptCalls {
public:
    // Makes the one instance the input mapper's script calls.
    static void Install();
    // Removes it again (before the state closes, references go with it).
    static void Uninstall();

    int32_t LookUpGlobalFunction(const String& name) override;
    void ReleaseReference(int32_t reference) override;
    void CallMappedFunction(int32_t reference, const InputMapperCall& call) override;
    void CallMappedHandler(int32_t handlerReference, const String& functionName, const InputMapperCall& call) override;
};
