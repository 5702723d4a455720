// What the depth-of-field passes share. Each pixel's circle of confusion is kept in the alpha
// of the prepared image as one signed value: 0.5 in focus, below it towards the near blur,
// above it towards the far blur (0 and 1 the strongest). The blurs carry two layers, near and
// far, each as its colour premultiplied by its blur amount with the amount in alpha, so a
// separable blur of a layer stays exact and in-focus pixels add nothing to the far layer.
// The blur targets have no sampler: bilinear reads are made from texel loads.

int2 TextureSize(Texture2D source) {
    uint width, height;
    source.GetDimensions(width, height);
    return int2(max(width, 1u), max(height, 1u));
}

float4 LoadClamped(Texture2D source, int2 texel) {
    return source.Load(int3(clamp(texel, int2(0, 0), TextureSize(source) - 1), 0));
}

// The texel under `uv`.
float4 LoadAt(Texture2D source, float2 uv) { return LoadClamped(source, int2(floor(uv * float2(TextureSize(source))))); }

float4 Bilinear(Texture2D source, float2 uv) {
    const float2 at = uv * float2(TextureSize(source)) - 0.5;
    const int2 low = int2(floor(at));
    const float2 f = at - float2(low);
    const float4 a = LoadClamped(source, low), b = LoadClamped(source, low + int2(1, 0));
    const float4 c = LoadClamped(source, low + int2(0, 1)), d = LoadClamped(source, low + int2(1, 1));
    return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

float EncodeCoc(float nearBlur, float farBlur) { return nearBlur > 0.0 ? 0.5 - 0.5 * nearBlur : 0.5 + 0.5 * farBlur; }
float NearCoc(float encoded) { return saturate(1.0 - 2.0 * encoded); }
float FarCoc(float encoded) { return saturate(2.0 * encoded - 1.0); }

// Binomial weights of a blur of `radius` taps to each side (radius 4: 1 8 28 56 70 56 28 8 1).
float BlurWeight(int tap, int radius) {
    const int n = 2 * radius;
    const int k = tap + radius;
    float c = 1.0;
    for (int i = 0; i < k; ++i) c = c * float(n - i) / float(i + 1);
    return c;
}
