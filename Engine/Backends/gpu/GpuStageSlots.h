#pragma once
// What a context binds to one shader stage: the shader and its slots of constant buffers
// (with the range each shows), shader views, samplers and unordered views. Every device's
// context keeps one per stage.
#include <cstdint>

#include "gpu/GpuTypes.h"

struct GpuStageSlots {
    GpuShader mShader;
    GpuBuffer mConstantBuffers[kGpuMaxConstantBuffers];
    uint32_t mConstantRanges[kGpuMaxConstantBuffers][2] = {};  // first constant, count (0, 0: the whole buffer)
    GpuShaderView mShaderViews[kGpuMaxShaderViews];
    GpuSamplerState mSamplers[kGpuMaxSamplers];
    GpuUnorderedView mUnorderedViews[kGpuMaxUnorderedViews];

    // Binds whole constant buffers from `firstSlot`.
    void SetConstantBuffers(uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers) {
        for (uint32_t i = 0; i < count; ++i) {
            mConstantBuffers[firstSlot + i] = buffers[i];
            mConstantRanges[firstSlot + i][0] = mConstantRanges[firstSlot + i][1] = 0;
        }
    }
    // Binds a range of a constant buffer (nothing for a null buffer).
    void SetConstantBufferRange(uint32_t slot, GpuBuffer buffer, uint32_t firstConstant, uint32_t constantCount) {
        mConstantBuffers[slot] = buffer;
        mConstantRanges[slot][0] = buffer ? firstConstant : 0;
        mConstantRanges[slot][1] = buffer ? constantCount : 0;
    }
    // Unbinds `id` wherever it is bound.
    void Forget(GpuObjectId id) {
        auto clear = [id](auto& handle) {
            if (GpuObjectId(handle) == id)
                handle = {};
        };
        clear(mShader);
        for (auto& b : mConstantBuffers)
            clear(b);
        for (auto& v : mShaderViews)
            clear(v);
        for (auto& s : mSamplers)
            clear(s);
        for (auto& u : mUnorderedViews)
            clear(u);
    }
};
