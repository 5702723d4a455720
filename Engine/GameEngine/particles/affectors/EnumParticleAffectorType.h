#pragma once
// The kind of a particle affector ("Affector - Type"), an enum wrapper (meta/EnumBase.h) whose
// values carry the names property files, tools and scripts use. A value outside 1 to 8 is kept
// and makes the affector contribute nothing.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumParticleAffectorType : public EnumBase {
public:
    enum : int32_t {
        eForce = 1,
        eAttractor = 2,
        eKillPlane = 3,
        eKillBox = 4,
        eCollisionPlane = 5,
        eCollisionSphere = 6,
        eCollisionBox = 7,
        eCollisionCylinder = 8,
    };
    int32_t mVal = eAttractor;

    // "eParticleAffector_Force" ... "eParticleAffector_CollisionCylinder"; null for other values.
    static const char* GetText(int32_t value);
};

KV_META_CLASS_NAME(EnumParticleAffectorType)
KV_META_DECLARE_TYPE(EnumParticleAffectorType)
