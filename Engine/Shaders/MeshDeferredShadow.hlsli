// The lowest technique level's deferred shadows as the lit meshes read them. The light-shadow
// target holds, at each pixel, a shadow factor per stationary layer in red, green, blue and
// alpha: 1 where lit and where no light drew (the parameter's default is white). In a group
// whose key light casts a shadow, red is that light's (its deferred cascades; the group's local
// lights take layers 1-3), and the light block marks the key light shadowed.
//
// The object's vertex light folds its ambient, key and local lights together, so each light's
// share is taken back out at the pixel's normal: the key light's from its own block (its
// diffuse colour, wrap and direction), a layer's from the object's shadow terms (the weight of
// the layer's lights) over its total terms (all local lights and the ambient's luminance).
//
// No branch reads a block's value here: lavapipe (Mesa 22.3) folds constants that decide
// branches into variants of the program, and its table of such constants holds only those of a
// stage's first three constant buffers; the light block is the fourth, and a branch on its key
// light left the driver's compiled variants unfreed at exit.
Texture2D<float4> Sampler_sEnvLightShadowMap : register(t9);

// The first four terms (1; y; z; x) of a set at unit normal `n`, for four sets at once.
float4 DeferredShadowTerms(float4 rows[4], float3 n) {
    return rows[0] + rows[1] * n.y + rows[2] * n.z + rows[3] * n.x;
}

float3 ApplyDeferredShadow(float3 light, float3 n, float2 pixel) {
    // Clamped to the texture: the white default stands in with one texel.
    uint width, height;
    Sampler_sEnvLightShadowMap.GetDimensions(width, height);
    const int2 texel = min(int2(pixel), int2(int(width) - 1, int(height) - 1));
    const float4 shadow = Sampler_sEnvLightShadowMap.Load(int3(texel, 0));

    // The key light's share: none without a key light (a zero direction).
    const float3 toKey = sLightEnvKeyDirection;
    const float length2 = dot(toKey, toKey);
    const float facing = saturate(dot(n, toKey * rsqrt(max(length2, 1e-16))) * sLightEnvKeyWrap.x + sLightEnvKeyWrap.y);
    const float3 key = min(sLightEnvKeyColor * (sLightEnvKeyDiffuseIntensity * facing * step(1e-8, length2)), light);
    const float keyShadowed = float(sLightEnvKeyShadowArrayIndices >> 31);

    // The local lights' shares by layer, of what the key light leaves; layer 0 is theirs only
    // where the key light casts no shadow.
    const float4 layers = max(DeferredShadowTerms(sLightEnvVertexShadowSH, n), float4(0.0, 0.0, 0.0, 0.0));
    const float total = dot(sLightEnvVertexTotalSH, float4(1.0, n.y, n.z, n.x));
    const float4 share = saturate(layers / max(total, 1e-4)) * float4(1.0 - keyShadowed, 1.0, 1.0, 1.0);
    const float kept = saturate(1.0 - dot(share, float4(1.0, 1.0, 1.0, 1.0) - shadow));
    return key * lerp(1.0, shadow.r, keyShadowed) + (light - key) * kept;
}
