/*
 * Builds, converts, blends and packs rotations held as x, y, z, w, where w is the cosine of half
 * the angle. Since q and -q are the same rotation, the blends and IsClose bring their operands to
 * matching signs before combining them. Normalize turns a vanishing length into the identity, and
 * many methods end with it, but Slerp, FromRotationVector and the axis-angle constructor leave the
 * length as it comes out. Each Compress and Decompress pair shares a bit layout, a ring count and
 * a scale, so a change to one side must be made in the other.
 */
#include "core/math/vectors/Quaternion.h"

#include <cmath>

#include "core/math/vectors/Polar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(sizeof(Quaternion) == 4 * sizeof(float), "the slerp reads a quaternion as four lanes");

namespace {
constexpr float kPi = 3.14159265358979323846f;
// 1 - cos a = 1e-6 is an angle of about 0.0014 radians. Below it Slerp keeps the plain weights 1 -
// t and t, since dividing by so small a sine would magnify rounding errors.
constexpr float kSlerpLinearThreshold = 1e-6f;
constexpr float kEulerPoleTest = 0.499f;

// acos(x) for 0 <= x <= 1 as sqrt(1 - x) times a degree-7 polynomial (Abramowitz and Stegun
// 4.4.46, within 2e-8 of the angle), in pairs of terms so the chain of dependent operations
// stays short. Blends of animation keys call the slerp for every joint of every frame, where
// libm's acos and sin were most of its time.
float SlerpArcCosine(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    // The square root carries the steep end near x = 1, which a polynomial alone follows badly. At
    // x = 0 the result is the first coefficient, pi / 2; at x = 1 it is exactly 0.
    const float p01 = 1.5707963050f - 0.2145988016f * x;
    const float p23 = 0.0889789874f - 0.0501743046f * x;
    const float p45 = 0.0308918810f - 0.0170881256f * x;
    const float p67 = 0.0066700901f - 0.0012624911f * x;
    return std::sqrt(1.0f - x) * ((p01 + p23 * x2) + (p45 + p67 * x2) * x4);
}

// sin(y) for |y| <= pi / 2 by its Taylor series to y^13 (remainder below 1e-9 there).
float SlerpSine(float y) {
    const float z = y * y;
    const float z2 = z * z;
    const float z4 = z2 * z2;
    const float p01 = -1.6666667e-1f + 8.3333333e-3f * z;
    const float p23 = -1.9841270e-4f + 2.7557319e-6f * z;
    const float p45 = -2.5052108e-8f + 1.6059044e-10f * z;
    return y + y * z * ((p01 + p23 * z2) + p45 * z4);
}

// Up to 1 - cos a = 0.1 (a below about 26 degrees, as between the keys of most animations)
// the weights come from a series in cos a - 1, without the arc cosine.
constexpr float kSlerpSeriesLimit = 0.1f;

// sin(t a) / sin(a) for 0 <= t <= 1 from d = cos a - 1 in [-0.1, 0]: the series
// t (1 + sum over i of c_i d^i), where c_i = c_(i-1) (t^2 - i^2) / (i (2 i + 1)). Each term is
// below half the last one times |d|, so stopping after the fifth leaves less than 2e-8 t.
// t = 0 and t = 1 give 0 and 1 exactly.
#if defined(__SSE2__)
// Both weights, of 1 - t and of t, in two lanes: p = 1 + (d / 55) (s - 25), then
// p = 1 + ((d / k) (s - j^2)) p for (k, j) = (36, 4), (21, 3), (10, 2), (3, 1), and t p; each
// lane does the scalar form's operations in its order (the build contracts no multiply-adds),
// so both forms give the same bits.
void SlerpSeriesWeights(float t, float d, float& weightFrom, float& weightTo) {
    // The last two lanes are padding; only the first two are read back.
    const __m128 u = _mm_setr_ps(1.0f - t, t, 0.0f, 0.0f);
    const __m128 s = _mm_mul_ps(u, u);
    const __m128 one = _mm_set1_ps(1.0f);
    const auto term = [&](float inverse, float square, __m128 p) {
        const __m128 step = _mm_mul_ps(_mm_set1_ps(d * inverse), _mm_sub_ps(s, _mm_set1_ps(square)));
        return _mm_add_ps(one, _mm_mul_ps(step, p));
    };
    // The terms are nested, so the innermost comes first. For t = 0.5 and d = -0.1, p goes 1.045,
    // 1.0457, 1.0436, 1.0391, 1.0260 and both weights come to 0.5130, which is sin(a / 2) / sin(a)
    // for cos a = 0.9.
    __m128 p = _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(d * (1.0f / 55.0f)), _mm_sub_ps(s, _mm_set1_ps(25.0f))));
    p = term(1.0f / 36.0f, 16.0f, p);
    p = term(1.0f / 21.0f, 9.0f, p);
    p = term(1.0f / 10.0f, 4.0f, p);
    p = term(1.0f / 3.0f, 1.0f, p);
    alignas(16) float w[4];
    _mm_store_ps(w, _mm_mul_ps(u, p));
    weightFrom = w[0];
    weightTo = w[1];
}
#else
float SlerpSeriesWeight(float t, float d) {
    const float s = t * t;
    float p = 1.0f + d * (1.0f / 55.0f) * (s - 25.0f);
    p = 1.0f + d * (1.0f / 36.0f) * (s - 16.0f) * p;
    p = 1.0f + d * (1.0f / 21.0f) * (s - 9.0f) * p;
    p = 1.0f + d * (1.0f / 10.0f) * (s - 4.0f) * p;
    p = 1.0f + d * (1.0f / 3.0f) * (s - 1.0f) * p;
    return t * p;
}

