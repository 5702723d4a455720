#pragma once
// The HLSL text the engine's shaders share with the C++ side: one cbuffer per uniform-buffer
// parameter slot, named as the slot, with every member at the word offset the parameter
// tables give it (packoffset), so shaders and the code filling the buffers cannot drift
// apart. Engine/Shaders/ParameterBlocks.hlsli is this text; a test keeps the two equal.
#include <string>

class K3EffectShaderSource {
public:
    // The whole text of ParameterBlocks.hlsli (the parameter tables are built first).
    static std::string GenerateParameterBlocks();
    // The HLSL type name of parameter type 3-15 ("float4", "uint2", "float4x4" ...); "" else.
    static const char* GetTypeName(int32_t typeId);
};
