// The description getters of particle entry masks 16 to 23 and of their arrays.
#include "particles/buckets/ParticleEntryHookInstall.h"

void ParticleEntry_InstallDescriptionHooks16() {
    ParticleEntryInstallEight<16>();
}
