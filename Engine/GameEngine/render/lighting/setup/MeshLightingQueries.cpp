/*
 * Stateless adapters between the light set-up and a mesh: three forward to the mesh's own method
 * or field, while the rig query resolves the mesh's stored name through the lighting data.
 */
#include "render/lighting/setup/MeshLightingQueries.h"

#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/RenderObject_Mesh.h"

bool PrepareForLighting(RenderObject_Mesh& mesh, RenderFrame* frame, bool bakedLighting) {
    // The draw's pass key is the baked-lighting switch.
    return mesh.PrepareForLighting(frame, bakedLighting ? 1u : 0u);
}

void GetWorldBounds(RenderObject_Mesh& mesh, RenderFrame* frame, Vector3& pOutCentre, Vector3 (&pOutCorners)[8],
                    Sphere* pOutSphere) {
    // The sphere pointer, null by default, is passed on untested.
    mesh.GetWorldBounds(frame, pOutCentre, pOutCorners, pOutSphere);
}

CinematicLightRig* GetCinLightRig(const RenderObject_Mesh& mesh, const SceneLightingData& lighting) {
    // An empty name skips the search.
    if (mesh.mCinLightRigName == Symbol())
        return nullptr;
    return lighting.FindCinematicLightRig(mesh.mCinLightRigName);
}

// Returned as stored, not trimmed to the frame's groups.
uint32_t GetEnvLightShadowMask(const RenderObject_Mesh& mesh) { return mesh.mEnvLightShadowMask; }
