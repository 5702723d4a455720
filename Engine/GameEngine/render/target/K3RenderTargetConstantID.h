#pragma once
// The 46 fixed render targets: their names, usages (format classes), clear values, sizes
// relative to the game view, multisampling and pairing; rebuilt for a technique level.
#include <cstdint>

enum eRenderTargetUsage : int32_t {
    eRenderTargetUsage_Unused = -1,
    eRenderTargetUsage_Default = 0,
    eRenderTargetUsage_RGBA8 = 1,
    eRenderTargetUsage_sRGBA8 = 2,
    eRenderTargetUsage_RGB565 = 3,
    eRenderTargetUsage_sRGB565 = 4,
    eRenderTargetUsage_RGBA16F = 5,
    eRenderTargetUsage_RGBA32F = 6,
    eRenderTargetUsage_RG16F = 10,
    eRenderTargetUsage_R16F = 11,   // linear depth; no registered name
    eRenderTargetUsage_R32F = 12,   // linear depth; no registered name
    eRenderTargetUsage_RGBA32 = 17,
    eRenderTargetUsage_ShadowMap16 = 18,
    eRenderTargetUsage_ShadowMap24 = 19,
    eRenderTargetUsage_Depth16 = 20,
    eRenderTargetUsage_Depth = 21,
    eRenderTargetUsage_DepthStencil = 22,
    eRenderTargetUsage_Depth32F = 23,
    eRenderTargetUsage_WriteOnlyDepthStencil = 24,
    eRenderTargetUsage_LinearDepth = 25,
};

struct RenderTargetClearValues {
    float mColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mDepth = 1.0f;
    uint32_t mStencil = 0;
};

constexpr int32_t kRenderTargetConstantCount = 46;
enum K3RenderTargetConstantID : int32_t {
    eRenderTargetID_BackBuffer = 0,
    eRenderTargetID_BackBufferHDR = 1,
    eRenderTargetID_DepthBuffer = 3,
    eRenderTargetID_LinearDepth = 7,
    eRenderTargetID_BackBufferQuarter = 12,
    eRenderTargetID_OutlineBlur3x = 20,
    eRenderTargetID_NewDofFarH2x = 36,
    eRenderTargetID_Lines_1x = 41,
};

struct K3RenderTargetConstantEntry {
    const char* mpName = nullptr;
    int32_t mUsage = eRenderTargetUsage_Unused;
    int32_t mbResident = 0;
    RenderTargetClearValues mClear;
    float mWidthScale = 1.0f;
    float mHeightScale = 1.0f;
    int32_t mMSAAType = 0;       // 0-4: 1x, 2x, 4x, 8x, 16x
    int32_t mPairedID = -1;
};

// The renderer capability that makes HDR targets half floats.
constexpr int32_t kRenderCapability_HDRTargets = 19;

// Fills the 46 entries for `technique` (0-3).
void BuildRenderTargetTable(int32_t technique);
// Entry `id` (0-45); null outside.
const K3RenderTargetConstantEntry* GetRenderTargetEntry(int32_t id);
// The size of an entry at a game view size, render scale and mip (halved, never below 1).
void GetRenderTargetEntrySize(const K3RenderTargetConstantEntry* entry, int32_t gameViewWidth, int32_t gameViewHeight,
                              float renderScale, uint32_t mip, uint32_t* pOutWidth, uint32_t* pOutHeight);
// "eRenderTargetUsage_..." or "Unknown".
const char* GetRenderTargetUsageName(int32_t usage);