void SlerpSeriesWeights(float t, float d, float& weightFrom, float& weightTo) {
    weightFrom = SlerpSeriesWeight(1.0f - t, d);
    weightTo = SlerpSeriesWeight(t, d);
}
#endif
}  // namespace

Quaternion::Quaternion(const Vector3& axis, float angle) {
    // The axis must have unit length to give a unit quaternion, as nothing is normalised here. A
    // quarter turn about +X gives (0.7071, 0, 0, 0.7071).
    const float s = std::sin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(angle * 0.5f);
}

void Quaternion::Normalize() {
    const float lengthSquared = LengthSquared();
    // The negated >= also catches a NaN length, which a plain < would let through to the
    // divisions.
    if (!(lengthSquared >= kNormalizeMinLengthSquared)) {
        *this = kIdentity;
        return;
    }
    const float length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void Quaternion::Nlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t) {
    // The sign goes to q1, so the result lies on q2's side: at t = 0 with a negative dot product
    // it is -q1, the same rotation with other components. t is not clamped, and the Catmull-Rom
    // blends depend on that.
    const float s = Dot(q1, q2) >= 0.0f ? 1.0f : -1.0f;
    const Quaternion a(q1.x * s, q1.y * s, q1.z * s, q1.w * s);
    out = Quaternion(a.x + (q2.x - a.x) * t, a.y + (q2.y - a.y) * t, a.z + (q2.z - a.z) * t,
                     a.w + (q2.w - a.w) * t);
    out.Normalize();
}

