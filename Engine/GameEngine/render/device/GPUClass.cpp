/*
 * Turns an adapter's description, PCI vendor number and memory size into a GPUVendor and a numeric
 * GPUClass, and turns both back into names. ClassifyGPU runs the stages from most to least
 * specific: a substring search of the class table, then word rules for model numbers, then a
 * coarse fallback. Class 0 (unknown) is the signal between stages that nothing has matched yet, so
 * no table row may use it. The functions keep no state between calls; they read constant tables
 * whose row order is part of the result.
 */
#include "render/device/GPUClass.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/GpuDevice.h"

namespace {

// Both tables share this row type, so the value is a plain integer: a GPUClass in one table, a
// GPUVendor in the other. The names are string literals, so the pointers that the name functions
// return stay valid for the whole run and must not be freed.
struct NamedValue {
    const char* mpName;
    int32_t mValue;
};

// Searched in this order: the first match wins.
constexpr NamedValue kVendors[] = {
    {"Vivante", eGPUVendor_Vivante}, {"Qualcomm", eGPUVendor_Qualcomm}, {"NVIDIA", eGPUVendor_NVIDIA},
    {"Imagination", eGPUVendor_Imagination}, {"AMD", eGPUVendor_AMD}, {"ARM", eGPUVendor_ARM},
    {"Intel", eGPUVendor_Intel},
};

// The GPU name table, searched in this order. Rows 44-60 give names to classes that the word
// rules assign; rows 47-60 hold "XX" literally and never match a real description.
constexpr NamedValue kClasses[] = {
    {"PowerVR SGX 544MP", 20}, {"PowerVR SGX 543MP", 19}, {"Tegra 3", 2}, {"ULP GeForce", 2},
    {"Adreno 2", 3}, {"Adreno (TM) 2", 3}, {"Adreno 305", 4}, {"Adreno (TM) 305", 4},
    {"Adreno 30", 6}, {"Adreno (TM) 30", 6}, {"Adreno 320", 5}, {"Adreno (TM) 320", 5},
    {"Adreno 330", 7}, {"Adreno (TM) 330", 7}, {"Adreno 418", 8}, {"Adreno (TM) 418", 8},
    {"Adreno 420", 9}, {"Adreno (TM) 420", 9}, {"Adreno 430", 10}, {"Adreno (TM) 430", 10},
    {"Adreno 505", 11}, {"Adreno (TM) 505", 11}, {"Adreno 530", 29}, {"Adreno (TM) 530", 29},
    {"Mali-400", 12}, {"Mali-450", 13}, {"Mali-450 MP", 13}, {"Mali-T760", 14},
    {"Mali-T880", 30}, {"PowerVR SGX 544", 21}, {"PowerVR SGX 543", 18}, {"PowerVR SGX 542", 17},
    {"PowerVR SGX 541", 16}, {"PowerVR SGX 540", 15}, {"PowerVR Rogue G6100", 22}, {"PowerVR Rogue G6200", 23},
    {"PowerVR Rogue G6230", 24}, {"PowerVR Rogue G6400", 25}, {"PowerVR Rogue G6430", 26}, {"PowerVR Rogue G6630", 27},
    {"GC1000", 1}, {"NVIDIA X1", 34}, {"NVIDIA GeForce GTX 970M", 53}, {"NVIDIA GeForce GTX 980M", 54},
    {"Intel(R) HD Graphics Skylake", 47}, {"Intel(R) HD Graphics Broadwell", 37}, {"Intel(R) HD Graphics Haswell", 36},
    {"NVIDIA GeForce GTX 2XXM", 38}, {"NVIDIA GeForce GTX 2XX", 39}, {"NVIDIA GeForce GTX 3XX", 40},
    {"NVIDIA GeForce GTX 4XXM", 41}, {"NVIDIA GeForce GTX 4XX", 42}, {"NVIDIA GeForce GTX 5XXM", 43},
    {"NVIDIA GeForce GTX 5XX", 44}, {"NVIDIA GeForce GTX 6XXM", 45}, {"NVIDIA GeForce GTX 6XX", 48},
    {"NVIDIA GeForce GTX 7XXM", 49}, {"NVIDIA GeForce GTX 7XX", 55}, {"NVIDIA GeForce GTX 8XXM", 50},
    {"NVIDIA GeForce GTX 9XXM", 51}, {"NVIDIA GeForce GTX 9XX", 56},
};
// Adding or removing a row stops the build here, a reminder to update this count and the row
// numbers in the table's comment.
static_assert(sizeof(kClasses) / sizeof(kClasses[0]) == 61, "the GPU name table has 61 rows");

// In bytes, the unit of mDedicatedVideoMemory. ClassifyGPU tests with "less than", so a card with
// exactly this much passes.
constexpr uint64_t kTwoGiB = 2147483648ull;

// Runs of separators yield no empty words, so a doubled space in a description does not shift the
// word positions that ClassFromWords indexes. The text must not be null.
std::vector<std::string> SplitAtWhiteSpace(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is emptied before the next word
            // is collected.
            word.clear();
        } else {
            word += *c;
        }
    }
    // Text that ends without a separator still has its last word pending here.
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The integer value of the word's leading digits (0 without any).
int32_t LeadingNumber(const std::string& word) {
    return int32_t(std::strtol(word.c_str(), nullptr, 10));
}

