/*
 * Builds, combines, inverts and applies 4x4 matrices for row vectors. The builders overwrite the
 * whole matrix, mostly by resetting it to identity or zero and then filling in the elements that
 * differ, so nothing of the old contents survives. Products and inverses are computed into a local
 * matrix and copied out last, which lets an output also be an input. The general inverse and the
 * determinant share one cofactor table, and the billboard builders take their axes from the rows
 * of a source matrix.
 */
#include "core/math/transforms/Matrix4.h"

#include <cmath>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

namespace {

// The cofactors C[i][j] of a matrix, from the 2x2 minors of rows 0-1 (s) and rows 2-3 (t):
// each 3x3 minor is expanded along the one row not covered by the 2x2 minors it uses.
struct Cofactors {
    // Signed cofactors in the position of their element, not yet transposed; Inverse swaps the
    // indices when it reads them.
    float c[4][4];

    explicit Cofactors(const float (&m)[4][4]) {
        const float* a = m[0];
        const float* b = m[1];
        const float* r2 = m[2];
        const float* r3 = m[3];
        // The digits name the two columns of a minor: s01 takes columns 0 and 1 of rows 0 and 1,
        // t01 the same columns of rows 2 and 3. These twelve products serve all sixteen cofactors.
        const float s01 = a[0] * b[1] - a[1] * b[0], s02 = a[0] * b[2] - a[2] * b[0];
        const float s03 = a[0] * b[3] - a[3] * b[0], s12 = a[1] * b[2] - a[2] * b[1];
        const float s13 = a[1] * b[3] - a[3] * b[1], s23 = a[2] * b[3] - a[3] * b[2];
        const float t01 = r2[0] * r3[1] - r2[1] * r3[0], t02 = r2[0] * r3[2] - r2[2] * r3[0];
        const float t03 = r2[0] * r3[3] - r2[3] * r3[0], t12 = r2[1] * r3[2] - r2[2] * r3[1];
        const float t13 = r2[1] * r3[3] - r2[3] * r3[1], t23 = r2[2] * r3[3] - r2[3] * r3[2];

        c[0][0] = b[1] * t23 - b[2] * t13 + b[3] * t12;
        c[0][1] = -(b[0] * t23 - b[2] * t03 + b[3] * t02);
        c[0][2] = b[0] * t13 - b[1] * t03 + b[3] * t01;
        c[0][3] = -(b[0] * t12 - b[1] * t02 + b[2] * t01);

        c[1][0] = -(a[1] * t23 - a[2] * t13 + a[3] * t12);
        c[1][1] = a[0] * t23 - a[2] * t03 + a[3] * t02;
        c[1][2] = -(a[0] * t13 - a[1] * t03 + a[3] * t01);
        c[1][3] = a[0] * t12 - a[1] * t02 + a[2] * t01;

        c[2][0] = r3[1] * s23 - r3[2] * s13 + r3[3] * s12;
        c[2][1] = -(r3[0] * s23 - r3[2] * s03 + r3[3] * s02);
        c[2][2] = r3[0] * s13 - r3[1] * s03 + r3[3] * s01;
        c[2][3] = -(r3[0] * s12 - r3[1] * s02 + r3[2] * s01);

        c[3][0] = -(r2[1] * s23 - r2[2] * s13 + r2[3] * s12);
        c[3][1] = r2[0] * s23 - r2[2] * s03 + r2[3] * s02;
        c[3][2] = -(r2[0] * s13 - r2[1] * s03 + r2[3] * s01);
        c[3][3] = r2[0] * s12 - r2[1] * s02 + r2[2] * s01;
    }

    // Expansion along row 3.
    float Determinant(const float (&m)[4][4]) const {
        // m must be the matrix the table was built from, since its row 3 is paired with the stored
        // cofactors.
        return m[3][0] * c[3][0] + m[3][1] * c[3][1] + m[3][2] * c[3][2] + m[3][3] * c[3][3];
    }
};

// The half turn about +Y: quaternion (0, 1, 0, cos(pi/2) in float) as a matrix, which is
// diag(-1, 1, -1, 1) within float rounding.
const Matrix4& HalfTurnAboutUp() {
    // Built once, on the first call, and shared afterwards.
    static const Matrix4 matrix = [] {
        Quaternion q(0.0f, 1.0f, 0.0f, -4.371139e-8f);
        q.Normalize();
        Matrix4 h;
        h.SetRotation(q);
        return h;
    }();
    return matrix;
}

}  // namespace

