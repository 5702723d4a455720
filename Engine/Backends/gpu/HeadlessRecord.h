#pragma once
// What the headless device records of a frame: every draw and dispatch with what was bound
// for it, every clear, and call counters. Tests read frames back through HeadlessDevice.
#include <array>
#include <cstdint>
#include <vector>

#include "gpu/GpuTypes.h"

// Context calls that are counted, whether or not they change anything.
enum class GpuCall : uint8_t {
    eSetRenderTargets, eSetViewport, eSetScissorRect, eSetShader, eSetInputLayout, eSetVertexBuffers, eSetIndexBuffer,
    eSetTopology, eSetConstantBuffers, eSetShaderViews, eSetSamplers, eSetUnorderedViews,
    eSetBlendState, eSetDepthStencilState, eSetRasterizerState,
    eDraw, eDispatch, eClearTarget, eClearDepth, eUpdateSubresource, eMap, eUnmap, eCopyResource,
    eSignal, eClearState, eFlush, eRefused,
    eCount
};

using GpuCallCounters = std::array<uint32_t, size_t(GpuCall::eCount)>;

// A slot and what was bound in it.
struct GpuBoundSlot {
    uint32_t mSlot = 0;
    GpuObjectId mObject;
    // Constant buffers bound by a range: the first constant and the count (0: the whole buffer).
    uint32_t mFirstConstant = 0;
    uint32_t mConstantCount = 0;
};

// The bindings of one shader stage at a draw: the non-empty slots, in slot order.
struct GpuStageBindings {
    GpuShader mShader;
    std::vector<GpuBoundSlot> mConstantBuffers;
    std::vector<GpuBoundSlot> mShaderViews;
    std::vector<GpuBoundSlot> mSamplers;
    std::vector<GpuBoundSlot> mUnorderedViews;
};

enum class GpuDrawKind : uint8_t { eDraw, eDrawIndexed, eDrawInstanced, eDrawIndexedInstanced, eDrawIndirect, eDrawIndexedIndirect, eDispatch, eDispatchIndirect };

struct GpuVertexBinding {
    uint32_t mSlot = 0;
    GpuBuffer mBuffer;
    uint32_t mStride = 0;
    uint32_t mOffset = 0;
};

struct GpuDrawRecord {
    GpuDrawKind mKind = GpuDrawKind::eDraw;
    uint32_t mCount = 0;          // vertices or indices
    uint32_t mInstanceCount = 1;
    uint32_t mStart = 0;          // first vertex or index
    int32_t mBaseVertex = 0;
    uint32_t mGroups[3] = {};     // dispatches
    GpuBuffer mArguments;         // indirect forms
    uint32_t mArgumentsOffset = 0;
    GpuTopology mTopology = GpuTopology::eUndefined;
    GpuInputLayout mInputLayout;
    std::vector<GpuVertexBinding> mVertexBuffers;
    GpuBuffer mIndexBuffer;
    GpuFormat mIndexFormat = GpuFormat::eUnknown;
    uint32_t mIndexOffset = 0;
    std::vector<GpuTargetView> mTargets;
    GpuDepthView mDepth;
    GpuViewport mViewport;
    GpuRect mScissor;
    GpuBlendState mBlend;
    GpuDepthStencilState mDepthStencil;
    uint32_t mStencilRef = 0;
    GpuRasterizerState mRasterizer;
    std::array<GpuStageBindings, size_t(GpuShaderStage::eCount)> mStages;
};

struct GpuClearRecord {
    GpuObjectId mView;            // a target or depth view
    float mColor[4] = {};
    uint32_t mDepthFlags = 0;
    float mDepth = 0.0f;
    uint8_t mStencil = 0;
};

// One presented frame.
struct GpuFrameRecord {
    uint64_t mNumber = 0;         // 1 for the first frame the device recorded
    std::vector<GpuDrawRecord> mDraws;     // draws and dispatches in issue order
    std::vector<GpuClearRecord> mClears;
    GpuCallCounters mCalls = {};
    uint32_t mSyncInterval = 0;
    GpuResult mPresentResult = GpuResult::eOk;
};
