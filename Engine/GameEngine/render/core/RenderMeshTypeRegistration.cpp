/*
 * Passes the mesh render object, its nested instance structs, the mesh element types and the
 * arrays that hold them to RenderDescribeTypes, in four calls made from one function. The types
 * travel only as template arguments, so a type left out of these lists causes no compile error
 * here.
 */
#include "render/core/RenderTypeRegistration.h"

#include "core/base/Ptr.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"

void Render_RegisterMeshTypes() {
    using Mesh = RenderObject_Mesh;
    // The mesh and its per-instance structs by themselves; the arrays of the nine instance structs
    // are in the third call.
    RenderDescribeTypes<Mesh, Mesh::MeshInstance, Mesh::MeshLODInstance, Mesh::MeshVertexStateInstance,
                        Mesh::BonePaletteInstance, Mesh::TextureInstance, Mesh::TriangleSetInstance,
                        Mesh::VertexAnimationInstance, LightGroupInstance, LightGroupInstance::SHLightEntry>();
    // Nested arrays are listed along with their inner array type: DCArray<K3MeshBonePaletteEntry>
    // comes before the array of such arrays.
    RenderDescribeTypes<DCArray<int>, DCArray<Symbol>, DCArray<HandleBase>, DCArray<K3MeshBatch>,
                        DCArray<K3MeshBonePaletteEntry>, DCArray<K3MeshCPUSkinningEntry>, DCArray<K3MeshLOD>,
                        DCArray<K3MeshLocalTransformEntry>, DCArray<K3MeshMaterial>, DCArray<K3MeshMaterialOverride>,
                        DCArray<K3MeshTexture>, DCArray<K3ToonGradientRegion>, DCArray<DCArray<K3MeshBonePaletteEntry>>,
                        DCArray<DCArray<K3MeshLocalTransformEntry>>, DCArray<Ptr<K3GFXVertexState>>>();
    RenderDescribeTypes<DCArray<Mesh::MeshInstance>, DCArray<Mesh::MeshLODInstance>,
                        DCArray<Mesh::MeshVertexStateInstance>, DCArray<Mesh::BonePaletteInstance>,
                        DCArray<Mesh::TextureInstance>, DCArray<Mesh::TriangleSetInstance>,
                        DCArray<Mesh::VertexAnimationInstance>, DCArray<LightGroupInstance>,
                        DCArray<LightGroupInstance::SHLightEntry>>();
    // These three element types come with their own arrays, each element ahead of its array.
    RenderDescribeTypes<Mesh::LegacyTextureAnimatedValues, K3MaterialInstance, K3MaterialTransformInstance,
                        DCArray<Mesh::LegacyTextureAnimatedValues>, DCArray<K3MaterialInstance>,
                        DCArray<K3MaterialTransformInstance>>();
}