void Quaternion::Slerp(Quaternion& out, const Quaternion& from, const Quaternion& to, float t) {
    float cosine = Dot(from, to);
    Quaternion target = to;
    // Negating one end keeps its rotation and makes the blend take the shorter arc, which also
    // holds the angle within a quarter turn.
    if (cosine < 0.0f) {
        cosine = -cosine;
        target = Quaternion(-to.x, -to.y, -to.z, -to.w);
    }
    // These weights stand when the ends nearly coincide. A cosine that rounding pushed above 1
    // also ends up here, because 1 - cosine is then negative, so acos never sees it.
    float weightFrom = 1.0f - t;
    float weightTo = t;
    // A cosine of 0.95 takes the series and 0.5 the polynomials; at t = 0.5 the latter gives 0.5 /
    // 0.8660 = 0.5774 for both weights.
    if (1.0f - cosine > kSlerpLinearThreshold && 1.0f - cosine <= kSlerpSeriesLimit && t >= 0.0f && t <= 1.0f) {
        SlerpSeriesWeights(t, cosine - 1.0f, weightFrom, weightTo);
    } else if (1.0f - cosine > kSlerpLinearThreshold && t >= 0.0f && t <= 1.0f) {
        // Both angles stay within [0, pi / 2] (the shorter arc), where the polynomials hold.
        // Dividing the same sine by itself keeps t = 0 giving `from` exactly.
        const float theta = SlerpArcCosine(cosine);
        const float sinTheta = SlerpSine(theta);
        weightFrom = SlerpSine((1.0f - t) * theta) / sinTheta;
        weightTo = SlerpSine(t * theta) / sinTheta;
    } else if (1.0f - cosine > kSlerpLinearThreshold) {
        // Here t is outside [0, 1], so t * theta may leave the range in which the polynomials
        // hold.
        const float theta = std::acos(cosine);
        const float sinTheta = std::sin(theta);
        weightFrom = std::sin((1.0f - t) * theta) / sinTheta;
        weightTo = std::sin(t * theta) / sinTheta;
    }
#if defined(__SSE2__)
    // The same products and sums as below, four lanes at once (`out` may be `from` or `to`:
    // both are read first).
    const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(weightFrom), _mm_loadu_ps(&from.x)),
                                    _mm_mul_ps(_mm_set1_ps(weightTo), _mm_loadu_ps(&target.x)));
    _mm_storeu_ps(&out.x, blend);
#else
    const Quaternion a = from;
    out = Quaternion(weightFrom * a.x + weightTo * target.x, weightFrom * a.y + weightTo * target.y,
                     weightFrom * a.z + weightTo * target.z, weightFrom * a.w + weightTo * target.w);
#endif
}

// The same slerp with the output as the last argument.
void QuatSlerp(const Quaternion& from, const Quaternion& to, float t, Quaternion& out) {
    Quaternion::Slerp(out, from, to, t);
}

void Quaternion::SetEuler(float angleX, float angleY, float angleZ) {
    const float cx = std::cos(angleX * 0.5f), sx = std::sin(angleX * 0.5f);
    const float cy = std::cos(angleY * 0.5f), sy = std::sin(angleY * 0.5f);
    const float cz = std::cos(angleZ * 0.5f), sz = std::sin(angleZ * 0.5f);
    // The product Qy * Qz * Qx written out: the turn about X acts first, then Z, then Y. GetEuler
    // undoes this order, not the one of SetEulerZYX.
    w = cz * cy * cx - sz * sy * sx;
    x = cz * cy * sx + sz * sy * cx;
    y = sz * cy * sx + cz * sy * cx;
    z = sz * cy * cx - cz * sy * sx;
    Normalize();
}

Vector3 Quaternion::GetEuler() const {
    const float s = LengthSquared();
    const float test = x * y + z * w;
    // test / s is sin(Z) / 2. Near the pole X and Y turn about the same line and only their sum
    // (their difference at -90 degrees) can be recovered, so X is reported as 0 and Y takes it
    // all.
    if (test > kEulerPoleTest * s)
        return {0.0f, 2.0f * std::atan2(x, w), kPi / 2.0f};
    if (test < -kEulerPoleTest * s)
        return {0.0f, -2.0f * std::atan2(x, w), -kPi / 2.0f};
    // Both atan2 arguments scale with the squared length, which cancels; only the asin needs the
    // division by s.
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    return {std::atan2(2.0f * x * w - 2.0f * y * z, yy - xx - zz + ww),
            std::atan2(2.0f * y * w - 2.0f * x * z, xx - yy - zz + ww),
            std::asin(2.0f * test / s)};
}

void Quaternion::SetDirection(const Vector3& direction) {
    const float length = direction.Length();
    // Any length off 1 by more than the tolerance, or NaN, leaves the quaternion as it was.
    if (!(length >= 1.0f - 1e-6f && length <= 1.0f + 1e-6f))
        return;
    // A unit vector within the tolerance may carry |y| a hair above 1: keep asin defined.
    const float y = std::fmin(1.0f, std::fmax(-1.0f, direction.y));
    // Turns +Z onto the direction: a positive y needs a negative turn about X. (1, 0, 0) gives X =
    // 0 and Y = 90 degrees; straight up or down the heading is atan2(0, 0) = 0.
    SetEuler(-std::asin(y), std::atan2(direction.x, direction.z), 0.0f);
}

