#pragma once
// 4x4 float matrix, row-major: m[r][c] is element 4r + c of the storage. Points are row
// vectors, p' = (x, y, z, 1) * M: rows 0-2 hold the images of the X, Y and Z axes, row 3 the
// translation. In A * B, A applies first, so scale, then rotate, then translate is S * R * T.
// The camera's view and projection use the right-handed forms (looking down -Z); screen
// passes use the left-handed off-centre orthographic form. Projections map depth to 0..1.
//
// Functions that take an output matrix (or set `this` from another matrix) accept an output
// that is also an input: they compute into a temporary first.
struct Quaternion;
struct Vector3;
struct Vector4;

class Matrix4 {
public:
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

    // The identity.
    Matrix4() = default;

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
    const float* Data() const { return &m[0][0]; }

    void SetIdentity() { *this = Matrix4(); }
    void SetZero();

    // out = this * other (this applied first).
    void Multiply(const Matrix4& other, Matrix4& out) const;
    Matrix4& operator*=(const Matrix4& other);

    // General inverse by cofactors into `out`. A singular matrix (determinant exactly 0, or
    // NaN) gives the identity, silently.
    void Inverse(Matrix4& out) const;
    // this * inverse(other), in place.
    Matrix4& operator/=(const Matrix4& other);

    // Inverse of a rotation times a uniform scale plus a translation; the scale is not checked.
    void InverseRigidUniformScale(Matrix4& out) const;

    void Transpose(Matrix4& out) const;
    float Determinant() const;

    // True when every element differs from the identity's by strictly less than `tolerance`
    // (so never for a tolerance of 0).
    bool IsIdentity(float tolerance) const;

    Matrix4& operator+=(const Matrix4& other);
    Matrix4& operator-=(const Matrix4& other);
    Matrix4& operator*=(float s);

    // Affine builders; every element not named is 0, m33 is 1.
    void MakeTranslation(const Vector3& t);                       // identity with row 3 = t
    void SetScale(float s);                                       // diag(s, s, s, 1)
    void SetScale(float sx, float sy, float sz);                  // diag(sx, sy, sz, 1)
    void SetScaleTranslation(const Vector3& scale, const Vector3& t);
    void SetTranslationScale(float tx, float ty, float tz, float sx, float sy, float sz);
    // Rotation matrix of q without normalising q; v * M equals q * v for a unit q.
    void SetRotation(const Quaternion& q);
    void SetRotationTranslation(const Quaternion& q, const Vector3& t);
    void SetScaleRotationTranslation(const Vector3& scale, const Quaternion& q, const Vector3& t);
    void SetScaleRotationTranslation(float scale, const Quaternion& q, const Vector3& t);
    // Rotations by `angle` radians about one axis, right-handed.
    void SetRotationX(float angle);
    void SetRotationY(float angle);
    void SetRotationZ(float angle);
    // Roll about z, then pitch about x, then yaw about y (radians), no translation.
    void SetRotationYawPitchRoll(float yaw, float pitch, float roll);

    // Projections (width and height of the view volume at the near plane, or the vertical
    // field of view in radians and the aspect ratio; near and far distances).
    void SetPerspectiveLH(float w, float h, float zn, float zf);
    void SetPerspectiveFovLH(float fovY, float aspect, float zn, float zf);
    void SetOrthoLH(float w, float h, float zn, float zf);
    void SetOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf);
    void SetPerspectiveRH(float w, float h, float zn, float zf);
    void SetPerspectiveFovRH(float fovY, float aspect, float zn, float zf);
    void SetOrthoRH(float w, float h, float zn, float zf);
    void SetOrthoOffCenterRH(float l, float r, float b, float t, float zn, float zf);

    // View matrix looking along `dir` from `eye`: z = normalise(dir), x = normalise(up x z),
    // y = z x x. A direction too short to normalise is used as it is (degenerate, no error).
    void SetLookDirection(const Vector3& eye, const Vector3& dir, const Vector3& up);
    void SetLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
    // The camera's view matrix.
    void SetLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up);

    // Billboards from a matrix `source` (a camera's world matrix): facing it fully (the half
    // turn about +Y times source), upright about +Y, or about the axis q turns +Y to.
    void SetBillboardFacing(const Matrix4& source);
    void SetBillboardUpright(const Matrix4& source);
    void SetBillboardAxis(const Matrix4& source, const Quaternion& q);

    // |P(-1, -1, 1) - P(-1, 1, 1)| x |P(-1, -1, 1) - P(1, -1, 1)| with P(p) = (p, 1) * M
    // without the divide by w: for the inverse view-projection of an orthographic camera, the
    // area of its view box's far face.
    float GetFarFaceArea() const;

    // (x, y, z, 1) * M without the divide by w, and (x, y, z, 0) * M.
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 TransformVector(const Vector3& v) const;
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
// a * inverse(b).
Matrix4 operator/(const Matrix4& a, const Matrix4& b);
Matrix4 operator+(const Matrix4& a, const Matrix4& b);
Matrix4 operator-(const Matrix4& a, const Matrix4& b);
Matrix4 operator*(const Matrix4& a, float s);
// Row vector times matrix.
Vector4 operator*(const Vector4& v, const Matrix4& a);

// Returns the general inverse of m (identity when m is singular).
Matrix4 MatrixInverse(const Matrix4& m);
