// The particle bucket classes of masks 8 to 15.
#include "particles/buckets/ParticleBucketImplMembers.h"

// Emits the members for masks with bit 3 set and bit 4 clear, which other units reach through the
// extern declarations.
template class ParticleBucketImpl<8>;
template class ParticleBucketImpl<9>;
template class ParticleBucketImpl<10>;
template class ParticleBucketImpl<11>;
template class ParticleBucketImpl<12>;
template class ParticleBucketImpl<13>;
template class ParticleBucketImpl<14>;
template class ParticleBucketImpl<15>;
