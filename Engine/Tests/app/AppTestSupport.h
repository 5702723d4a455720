#pragma once
// Helpers of the shell's tests: a recording stand-in for the script side of the input mapper,
// named agents under a settable pointer position, and the environment (the dummy video driver,
// so no display is needed).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/input/AgentQueries.h"
#include "app/input/InputMapper.h"
#include "core/base/WeakPtr.h"

namespace apptest {

struct FakeAgent : WeakPointerID {
    explicit FakeAgent(std::string name) : mName(std::move(name)) {}
    std::string mName;
};

// The agent the pick answers, whatever the position (null for none); installs itself.
class AgentPickScope {
public:
    AgentPickScope();
    ~AgentPickScope();
    static inline FakeAgent* sPicked = nullptr;
    static inline int32_t sLastX = 0, sLastY = 0;

private:
    AgentQueries::Services mServices;
};

// Records every lookup and call as one line; global functions are the names given to
// Define, handler tables answer every name. OnCall runs inside each call.
class RecordingScriptCalls : public InputMapperScriptCalls {
public:
    RecordingScriptCalls();
    ~RecordingScriptCalls() override;

    // Makes `name` a global function; answers its reference.
    int32_t Define(const std::string& name);

    int32_t LookUpGlobalFunction(const String& name) override;
    void ReleaseReference(int32_t reference) override;
    void CallMappedFunction(int32_t reference, const InputMapperCall& call) override;
    void CallMappedHandler(int32_t handlerReference, const String& functionName,
                           const InputMapperCall& call) override;

    std::vector<std::string> mLog;
    std::vector<InputMapperCall> mCalls;
    std::function<void(const std::string& function, const InputMapperCall& call)> mOnCall;
    std::map<std::string, int32_t> mGlobals;
    std::map<int32_t, std::string> mNames;
    int32_t mReleased = 0;
};

// Leaves the input state as it found it: input off, no mapper active, queue empty.
struct InputStateScope {
    InputStateScope();
    ~InputStateScope();
};

}  // namespace apptest
