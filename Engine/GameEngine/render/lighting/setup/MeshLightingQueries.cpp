#include "render/lighting/setup/MeshLightingQueries.h"

#include "render/mesh/RenderObject_Mesh.h"

bool PrepareForLighting(RenderObject_Mesh& mesh, RenderFrame* frame, bool bakedLighting) {
    (void)frame;
    (void)bakedLighting;
    return mesh.mbCastShadows;
}

void GetWorldBounds(RenderObject_Mesh& mesh, RenderFrame* frame, Vector3& pOutCentre, Vector3 (&pOutCorners)[8],
                    Sphere* pOutSphere) {
    mesh.GetWorldBounds(frame, pOutCentre, pOutCorners, pOutSphere);
}

const SceneLightingLink* GetCinLightRig(const RenderObject_Mesh& mesh) {
    (void)mesh;
    return nullptr;
}

uint32_t GetEnvLightShadowMask(const RenderObject_Mesh& mesh) { return mesh.mEnvLightShadowMask; }
