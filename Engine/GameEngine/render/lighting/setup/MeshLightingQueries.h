#pragma once
// What the frame's light set-up asks of a mesh render object, in the form the mesh can answer
// today: whether it casts a dynamic shadow this frame, the corners of its bounds and its
// cinematic light rig. The mesh's own pass set-up, skeleton update and node transform take
// these over when the mesh keeps them (its preparation and attachment).
#include <cstdint>

#include "core/math/shapes/Sphere.h"
#include "core/math/vectors/Vector3.h"

class RenderFrame;
class RenderObject_Mesh;
class CinematicLightRig;
class SceneLightingData;

// Prepares `mesh` for lighting this frame (RenderObject_Mesh::PrepareForLighting); whether it
// casts a dynamic shadow: a main view saw it last and its pass set-up gives it a shadow-map
// pass (a material that casts), or it is marked to cast.
bool PrepareForLighting(RenderObject_Mesh& mesh, RenderFrame* frame, bool bakedLighting);
// The mesh's world bounds (RenderObject_Mesh::GetWorldBounds): the eight corners of its animated
// box through its scale and node, their mean as the centre and, when asked, its sphere.
void GetWorldBounds(RenderObject_Mesh& mesh, RenderFrame* frame, Vector3& pOutCentre, Vector3 (&pOutCorners)[8],
                    Sphere* pOutSphere = nullptr);
// The light-environment groups the mesh casts shadows in (its caster mask).
uint32_t GetEnvLightShadowMask(const RenderObject_Mesh& mesh);
// The mesh's cinematic light rig: the rig of `lighting` whose agent its "Render CinLight Rig"
// names; null for no name or no such rig. Looked up each time, so a rig that went is never
// returned.
CinematicLightRig* GetCinLightRig(const RenderObject_Mesh& mesh, const SceneLightingData& lighting);
