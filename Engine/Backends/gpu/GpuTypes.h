#pragma once
// The values of the GPU device layer: object handles, our own enums for formats, usages,
// bind flags, view dimensions, map modes and topologies, and the descriptions objects are
// created from. Nothing here names a graphics API; a back end translates these into its own.
#include <cstddef>
#include <cstdint>

// What a call of the layer came to.
enum class GpuResult : int32_t {
    eOk = 0,
    eInvalidCall,    // the call breaks a rule of the layer; nothing was done
    eOutOfMemory,    // the back end could not make the object
    eDeviceRemoved,  // the device is gone; only releasing objects still works
    eDeviceReset,    // the device was reset; its objects must be made again
};

// The kinds of object a device makes; part of every handle.
enum class GpuObjectKind : uint8_t {
    eNone = 0,
    eTexture,
    eBuffer,
    eShaderView,
    eTargetView,
    eDepthView,
    eUnorderedView,
    eShader,
    eInputLayout,
    eBlendState,
    eDepthStencilState,
    eRasterizerState,
    eSamplerState,
    eFence,
    eSwapChain,
    eCount
};

// The name of an object kind, for messages ("texture", "shader view"...).
const char* GpuObjectKindName(GpuObjectKind kind);

// A device object: its kind and a serial number that is never reused within a device.
// The zero value is no object.
struct GpuObjectId {
    uint64_t mValue = 0;

    static GpuObjectId Make(GpuObjectKind kind, uint64_t serial) { return {(uint64_t(kind) << 56) | serial}; }
    GpuObjectKind GetKind() const { return GpuObjectKind(mValue >> 56); }
    explicit operator bool() const { return mValue != 0; }
    friend bool operator==(GpuObjectId a, GpuObjectId b) { return a.mValue == b.mValue; }
    friend bool operator!=(GpuObjectId a, GpuObjectId b) { return a.mValue != b.mValue; }
};

// A typed handle: a GpuObjectId that the compiler keeps apart from the other kinds.
template <GpuObjectKind Kind>
struct GpuHandle {
    GpuObjectId mId;

    static constexpr GpuObjectKind kKind = Kind;
    explicit operator bool() const { return bool(mId); }
    operator GpuObjectId() const { return mId; }
    friend bool operator==(GpuHandle a, GpuHandle b) { return a.mId == b.mId; }
    friend bool operator!=(GpuHandle a, GpuHandle b) { return a.mId != b.mId; }
};

using GpuTexture = GpuHandle<GpuObjectKind::eTexture>;
using GpuBuffer = GpuHandle<GpuObjectKind::eBuffer>;
using GpuShaderView = GpuHandle<GpuObjectKind::eShaderView>;
using GpuTargetView = GpuHandle<GpuObjectKind::eTargetView>;
using GpuDepthView = GpuHandle<GpuObjectKind::eDepthView>;
using GpuUnorderedView = GpuHandle<GpuObjectKind::eUnorderedView>;
using GpuShader = GpuHandle<GpuObjectKind::eShader>;
using GpuInputLayout = GpuHandle<GpuObjectKind::eInputLayout>;
using GpuBlendState = GpuHandle<GpuObjectKind::eBlendState>;
using GpuDepthStencilState = GpuHandle<GpuObjectKind::eDepthStencilState>;
using GpuRasterizerState = GpuHandle<GpuObjectKind::eRasterizerState>;
using GpuSamplerState = GpuHandle<GpuObjectKind::eSamplerState>;
using GpuFence = GpuHandle<GpuObjectKind::eFence>;

