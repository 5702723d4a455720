#pragma once
// Transforms in SSE lanes for the loops that place every joint of every frame: a vector as
// lanes (x, y, z, 0), a quaternion as (x, y, z, w). Each lane does the operations of the
// scalar operators (Quaternion's and Vector3's) in their order, and the build contracts no
// multiply-adds, so the results are the same to the bit. Without SSE2 the scalar operators
// stand in. Include only where such a loop runs: the intrinsics' header is large.
#include "core/math/transforms/Transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace TransformLanes {

inline __m128 LoadVector(const Vector3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
inline __m128 LoadQuaternion(const Quaternion& q) { return _mm_loadu_ps(&q.x); }
inline Vector3 StoreVector(__m128 v) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Vector3(lanes[0], lanes[1], lanes[2]);
}
inline Quaternion StoreQuaternion(__m128 q) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, q);
    return Quaternion(lanes[0], lanes[1], lanes[2], lanes[3]);
}

// a * b: (w bx + x bw + y bz - z by, ..., w bw - x bx - y by - z bz).
inline __m128 Multiply(__m128 a, __m128 b) {
    const __m128 sign3 = _mm_castsi128_ps(_mm_set_epi32(int32_t(0x80000000u), 0, 0, 0));
    const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), b);
    const __m128 t2 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 2, 1, 0)), sign3),
                                 _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 t3 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 2, 1)), sign3),
                                 _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 t4 =
        _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1)));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4);
}

// q * v for a unit q: t = 2 (axis x v); v + t w + axis x t.
inline __m128 Rotate(__m128 q, __m128 v) {
    const __m128 axisYZX = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 axisZXY = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(axisYZX, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2))),
                                    _mm_mul_ps(axisZXY, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1))));
    const __m128 t = _mm_mul_ps(cross, _mm_set1_ps(2.0f));
    const __m128 turn = _mm_sub_ps(_mm_mul_ps(axisYZX, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 0, 2))),
                                   _mm_mul_ps(axisZXY, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 0, 2, 1))));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(t, _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3)))), turn);
}

}  // namespace TransformLanes
#endif

// parent * local (Transform's product).
inline Transform ComposeTransformLanes(const Transform& parent, const Transform& local) {
#if defined(__SSE2__)
    using namespace TransformLanes;
    const __m128 rot = LoadQuaternion(parent.mRot);
    const __m128 trans = _mm_add_ps(LoadVector(parent.mTrans), Rotate(rot, LoadVector(local.mTrans)));
    return Transform(StoreQuaternion(Multiply(rot, LoadQuaternion(local.mRot))), StoreVector(trans));
#else
    return parent * local;
#endif
}

// q * v (Quaternion's rotation of a vector).
inline Vector3 RotateVectorLanes(const Quaternion& q, const Vector3& v) {
#if defined(__SSE2__)
    using namespace TransformLanes;
    return StoreVector(Rotate(LoadQuaternion(q), LoadVector(v)));
#else
    return q * v;
#endif
}
