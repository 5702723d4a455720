// Effect packages come with game data: the reader of their header and directory (shader
// table, program records, bindings and passes).
#include <string>

#include "FuzzSupport.h"
#include "render/effects/K3EffectPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    K3EffectPackDirectory directory;
    std::string why;
    if (!K3EffectPackage::ParseDirectory(data, size, size, &directory, &why))
        return 0;
    for (const K3EffectPackShaderEntry& shader : directory.mShaders)
        if (uint64_t(shader.mDataOffset) + shader.mDataSize > size)
            __builtin_trap();  // shader data must lie inside the package
    for (const K3EffectPackProgram& program : directory.mPrograms)
        for (const K3EffectPackPass& pass : program.mPasses)
            for (int32_t index : pass.mShaders)
                if (index >= int32_t(directory.mShaders.size()))
                    __builtin_trap();
    return 0;
}