void Matrix4::SetZero() {
    for (auto& row : m)
        for (float& e : row)
            e = 0.0f;
}

void Matrix4::Multiply(const Matrix4& other, Matrix4& out) const {
    // The sums read whole rows and columns of both inputs, so writing straight into out would
    // spoil them when out is one of the inputs, as it is in operator*=.
    Matrix4 product;
    const float (&a)[4][4] = m;
    const float (&b)[4][4] = other.m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product.m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    out = product;
}

Matrix4& Matrix4::operator*=(const Matrix4& other) {
    Multiply(other, *this);
    return *this;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    a.Multiply(b, out);
    return out;
}

void Matrix4::Inverse(Matrix4& out) const {
    const Cofactors cofactors(m);
    // There is no tolerance for small values: a uniform scale of 0.001 has a determinant of about
    // 1e-9 and is still inverted.
    const float determinant = cofactors.Determinant(m);
    // Exactly 0 (either sign) or NaN: no inverse.
    if (!(determinant < 0.0f || determinant > 0.0f)) {
        out.SetIdentity();
        return;
    }
    const float inverseDeterminant = 1.0f / determinant;
    Matrix4 result;
    // The inverse is the transposed cofactor table over the determinant, hence c[j][i].
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[i][j] = cofactors.c[j][i] * inverseDeterminant;
    out = result;
}

Matrix4 MatrixInverse(const Matrix4& m) {
    Matrix4 out;
    m.Inverse(out);
    return out;
}

Matrix4 operator/(const Matrix4& a, const Matrix4& b) { return a * MatrixInverse(b); }

// The inverse is a separate temporary, so dividing a matrix by itself works too.
Matrix4& Matrix4::operator/=(const Matrix4& other) { return *this *= MatrixInverse(other); }

void Matrix4::InverseRigidUniformScale(Matrix4& out) const {
    // For rows of length s the inverse of the 3x3 part is its transpose over s squared. With scale
    // 2, row 0 has squared length 4 and k is 0.25, so an element 2 becomes 0.5. Only row 0 is
    // measured, so the other two rows must have the same length.
    const float k = 1.0f / (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    Matrix4 result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = m[j][i] * k;
    // Row 3 becomes -t times the inverted 3x3 part, so that part has to be filled in first. Column
    // 3 keeps the identity values of the fresh matrix.
    for (int i = 0; i < 3; ++i)
        result.m[3][i] = -(m[3][0] * result.m[0][i] + m[3][1] * result.m[1][i] + m[3][2] * result.m[2][i]);
    out = result;
}

void Matrix4::Transpose(Matrix4& out) const {
    Matrix4 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[i][j] = m[j][i];
    out = result;
}

float Matrix4::Determinant() const { return Cofactors(m).Determinant(m); }

bool Matrix4::IsIdentity(float tolerance) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) < tolerance))
                return false;
    return true;
}

// Works on all sixteen elements, so the sum of two affine matrices has 2 in m33, not 1.
Matrix4& Matrix4::operator+=(const Matrix4& other) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] += other.m[i][j];
    return *this;
}

Matrix4& Matrix4::operator-=(const Matrix4& other) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] -= other.m[i][j];
    return *this;
}

// Scales m33 and the translation as well, unlike SetScale, which builds a scaling transform.
Matrix4& Matrix4::operator*=(float s) {
    for (auto& row : m)
        for (float& e : row)
            e *= s;
    return *this;
}

Matrix4 operator+(const Matrix4& a, const Matrix4& b) {
    Matrix4 out = a;
    return out += b;
}

Matrix4 operator-(const Matrix4& a, const Matrix4& b) {
    Matrix4 out = a;
    return out -= b;
}

