#pragma once
// The type descriptions of the particle entries and their arrays, one pair per mask, each
// built on its first request under its build lock. An entry's description holds only its
// name, its size and its lifecycle (create, delete, construct, copy, destroy): no members and
// no operations, so every generic operation on an entry is the system default. The array's is
// the description of every DCArray: count, then the elements; state CRC raised by one per
// element; text to value empties the array.
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "particles/buckets/ParticleEntry.h"

template <int N>
struct MetaTypeDescriptor<ParticleEntryLayout<N>> {
    using Entry = ParticleEntryLayout<N>;
    static void Describe(MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable; }
    static MetaClassDescription* Get() { return MetaBuildDescription<Entry>(&Describe); }
};

// Installs the description getters of the 32 entry and array types, so that a particle array
// handed around as a ContainerInterface answers its element and own descriptions. Nothing is
// built here.
void ParticleEntry_InstallDescriptionHooks();
