#include "render/lighting/setup/MeshLightingQueries.h"

#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/RenderObject_Mesh.h"

bool PrepareForLighting(RenderObject_Mesh& mesh, RenderFrame* frame, bool bakedLighting) {
    (void)frame;
    (void)bakedLighting;
    constexpr uint32_t kShadowMapPass = 1u << 6;  // the "ShadowMap" pass type of its passes
    return mesh.mbCastShadows || (mesh.mPassFlags & kShadowMapPass) != 0;
}

void GetWorldBounds(RenderObject_Mesh& mesh, RenderFrame* frame, Vector3& pOutCentre, Vector3 (&pOutCorners)[8],
                    Sphere* pOutSphere) {
    mesh.GetWorldBounds(frame, pOutCentre, pOutCorners, pOutSphere);
}

CinematicLightRig* GetCinLightRig(const RenderObject_Mesh& mesh, const SceneLightingData& lighting) {
    if (mesh.mCinLightRigName == Symbol())
        return nullptr;
    return lighting.FindLightRig(mesh.mCinLightRigName);
}

uint32_t GetEnvLightShadowMask(const RenderObject_Mesh& mesh) { return mesh.mEnvLightShadowMask; }
