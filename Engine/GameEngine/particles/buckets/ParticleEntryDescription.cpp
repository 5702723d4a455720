/*
 * Runs the four installers of eight masks each, which together cover the entries and arrays of
 * masks 0 to 31.
 */
#include "particles/buckets/ParticleEntryDescription.h"

#include "particles/buckets/ParticleEntryHookInstall.h"

void ParticleEntry_InstallDescriptionHooks() {
    ParticleEntry_InstallDescriptionHooks0();
    ParticleEntry_InstallDescriptionHooks8();
    ParticleEntry_InstallDescriptionHooks16();
    ParticleEntry_InstallDescriptionHooks24();
}
