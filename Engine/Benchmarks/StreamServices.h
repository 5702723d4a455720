#pragma once
// The engine services that stream benchmarks run on (thread records and allocators, the
// asynchronous heap, the job scheduler, the cache page allocator, the container page cache,
// the data cipher and the address intern table), made once for the whole run; with them, the
// type descriptions for benchmarks that read stored data.
#include "core/AsyncHeap.h"
#include "core/JobScheduler.h"
#include "core/KVAllocator.h"
#include "core/ThreadRegistry.h"
#include "meta/MetaRegistration.h"
#include "resource/BlowfishCipher.h"
#include "resource/CachePageAllocator.h"
#include "resource/DataStreamContainerCache.h"
#include "resource/ResourceAddress.h"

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
