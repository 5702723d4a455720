#pragma once
// The skeleton services the mesh renderer asks for (MeshSkeletonServices, in
// render/mesh/SkeletonAnimationJob.h): finding an agent's skeleton instance, posing it, reading
// a joint's transform and the posed joint matrices. Installed whenever a skeleton instance is
// created; installing again changes nothing.
void SkeletonMeshServices_Install();
