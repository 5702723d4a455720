// RGBM: an HDR colour up to kRGBMRange in an 8-bit RGBA texel, the colour divided by a
// multiplier kept in alpha (rounded up to the next 1/255, so no channel passes 1).
static const float kRGBMRange = 6.0;

float4 EncodeRGBM(float3 color) {
    const float3 clamped = clamp(color, 0.0, kRGBMRange) / kRGBMRange;
    float m = max(max(clamped.r, clamped.g), max(clamped.b, 1e-6));
    m = ceil(m * 255.0) / 255.0;
    return float4(clamped / m, m);
}

float3 DecodeRGBM(float4 rgbm) { return rgbm.rgb * (rgbm.a * kRGBMRange); }
