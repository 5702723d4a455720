#pragma once
// The render types that data and scripts name by type before anything asks for them, built
// with the engine's own types at start-up (the "Meta_RegisterAllTypes" step). Two units, the
// meshes' types in one (RenderMeshTypeRegistration.cpp), the others in the other, since all of
// them made one unit of the slowest to compile.

// Every render type, the meshes' first.
void Render_RegisterTypes();
// The mesh render object's types and their arrays.
void Render_RegisterMeshTypes();

#include "meta/reflection/descriptions/TypeDescription.h"

// Builds the description of each of T.
template <class... T>
void RenderDescribeTypes() {
    (static_cast<void>(GetTypeDescription<T>()), ...);
}
