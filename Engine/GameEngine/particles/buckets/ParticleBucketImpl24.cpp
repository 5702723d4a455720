// The particle bucket classes of masks 24 to 31.
#include "particles/buckets/ParticleBucketImplMembers.h"

// Emits the members for the masks with bits 3 and 4 both set, with bits 0 to 2 running through
// every combination.
template class ParticleBucketImpl<24>;
template class ParticleBucketImpl<25>;
template class ParticleBucketImpl<26>;
template class ParticleBucketImpl<27>;
template class ParticleBucketImpl<28>;
template class ParticleBucketImpl<29>;
template class ParticleBucketImpl<30>;
template class ParticleBucketImpl<31>;
