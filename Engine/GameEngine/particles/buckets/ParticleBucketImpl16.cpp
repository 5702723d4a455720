// The particle bucket classes of masks 16 to 23.
#include "particles/buckets/ParticleBucketImplMembers.h"

// Explicit instantiation emits the members here for masks with bit 4 set and bit 3 clear; other
// units link to them.
template class ParticleBucketImpl<16>;
template class ParticleBucketImpl<17>;
template class ParticleBucketImpl<18>;
template class ParticleBucketImpl<19>;
template class ParticleBucketImpl<20>;
template class ParticleBucketImpl<21>;
template class ParticleBucketImpl<22>;
template class ParticleBucketImpl<23>;
