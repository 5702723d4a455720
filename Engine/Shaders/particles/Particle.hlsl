// "Particle": the particle buckets' quads. Each particle's vertex carries, in the bucket's vertex
// layout: its position and a per-emitter scalar (POSITION0), the 2 x 2 size-and-rotation matrix
// (TANGENT0), the normalised age, animation row and the two sprite frames (COLOR1) and the
// packed colour (COLOR0); then by the bucket's features the velocity and scale by speed
// (PARTICLE_FACING: NORMAL0), the orientation quaternion (PARTICLE_ROTATION_3D: NORMAL1), the
// coordinate along a strip (PARTICLE_TEXCOORD: TEXCOORD1), the emitter's lighting contribution
// (ENV_LIGHTING: TEXCOORD2), and last the corner code (TEXCOORD0): (-1, -1), (1, -1), (1, 1),
// (-1, 1) for the four corners of a quad, (0, -1) and (0, 1) for the two edges of a strip point;
// the size-and-rotation matrix holds half sizes.
// The input signature of each variant is the vertex layout of the buckets that draw with it,
// except that Quad and Strip buckets with face direction carry a velocity their 3D-rotation
// variants do not read.
//
// Camera-facing quads are spread in view space; oriented quads (PARTICLE_ROTATION_3D) in world
// space, turned by the orientation. Facing quads (PARTICLE_FACING) lie along the velocity seen
// on screen and are stretched by the speed times the scale by speed. The pixel colour is the
// particle colour times the sprite sheet's cell of the particle's frame (the sheet's cells
// numbered row by row from its top left; the block holds the cell counts as 32-bit integers);
// with smooth animation the cell of the next frame is blended in by the frame's fraction.
// With SOFT_DEPTH_TEST a particle fades out where it nears the surface drawn behind it: its
// alpha is scaled by the distance between the two in view space over kSoftDepthRange, read
// from a copy of the depth buffer (never the depth target the pass tests against).
// With PARTICLE_VERTEX_TEXTURE the particle's property animation is read in the vertex shader
// from the bucket's property textures instead of being sampled on the CPU: across each
// texture's width the particle's normalised age (texel centres, linear between neighbours,
// clamped at both ends), down its height the particle's property row (clamped). Every map is
// neutral at zero, so an empty slot (bound black) changes nothing:
//   Sampler_sParticlePositionMap    xyz added to the particle's position (its bucket's space);
//   Sampler_sParticleOrientationMap the 2 x 2 corner matrix's change from the identity,
//                                   (m00 - 1, m01, m10, m11 - 1), applied after the particle's own;
//   Sampler_sParticleColorMap       what the particle's colour loses: rgba times (1 - texel).
//   Sampler_sParticleRotation3DMap  (PARTICLE_ROTATION_3D_TEXTURE) rgb the vector part of a
//                                   unit quaternion whose scalar part is sqrt(1 - |rgb|^2),
//                                   turning an untwisted oriented quad in its own frame (a
//                                   twisted quad's corners come made from the processor).
// The 2 x 2 and 3D turns apply to the corner before the particle's own. Signed values need a
// float format.
// With ENV_LIGHTING the particle is shaded per vertex by its light-environment group: the
// group's ambient terms and key light (BufferLightEnv) and, at the two lowest techniques, the
// bucket's own list of point and spot lights (BufferLightEnvData_Medium2 at K3_TECH_MEDIUM2,
// BufferLightEnvForwardData at K3_TECH_LOW). A particle is a small volume seen from any side,
// so its lights have no facing term: the ambient light is the terms' average over all
// directions (the constant term), the key light reaches it whole, and a local light by its
// distance falloff and cone. The emitter's lighting contribution blends the unlit colour
// (0) into the lit one (1).
// Built with PARTICLE_FORCE_LINEAR_DEPTH (particles/ParticleForceLinearDepth.hlsl) it writes the
// particles' linear depth instead.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferObject b1
#define K3_USE_BufferParticle b2
#ifdef ENV_LIGHTING
#define K3_USE_BufferLightEnv b3
#if defined(K3_TECH_MEDIUM2)
#define K3_USE_BufferLightEnvData_Medium2 b4
#elif defined(K3_TECH_LOW)
#define K3_USE_BufferLightEnvForwardData b4
#endif
#endif
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sDiffuseMap : register(t0);
SamplerState Sampler_sDiffuseMapSampler : register(s0);
#ifdef PARTICLE_VERTEX_TEXTURE
Texture2D Sampler_sParticlePositionMap : register(t2);
Texture2D Sampler_sParticleOrientationMap : register(t3);
Texture2D Sampler_sParticleColorMap : register(t4);
#endif
#ifdef PARTICLE_ROTATION_3D_TEXTURE
Texture2D Sampler_sParticleRotation3DMap : register(t5);
#endif
#ifdef SOFT_DEPTH_TEST
Texture2D<float> Sampler_sDepthBufferMap : register(t1);
static const float kSoftDepthRange = 0.25;  // view-space units over which a particle fades in
#endif

