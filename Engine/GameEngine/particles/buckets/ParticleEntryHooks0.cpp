// The description getters of particle entry masks 0 to 7 and of their arrays.
#include "particles/buckets/ParticleEntryHookInstall.h"

void ParticleEntry_InstallDescriptionHooks0() {
    ParticleEntryInstallEight<0>();
}
