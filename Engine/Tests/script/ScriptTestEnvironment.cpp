// The services the script tests run on, made once for the runner: thread records and
// allocators, a job scheduler for file reads, the shared data cipher keyed with the fixed
// test key, and script reports sent to the console.
#include <gtest/gtest.h>

#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestGame.h"

namespace {

class ScriptTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        ASSERT_TRUE(JobScheduler::Initialize(1));
        ASSERT_TRUE(BlowfishCipher::InitDefault());
        BlowfishCipher::GetDefault()->SetKey(kScriptTestKey);
        ScriptManager::SetPrintToConsole(true);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        BlowfishCipher::ReleaseDefault();
        JobScheduler::Shutdown();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
};

::testing::Environment* const gScriptEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptTestEnvironment);

}  // namespace