// Pixel and element formats. The list holds what the renderer's surface formats, vertex
// formats and index buffers need; typeless formats let views reinterpret a resource.
enum class GpuFormat : uint16_t {
    eUnknown = 0,
    eRGBA32_Typeless, eRGBA32_Float, eRGBA32_UInt,
    eRGB32_Float,
    eRGBA16_Typeless, eRGBA16_Float, eRGBA16_UNorm, eRGBA16_SNorm,
    eRG32_Typeless, eRG32_Float, eRG32_UInt,
    eR32G8X24_Typeless, eD32_Float_S8X24_UInt, eR32_Float_X8X24_Typeless, eX32_Typeless_G8X24_UInt,
    eRGB10A2_UNorm,
    eRGBA8_Typeless, eRGBA8_UNorm, eRGBA8_UNorm_sRGB, eRGBA8_UInt, eRGBA8_SNorm,
    eRG16_Typeless, eRG16_Float, eRG16_UNorm, eRG16_SNorm,
    eR32_Typeless, eD32_Float, eR32_Float, eR32_UInt,
    eR24G8_Typeless, eD24_UNorm_S8_UInt, eR24_UNorm_X8_Typeless, eX24_Typeless_G8_UInt,
    eRG8_UNorm,
    eR16_Typeless, eR16_Float, eD16_UNorm, eR16_UNorm, eR16_UInt,
    eR8_UNorm, eA8_UNorm,
    eBC1_Typeless, eBC1_UNorm, eBC1_UNorm_sRGB,
    eBC2_Typeless, eBC2_UNorm, eBC2_UNorm_sRGB,
    eBC3_Typeless, eBC3_UNorm, eBC3_UNorm_sRGB,
    eBC4_Typeless, eBC4_UNorm,
    eBC5_Typeless, eBC5_UNorm,
    eB5G6R5_UNorm, eB5G5R5A1_UNorm,
    eBGRA8_Typeless, eBGRA8_UNorm, eBGRA8_UNorm_sRGB, eBGRX8_UNorm, eBGRX8_UNorm_sRGB,
    eB4G4R4A4_UNorm,
    // Integer and signed formats of vertex elements and typed buffers.
    eRGBA32_SInt, eRGB32_SInt, eRGB32_UInt, eRG32_SInt, eR32_SInt,
    eRGBA16_SInt, eRGBA16_UInt, eRG16_SInt, eRG16_UInt, eR16_SInt, eR16_SNorm,
    eRGBA8_SInt, eRG8_SInt, eRG8_UInt, eRG8_SNorm, eR8_SInt, eR8_UInt, eR8_SNorm,
    eCount
};

// How a resource is used, as the back end must place it.
enum class GpuUsage : uint8_t {
    eDefault = 0,  // written by the GPU and by updates
    eImmutable,    // made with its data, never changed
    eDynamic,      // rewritten by the CPU through write-discard maps
    eStaging,      // copied to and from; mapped for reading or writing
};

// Where a resource may be bound (bit set).
enum GpuBindFlags : uint32_t {
    eGpuBind_None = 0,
    eGpuBind_VertexBuffer = 1u << 0,
    eGpuBind_IndexBuffer = 1u << 1,
    eGpuBind_ConstantBuffer = 1u << 2,
    eGpuBind_ShaderResource = 1u << 3,
    eGpuBind_RenderTarget = 1u << 4,
    eGpuBind_DepthStencil = 1u << 5,
    eGpuBind_UnorderedAccess = 1u << 6,
};

// What the CPU may do with a mapped resource (bit set).
enum GpuCpuAccess : uint32_t {
    eGpuCpu_None = 0,
    eGpuCpu_Write = 1u << 0,
    eGpuCpu_Read = 1u << 1,
};

// Other properties of a resource (bit set).
enum GpuResourceFlags : uint32_t {
    eGpuResource_None = 0,
    eGpuResource_Cube = 1u << 0,           // a 2D texture whose slices are cube faces
    eGpuResource_GenerateMips = 1u << 1,   // the GPU may build its mip chain
    eGpuResource_Structured = 1u << 2,     // a buffer of fixed-size elements
    eGpuResource_IndirectArgs = 1u << 3,   // a buffer that holds draw or dispatch arguments
    eGpuResource_Raw = 1u << 4,            // a buffer viewed as raw 32-bit words
    // A texture of default usage made without first contents (not zeroed): its maker clears
    // what it reads. Takes no initial data.
    eGpuResource_Uninitialised = 1u << 5,
};

enum class GpuTextureDimension : uint8_t { e1D = 1, e2D = 2, e3D = 3 };

// What a view shows of its resource.
enum class GpuViewDimension : uint8_t {
    eDefault = 0,  // the whole resource, as its own kind
    eBuffer,
    eTexture1D,
    eTexture1DArray,
    eTexture2D,
    eTexture2DArray,
    eTexture2DMS,
    eTextureCube,
    eTextureCubeArray,
    eTexture3D,
};

// How a resource is mapped for the CPU.
enum class GpuMapMode : uint8_t {
    eRead = 1,
    eWrite,
    eReadWrite,
    eWriteDiscard,       // the old contents are dropped
    eWriteNoOverwrite,   // the caller promises not to touch what the GPU may still read
};

