/*
 * Holds the fixed render targets as a constant table of rows and turns it into the entries the
 * renderer reads. BuildRenderTargetTable resolves usages that depend on the technique or on HDR
 * support, so it has to run before the entries are used and again when either changes. Sizes are
 * not stored: entries hold scales, and GetRenderTargetEntrySize applies them to the current game
 * view.
 */
#include "render/target/K3RenderTargetConstantID.h"

#include "render/device/RenderDevice.h"
#include "render/texture/MipLevels.h"

namespace {

// Rebuilding overwrites these in place, so pointers from GetRenderTargetEntry stay valid but show
// the new values. There is no lock, so a rebuild must not overlap with readers.
K3RenderTargetConstantEntry sEntries[kRenderTargetConstantCount];

// One row of the fixed table; usage -2 is the linear-depth usage of the technique, -3 the
// HDR usage (sRGBA8, or RGBA16F with the HDR capability).
struct Row {
    const char* mpName;
    int32_t mUsage;
    int32_t mbResident;
    float mWidthScale, mHeightScale;
    int32_t mPaired;
};

// These placeholders lie below -1, which is itself a usage (unused), so they cannot be mistaken
// for a real one. They are replaced during the build and do not reach an entry.
constexpr int32_t kLinear = -2;
constexpr int32_t kHDR = -3;
constexpr const char* kLineName = "(K3RenderTargetConstantID)(eRenderTargetID_Lines_1x + msaaTypeId)";

// A row's position is its identifier, so the order must match the enumeration. A missing row would
// still compile, leaving the last identifier with a null name and zero scales. The scales apply to
// each axis on its own: NewDofFarH2x is a quarter wide but half high, and NewDofFarV2x then
// reduces the height as well.
constexpr Row kRows[kRenderTargetConstantCount] = {
    {"eRenderTargetID_BackBuffer", 2, 1, 1, 1, -1},
    {"eRenderTargetID_BackBufferHDR", kHDR, 1, 1, 1, 1},
    {"eRenderTargetID_BackBufferRGBM", 1, 1, 1, 1, 1},
    {"eRenderTargetID_DepthBuffer", 22, 1, 1, 1, -1},
    {"eRenderTargetID_GBuffer0", 1, 1, 1, 1, -1},
    {"eRenderTargetID_GBuffer1", 1, 1, 1, 1, -1},
    {"eRenderTargetID_Velocity", 1, 1, 1, 1, -1},
    {"eRenderTargetID_LinearDepth", kLinear, 1, 1, 1, -1},
    {"eRenderTargetID_AlphaMeshLinearDepth", 1, 1, 1, 1, -1},
    {"eRenderTargetID_LinearDepthExtruded", kLinear, 0, 1, 1, -1},
    {"eRenderTargetID_Occlusion", 2, 1, 1, 1, -1},
    {"eRenderTargetID_EnvLightShadows", 2, 1, 1, 1, -1},
    {"eRenderTargetID_BackBufferQuarter", 2, 1, 0.5f, 0.5f, -1},
    {"eRenderTargetID_DepthBufferQuarter", kLinear, 1, 0.5f, 0.5f, -1},
    {"eRenderTargetID_LinearDepthQuarter", kLinear, 1, 0.5f, 0.5f, -1},
    {"eRenderTargetID_OutlineSrc", 1, 0, 1, 1, -1},
    {"eRenderTargetID_OutlineSrcQuarter", 1, 0, 0.5f, 0.5f, -1},  // usage 11 above technique 0
    {"eRenderTargetID_Outline", 1, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_OutlineBlur1x", 1, 0, 0.25f, 0.25f, -1},
    {"eRenderTargetID_OutlineBlur2x", 1, 0, 0.125f, 0.125f, -1},
    {"eRenderTargetID_OutlineBlur3x", 1, 0, 0.0625f, 0.0625f, -1},
    {"eRenderTargetID_BrushOffset", 10, 0, 1, 1, -1},
    {"eRenderTargetID_GlowBlur1x", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_GlowBlur2x", kHDR, 0, 0.25f, 0.25f, -1},
    {"eRenderTargetID_GlowBlur3x", kHDR, 0, 0.125f, 0.125f, -1},
    {"eRenderTargetID_GlowBlur4x", kHDR, 0, 0.0625f, 0.0625f, -1},
    {"eRenderTargetID_DepthOfField", 2, 0, 1, 1, -1},
    {"eRenderTargetID_DofBlur1x", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_DofBlur2x", 2, 0, 0.25f, 0.25f, -1},
    {"eRenderTargetID_DofBlur3x", 2, 0, 0.125f, 0.125f, -1},
    {"eRenderTargetID_NewDepthOfField", 2, 0, 1, 1, -1},
    {"eRenderTargetID_NewDepthOfFieldHalf", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_NewDofNearH", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_NewDofNearV", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_NewDofFarH1x", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_NewDofFarV1x", 2, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_NewDofFarH2x", 2, 0, 0.25f, 0.5f, -1},
    {"eRenderTargetID_NewDofFarV2x", 2, 0, 0.25f, 0.25f, -1},
    {"eRenderTargetID_RadialBlur", 1, 0, 0.5f, 0.5f, -1},
    {"eRenderTargetID_SMAA_Edges", 1, 0, 1, 1, -1},
    {"eRenderTargetID_SMAA_Blend", 1, 0, 1, 1, -1},
    {kLineName, 1, 1, 1, 1, -1},
    {kLineName, 1, 1, 1, 1, -1},
    {kLineName, 1, 1, 1, 1, -1},
    {kLineName, 1, 1, 1, 1, -1},
    {kLineName, 1, 1, 1, 1, -1},
};

struct UsageName {
    int32_t mUsage;
    const char* mpName;
};

constexpr UsageName kTargetUsageNames[] = {
    {-1, "eRenderTargetUsage_Unused"},      {0, "eRenderTargetUsage_Default"},
    {1, "eRenderTargetUsage_RGBA8"},        {2, "eRenderTargetUsage_sRGBA8"},
    {3, "eRenderTargetUsage_RGB565"},       {4, "eRenderTargetUsage_sRGB565"},
    {5, "eRenderTargetUsage_RGBA16F"},      {6, "eRenderTargetUsage_RGBA32F"},
    {10, "eRenderTargetUsage_RG16F"},       {17, "eRenderTargetUsage_RGBA32"},
    {18, "eRenderTargetUsage_ShadowMap16"}, {19, "eRenderTargetUsage_ShadowMap24"},
    {20, "eRenderTargetUsage_Depth16"},     {21, "eRenderTargetUsage_Depth"},
    {22, "eRenderTargetUsage_DepthStencil"}, {23, "eRenderTargetUsage_Depth32F"},
    {24, "eRenderTargetUsage_WriteOnlyDepthStencil"}, {25, "eRenderTargetUsage_LinearDepth"},
};

}  // namespace

void BuildRenderTargetTable(int32_t technique) {
    // Read once per build, so a later change of the capability has no effect on entries already
    // made.
    const bool hdr = RenderDevice::HasCapability(kRenderCapability_HDRTargets);
    for (int32_t id = 0; id < kRenderTargetConstantCount; ++id) {
        const Row& row = kRows[id];
        K3RenderTargetConstantEntry& e = sEntries[id];
        // Starts from defaults so that nothing from an earlier build remains in fields the row
        // does not set.
        e = K3RenderTargetConstantEntry{};
        e.mpName = row.mpName;
        // Linear depth becomes 12 for technique 0 and 11 for others; HDR becomes 5 (RGBA16F) with
        // the capability and 2 (sRGBA8) without it.
        e.mUsage = row.mUsage == kLinear ? (technique == 0 ? 12 : 11) : row.mUsage == kHDR ? (hdr ? 5 : 2) : row.mUsage;
        // Identifier 16 is OutlineSrcQuarter. Its row holds the usage for technique 0, and the
        // placeholders cannot express this pair of values, so it is handled here by number.
        if (id == 16 && technique != 0)
            e.mUsage = 11;
        e.mbResident = row.mbResident;
        e.mWidthScale = row.mWidthScale;
        e.mHeightScale = row.mHeightScale;
        e.mPairedID = row.mPaired;
        // A line target's MSAA type is its distance from the first line target: that one gets 0,
        // the one three places on gets 3.
        e.mMSAAType = id >= eRenderTargetID_Lines_1x ? id - eRenderTargetID_Lines_1x : 0;
        // Clears this target to an alpha of 1; its other clear values keep their defaults.
        if (id == eRenderTargetID_BackBufferQuarter)
            e.mClear.mColor[3] = 1.0f;
    }
}

// Gives null outside the table. GetRenderTargetEntrySize dereferences its entry without a test, so
// callers passing an arbitrary identifier must check the result first.
const K3RenderTargetConstantEntry* GetRenderTargetEntry(int32_t id) {
    return id >= 0 && id < kRenderTargetConstantCount ? &sEntries[id] : nullptr;
}

void GetRenderTargetEntrySize(const K3RenderTargetConstantEntry* entry, int32_t gameViewWidth, int32_t gameViewHeight,
                              float renderScale, uint32_t mip, uint32_t* pOutWidth, uint32_t* pOutHeight) {
    // The fraction is dropped once, after both scales: a width of 1366 at 0.0625 is 85.375 and
    // becomes 85. The mip is taken from that whole number. View sizes must not be negative, as
    // converting a negative float such as -8 to unsigned is undefined.
    const auto width = uint32_t(float(gameViewWidth) * entry->mWidthScale * renderScale);
    const auto height = uint32_t(float(gameViewHeight) * entry->mHeightScale * renderScale);
    GetMipDimensions(width, height, mip, pOutWidth, pOutHeight);
}

// Searches by value because the usage numbers have gaps, so they cannot index the table. A usage
// without a row, such as 11, gives "Unknown"; the result is never null and needs no freeing.
const char* GetRenderTargetUsageName(int32_t usage) {
    for (const UsageName& name : kTargetUsageNames)
        if (name.mUsage == usage)
            return name.mpName;
    return "Unknown";
}
