#pragma once
// The engine services that stream benchmarks run on (thread records and allocators, the
// asynchronous heap, the job scheduler, the cache page allocator, the container page cache,
// the data cipher and the address intern table), made once for the whole run; with them, the
// type descriptions for benchmarks that read stored data.
#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/locations/ResourceAddress.h"

inline void EnsureStreamServices() {
    struct Services {
        Services() {
            ThreadRegistry::Initialize();
            KVAllocator::Setup();
            AsyncHeap::Create();
            JobScheduler::Initialize();
            CachePageAllocator::CreateGlobal();
            DataStreamContainerCache::Create();
            BlowfishCipher::InitDefault();
            ResourceAddress::InitializeInternTable();
        }
    };
    static Services sServices;
}

inline bool EnsureStreamServicesAndTypes() {
    static const bool sReady = [] {
        EnsureStreamServices();
        Meta_RegisterAllTypes();
        return true;
    }();
    return sReady;
}