struct VSInput {
    float4 position : POSITION0;
    float4 sizeRotation : TANGENT0;
    float4 ageAndFrames : COLOR1;
    float4 color : COLOR0;
#ifdef PARTICLE_FACING
    float4 velocity : NORMAL0;
#endif
#ifdef PARTICLE_ROTATION_3D
    float4 orientation : NORMAL1;
#endif
#ifdef PARTICLE_TEXCOORD
    float stripCoordinate : TEXCOORD1;
#endif
#ifdef ENV_LIGHTING
    float lighting : TEXCOORD2;
#endif
    float2 corner : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
#ifdef PARTICLE_SMOOTH_ANIMATION
    float2 nextUV : TEXCOORD1;
    float blend : TEXCOORD2;
#endif
#if defined(PARTICLE_FORCE_LINEAR_DEPTH) || defined(SOFT_DEPTH_TEST)
    float viewDepth : TEXCOORD3;
#endif
};

// The quaternion product `a` `b` (turn by `b`, then by `a`).
float4 QuaternionProduct(float4 a, float4 b) {
    return float4(a.w * b.xyz + b.w * a.xyz + cross(a.xyz, b.xyz), a.w * b.w - dot(a.xyz, b.xyz));
}

// `v` turned by the unit quaternion `q` (x, y, z, w).
float3 Rotate(float4 q, float3 v) {
    const float3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

// The texture coordinate of `uv` (0 to 1 across a quad) inside cell `frame` of the sheet.
float2 CellUV(float2 uv, float frame) {
    const float2 cells = max(float2(asint(sTextureSheetParams)), float2(1.0, 1.0));
    const float cell = floor(max(frame, 0.0));
    const float row = floor(cell / cells.x);
    const float column = cell - row * cells.x;
    return (float2(column, row) + saturate(uv)) / cells;
}

#ifdef PARTICLE_VERTEX_TEXTURE
// The property value of `map` at life fraction `age` in row `row`.
float4 PropertyTexel(Texture2D map, float age, float row) {
    uint width, height;
    map.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const float x = clamp(saturate(age) * float(size.x) - 0.5, 0.0, float(size.x - 1));
    const int y = int(clamp(floor(row), 0.0, float(size.y - 1)));
    const int x0 = int(floor(x));
    const int x1 = min(x0 + 1, int(size.x) - 1);
    return lerp(map.Load(int3(x0, y, 0)), map.Load(int3(x1, y, 0)), x - float(x0));
}
#endif

#ifdef ENV_LIGHTING
// The share of a local light that reaches `world`: its distance falloff over the radius
// (`position.w` holds 1 / radius) and, for a spot light, its cone from `coneStart` over
// 1 / `coneScale` (start -1 and scale 1 with no axis: every direction).
float LightReach(float4 position, float falloff, float3 axis, float coneStart, float coneScale, float3 world) {
    const float3 offset = position.xyz - world;
    const float distance = length(offset);
    float reach = pow(1.0 - saturate(distance * position.w), max(falloff, 0.7));
    const float cone = saturate((dot(-offset / max(distance, 1e-5), axis) - coneStart) * coneScale);
    return reach * cone * cone;
}

// The bucket's own lights at `world`.
float3 LocalParticleLight(float3 world) {
    float3 light = float3(0.0, 0.0, 0.0);
#if defined(K3_TECH_MEDIUM2)
    // (position, 1 / radius), (spot axis, cone start), (falloff, 1 / cone width), colour and
    // (diffuse, specular, wrap scale, wrap bias) rows; no cone width: not a spot light.
    const uint count = min(sLightEnvCountForObject.y, 8u);
    for (uint i = 0; i < count; ++i) {
        const float4 spot = sLightEnvDirectionData[i];
        const float4 attenuation = sLightEnvAttenuationData[i];
        const bool isSpot = attenuation.y > 0.0;
        const float reach = LightReach(sLightEnvPositionData[i], attenuation.x, isSpot ? spot.xyz : float3(0.0, 0.0, 0.0),
                                       isSpot ? spot.w : -1.0, isSpot ? attenuation.y : 1.0, world);
        light += sLightEnvColorData[2 * i].rgb * (sLightEnvColorData[2 * i + 1].x * reach);
    }
#elif defined(K3_TECH_LOW)
    // Four lights, component i of each row light i: position x, y, z, 1 / radius, falloff,
    // diffuse red, green, blue, specular, spot axis, cone start and scale (an empty light has
    // no colour).
    [unroll] for (int i = 0; i < 4; ++i) {
        const float4 position = float4(sLightEnvForwardData[0][i], sLightEnvForwardData[1][i], sLightEnvForwardData[2][i],
                                       sLightEnvForwardData[3][i]);
        const float3 axis = float3(sLightEnvForwardData[11][i], sLightEnvForwardData[12][i], sLightEnvForwardData[13][i]);
        const float reach = LightReach(position, sLightEnvForwardData[4][i], axis, sLightEnvForwardData[14][i],
                                       sLightEnvForwardData[15][i], world);
        light += float3(sLightEnvForwardData[5][i], sLightEnvForwardData[6][i], sLightEnvForwardData[7][i]) * reach;
    }
#endif
    return light;
}

// The light reaching a particle at `world`.
float3 ParticleLight(float3 world) {
    return max(sLightEnvAmbientColorSH[0].rgb, float3(0.0, 0.0, 0.0)) + sLightEnvKeyColor * sLightEnvKeyDiffuseIntensity +
           LocalParticleLight(world);
}
#endif

VSOutput VSMain(VSInput input) {
    VSOutput output;
    float4 sizeRotation = input.sizeRotation;
    float3 position = input.position.xyz;
    float4 color = input.color;
#ifdef PARTICLE_VERTEX_TEXTURE
    const float age = input.ageAndFrames.x, row = input.ageAndFrames.y;
    position += PropertyTexel(Sampler_sParticlePositionMap, age, row).xyz;
    const float4 turn = PropertyTexel(Sampler_sParticleOrientationMap, age, row) + float4(1.0, 0.0, 0.0, 1.0);
    sizeRotation = float4(sizeRotation.x * turn.x + sizeRotation.y * turn.z, sizeRotation.x * turn.y + sizeRotation.y * turn.w,
                          sizeRotation.z * turn.x + sizeRotation.w * turn.z, sizeRotation.z * turn.y + sizeRotation.w * turn.w);
    color *= 1.0 - PropertyTexel(Sampler_sParticleColorMap, age, row);
#endif
    // The corner about the quad's pivot (in quad widths), through the half-size matrix.
    const float2 local = input.corner - 2.0 * sParticlePivotParams;
    float2 offset = float2(dot(sizeRotation.xy, local), dot(sizeRotation.zw, local));
    const float4 particle = float4(position, 1.0);
    float3 world = float3(dot(sWorldMatrix[0], particle), dot(sWorldMatrix[1], particle), dot(sWorldMatrix[2], particle));
#ifdef PARTICLE_ROTATION_3D
    float4 orientation = input.orientation;
#ifdef PARTICLE_ROTATION_3D_TEXTURE
    const float3 turn3D = PropertyTexel(Sampler_sParticleRotation3DMap, age, row).xyz;
    orientation = QuaternionProduct(orientation, float4(turn3D, sqrt(saturate(1.0 - dot(turn3D, turn3D)))));
#endif
    world += Rotate(orientation, float3(offset, 0.0));
    offset = float2(0.0, 0.0);
#endif
    float4 view = mul(sViewMatrix, float4(world, 1.0));
#ifdef PARTICLE_FACING
    // The quad's x axis along the velocity on screen, longer by the speed times the scale.
    const float3 velocity = mul((float3x3)sViewMatrix, input.velocity.xyz);
    const float screenSpeed = length(velocity.xy);
    if (screenSpeed > 1e-6) {
        const float2 along = velocity.xy / screenSpeed;
        const float stretch = 1.0 + length(input.velocity.xyz) * input.velocity.w;
        offset = along * (offset.x * stretch) + float2(-along.y, along.x) * offset.y;
    }
#endif
    view.xy += offset;
    output.position = mul(sProjectionMatrix, view);
#if defined(PARTICLE_FORCE_LINEAR_DEPTH) || defined(SOFT_DEPTH_TEST)
    output.viewDepth = abs(view.z);
#endif
    output.color = color;
#ifdef ENV_LIGHTING
    // The corner's own place: its view-space offset turned back by the view's rotation.
    const float3 corner = world + mul(float3(offset, 0.0), (float3x3)sViewMatrix);
    output.color.rgb *= lerp(float3(1.0, 1.0, 1.0), ParticleLight(corner), saturate(input.lighting));
#endif
    // The quad's top edge (corner y = 1) at the top of its cell.
    float2 uv = float2(input.corner.x * 0.5 + 0.5, 0.5 - input.corner.y * 0.5);
#ifdef PARTICLE_TEXCOORD
    uv.x = input.stripCoordinate;
#endif
    output.uv = CellUV(uv, input.ageAndFrames.z);
#ifdef PARTICLE_SMOOTH_ANIMATION
    output.nextUV = CellUV(uv, input.ageAndFrames.w);
    output.blend = frac(input.ageAndFrames.z);
#endif
    return output;
}

#ifdef SOFT_DEPTH_TEST
// The view-space distance of the surface the depth copy holds at `pixel`, undone from the
// camera's near and far clips (an orthographic camera's depth is already linear).
float SceneViewDepth(float2 pixel) {
    uint width, height;
    Sampler_sDepthBufferMap.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const float depth = Sampler_sDepthBufferMap.Load(int3(min(uint2(pixel), size - 1), 0));
    const float nearClip = sCameraNear, farClip = max(sCameraFar, 1e-6);
    const bool orthographic = abs(sProjectionMatrix[3][3] - 1.0) < 1e-4;
    return orthographic ? nearClip + depth * (farClip - nearClip)
                        : nearClip * farClip / max(farClip - depth * (farClip - nearClip), 1e-6);
}
#endif

float4 PSMain(VSOutput input) : SV_Target0 {
    float4 texel = Sampler_sDiffuseMap.Sample(Sampler_sDiffuseMapSampler, input.uv);
#ifdef PARTICLE_SMOOTH_ANIMATION
    texel = lerp(texel, Sampler_sDiffuseMap.Sample(Sampler_sDiffuseMapSampler, input.nextUV), input.blend);
#endif
#ifdef PARTICLE_FORCE_LINEAR_DEPTH
    clip(input.color.a * texel.a - 0.5);
    return float4(input.viewDepth / max(sCameraFar, 1e-6), 0.0, 0.0, 1.0);
#else
    float4 color = input.color * texel;
#ifdef SOFT_DEPTH_TEST
    color.a *= saturate((SceneViewDepth(input.position.xy) - input.viewDepth) / kSoftDepthRange);
#endif
    return color;
#endif
}