enum class GpuTopology : uint8_t {
    eUndefined = 0,
    ePointList,
    eLineList,
    eLineStrip,
    eTriangleList,
    eTriangleStrip,
    eTriangleListAdjacency,
};

enum class GpuShaderStage : uint8_t { eVertex = 0, ePixel, eGeometry, eCompute, eHull, eDomain, eCount };

// Limits of binding, the same on every back end.
constexpr int32_t kGpuMaxTargets = 8;
constexpr int32_t kGpuMaxVertexBuffers = 16;
constexpr int32_t kGpuMaxShaderViews = 128;
constexpr int32_t kGpuMaxSamplers = 16;
constexpr int32_t kGpuMaxConstantBuffers = 14;
constexpr int32_t kGpuMaxUnorderedViews = 8;
constexpr int32_t kGpuMaxInputElements = 32;
constexpr uint32_t kGpuMaxConstantBufferBytes = 65536;
constexpr uint32_t kGpuMaxTextureSize = 16384;
constexpr uint32_t kGpuMaxTextureSize3D = 2048;
constexpr uint32_t kGpuMaxArraySize = 2048;
constexpr uint32_t kGpuMaxDispatchGroups = 65535;

struct GpuTextureDesc {
    GpuTextureDimension mDimension = GpuTextureDimension::e2D;
    uint32_t mWidth = 1;
    uint32_t mHeight = 1;
    uint32_t mDepth = 1;       // 3D textures
    uint32_t mMipLevels = 1;   // 0: the whole chain
    uint32_t mArraySize = 1;   // 1D and 2D textures; a multiple of 6 for cubes
    GpuFormat mFormat = GpuFormat::eUnknown;
    uint32_t mSampleCount = 1;
    GpuUsage mUsage = GpuUsage::eDefault;
    uint32_t mBindFlags = eGpuBind_None;
    uint32_t mCpuAccess = eGpuCpu_None;
    uint32_t mFlags = eGpuResource_None;
};

struct GpuBufferDesc {
    uint32_t mByteWidth = 0;
    GpuUsage mUsage = GpuUsage::eDefault;
    uint32_t mBindFlags = eGpuBind_None;
    uint32_t mCpuAccess = eGpuCpu_None;
    uint32_t mFlags = eGpuResource_None;
    uint32_t mStructureStride = 0;  // structured buffers
};

// The first contents of one subresource.
struct GpuSubresourceData {
    const void* mpData = nullptr;
    uint32_t mRowPitch = 0;    // bytes from one row (of blocks) to the next
    uint32_t mSlicePitch = 0;  // bytes from one depth slice to the next (3D)
};

// Which part of a resource a view shows. Zero counts mean "to the end".
struct GpuViewDesc {
    GpuFormat mFormat = GpuFormat::eUnknown;  // unknown: the resource's format
    GpuViewDimension mDimension = GpuViewDimension::eDefault;
    uint32_t mFirstMip = 0;
    uint32_t mMipCount = 0;    // shader views; target views show one mip
    uint32_t mFirstSlice = 0;  // array slice, cube face or 3D depth slice
    uint32_t mSliceCount = 0;
    uint32_t mFirstElement = 0;  // buffer views
    uint32_t mElementCount = 0;
    bool mbReadOnlyDepth = false;  // depth views
};

// A box inside a subresource, in texels (or bytes for buffers); end values are exclusive.
struct GpuBox {
    uint32_t mLeft = 0, mTop = 0, mFront = 0;
    uint32_t mRight = 1, mBottom = 1, mBack = 1;
};

struct GpuInputElement {
    const char* mpSemantic = "";
    uint32_t mSemanticIndex = 0;
    GpuFormat mFormat = GpuFormat::eUnknown;
    uint32_t mSlot = 0;
    uint32_t mOffset = 0;
    bool mbPerInstance = false;
    uint32_t mInstanceStepRate = 0;
};

