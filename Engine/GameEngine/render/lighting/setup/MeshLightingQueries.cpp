#include "render/lighting/setup/MeshLightingQueries.h"

#include <algorithm>

#include "render/mesh/RenderObject_Mesh.h"

bool PrepareForLighting(RenderObject_Mesh& mesh, RenderFrame* frame, bool bakedLighting) {
    (void)frame;
    (void)bakedLighting;
    return mesh.mbCastShadows;
}

void GetWorldBounds(const RenderObject_Mesh& mesh, RenderFrame* frame, Vector3& pOutCentre, Vector3 (&pOutCorners)[8],
                    Sphere* pOutSphere) {
    (void)frame;
    const Vector3 scale = mesh.mAxisScale * mesh.mObjectScale;
    const BoundingBox& box = mesh.mBoundingBox;
    Vector3 sum{0.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local{(corner & 1) ? box.mMax.x : box.mMin.x, (corner & 2) ? box.mMax.y : box.mMin.y,
                            (corner & 4) ? box.mMax.z : box.mMin.z};
        pOutCorners[corner] = {local.x * scale.x, local.y * scale.y, local.z * scale.z};
        sum = sum + pOutCorners[corner];
    }
    pOutCentre = sum * 0.125f;
    if (pOutSphere != nullptr) {
        const Vector3& c = mesh.mBoundingSphere.mCenter;
        pOutSphere->mCenter = {c.x * scale.x, c.y * scale.y, c.z * scale.z};
        pOutSphere->mRadius = mesh.mBoundingSphere.mRadius * std::max({scale.x, scale.y, scale.z});
    }
}

const SceneLightingLink* GetCinLightRig(const RenderObject_Mesh& mesh) {
    (void)mesh;
    return nullptr;
}

uint32_t GetEnvLightShadowMask(const RenderObject_Mesh& mesh) {
    (void)mesh;
    return 0;
}
