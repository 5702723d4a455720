#pragma once
// A small reader of SPIR-V modules: the entry point, the resources a shader binds (set,
// binding, kind, array size) and its vertex inputs (location, semantic name and index), read
// from the binding, location and semantic decorations. Enough to build pipeline layouts and
// to match input layouts; it does not check that the module is valid SPIR-V (the driver does).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSpirvMagic = 0x07230203;

// Slots of the layer map to bindings of set 0: b# -> #, t# -> 16 + #, s# -> 144 + #, u# -> 160 + #.
constexpr uint32_t kVulkanConstantBufferBinding = 0;
constexpr uint32_t kVulkanShaderViewBinding = 16;
constexpr uint32_t kVulkanSamplerBinding = 144;
constexpr uint32_t kVulkanUnorderedViewBinding = 160;
// Vertex and pixel shaders share one set of push descriptors. As the device makes a shader it
// numbers the shader's bindings afresh, one after the other from the stage number times this
// stride, so that a set stays small (drivers size a pushed set by its highest binding); the
// slot each binding reads stays in mSlot.
constexpr uint32_t kVulkanStageBindingStride = 64;

enum class VulkanBindingKind : uint8_t {
    eUniformBuffer,
    eSampledImage,
    eSampler,
    eCombinedImageSampler,
    eUniformTexelBuffer,
    eStorageImage,
    eStorageTexelBuffer,
    eStorageBuffer,
};

struct VulkanShaderBinding {
    uint32_t mSet = 0;
    uint32_t mBinding = 0;
    uint32_t mSlot = 0;   // the binding the module was compiled with: b# -> #, t# -> 16 + #, s# -> 144 + #
    uint32_t mCount = 1;  // array elements
    VulkanBindingKind mKind = VulkanBindingKind::eUniformBuffer;
    uint32_t mBindingWord = 0;  // the word of the module that holds the binding number
};

struct VulkanShaderInput {
    uint32_t mLocation = 0;
    std::string mSemantic;  // upper case, without its index
    uint32_t mSemanticIndex = 0;
};

// SPIR-V execution models the layer knows.
enum class VulkanExecutionModel : uint32_t { eVertex = 0, eTessControl = 1, eTessEval = 2, eGeometry = 3, eFragment = 4, eCompute = 5 };

// The primitives a geometry shader reads (its execution mode).
enum class VulkanGeometryInput : uint8_t { eNone = 0, ePoints, eLines, eLinesAdjacency, eTriangles, eTrianglesAdjacency };

struct VulkanShaderReflection {
    std::string mEntryPoint;
    VulkanExecutionModel mModel = VulkanExecutionModel::eVertex;
    VulkanGeometryInput mInputPrimitive = VulkanGeometryInput::eNone;
    std::vector<VulkanShaderBinding> mBindings;  // in binding order
    std::vector<VulkanShaderInput> mInputs;      // the vertex stage's inputs, in location order
};

// Reads a module. False, with the reason in `pWhy`, for data that is not SPIR-V, is
// truncated, or has no entry point.
bool ReadVulkanShaderReflection(const void* code, size_t size, VulkanShaderReflection* pOut, std::string* pWhy);

// Removes what only the reflection reads from a module before a driver sees it: the HLSL
// semantic decorations (OpDecorateString, OpMemberDecorateString) and the extensions that
// declare them, which a driver without those extensions refuses. The module's words must have
// been read by ReadVulkanShaderReflection.
void StripVulkanReflectionDecorations(std::vector<uint32_t>* pWords);