Matrix4 operator*(const Matrix4& a, float s) {
    Matrix4 out = a;
    return out *= s;
}

// v.w weights row 3: 1 applies the translation in full, 0 leaves it out. The resulting w is
// returned undivided, so a perspective divide is left to the caller.
Vector4 operator*(const Vector4& v, const Matrix4& a) {
    const float (&m)[4][4] = a.m;
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
            v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3]};
}

// Takes w as 1 and skips column 3, so the w that a projection would produce is lost here.
Vector3 Matrix4::TransformPoint(const Vector3& p) const {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Leaves row 3 out, so directions are rotated and scaled but not moved.
Vector3 Matrix4::TransformVector(const Vector3& v) const {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

void Matrix4::MakeTranslation(const Vector3& t) {
    SetIdentity();
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
}

void Matrix4::SetScale(float s) { SetScale(s, s, s); }

void Matrix4::SetScale(float sx, float sy, float sz) {
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
}

void Matrix4::SetScaleTranslation(const Vector3& scale, const Vector3& t) {
    // Must come before the translation is written, because SetScale resets row 3. The translation
    // itself is not scaled.
    SetScale(scale.x, scale.y, scale.z);
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
}

// Takes the translation first and the scale second, the reverse of the call it makes.
void Matrix4::SetTranslationScale(float tx, float ty, float tz, float sx, float sy, float sz) {
    SetScaleTranslation(Vector3(sx, sy, sz), Vector3(tx, ty, tz));
}

// Rows are the images of the axes. A quarter turn about Z has z = w = 0.7071, which gives m00 = 0
// and m01 = 1, so +X goes to +Y. A q that is not of unit length gives a matrix that is no pure
// rotation.
void Matrix4::SetRotation(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    SetIdentity();
    m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[0][1] = 2.0f * x * y + 2.0f * w * z;
    m[0][2] = 2.0f * x * z - 2.0f * w * y;
    m[1][0] = 2.0f * x * y - 2.0f * w * z;
    m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[1][2] = 2.0f * y * z + 2.0f * w * x;
    m[2][0] = 2.0f * x * z + 2.0f * w * y;
    m[2][1] = 2.0f * y * z - 2.0f * w * x;
    m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

void Matrix4::SetRotationTranslation(const Quaternion& q, const Vector3& t) {
    SetRotation(q);
    // Row 3 is zero after SetRotation, so adding is the same as setting.
    m[3][0] += t.x;
    m[3][1] += t.y;
    m[3][2] += t.z;
}

void Matrix4::SetScaleRotationTranslation(const Vector3& scale, const Quaternion& q, const Vector3& t) {
    Matrix4 rotation;
    rotation.SetRotation(q);
    // diag(scale, 1) * R scales row i of R by scale i.
    const float s[3] = {scale.x, scale.y, scale.z};
    *this = rotation;
    // Row 3 is left out of the scaling, so a translation of 5 with scale 2 stays 5.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = s[i] * rotation.m[i][j];
    m[3][0] += t.x;
    m[3][1] += t.y;
    m[3][2] += t.z;
}

void Matrix4::SetScaleRotationTranslation(float scale, const Quaternion& q, const Vector3& t) {
    SetScaleRotationTranslation(Vector3(scale, scale, scale), q, t);
}

// A positive angle turns +Y towards +Z.
void Matrix4::SetRotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetIdentity();
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

// A positive angle turns +Z towards +X, which puts the minus sign in row 0 here and not in the
// lower row as for X and Z.
void Matrix4::SetRotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetIdentity();
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
}

// A positive angle turns +X towards +Y.
void Matrix4::SetRotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetIdentity();
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void Matrix4::SetRotationYawPitchRoll(float yaw, float pitch, float roll) {
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    SetIdentity();
    // The elements are the product of SetRotationZ(roll), SetRotationX(pitch) and
    // SetRotationY(yaw) in that order, multiplied out. A change of order or sign in one element
    // breaks the match with those three.
    m[0][0] = sr * sp * sy + cr * cy;
    m[0][1] = sr * cp;
    m[0][2] = sr * sp * cy - cr * sy;
    m[1][0] = cr * sp * sy - sr * cy;
    m[1][1] = cr * cp;
    m[1][2] = cr * sp * cy + sr * sy;
    m[2][0] = cp * sy;
    m[2][1] = -sp;
    m[2][2] = cp * cy;
}

void Matrix4::SetPerspectiveLH(float w, float h, float zn, float zf) {
    SetZero();
    m[0][0] = 2.0f * zn / w;
    m[1][1] = 2.0f * zn / h;
    // Together with m32 this maps depth zn to 0 and zf to 1 after the divide by w. For zn 1 and zf
    // 5 the two are 1.25 and -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1. Equal distances
    // would divide by zero.
    m[2][2] = zf / (zf - zn);
    // Copies z into w, so the later divide shrinks distant points.
    m[2][3] = 1.0f;
    m[3][2] = -zn * zf / (zf - zn);
}

void Matrix4::SetPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    // The cotangent of half the angle: a field of view of 90 degrees gives 1. Dividing by the
    // aspect ratio for x only makes the view wider than high when aspect exceeds 1.
    const float k = 1.0f / std::tan(fovY / 2.0f);
    SetZero();
    m[0][0] = k / aspect;
    m[1][1] = k;
    m[2][2] = zf / (zf - zn);
    m[2][3] = 1.0f;
    m[3][2] = -zn * zf / (zf - zn);
}

void Matrix4::SetOrthoLH(float w, float h, float zn, float zf) {
    SetZero();
    m[0][0] = 2.0f / w;
    m[1][1] = 2.0f / h;
    m[2][2] = 1.0f / (zf - zn);
    m[3][2] = -zn / (zf - zn);
    // w stays 1, so depth is linear and size does not depend on distance.
    m[3][3] = 1.0f;
}

void Matrix4::SetOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    SetZero();
    // Maps l to -1 and r to 1: for 0 and 800 the factor is 0.0025 and the offset -1, so 400 lands
    // on 0. Passing b greater than t makes the y factor negative and flips the picture.
    m[0][0] = 2.0f / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[2][2] = 1.0f / (zf - zn);
    m[3][0] = -(l + r) / (r - l);
    m[3][1] = -(b + t) / (t - b);
    m[3][2] = -zn / (zf - zn);
    m[3][3] = 1.0f;
}

