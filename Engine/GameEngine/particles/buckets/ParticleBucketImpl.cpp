#include "particles/buckets/ParticleBucketImpl.h"

#include "particles/buckets/ParticleBucketImplMembers.h"

template class ParticleBucketImpl<0>;
template class ParticleBucketImpl<1>;
template class ParticleBucketImpl<2>;
template class ParticleBucketImpl<3>;
template class ParticleBucketImpl<4>;
template class ParticleBucketImpl<5>;
template class ParticleBucketImpl<6>;
template class ParticleBucketImpl<7>;
