/*
 * Projects directional light onto nine polynomial terms of its direction and keeps the result as
 * running sums, so lights can be folded into a set in any order. The colour and scalar adders
 * share one basis function and never clear the set they are given. Extraction goes the other way:
 * it reads a direction from the linear terms, builds that direction's unwrapped basis through the
 * scalar adder and sums the set against it.
 */
#include "render/lighting/SphericalHarmonicLight.h"

namespace {

// The basis of `direction` for a wrap: the amounts that a light of amount 1 adds.
void DirectionalBasis(const Vector3& d, float wrap, float (&pOut)[kSHCoefficientCount]) {
    // One factor per band. At wrap 0 they are about 0.235, 0.471 and 0.25; at wrap 1 the first two
    // both become 0.353 and the third 0, so a fully wrapped light adds nothing to the quadratic
    // terms.
    const float k0 = (1.0f + wrap * 0.5f) * 0.2352941f;
    const float k1 = (0.6666667f - wrap * 0.16666669f) * 0.7058823f;
    const float k2 = (1.0f - wrap) * 0.25f;
    pOut[0] = k0;
    pOut[1] = k1 * d.y;
    pOut[2] = k1 * d.z;
    pOut[3] = k1 * d.x;
    pOut[4] = k2 * 3.5294118f * (d.x * d.y);
    pOut[5] = k2 * 3.5294118f * (d.y * d.z);
    pOut[6] = k2 * 0.29411766f * (3.0f * d.z * d.z - 1.0f);
    pOut[7] = k2 * 3.5294118f * (d.x * d.z);
    pOut[8] = k2 * 0.88235295f * (d.x * d.x - d.y * d.y);
}

float SHLuminance(const Vector4& c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}

}  // namespace

void AddSHDirectionalLight(Vector4 (&sh)[kSHCoefficientCount], const Vector3& direction, const Color& colour,
                           float wrap) {
    float basis[kSHCoefficientCount];
    DirectionalBasis(direction, wrap, basis);
    for (int i = 0; i < kSHCoefficientCount; ++i) {
        sh[i].x += colour.r * basis[i];
        sh[i].y += colour.g * basis[i];
        sh[i].z += colour.b * basis[i];
        sh[i].w += colour.a * basis[i];
    }
}

void AddSHDirectionalLightScalar(float (&sh)[kSHCoefficientCount], const Vector3& direction, float amount, float wrap) {
    float basis[kSHCoefficientCount];
    DirectionalBasis(direction, wrap, basis);
    for (int i = 0; i < kSHCoefficientCount; ++i)
        sh[i] += amount * basis[i];
}

void ExtractDominantSHLight(const Vector4 (&sh)[kSHCoefficientCount], Vector3& pOutDirection, Color& pOutColour) {
    // Coefficients 3, 1 and 2 hold x, y and z times the same factor, so their luminances point
    // towards the light without undoing that factor.
    pOutDirection = Vector3(SHLuminance(sh[3]), SHLuminance(sh[1]), SHLuminance(sh[2]));
    pOutColour = Color(0.0f, 0.0f, 0.0f, 0.0f);
    // Must come before SetLength, as a zero vector has no direction. Equal lights from opposite
    // sides cancel and also end here, even though coefficient 0 is not zero.
    if (pOutDirection.x == 0.0f && pOutDirection.y == 0.0f && pOutDirection.z == 0.0f) {
        pOutDirection = Vector3(0.0f, 0.0f, 1.0f);
        return;
    }
    pOutDirection.SetLength(1.0f);
    // Zeroed because the scalar adder accumulates into it.
    float basis[kSHCoefficientCount] = {};
    AddSHDirectionalLightScalar(basis, pOutDirection, 1.0f, 0.0f);
    Vector4 sum;
    for (int i = 0; i < kSHCoefficientCount; ++i) {
        sum.x += basis[i] * sh[i].x;
        sum.y += basis[i] * sh[i].y;
        sum.z += basis[i] * sh[i].z;
        sum.w += basis[i] * sh[i].w;
    }
    constexpr float kScale = 0.87333757f;  // 867 / (316 pi)
    pOutColour = Color(sum.x * kScale, sum.y * kScale, sum.z * kScale, sum.w * kScale);
}
