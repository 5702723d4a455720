/*
 * Turns a run-time attribute mask into a new bucket of the matching class through a table of maker
 * functions, and instantiates the member code for masks 0 to 7.
 */
#include "particles/buckets/ParticleBucketImpl.h"

#include <utility>

#include "particles/buckets/ParticleBucketImplMembers.h"

template class ParticleBucketImpl<0>;
template class ParticleBucketImpl<1>;
template class ParticleBucketImpl<2>;
template class ParticleBucketImpl<3>;
template class ParticleBucketImpl<4>;
template class ParticleBucketImpl<5>;
template class ParticleBucketImpl<6>;
template class ParticleBucketImpl<7>;

namespace {

template <int... Masks>
ParticleBucket* ParticleBucketMake(int32_t mask, Scene* scene, bool instanced, std::integer_sequence<int, Masks...>) {
    using Maker = ParticleBucket* (*)(Scene*, bool);
    // Entry i makes the class of mask i, so the sequence must run upward from 0.
    static constexpr Maker kMakers[] = {
        [](Scene* s, bool inst) -> ParticleBucket* { return new ParticleBucketImpl<Masks>(s, inst); }...};
    // The table has 32 entries and masking keeps the index inside: 33 picks 1, -1 picks 31.
    return kMakers[mask & 31](scene, instanced);
}

}  // namespace

ParticleBucket* CreateParticleBucketImpl(int32_t mask, Scene* scene, bool instanced) {
    return ParticleBucketMake(mask, scene, instanced, std::make_integer_sequence<int, 32>());
}