enum class GpuBlend : uint8_t { eZero = 1, eOne, eSrcColor, eInvSrcColor, eSrcAlpha, eInvSrcAlpha, eDestAlpha, eInvDestAlpha, eDestColor, eInvDestColor, eSrcAlphaSat, eBlendFactor, eInvBlendFactor };
enum class GpuBlendOp : uint8_t { eAdd = 1, eSubtract, eRevSubtract, eMin, eMax };
enum class GpuCompare : uint8_t { eNever = 1, eLess, eEqual, eLessEqual, eGreater, eNotEqual, eGreaterEqual, eAlways };
enum class GpuStencilOp : uint8_t { eKeep = 1, eZero, eReplace, eIncrSat, eDecrSat, eInvert, eIncr, eDecr };
enum class GpuFillMode : uint8_t { eWireframe = 2, eSolid = 3 };
enum class GpuCullMode : uint8_t { eNone = 1, eFront, eBack };
enum class GpuFilter : uint8_t { ePoint = 0, eLinear, eAnisotropic, eComparisonPoint, eComparisonLinear, eComparisonAnisotropic };
enum class GpuAddress : uint8_t { eWrap = 1, eMirror, eClamp, eBorder, eMirrorOnce };

struct GpuTargetBlend {
    bool mbEnable = false;
    GpuBlend mSrc = GpuBlend::eOne, mDest = GpuBlend::eZero;
    GpuBlendOp mOp = GpuBlendOp::eAdd;
    GpuBlend mSrcAlpha = GpuBlend::eOne, mDestAlpha = GpuBlend::eZero;
    GpuBlendOp mOpAlpha = GpuBlendOp::eAdd;
    uint8_t mWriteMask = 0xF;
    friend bool operator==(const GpuTargetBlend&, const GpuTargetBlend&) = default;
};

struct GpuBlendDesc {
    bool mbAlphaToCoverage = false;
    bool mbIndependent = false;  // false: target 0's blend applies to all
    GpuTargetBlend mTargets[kGpuMaxTargets];
    friend bool operator==(const GpuBlendDesc&, const GpuBlendDesc&) = default;
};

struct GpuStencilFace {
    GpuStencilOp mFail = GpuStencilOp::eKeep, mDepthFail = GpuStencilOp::eKeep, mPass = GpuStencilOp::eKeep;
    GpuCompare mFunc = GpuCompare::eAlways;
    friend bool operator==(const GpuStencilFace&, const GpuStencilFace&) = default;
};

struct GpuDepthStencilDesc {
    bool mbDepthEnable = true;
    bool mbDepthWrite = true;
    GpuCompare mDepthFunc = GpuCompare::eLess;
    bool mbStencilEnable = false;
    uint8_t mStencilReadMask = 0xFF, mStencilWriteMask = 0xFF;
    GpuStencilFace mFront, mBack;
    friend bool operator==(const GpuDepthStencilDesc&, const GpuDepthStencilDesc&) = default;
};

struct GpuRasterizerDesc {
    GpuFillMode mFill = GpuFillMode::eSolid;
    GpuCullMode mCull = GpuCullMode::eBack;
    bool mbFrontCounterClockwise = false;
    int32_t mDepthBias = 0;
    float mDepthBiasClamp = 0.0f;
    float mSlopeScaledDepthBias = 0.0f;
    bool mbDepthClip = true;
    bool mbScissor = false;
    bool mbMultisample = false;
    bool mbAntialiasedLines = false;
    friend bool operator==(const GpuRasterizerDesc&, const GpuRasterizerDesc&) = default;
};

struct GpuSamplerDesc {
    GpuFilter mFilter = GpuFilter::eLinear;
    GpuAddress mAddressU = GpuAddress::eClamp, mAddressV = GpuAddress::eClamp, mAddressW = GpuAddress::eClamp;
    float mMipLodBias = 0.0f;
    uint32_t mMaxAnisotropy = 1;  // 1-16
    GpuCompare mCompare = GpuCompare::eNever;
    float mBorderColor[4] = {};
    float mMinLod = 0.0f;
    float mMaxLod = 3.402823466e+38f;
    friend bool operator==(const GpuSamplerDesc&, const GpuSamplerDesc&) = default;
};

struct GpuViewport {
    float mX = 0.0f, mY = 0.0f, mWidth = 0.0f, mHeight = 0.0f, mMinDepth = 0.0f, mMaxDepth = 1.0f;
    friend bool operator==(const GpuViewport&, const GpuViewport&) = default;
};

// A rectangle of a target in pixels; right and bottom are exclusive.
struct GpuRect {
    int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
    friend bool operator==(const GpuRect&, const GpuRect&) = default;
};

enum GpuClearFlags : uint32_t { eGpuClear_Depth = 1u << 0, eGpuClear_Stencil = 1u << 1 };

// A mapped subresource: where the CPU reads or writes it.
struct GpuMapped {
    void* mpData = nullptr;
    uint32_t mRowPitch = 0;
    uint32_t mSlicePitch = 0;
};