void Matrix4::SetPerspectiveRH(float w, float h, float zn, float zf) {
    SetZero();
    m[0][0] = 2.0f * zn / w;
    m[1][1] = 2.0f * zn / h;
    m[2][2] = zf / (zn - zf);
    // The view looks down -Z, so w is -z, positive in front of the eye. With zn 1 and zf 5, m22
    // and m32 are both -1.25: z = -5 gives 5 / 5 = 1.
    m[2][3] = -1.0f;
    m[3][2] = zn * zf / (zn - zf);
}

void Matrix4::SetPerspectiveFovRH(float fovY, float aspect, float zn, float zf) {
    const float k = 1.0f / std::tan(fovY / 2.0f);
    SetZero();
    m[0][0] = k / aspect;
    m[1][1] = k;
    // Only the depth column differs from the left-handed form; x and y are scaled alike.
    m[2][2] = zf / (zn - zf);
    m[2][3] = -1.0f;
    m[3][2] = zn * zf / (zn - zf);
}

void Matrix4::SetOrthoRH(float w, float h, float zn, float zf) {
    SetZero();
    m[0][0] = 2.0f / w;
    m[1][1] = 2.0f / h;
    // The negative factor turns view depths of -zn to -zf into 0 to 1.
    m[2][2] = 1.0f / (zn - zf);
    m[3][2] = zn / (zn - zf);
    m[3][3] = 1.0f;
}

void Matrix4::SetOrthoOffCenterRH(float l, float r, float b, float t, float zn, float zf) {
    SetZero();
    m[0][0] = 2.0f / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[2][2] = 1.0f / (zn - zf);
    m[3][0] = -(l + r) / (r - l);
    m[3][1] = -(b + t) / (t - b);
    m[3][2] = zn / (zn - zf);
    m[3][3] = 1.0f;
}

