#pragma once
// ParticleSpawnRecord: one new particle as an emitter hands it to its bucket (AddParticles). A
// plain record the emitter writes in scratch memory and the bucket only reads; it holds no
// reference to the emitter state (the bucket's entry takes one).
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"

class ParticleEmitterState;

struct ParticleSpawnRecord {
    ParticleEmitterState* mpEmitterState = nullptr;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 mPosition;
    Vector3 mVelocity;                // units per second
    float mRotationSpeed = 0.0f;      // radians per second
    float mRotation = 0.0f;           // radians
    Quaternion mOrientation;
    Vector3 mAngularVelocity;         // radians per second about x, y, z
    Quaternion mOrientation2;         // the emitter sets a quarter turn about x
    Vector2 mScale{1.0f, 1.0f};       // before the sprite's size
    float mLifetime = 0.0f;
    float mSpriteAnimationRate = 0.0f;
    float mBounce = 0.0f;
    float mTwist = 0.0f;
    float mTwistSpeed = 0.0f;
    float mScaleBySpeed = 0.0f;
    float mAge = 0.0f;                // seconds already lived within the frame
    int32_t mPropertyAnimation = 0;   // index into the properties' animations
    int32_t mSpriteAnimation = 0;
};
