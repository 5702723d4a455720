#include "particles/buckets/ParticleEntryDescription.h"

#include <utility>

namespace {

template <int... N>
void ParticleEntryInstallEach(std::integer_sequence<int, N...>) {
    ((TypeDescriptionHook<ParticleEntryLayout<N>>::Install(&GetTypeDescription<ParticleEntryLayout<N>>),
      TypeDescriptionHook<DCArray<ParticleEntryLayout<N>>>::Install(&GetTypeDescription<DCArray<ParticleEntryLayout<N>>>)),
     ...);
}

}  // namespace

void ParticleEntry_InstallDescriptionHooks() {
    ParticleEntryInstallEach(std::make_integer_sequence<int, 32>());
}
