#pragma once
// Installs the description getters of a run of particle entry masks and of their arrays. The
// 32 masks are installed in four units of eight (ParticleEntryHooks<first>.cpp), since
// building the getters of all of them made one unit of the slowest to compile.
#include <utility>

#include "particles/buckets/ParticleEntryDescription.h"

template <int First, int... N>
void ParticleEntryInstallRun(std::integer_sequence<int, N...>) {
    ((TypeDescriptionHook<ParticleEntryLayout<First + N>>::Install(&GetTypeDescription<ParticleEntryLayout<First + N>>),
      TypeDescriptionHook<DCArray<ParticleEntryLayout<First + N>>>::Install(
          &GetTypeDescription<DCArray<ParticleEntryLayout<First + N>>>)),
     ...);
}

// The masks [First, First + 8).
template <int First>
void ParticleEntryInstallEight() {
    ParticleEntryInstallRun<First>(std::make_integer_sequence<int, 8>());
}

void ParticleEntry_InstallDescriptionHooks0();
void ParticleEntry_InstallDescriptionHooks8();
void ParticleEntry_InstallDescriptionHooks16();
void ParticleEntry_InstallDescriptionHooks24();
