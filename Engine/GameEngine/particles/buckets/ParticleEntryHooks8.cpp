// The description getters of particle entry masks 8 to 15 and of their arrays.
#include "particles/buckets/ParticleEntryHookInstall.h"

void ParticleEntry_InstallDescriptionHooks8() {
    ParticleEntryInstallEight<8>();
}