namespace {

constexpr float kDegreesPerRadian = 57.295779513f;
constexpr float kRadiansPerDegree = 0.0174532925f;
// Ring r owns the indices r * r to r * r + 2r, just below (r + 1) squared, so the root of an index
// gives its ring. The highest index, 510 * 510 + 1020 = 261120, fits the 18 bits of the word.
constexpr int32_t kPackRings = 510;

// Bits 0-2 of a packed word negate x, y and z.
void QuaternionApplySigns(Quaternion& q, uint32_t signs) {
    if ((signs & 1u) != 0)
        q.x = -q.x;
    if ((signs & 2u) != 0)
        q.y = -q.y;
    if ((signs & 4u) != 0)
        q.z = -q.z;
}

// The sine series of the packed form, capped at 1.
float PackedSine(float x) {
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-0.166666567f + x2 * (0.0083322078f + x2 * -0.000195168948f)));
    return s > 1.0f ? 1.0f : s;
}

}  // namespace

uint32_t Quaternion::Compress32() const {
    Quaternion q = *this;
    q.Normalize();
    // The word has no bit for the sign of w, so the equivalent quaternion with w >= 0 is stored.
    // The sign bits below must be taken after this flip.
    if (q.w < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    uint32_t word = (q.x < 0.0f ? 1u : 0u) | (q.y < 0.0f ? 2u : 0u) | (q.z < 0.0f ? 4u : 0u);
    const float wLeft = 1.0f - q.w;
    // Storing the root of 1 - w gives finer steps near w = 1, where small rotations lie. For w =
    // 0.75 it stores trunc(1023.5) = 1023, which decodes to about 0.7502. Rounding can leave w
    // above 1, hence the guard.
    const auto wq = static_cast<uint32_t>(std::sqrt(wLeft > 0.0f ? wLeft : 0.0f) * 2047.0f);
    Vector3 direction(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    const float length = lengthSquared < 1e-20f ? 1.0f : std::sqrt(lengthSquared);
    direction = direction * (1.0f / length);
    int32_t ring = 0;
    int32_t position = 0;
    if (lengthSquared >= 1e-20f) {
        const float plane = std::fabs(std::atan2(direction.y, direction.x)) * kDegreesPerRadian;
        // An angle of 45 degrees in the x-y plane gives ring 255; an elevation of 30 degrees then
        // gives position 170 and index 65025 + 170 = 65195.
        ring = kPackRings - static_cast<int32_t>(plane / 90.0f * static_cast<float>(kPackRings));
        const float z = direction.z > 1.0f ? 1.0f : direction.z;
        const float elevation = std::fabs(std::asin(z)) * kDegreesPerRadian;
        position = static_cast<int32_t>(elevation / 90.0f * static_cast<float>(2 * ring));
    }
    const auto index = static_cast<uint32_t>(ring * ring + position);
    return word | (wq & 0x7FFu) << 3 | (index & 0x3FFFFu) << 14;
}

Quaternion Quaternion::Decompress32(uint32_t word) {
    const uint32_t wq = (word >> 3) & 0x7FFu;
    // A zero field means w is 1 to within the format, so the signs and the index are ignored.
    if (wq == 0)
        return kIdentity;
    const float scaled = static_cast<float>(wq) * 0.000488519785f;
    const float w = 1.0f - scaled * scaled;
    const float length = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
    const uint32_t index = word >> 14;
    const auto ring = static_cast<uint32_t>(std::floor(std::sqrt(static_cast<float>(index))));
    const uint32_t position = index - ring * ring;
    // Despite the names, this is the elevation towards z and polar is the angle in the x-y plane.
    // Ring 0 has a single position and would divide by zero.
    const float azimuth = 2.0f * static_cast<float>(ring) - 1e-6f >= 0.0f
                              ? static_cast<float>(position) / (2.0f * static_cast<float>(ring)) * 90.0f
                              : 0.0f;
    const float polar = static_cast<float>(kPackRings - static_cast<int32_t>(ring)) / kPackRings * 90.0f;
    const float sa = PackedSine(azimuth * kRadiansPerDegree);
    const float sp = PackedSine(polar * kRadiansPerDegree);
    // Taking the cosines from the same approximate sines keeps the direction at unit length,
    // whatever the error of the series.
    const float ca = std::sqrt(std::fmax(0.0f, 1.0f - sa * sa));
    const float cp = std::sqrt(std::fmax(0.0f, 1.0f - sp * sp));
    Quaternion q(cp * ca * length, sp * ca * length, sa * length, w);
    QuaternionApplySigns(q, static_cast<uint32_t>(word & 7u));
    return q;
}

namespace {

// Compared with sin(Y) / 2, so this pole branch starts at about 89.6 degrees, much later than
// GetEuler's.
constexpr double kEulerZYXPoleTest = 0.49999;
// The highest index is 65534 * 65534 + 131068 = 4294836224, well inside the 48 bits the word gives
// it.
constexpr int64_t kPack64Rings = 65534;

// The direction of a packed word's index: ring d (from the pole) and position p on it.
void QuaternionIndexToRing(uint64_t index, uint64_t& ring, uint64_t& position) {
    ring = static_cast<uint64_t>(std::floor(std::sqrt(static_cast<double>(index))));
    // The two loops correct a root that rounding put on the wrong side of a whole number, so that
    // ring * ring <= index < (ring + 1) * (ring + 1) and position cannot wrap below zero.
    while (ring * ring > index)
        --ring;
    while ((ring + 1) * (ring + 1) <= index)
        ++ring;
    position = index - ring * ring;
}

float QuaternionClampUnit(float v) {
    return std::fmin(1.0f, std::fmax(-1.0f, v));
}

}  // namespace

Quaternion::Quaternion(const Vector3& rotationVector) {
    FromRotationVector(rotationVector);
}

void Quaternion::SetEulerZYX(float angleX, float angleY, float angleZ) {
    const double cx = std::cos(angleX * 0.5), sx = std::sin(angleX * 0.5);
    const double cy = std::cos(angleY * 0.5), sy = std::sin(angleY * 0.5);
    const double cz = std::cos(angleZ * 0.5), sz = std::sin(angleZ * 0.5);
    // The product Qz * Qy * Qx: X acts first, then Y, then Z.
    w = static_cast<float>(cz * cy * cx + sz * sy * sx);
    x = static_cast<float>(cz * cy * sx - sz * sy * cx);
    y = static_cast<float>(cz * sy * cx + sz * cy * sx);
    z = static_cast<float>(sz * cy * cx - cz * sy * sx);
    Normalize();
}

Vector3 Quaternion::GetEulerZYX() const {
    const double xx = double(x) * x, yy = double(y) * y, zz = double(z) * z, ww = double(w) * w;
    const double unit = xx + yy + zz + ww;
    if (!(unit > 0.0))
        return {0.0f, 0.0f, 0.0f};
    const double test = double(w) * y - double(z) * x;
    // At the pole X and Z turn about the same line, so Z is reported as 0 and X takes the whole
    // remaining turn, where GetEuler gives it to Y.
    if (test > kEulerZYXPoleTest * unit)
        return {static_cast<float>(2.0 * std::atan2(double(x), double(w))), kPi / 2.0f, 0.0f};
    if (test < -kEulerZYXPoleTest * unit)
        return {static_cast<float>(2.0 * std::atan2(double(x), double(w))), -kPi / 2.0f, 0.0f};
    return {static_cast<float>(std::atan2(2.0 * (double(y) * z + double(w) * x), ww - xx - yy + zz)),
            static_cast<float>(std::asin(2.0 * test / unit)),
            static_cast<float>(std::atan2(2.0 * (double(x) * y + double(w) * z), ww + xx - yy - zz))};
}

void Quaternion::SetDirectionZYX(const Vector3& direction) {
    const float length = direction.Length();
    if (!(length >= 1.0f - 1e-6f && length <= 1.0f + 1e-6f))
        return;
    // With Z at 0 both Euler orders reduce to X then Y, so this is SetDirection's rotation up to
    // rounding.
    SetEulerZYX(-std::asin(QuaternionClampUnit(direction.y)), std::atan2(direction.x, direction.z), 0.0f);
}

bool Quaternion::IsNormalized() const {
    // A loose check, 5 percent either way; a NaN length fails it.
    const float length = std::sqrt(LengthSquared());
    return length >= 0.95f && length <= 1.05f;
}

bool Quaternion::IsClose(const Quaternion& other, float tolerance) const {
    const Quaternion near = Dot(*this, other) < 0.0f ? Quaternion(-x, -y, -z, -w) : *this;
    const Quaternion d(near.x - other.x, near.y - other.y, near.z - other.z, near.w - other.w);
    // A tolerance of 1 allows a distance of 0.0002618 between the components, about 0.03 degrees
    // of rotation for unit quaternions. The comparison is strict, so a tolerance of 0 rejects even
    // equal values.
    const float limit = 0.0002618f * tolerance;
    return limit * limit > d.LengthSquared();
}

bool Quaternion::IsSimilarOrientation(const Quaternion& a, const Quaternion& b) {
    constexpr float kMaxDegrees = 89.0f;
    // The limit applies to how far each axis moves, not to the angle of the turn between a and b.
    // A turn of 100 degrees about (1, 1, 1) moves each axis only about 77 degrees and still
    // passes.
    for (const Vector3& axis : {Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)}) {
        const float d = Vector3::Dot(a * axis, b * axis);
        if (d < 1.0f && std::acos(QuaternionClampUnit(d)) * kDegreesPerRadian > kMaxDegrees)
            return false;
    }
    return true;
}

void Quaternion::GetAxisAngle(Vector3& axis, float& angle) const {
    angle = 2.0f * std::acos(QuaternionClampUnit(w));
    // Close to no turn or a full turn the vector part is too small to give a direction, so +X
    // stands in. The angle keeps its computed value.
    const bool none = (angle > -1e-6f && angle < 1e-6f) || (angle > 6.2831845f && angle < 6.2831864f);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (none || !(length > 0.0f)) {
        axis = Vector3(1.0f, 0.0f, 0.0f);
        return;
    }
    axis = Vector3(x / length, y / length, z / length);
}

void Quaternion::FromRotationVector(const Vector3& rotationVector) {
    const float theta = rotationVector.Length();
    // sin(theta / 2) / theta is 0 / 0 for a zero vector, so small angles use its series 0.5 -
    // theta^2 / 48. A zero vector gives (0, 0, 0, 1).
    const float s = theta >= 0.06499675f ? std::sin(theta * 0.5f) / theta : 0.5f - theta * theta * 0.020833334f;
    w = std::cos(theta * 0.5f);
    x = rotationVector.x * s;
    y = rotationVector.y * s;
    z = rotationVector.z * s;
}

Vector3 Quaternion::ToRotationVector() const {
    const Vector3 v(x, y, z);
    const float length = v.Length();
    // Drops turns below about 0.002 radians (0.11 degrees), where the division by length would be
    // poorly conditioned.
    if (!(length >= 0.001f))
        return {0.0f, 0.0f, 0.0f};
    // A negative w gives an angle above pi, so the vector can be longer than a half turn; q and -q
    // give different vectors.
    return v * (2.0f * std::acos(QuaternionClampUnit(w)) / length);
}

void Quaternion::CatmullRom(const Quaternion (&keys)[4], Quaternion& out, float t) {
    t = std::fmin(1.0f, std::fmax(0.0f, t));
    Quaternion a1, a2, a3, b1, b2;
    // The same six blends as TransformSpline::QuaternionCatmullRom. out is written only by the
    // last one, so it may be one of the keys.
    Nlerp(a1, keys[0], keys[1], t + 1.0f);
    Nlerp(a2, keys[1], keys[2], t);
    Nlerp(a3, keys[2], keys[3], t - 1.0f);
    Nlerp(b1, a1, a2, t * 0.5f + 0.5f);
    Nlerp(b2, a2, a3, t * 0.5f);
    Nlerp(out, b1, b2, t);
}

uint64_t Quaternion::Compress64() const {
    Quaternion q = *this;
    q.Normalize();
    uint64_t word = (q.x < 0.0f ? 1u : 0u) | (q.y < 0.0f ? 2u : 0u) | (q.z < 0.0f ? 4u : 0u);
    // Unlike the 32-bit form, this one keeps the sign of w, so q and -q stay distinct.
    if (q.w < 0.0f)
        word |= 8u;
    const float wLeft = 1.0f - std::fabs(q.w);
    const auto wq = static_cast<uint64_t>(std::sqrt(wLeft > 0.0f ? wLeft : 0.0f) * 4095.0f);
    // Absolute values confine the direction to one octant, so both angles lie within 0 to 90
    // degrees and the sign bits restore the rest.
    const Polar angles = Polar::FromVector3(Vector3(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)));
    const float pitch = std::fmin(90.0f, std::fabs(angles.mPhi) * kDegreesPerRadian);
    const float yaw = std::fmin(90.0f, std::fabs(angles.mTheta) * kDegreesPerRadian);
    // Rings shrink towards the +Y pole, where headings crowd together: ring 0 is the pole and the
    // last ring is the horizon, with yaw spread over 2 * ring steps.
    const int64_t ring = kPack64Rings - static_cast<int64_t>(pitch / 90.0f * static_cast<float>(kPack64Rings));
    const auto position = static_cast<int64_t>(2.0 * static_cast<double>(ring) * yaw / 90.0);
    const auto index = static_cast<uint64_t>(ring * ring + position);
    return word | (wq & 0xFFFu) << 4 | (index & 0xFFFFFFFFFFFFull) << 16;
}