// The word rules for descriptions no row matched: Intel HD Graphics numbers and NVIDIA
// GeForce model numbers.
GPUClass ClassFromWords(const char* description, GPUClass gpuClass) {
    const std::vector<std::string> words = SplitAtWhiteSpace(description);
    // Both rules read the fourth word, words[3]. A bare "Intel(R) HD Graphics" has three and
    // leaves with the class it came with.
    if (words.size() <= 3)
        return gpuClass;
    if (words[0] == "Intel(R)" && words[1] == "HD" && words[2] == "Graphics") {
        const int32_t n = LeadingNumber(words[3]);
        // Three-digit and four-digit numbers need separate ranges: "530" gives 47, "6000" gives 37
        // and "4600" gives 36. The last test also takes 5200 and anything from 7000 up. "4000"
        // fits no range, stays unknown, and ClassifyGPU then falls back on the Intel vendor.
        if (n >= 500 && n <= 599)
            gpuClass = 47;
        else if (n >= 5300 && n <= 6999)
            gpuClass = 37;
        else if (n >= 4200)
            gpuClass = 36;
    }
    if (words[0] == "NVIDIA" && words[1] == "GeForce") {
        // The third word is not checked, so "GTX" and "GT" models are treated alike. For "NVIDIA
        // GeForce GTX 770M" the model is "770M": the trailing M marks it mobile, n is 770 and the
        // class is 49, where "770" gives 55. The 800 and 300 ranges have one class each and ignore
        // the M. "1080" fits no range and leaves the class as it was.
        std::string model = words[3];
        const bool mobile = !model.empty() && model.back() == 'M';
        if (mobile)
            model.pop_back();
        const int32_t n = LeadingNumber(model);
        if (n >= 900 && n <= 999)
            gpuClass = mobile ? 51 : 56;
        else if (n >= 800 && n <= 899)
            gpuClass = 50;
        else if (n >= 700 && n <= 799)
            gpuClass = mobile ? 49 : 55;
        else if (n >= 600 && n <= 699)
            gpuClass = mobile ? 45 : 48;
        else if (n >= 500 && n <= 599)
            gpuClass = mobile ? 43 : 44;
        else if (n >= 400 && n <= 499)
            gpuClass = mobile ? 41 : 42;
        else if (n >= 300 && n <= 399)
            gpuClass = 40;
        else if (n >= 200 && n <= 299)
            gpuClass = mobile ? 38 : 39;
    }
    return gpuClass;
}

}  // namespace

// Because the search stops at the first hit, a longer name must stand before a shorter one it
// contains: "PowerVR SGX 544MP" gives 20 and would give 21 if the "PowerVR SGX 544" row came
// first. Likewise "Adreno 305" (4) precedes "Adreno 30" (6).
GPUClass MatchGPUClass(const char* description, GPUClass current) {
    if (description == nullptr)
        return current;
    for (const NamedValue& row : kClasses)
        if (std::strstr(description, row.mpName) != nullptr)
            return row.mValue;
    return current;
}

