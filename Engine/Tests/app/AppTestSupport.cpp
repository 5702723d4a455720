#include "app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "app/input/RawInput.h"
#include "core/memory/AsyncHeap.h"
#include "core/console/ConsoleBase.h"
#include "core/memory/KVAllocator.h"
#include "meta/registration/MetaRegistration.h"

namespace apptest {

namespace {

class AppTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The final 1 replaces a value that is already set. Both variables must be in place before
        // SDL starts its video and audio.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        KVAllocator::Setup();
        AsyncHeap::Create();  // stream buffers come from it once the allocators are set up
        Meta_RegisterAllTypes();
    }
};

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);

// Only the position is recorded; the flag and the scene play no part in the answer.
WeakPointerID* Pick(int32_t x, int32_t y, bool, Scene*) {
    AgentPickScope::sLastX = x;
    AgentPickScope::sLastY = y;
    return AgentPickScope::sPicked;
}

// The cast is unchecked, so the agent passed in must be a FakeAgent, as sPicked is.
String NameOf(WeakPointerID* agent) { return String(static_cast<FakeAgent*>(agent)->mName.c_str()); }

// Code 13, type 0, controller 1 and agent "Door" give "13/0 c1 @Door"; without an agent name the
// last part is left out.
std::string Describe(const InputMapperCall& call) {
    return std::to_string(call.mCode) + "/" + std::to_string(call.mType) + " c" + std::to_string(call.mController) +
           (call.mAgentName.empty() ? "" : std::string(" @") + call.mAgentName.c_str());
}

}  // namespace

AgentPickScope::AgentPickScope() {
    sPicked = nullptr;
    mServices.mPickAtScreenPos = &Pick;
    mServices.mGetAgentName = &NameOf;
    AgentQueries::Set(&mServices);
}

AgentPickScope::~AgentPickScope() {
    AgentQueries::Set(nullptr);
    sPicked = nullptr;
}

RecordingScriptCalls::RecordingScriptCalls() { InputMapper::SetScriptCalls(this); }

RecordingScriptCalls::~RecordingScriptCalls() { InputMapper::SetScriptCalls(nullptr); }

int32_t RecordingScriptCalls::Define(const std::string& name) {
    // The size is read before the insertion, so distinct names get 100, 101 and so on, never the 0
    // that means "not found".
    int32_t reference = 100 + int32_t(mGlobals.size());
    mGlobals[name] = reference;
    mNames[reference] = name;
    return reference;
}

int32_t RecordingScriptCalls::LookUpGlobalFunction(const String& name) {
    mLog.push_back(std::string("lookup ") + name.c_str());
    auto found = mGlobals.find(name.c_str());
    if (found == mGlobals.end()) {
        ConsoleBase::Get().PrintfAt(0, "ScriptOutput", "%s\n", name.c_str());
        return 0;
    }
    return found->second;
}

void RecordingScriptCalls::ReleaseReference(int32_t reference) {
    if (reference > 0)
        ++mReleased;
}

void RecordingScriptCalls::CallMappedFunction(int32_t reference, const InputMapperCall& call) {
    // The count is checked first because operator[] would add an empty name for an unknown
    // reference.
    std::string function = mNames.count(reference) != 0 ? mNames[reference] : "?";
    mLog.push_back(function + " " + Describe(call));
    // Both records are made before mOnCall runs, so the callback already finds its own call in
    // them.
    mCalls.push_back(call);
    if (mOnCall)
        mOnCall(function, call);
}

void RecordingScriptCalls::CallMappedHandler(int32_t handlerReference, const String& functionName,
                                             const InputMapperCall& call) {
    std::string function = functionName.c_str();
    mLog.push_back("table" + std::to_string(handlerReference) + "." + function + " " + Describe(call));
    mCalls.push_back(call);
    if (mOnCall)
        mOnCall(function, call);
}

// The state is reset at both ends, not saved and restored.
InputStateScope::InputStateScope() {
    InputMapper::ShutdownAll();
    InputMapper::SetInputEnabled(false);
    InputMapper::UpdateAll();  // empties the queue
}

InputStateScope::~InputStateScope() {
    InputMapper::ShutdownAll();
    InputMapper::SetInputEnabled(false);
    InputMapper::UpdateAll();
    RawInput::ShutdownJoystick();
    RawInput::SetFrameTimer(nullptr);
    PlatformInputMapper::Destroy();
}

}  // namespace apptest
