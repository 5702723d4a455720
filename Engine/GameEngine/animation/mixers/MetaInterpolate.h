#pragma once
// Operation 12 (eMetaOperation_Lerp): moves a value in place towards a target of its own type
// by a factor (0 keeps it, 1 reaches the target), for generic code that knows the value only
// by its description. Installed on String, bool, int32, float, uint32, Vector3, Quaternion
// and Transform:
//
//   int32        v + trunc(t * float(g - v)), the difference in 64 bits (far-apart values
//                cannot wrap), the result saturated to the type
//   uint32       v + trunc(t * float(g - v)) on the signed difference, modulo 2^32
//   float        v + (g - v) t; Vector3 per component
//   Quaternion   slerp along the shorter arc; Transform slerp and per-component lerp
//   String, bool the target when t >= 0.5 or t is NaN, else unchanged
//
// Answers 1.
#include <cstdint>

class MetaClassDescription;
struct MetaMemberRecord;

// The user data of operation 12.
struct MetaInterpolateData {
    float mFactor = 0.0f;
    const void* mpTarget = nullptr;
};

void Meta_RegisterInterpolate();