// A null description counts as no match. The cast restores the enum from the row's integer.
GPUVendor MatchGPUVendor(const char* description, GPUVendor current) {
    if (description == nullptr)
        return current;
    for (const NamedValue& row : kVendors)
        if (std::strstr(description, row.mpName) != nullptr)
            return GPUVendor(row.mValue);
    return current;
}

// Searches by value, so a class shared by several rows gets the name of the earliest: 3 gives
// "Adreno 2". Group names serve classes without a row, such as the fallback classes 46, 52 and 57.
// The mobile tests all end at 35 and depend on their order: 31 fails the first two and becomes
// "GenericMediumMobile". Zero and negative values reach the end.
const char* GetGPUClassName(GPUClass gpuClass) {
    for (const NamedValue& row : kClasses)
        if (row.mValue == gpuClass)
            return row.mpName;
    if (gpuClass >= 34 && gpuClass <= 35)
        return gpuClass == 35 ? "GenericUltraHighEndMobile" : "UltraHighEndMobile";
    if (gpuClass >= 32 && gpuClass <= 35)
        return gpuClass == 33 ? "GenericHighEndMobile" : "HighEndMobile";
    if (gpuClass >= 29 && gpuClass <= 35)
        return gpuClass == 31 ? "GenericMediumMobile" : "MediumMobile";
    if (gpuClass >= 1 && gpuClass <= 35)
        return gpuClass == 28 ? "GenericLowEndMobile" : "LowEndMobile";
    if (gpuClass >= 53)
        return "HighEndStandard";
    if (gpuClass >= 47)
        return "MediumStandard";
    if (gpuClass >= 36)
        return "LowEndDesktop";
    return "UnknownGPU";
}

const char* GetGPUVendorName(GPUVendor vendor) {
    for (const NamedValue& row : kVendors)
        if (row.mValue == vendor)
            return row.mpName;
    return "UnknownVendor";
}

// Works from the number alone, so the vendor that ClassifyGPU reports does not depend on the
// wording of the description.
GPUVendor GPUVendorFromPCI(uint32_t vendorId) {
    switch (vendorId) {
        case kGpuVendorId_AMD: return eGPUVendor_AMD;
        case kGpuVendorId_NVIDIA: return eGPUVendor_NVIDIA;
        case kGpuVendorId_Intel: return eGPUVendor_Intel;
        default: return eGPUVendor_Unknown;
    }
}

GPUClass ClassifyGPU(const GpuAdapterInfo& adapter, GpuFeatureLevel featureLevel, GPUVendor* pVendor) {
    const GPUVendor vendor = GPUVendorFromPCI(adapter.mVendorId);
    // Written before any return, so the caller gets the vendor even when the class comes from a
    // name. Null means the caller does not want it.
    if (pVendor != nullptr)
        *pVendor = vendor;
    const char* description = adapter.mDescription.c_str();
    GPUClass gpuClass = MatchGPUClass(description, kGPUClass_Unknown);
    // The word rules run second because the table holds exact models they would class differently:
    // "NVIDIA GeForce GTX 980M" is 54 by its row but would be 51 by its number.
    if (gpuClass == kGPUClass_Unknown)
        gpuClass = ClassFromWords(description, gpuClass);
    if (gpuClass != kGPUClass_Unknown)
        return gpuClass;
    // Reached when no name was recognised. This test comes before the memory test, so a software
    // adapter or unknown Intel part stays low-end however much memory it reports.
    if (adapter.mbSoftware || vendor == eGPUVendor_Intel)
        return kGPUClass_LowEndDesktop;
    // Both conditions must hold for the high class: an unrecognised card with 8 GiB at feature
    // level 11_0 is still medium. The comparison relies on the enumerators growing with the
    // feature level.
    if (uint32_t(featureLevel) < uint32_t(GpuFeatureLevel::eLevel_11_1) || adapter.mDedicatedVideoMemory < kTwoGiB)
        return kGPUClass_MediumStandard;
    return kGPUClass_HighEndStandard;
}
