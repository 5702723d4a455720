#pragma once
// The readable source of a mesh ("<name>.mesh.json" becomes "<name>.d3dmesh"): procedural
// shapes with their parameters, built into one level of detail of the engine's mesh data and
// stored through the engine's mesh writer.
//
//     {"materials": [{"set": "lighthouse.prop", "texture": "lighthouse_checker.d3dtx", "shadow": true}, ...],
//      "skeleton": "crab.skl.json",            optional: the bones are this skeleton's joints
//      "skinning": "gpu",                      with a skeleton: "gpu" (default) or "cpu"
//      "parts": [{"shape": "cylinder", "radius": 1.2, "height": 20, "segments": 12,
//                 "at": [0, 0, 0], "material": 0, "uv": [4, 5], "joint": "body"}, ...]}
//
// Shapes, each standing on "at" (the centre of its base, default the origin; with a skeleton,
// relative to its joint's rest position):
//   "box"       "size" [x, y, z]: six faces of four vertices each, texture (0,0)-(1,1) a face
//   "cylinder"  "radius", "height", "segments" (3-256): the side and the top cap
//   "cone"      "radius", "height", "segments": the side, rising to a point, and the base cap
// "uv" repeats the texture coordinates over the part (default [1, 1]); "material" indexes
// "materials" (default 0); "joint" is required with a skeleton and binds the part rigidly to
// that joint. A material's "texture" (optional) becomes the mesh texture its batch samples
// first, of texture type 0 (the main colour); with "shadow": true its batch is also listed
// among the shadow-map batches (the second batch list), which draw into shadow maps.
//
// The mesh: one vertex state with a 16-bit index buffer and one vertex buffer of position
// (F32x3), normal (SN16x4) and texture coordinate (F32x2), with blend weights (UN8x4) and blend
// indices (U8x4) for a skinned mesh; one batch a material, in material order, parts of a
// material in source order; triangles wind clockwise seen from their front (the side their
// normals point to). A skinned mesh has bone palette 0 of every joint in skeleton order, its
// batches use 0x1, and the mesh flags 0x1 and 0x20 (skinned on the GPU) or 0x1 and 0x10 with
// CPU-skinning data (one run a part).
#include <string>

class D3DMesh;

// Fills `mesh` (named `name`, e.g. "quay.d3dmesh") from the JSON text. `pSkeletonText` is the
// text of the skeleton source the mesh names (null when it names none). False with `pError`
// filled on a fault.
bool BuildMeshFromJson(const std::string& text, const std::string& name, const std::string* pSkeletonText,
                       D3DMesh& mesh, std::string* pError);
// The skeleton source a mesh source names ("" when none, or when the text is not JSON).
std::string GetMeshSkeletonSource(const std::string& text);
