// Spherical-harmonic light helpers: adding directional lights with wrap to scalar and colour
// sets, and extracting the dominant light.
#include <gtest/gtest.h>

#include <cmath>

#include "render/lighting/SphericalHarmonicLight.h"

TEST(SphericalHarmonicLight, AddingALight) {
    const struct {
        const char* mpWhat;
        Vector3 mDirection;
        float mAmount, mWrap;
        float mExpected[9];
    } rows[] = {
        {"up z, wrap 0", {0, 0, 1}, 1, 0, {0.2352941f, 0, 0.4705882f, 0, 0, 0, 0.1470588f, 0, 0}},
        // Wrap 1: nothing in band 2, bands 0 and 1 both weigh 6/17.
        {"up z, wrap 1", {0, 0, 1}, 1, 1, {0.3529412f, 0, 0.3529412f, 0, 0, 0, 0, 0, 0}},
        // Along x, amount 2: the x term and the x^2 - y^2 term; 3z^2 - 1 is -1.
        {"x, amount 2", {1, 0, 0}, 2, 0, {0.4705882f, 0, 0, 0.9411765f, 0, 0, -0.1470588f, 0, 0.4411765f}},
    };
    for (const auto& row : rows) {
        float sh[9] = {};
        AddSHDirectionalLightScalar(sh, row.mDirection, row.mAmount, row.mWrap);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(sh[i], row.mExpected[i], 1e-6f) << row.mpWhat << " coefficient " << i;
    }
    // The colour form carries every channel, alpha included; additions accumulate.
    Vector4 colour[9] = {};
    AddSHDirectionalLight(colour, {0, 0, 1}, Color(1.0f, 0.5f, 0.0f, 0.25f), 0.0f);
    AddSHDirectionalLight(colour, {0, 0, 1}, Color(1.0f, 0.5f, 0.0f, 0.25f), 0.0f);
    EXPECT_NEAR(colour[2].x, 2 * 0.4705882f, 1e-6f);
    EXPECT_NEAR(colour[2].y, 0.4705882f, 1e-6f);
    EXPECT_EQ(colour[2].z, 0.0f);
    EXPECT_NEAR(colour[2].w, 0.5f * 0.4705882f, 1e-6f);
}

TEST(SphericalHarmonicLight, DominantLight) {
    // One white light along a unit direction: that direction back, and 0.8733 x the sum of
    // the squared basis in every channel, alpha included.
    const Vector3 direction = Vector3(1, 2, 2) * (1.0f / 3.0f);
    Vector4 set[9] = {};
    AddSHDirectionalLight(set, direction, Color(1, 1, 1, 1), 0.0f);
    Vector3 found;
    Color colour;
    ExtractDominantSHLight(set, found, colour);
    EXPECT_NEAR(found.x, direction.x, 1e-5f);
    EXPECT_NEAR(found.y, direction.y, 1e-5f);
    EXPECT_NEAR(found.z, direction.z, 1e-5f);
    float basis[9] = {};
    AddSHDirectionalLightScalar(basis, direction, 1.0f, 0.0f);
    float sumOfSquares = 0.0f;
    for (float b : basis)
        sumOfSquares += b * b;
    EXPECT_NEAR(colour.r, 0.87333757f * sumOfSquares, 1e-5f);
    EXPECT_NEAR(colour.g, colour.r, 1e-6f);
    EXPECT_NEAR(colour.a, colour.r, 1e-6f);

    // Alpha never steers the direction: a set with only alpha in band 1 is constant ambient.
    Vector4 alphaOnly[9] = {};
    alphaOnly[0] = Vector4(1, 1, 1, 1);
    alphaOnly[2] = Vector4(0, 0, 0, 5);
    ExtractDominantSHLight(alphaOnly, found, colour);
    EXPECT_EQ(found, Vector3(0, 0, 1));
    EXPECT_EQ(colour.r, 0.0f);
    EXPECT_EQ(colour.a, 0.0f);
}
