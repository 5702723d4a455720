// The light of a cinematic light rig on a mesh ("CIN_LIGHTING", the "BufferLightCin" block):
// the rig's key, rim and fill lights, each a directional light with its own colour, diffuse
// intensity, wrap and specular intensity, over the scene's environment light scaled by the
// rig's "CinRig - Intensity EnvLight". Without ENV_LIGHTING the rig alone lights the mesh.
// Included by Mesh.hlsl after the parameter blocks; needs BufferLightCin and BufferCamera.
#ifndef MESH_CINEMATIC_LIGHT_HLSLI
#define MESH_CINEMATIC_LIGHT_HLSLI

struct CinematicRigLight {
    float3 colour;
    float diffuse;
    float2 wrap;      // (1, w) / (w + 1)
    float specular;
    float3 toLight;   // the block holds the way towards the light
};

CinematicRigLight CinematicRigLightAt(int k) {
    CinematicRigLight light;
    if (k == 0) {
        light.colour = sLightCinColor0;
        light.diffuse = sLightCinDiffuseIntensity0;
        light.wrap = sLightCinWrap0;
        light.specular = sLightCinSpecularIntensity0;
        light.toLight = sLightCinDirection0;
    } else if (k == 1) {
        light.colour = sLightCinColor1;
        light.diffuse = sLightCinDiffuseIntensity1;
        light.wrap = sLightCinWrap1;
        light.specular = sLightCinSpecularIntensity1;
        light.toLight = sLightCinDirection1;
    } else {
        light.colour = sLightCinColor2;
        light.diffuse = sLightCinDiffuseIntensity2;
        light.wrap = sLightCinWrap2;
        light.specular = sLightCinSpecularIntensity2;
        light.toLight = sLightCinDirection2;
    }
    return light;
}

// `environment` is what the scene's lights give the surface (unused without ENV_LIGHTING).
float3 CinematicRigLighting(float3 environment, float3 n, float3 world) {
#ifdef ENV_LIGHTING
    float3 total = environment * sLightCinLightEnvIntensity;
#else
    float3 total = float3(0.0, 0.0, 0.0);
#endif
    [unroll] for (int k = 0; k < 3; ++k) {
        const CinematicRigLight light = CinematicRigLightAt(k);
        // A disabled light is all zero: no colour, nothing added (its direction is kept off 0).
        const float3 toLight = light.toLight * rsqrt(max(dot(light.toLight, light.toLight), 1e-12));
        const float facing = dot(n, toLight);
        total += light.colour * (light.diffuse * saturate(facing * light.wrap.x + light.wrap.y));
#ifdef K3_TECH_HIGH
        const float3 toEye = normalize(sCameraPosition - world);
        // Kept off 0: a light straight behind the surface from the eye gives no half vector.
        const float3 halfway = toLight + toEye;
        const float highlight = pow(saturate(dot(n, halfway * rsqrt(max(dot(halfway, halfway), 1e-12)))), 24.0);
        total += light.colour * (light.specular * highlight * step(0.0, facing));
#endif
    }
    return total;
}

#endif
