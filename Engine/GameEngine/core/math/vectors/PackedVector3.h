#pragma once
// Points quantised inside a box (minimum, maximum): each coordinate becomes
// (v - min) / (max - min) times the field's level count, truncated, and unpacks as
// min + field / levels * (max - min). A flat box axis (max - min not above 0) stores 0 and
// unpacks to min. Coordinates outside the box are held to its faces, so no field disturbs
// another.
//
//   10/11/11  x bits 0-9 (1023 levels), y bits 10-20 (2047), z bits 21-31 (2047)
//   8/8/8     x bits 0-7, y bits 8-15, z bits 16-23 (255 levels each)
//   5/6/5     x bits 0-4 (31), y bits 5-10 (63), z bits 11-15 (31); a 16-bit word
#include <cstdint>

#include "core/math/vectors/Vector3.h"

uint32_t PackVector3_10_11_11(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax);
Vector3 UnpackVector3_10_11_11(uint32_t word, const Vector3& boxMin, const Vector3& boxMax);
uint32_t PackVector3_888(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax);
Vector3 UnpackVector3_888(uint32_t word, const Vector3& boxMin, const Vector3& boxMax);
uint16_t PackVector3_565(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax);
Vector3 UnpackVector3_565(uint16_t word, const Vector3& boxMin, const Vector3& boxMax);
