#pragma once
// The pose blend of two knot keys eight joints at a time, on processors with AVX: the steps of
// PoseSlerpKernels' Blend and NormalizeAndMirror over eight lanes instead of four. The lanes
// do the same IEEE operations in the same order as the four-wide kernels (no fused
// multiply-adds), so the rows written are the same bits.
//
// This unit alone is compiled for AVX (every instruction in it may be one), so the question
// whether the processor has it is asked elsewhere, in code compiled for any x86-64 processor;
// callers keep the four-wide path for processors without it.
#include <cstdint>

#include "core/math/transforms/Transform.h"

// Transforms 0 to 8 * sets - 1 of `from` and `to` blended by `t` (rotations by the kernels' slerp,
// translations lerped), each rotation normalised, translation x and rotation y and z
// multiplied by `sign`; written as 2 * sets groups of seven rows of four floats (translation
// x, y, z, rotation x, y, z, w; a transform per lane, as a group of SkeletonPose): transforms
// 0 to 3 at groups[0], 4 to 7 at groups[1], and so on.
void PoseBlendAvx(const Transform* from, const Transform* to, int32_t sets, float t, float sign, float* const* groups);