Quaternion Quaternion::Decompress64(uint64_t word) {
    const uint64_t wq = (word >> 4) & 0xFFFu;
    const bool negativeW = (word & 8u) != 0;
    if (wq == 0)
        return {0.0f, 0.0f, 0.0f, negativeW ? -1.0f : 1.0f};
    const float scaled = static_cast<float>(wq) * 0.00024420026f;
    const float w = 1.0f - scaled * scaled;
    uint64_t ring = 0, position = 0;
    QuaternionIndexToRing(word >> 16, ring, position);
    const float yaw = ring > 0 ? static_cast<float>(static_cast<double>(position) / (2.0 * ring) * 90.0) : 0.0f;
    const float pitch = static_cast<float>(static_cast<double>(kPack64Rings - static_cast<int64_t>(ring)) /
                                           kPack64Rings * 90.0);
    // The packed direction has a non-negative y, which is a pitch at or above the horizon.
    const Vector3 direction = Polar(1.0f, yaw * kRadiansPerDegree, -pitch * kRadiansPerDegree).ToVector3();
    const float length = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
    // Rounding in the two turns can leave a component just below zero, which would reverse the
    // meaning of its sign bit; hence the absolute values.
    Quaternion q(std::fabs(direction.x) * length, std::fabs(direction.y) * length, std::fabs(direction.z) * length,
                 negativeW ? -w : w);
    QuaternionApplySigns(q, static_cast<uint32_t>(word & 7u));
    q.Normalize();
    return q;
}

Quaternion Quaternion::ShortestArcUnit(const Vector3& a, const Vector3& b) {
    const float d = Vector3::Dot(a, b);
    if (d >= 1.0f)
        return Quaternion();
    if (d >= -0.999999f) {
        // s is twice the cosine of half the angle, so c / s has the length of its sine and no
        // trigonometry is needed. From +X to +Y: d = 0, s = 1.4142, result (0, 0, 0.7071, 0.7071).
        const float s = std::sqrt(2.0f * (1.0f + d));
        const Vector3 c = Vector3::Cross(a, b);
        Quaternion q(c.x / s, c.y / s, c.z / s, s * 0.5f);
        q.Normalize();
        return q;
    }
    // For nearly opposite vectors the cross product vanishes, so any axis at right angles to a
    // will do. If a lies along X this one vanishes as well, and Y is used.
    Vector3 axis = Vector3::Cross(a, Vector3(1.0f, 0.0f, 0.0f));
    if (axis.LengthSquared() < 1e-6f)
        axis = Vector3::Cross(a, Vector3(0.0f, 1.0f, 0.0f));
    axis.Normalize();
    return Quaternion(axis.x, axis.y, axis.z, -4.371139e-8f);  // a half turn: cos(pi / 2) in float
}
