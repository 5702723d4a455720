#pragma once
// The mixers of the mesh's animated texture values (texture moves, scales, shears, rotations,
// the texture name and visibility): the mesh keeps them as opaque pointers, made and worked
// here through RenderObject_Mesh::SetTextureAnimationHooks. A value handed to the mesh is a
// Ptr<AnimationValueInterfaceBase> holder, which the mixer empties when it takes the value.

// Installs the hooks (again after something else was installed in their place).
void Animation_InstallMeshTextureAnimationHooks();
