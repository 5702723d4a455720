#pragma once
// The services a game-data archive is read on, as the program starts them: thread records,
// allocators, the asynchronous heap, the cache page allocator, a job scheduler with two
// groups, the container page cache and the data cipher. For the fixtures that read the built
// demo's archive (their runners link the resource area).
#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"

// Starts the services; false when one of them did not start.
inline bool StartArchiveServices() {
    ThreadRegistry::Initialize();
    KVAllocator::Setup();
    AsyncHeap::Create();
    CachePageAllocator::CreateGlobal();
    return JobScheduler::Initialize(2) && DataStreamContainerCache::Create() && BlowfishCipher::InitDefault();
}

// Stops them, last started first.
inline void StopArchiveServices() {
    BlowfishCipher::ReleaseDefault();
    DataStreamContainerCache::Destroy();
    CachePageAllocator::DestroyGlobal();
    JobScheduler::Shutdown();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
}
