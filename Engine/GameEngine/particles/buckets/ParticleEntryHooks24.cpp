// The description getters of particle entry masks 24 to 31 and of their arrays.
#include "particles/buckets/ParticleEntryHookInstall.h"

void ParticleEntry_InstallDescriptionHooks24() {
    ParticleEntryInstallEight<24>();
}