void Matrix4::SetLookDirection(const Vector3& eye, const Vector3& dir, const Vector3& up) {
    const Vector3 z = dir.Normalized();
    const Vector3 x = Vector3::Cross(up, z).Normalized();
    // Needs no normalising, because z and x are already unit length and perpendicular. An up
    // vector parallel to dir leaves x without a direction.
    const Vector3 y = Vector3::Cross(z, x);
    // The axes go into columns, not rows: this is the inverse of the viewer's placement, and a
    // rotation is inverted by transposing it. The dot products in row 3 then bring eye to the
    // origin.
    m[0][0] = x.x; m[0][1] = y.x; m[0][2] = z.x; m[0][3] = 0.0f;
    m[1][0] = x.y; m[1][1] = y.y; m[1][2] = z.y; m[1][3] = 0.0f;
    m[2][0] = x.z; m[2][1] = y.z; m[2][2] = z.z; m[2][3] = 0.0f;
    m[3][0] = -Vector3::Dot(x, eye);
    m[3][1] = -Vector3::Dot(y, eye);
    m[3][2] = -Vector3::Dot(z, eye);
    m[3][3] = 1.0f;
}

void Matrix4::SetLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    SetLookDirection(eye, at - eye, up);
}

void Matrix4::SetLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    // The reversed difference makes z point away from the target, so a target 10 units ahead has
    // view z -10.
    SetLookDirection(eye, eye - at, up);
}

// Multiplying from the left negates rows 0 and 2 of source and keeps row 1 and the translation,
// within rounding.
void Matrix4::SetBillboardFacing(const Matrix4& source) { HalfTurnAboutUp().Multiply(source, *this); }

namespace {
void SetBasisRows(Matrix4& out, const Vector3& x, const Vector3& y, const Vector3& z) {
    // Clears the translation too, so the upright and axis billboards carry rotation only and the
    // caller has to place them.
    out.SetIdentity();
    const Vector3 rows[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = rows[i].x;
        out.m[i][1] = rows[i].y;
        out.m[i][2] = rows[i].z;
    }
}
}  // namespace

void Matrix4::SetBillboardUpright(const Matrix4& source) {
    const Vector3 forward(source.m[2][0], source.m[2][1], source.m[2][2]);
    const Vector3 up(source.m[1][0], source.m[1][1], source.m[1][2]);
    // Uses the source's own up rather than +Y, so x still has a direction when the source looks
    // straight down. An identity source gives x = -X and z = -Z, the same as the half turn.
    const Vector3 x = Vector3::Cross(forward, up).Normalized();
    const Vector3 y(0.0f, 1.0f, 0.0f);
    // Normalised again because a rolled source tilts x out of the horizontal plane, which shortens
    // the cross product.
    const Vector3 z = Vector3::Cross(x, y).Normalized();
    SetBasisRows(*this, x, y, z);
}

void Matrix4::SetBillboardAxis(const Matrix4& source, const Quaternion& q) {
    const Vector3 forward(source.m[2][0], source.m[2][1], source.m[2][2]);
    const Vector3 axis = q * Vector3(0.0f, 1.0f, 0.0f);
    // A source looking along the axis gives a zero cross product and so no usable x.
    const Vector3 x = Vector3::Cross(forward, axis).Normalized();
    const Vector3 z = Vector3::Cross(x, axis).Normalized();
    SetBasisRows(*this, x, axis, z);
}

float Matrix4::GetFarFaceArea() const {
    // Two edges of the depth 1 face are measured from this shared corner. Their product is the
    // area only when the edges are perpendicular; the identity gives 2 * 2 = 4.
    const Vector3 corner = TransformPoint(Vector3(-1.0f, -1.0f, 1.0f));
    return (corner - TransformPoint(Vector3(-1.0f, 1.0f, 1.0f))).Length() *
           (corner - TransformPoint(Vector3(1.0f, -1.0f, 1.0f))).Length();
}
