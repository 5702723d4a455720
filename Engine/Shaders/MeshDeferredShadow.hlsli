// The lowest technique level's deferred shadows as the lit meshes read them: the light-shadow
// target holds, at each pixel, the directional key light's shadow factor in red and the local
// lights' in their layers' channels, 1 where lit (and where no light drew). The key light's
// diffuse share leaves a shadowed pixel; a local light's shadow keeps 35 % of the light, since
// the object's folded terms do not say how much of it that light gave.
Texture2D<float4> Sampler_sEnvLightShadowMap : register(t9);

float3 ApplyDeferredShadow(float3 light, float3 n, float2 pixel) {
    // Clamped to the texture: the white default stands in with one texel.
    uint width, height;
    Sampler_sEnvLightShadowMap.GetDimensions(width, height);
    const int2 texel = min(int2(pixel), int2(int(width) - 1, int(height) - 1));
    const float4 shadow = Sampler_sEnvLightShadowMap.Load(int3(texel, 0));
    const float3 toKey = sLightEnvKeyDirection;
    if (dot(toKey, toKey) > 1e-8) {
        const float facing = saturate(dot(n, normalize(toKey)));
        const float3 key = sLightEnvKeyColor * (sLightEnvKeyDiffuseIntensity * facing);
        light = max(light - key * (1.0 - shadow.r), float3(0.0, 0.0, 0.0));
    }
    return light * lerp(0.35, 1.0, shadow.g * shadow.b * shadow.a);
}
