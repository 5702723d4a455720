#include "render/effects/K3EffectShaderSource.h"

#include <cstdio>

#include "render/effects/K3EffectParameterTables.h"

const char* K3EffectShaderSource::GetTypeName(int32_t typeId) {
    static const char* const kNames[K3EffectParameterTables::kTypeCount] = {
        "", "", "", "float", "float2", "float3", "float4", "float4x4",
        "int", "int2", "int3", "int4", "uint", "uint2", "uint3", "uint4",
    };
    return typeId >= 0 && typeId < K3EffectParameterTables::kTypeCount ? kNames[typeId] : "";
}

std::string K3EffectShaderSource::GenerateParameterBlocks() {
    K3EffectParameterTables::Initialize();
    static const char kComponents[] = "xyzw";
    std::string text =
        "// Generated from the engine's effect parameter tables: do not edit by hand.\n"
        "// One cbuffer per uniform-buffer slot; offsets are the tables' 32-bit word offsets.\n"
        "// A shader names each block it reads, with its register, before including this file:\n"
        "// #define K3_USE_BufferCamera b0\n"
        "#ifndef K3_PARAMETER_BLOCKS_HLSLI\n#define K3_PARAMETER_BLOCKS_HLSLI\n";
    for (int32_t slot = 0; slot < K3EffectParameterTables::kUniformBufferCount; ++slot) {
        const K3EffectParameterSlot* info = K3EffectParameterTables::GetSlot(slot);
        std::string members;
        for (int32_t i = 0; i < K3EffectParameterTables::kMemberCount; ++i) {
            const K3EffectParameterMember* member = K3EffectParameterTables::GetMember(i);
            if (!member || member->mSlot != slot)
                continue;
            char line[256];
            const char* array = "";
            char arrayText[16] = {};
            if (member->mArrayCount > 0) {
                std::snprintf(arrayText, sizeof(arrayText), "[%d]", member->mArrayCount);
                array = arrayText;
            }
            std::snprintf(line, sizeof(line), "    %s %s%s : packoffset(c%d.%c);\n", GetTypeName(member->mType),
                          member->mpName, array, member->mOffset / 4, kComponents[member->mOffset % 4]);
            members += line;
        }
        if (members.empty())
            continue;  // the material buffers are laid out per material
        text += "\n#ifdef K3_USE_" + std::string(info->mpName) + "\ncbuffer " + info->mpName +
                " : register(K3_USE_" + info->mpName + ")\n{\n" + members +
                "};\n#endif\n";
    }
    text += "\n#endif\n";
    return text;
}
