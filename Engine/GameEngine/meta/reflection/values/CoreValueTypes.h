#pragma once
// Descriptions of the core value types: Symbol, Flags and the math values. Their members are
// floats, integers or each other; their text forms are "%f" values joined by commas.
//
//   type          class flags  members                      operations
//   Symbol        0x400002     mCrc64 (uint64)              9, 6 (from String), 23, 10
//   Flags         0x2          mFlags (int32)               6 (from int32), 4
//   Vector2       0x6          x, y                         23, 10, 9 (squared distance < 1e-6)
//   Rect          -            left, top, right, bottom     - (int32 members)
//   Vector3       0x6          x, y, z                      23, 10, 9 (squared distance < 1e-8)
//   Vector4       0x2          x, y, z, w                   23, 10
//   Quaternion    0x6          x, y, z, w                   23, 10, 9 (exact)
//   Transform     -            mRot, mTrans                 23, 10 ("rotation|translation")
//   Color         0x6          r, g, b, a                   23, 10, 9 (exact)
//   ColorHDR      0x2          r, g, b, intensity           23, 10 (r, g, b), 9 (exact, all four)
//   Matrix4       0x2          -                            (construct gives the identity; 74: the
//                                                          sixteen floats row by row)
//   BoundingBox   0x2          mMin, mMax (Vector3)         -
//   Sphere        -            mCenter (Vector3), mRadius   -
//   TRange<float> 0x6          min, max                     -
//   TextBuffer::Line -         mLength (int32)              - (the console's line records)
//   Polar         -            mR, mTheta, mPhi             23, 10, 9 (each within 1e-6, bounds in)
//
// Their stream operations (74) come with the meta stream.
#include "core/math/vectors/Polar.h"
#include "core/text/TextBuffer.h"  // TextBuffer::Line is nested
#include "meta/reflection/descriptions/TypeDescription.h"

class Symbol;
class Matrix4;
struct Flags;
struct Vector2;
struct Rect;
struct Vector3;
struct Vector4;
struct Quaternion;
struct Transform;
struct Color;
struct ColorHDR;
struct BoundingBox;
struct Sphere;
template <class T>
struct TRange;

KV_META_DECLARE_TYPE(Symbol)
KV_META_DECLARE_TYPE(Flags)
KV_META_DECLARE_TYPE(Vector2)
KV_META_DECLARE_TYPE(Rect)
KV_META_DECLARE_TYPE(Vector3)
KV_META_DECLARE_TYPE(Vector4)
KV_META_DECLARE_TYPE(Quaternion)
KV_META_DECLARE_TYPE(Transform)
KV_META_DECLARE_TYPE(Color)
KV_META_DECLARE_TYPE(ColorHDR)
KV_META_DECLARE_TYPE(Matrix4)
KV_META_DECLARE_TYPE(BoundingBox)
KV_META_DECLARE_TYPE(Sphere)
KV_META_DECLARE_TYPE(TRange<float>)
KV_META_DECLARE_TYPE(TextBuffer::Line)
KV_META_DECLARE_TYPE(Polar)

KV_META_STRUCT_NAME(TextBuffer::Line)
