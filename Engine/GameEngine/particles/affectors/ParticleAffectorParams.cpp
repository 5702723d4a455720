#include "particles/affectors/ParticleAffectorParams.h"

#include "meta/DCArrayDescription.h"

#define KV_AFFECTOR_RECORD_TYPE(Record)                                                             \
    MetaClassDescription* MetaTypeDescriptor<Record>::Get() {                                       \
        return MetaBuildDescription<Record>(                                                        \
            [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Record>::kTable; }); \
    }

KV_AFFECTOR_RECORD_TYPE(ParticleAttractorParams)
KV_AFFECTOR_RECORD_TYPE(ParticleKillPlaneParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionPlaneParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionBoxParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionSphereParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionCylinderParams)

#undef KV_AFFECTOR_RECORD_TYPE

void ParticleAffectorParams_RegisterTypes() {
    GetTypeDescription<DCArray<ParticleAttractorParams>>();
    GetTypeDescription<DCArray<ParticleKillPlaneParams>>();
    GetTypeDescription<DCArray<ParticleCollisionPlaneParams>>();
    GetTypeDescription<DCArray<ParticleCollisionBoxParams>>();
    GetTypeDescription<DCArray<ParticleCollisionSphereParams>>();
    GetTypeDescription<DCArray<ParticleCollisionCylinderParams>>();
}
