#pragma once
// The graphics adapter's vendor and class. The class is the renderer's one measure of how
// capable the GPU is (higher is more capable within a group); scripts read it as a quality
// tier and the render configuration picks its defaults by it.
#include <cstdint>

struct GpuAdapterInfo;
enum class GpuFeatureLevel : uint32_t;

enum GPUVendor : int32_t {
    eGPUVendor_Unknown = 0,
    eGPUVendor_AMD = 1,
    eGPUVendor_NVIDIA = 2,
    eGPUVendor_ARM = 3,
    eGPUVendor_Imagination = 4,
    eGPUVendor_Intel = 5,
    eGPUVendor_Vivante = 6,
    eGPUVendor_Qualcomm = 7,
};

using GPUClass = int32_t;

constexpr GPUClass kGPUClass_Unknown = 0;
constexpr GPUClass kGPUClass_LowEndDesktop = 46;
constexpr GPUClass kGPUClass_MediumStandard = 52;
constexpr GPUClass kGPUClass_HighEndStandard = 57;

// The first row of the GPU name table whose substring occurs in `description` (plain,
// case-sensitive search): its class; `current` when no row matches.
GPUClass MatchGPUClass(const char* description, GPUClass current);
// The first row of the vendor name table found in `description`: its vendor; else `current`.
GPUVendor MatchGPUVendor(const char* description, GPUVendor current);

// The name of a class: the substring of the first table row with that class, else the name
// of its group ("GenericLowEndMobile", "MediumStandard", ... "UnknownGPU").
const char* GetGPUClassName(GPUClass gpuClass);
// The vendor table's name of a vendor, or "UnknownVendor".
const char* GetGPUVendorName(GPUVendor vendor);

// The vendor of a PCI vendor number: AMD, NVIDIA and Intel; any other is unknown.
GPUVendor GPUVendorFromPCI(uint32_t vendorId);

// Classifies an adapter as device creation does: the name table, then the word rules for
// Intel HD Graphics and NVIDIA GeForce model numbers, then the fallback by vendor, software
// adapter, feature level and dedicated memory. `pVendor` receives the vendor.
GPUClass ClassifyGPU(const GpuAdapterInfo& adapter, GpuFeatureLevel featureLevel, GPUVendor* pVendor);
