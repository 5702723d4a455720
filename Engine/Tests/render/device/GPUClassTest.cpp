/*
 * Pins how a graphics adapter is turned into a class number and a vendor, using made-up adapter
 * records so that no real hardware is needed. The first test sends whole records through
 * ClassifyGPU, which combines description, vendor id, memory, feature level and the software flag.
 * The second checks the text matchers, the name lookups and the PCI id mapping on their own. The
 * tests share no state, so they can run in either order. The expected class numbers are literals:
 * renumbering the classes means changing both tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/HeadlessDevice.h"
#include "render/device/GPUClass.h"

namespace {

// The defaults describe a hardware adapter with no dedicated memory, so a case names only the
// values that matter to it.
GpuAdapterInfo Adapter(const char* description, uint32_t vendorId, uint64_t memory = 0, bool software = false) {
    GpuAdapterInfo adapter;
    adapter.mDescription = description;
    adapter.mVendorId = vendorId;
    adapter.mDedicatedVideoMemory = memory;
    adapter.mbSoftware = software;
    return adapter;
}

// The 64-bit literal keeps products such as 8 * kGiB (2^33) from overflowing 32 bits.
constexpr uint64_t kGiB = 1ull << 30;

}  // namespace

TEST(GPUClass, ReferenceAdapters) {
    // mExpected is compared with the return value and mVendor with the value written through the
    // pointer argument.
    struct Case {
        const char* mpDescription;
        uint32_t mVendorId;
        uint64_t mMemory;
        GpuFeatureLevel mLevel;
        GPUClass mExpected;
        GPUVendor mVendor;
    };
    // The level alone can change the result: the GTX 1080 rows differ in nothing else and expect
    // 57 at 11_1 but 52 at 11_0.
    const GpuFeatureLevel l111 = GpuFeatureLevel::eLevel_11_1, l110 = GpuFeatureLevel::eLevel_11_0;
    const Case cases[] = {
        {"NVIDIA GeForce GTX 970M", kGpuVendorId_NVIDIA, 3 * kGiB, l111, 53, eGPUVendor_NVIDIA},  // row 42, before the words
        {"NVIDIA GeForce GTX 980M", kGpuVendorId_NVIDIA, 4 * kGiB, l111, 54, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 650M", kGpuVendorId_NVIDIA, 1 * kGiB, l111, 45, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 650", kGpuVendorId_NVIDIA, 1 * kGiB, l111, 48, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 960", kGpuVendorId_NVIDIA, 2 * kGiB, l111, 56, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 860M", kGpuVendorId_NVIDIA, 2 * kGiB, l111, 50, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 770", kGpuVendorId_NVIDIA, 2 * kGiB, l111, 55, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 280", kGpuVendorId_NVIDIA, 1 * kGiB, l110, 39, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GT 330M", kGpuVendorId_NVIDIA, 1 * kGiB, l110, 40, eGPUVendor_NVIDIA},
        {"Intel(R) HD Graphics 4600", kGpuVendorId_Intel, 0, l111, 36, eGPUVendor_Intel},
        {"Intel(R) HD Graphics 520", kGpuVendorId_Intel, 0, l111, 47, eGPUVendor_Intel},
        {"Intel(R) HD Graphics 5500", kGpuVendorId_Intel, 0, l111, 37, eGPUVendor_Intel},
        {"Intel(R) HD Graphics 5000", kGpuVendorId_Intel, 0, l111, 36, eGPUVendor_Intel},
        {"Intel(R) HD Graphics 3000", kGpuVendorId_Intel, 0, l110, 46, eGPUVendor_Intel},    // no rule: Intel
        // No row, and 1080 is outside every range: the fallback decides.
        {"NVIDIA GeForce GTX 1080", kGpuVendorId_NVIDIA, 8 * kGiB, l111, 57, eGPUVendor_NVIDIA},
        {"NVIDIA GeForce GTX 1080", kGpuVendorId_NVIDIA, 8 * kGiB, l110, 52, eGPUVendor_NVIDIA},
        {"AMD Radeon R9 390", kGpuVendorId_AMD, 4 * kGiB, l111, 57, eGPUVendor_AMD},
        {"AMD Radeon R9 390", kGpuVendorId_AMD, 4 * kGiB, l110, 52, eGPUVendor_AMD},
        {"AMD Radeon R7 250", kGpuVendorId_AMD, 1 * kGiB, l111, 52, eGPUVendor_AMD},
        {"GeForce GTX 970", kGpuVendorId_NVIDIA, 4 * kGiB, l111, 57, eGPUVendor_NVIDIA},   // three words: no rules
        {"Some Adreno (TM) 306", 0x5143, 0, l111, 6, eGPUVendor_Unknown},                  // row 9
        {"Some Adreno (TM) 305", 0x5143, 0, l111, 4, eGPUVendor_Unknown},                  // row 7 first
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each row starts from unknown and cannot pass on the
        // vendor left by the row before it.
        GPUVendor vendor = eGPUVendor_Unknown;
        EXPECT_EQ(ClassifyGPU(Adapter(c.mpDescription, c.mVendorId, c.mMemory), c.mLevel, &vendor), c.mExpected)
            << c.mpDescription;
        EXPECT_EQ(vendor, c.mVendor) << c.mpDescription;
    }
    // A software adapter of an unknown vendor.
    EXPECT_EQ(ClassifyGPU(Adapter("Playhost Headless Adapter", 0, 0, true), GpuFeatureLevel::eLevel_11_1, nullptr), 46);
}

TEST(GPUClass, TablesAndNames) {
    // The second argument is the fallback, returned when no table entry matches: here 0 gives way
    // to 13, while the lower-case text below gets its 7 back.
    EXPECT_EQ(MatchGPUClass("Mali-450 MP4", 0), 13);
    EXPECT_EQ(MatchGPUClass("nvidia geforce gtx 970m", 7), 7);  // case-sensitive: unchanged
    EXPECT_EQ(MatchGPUVendor("Qualcomm Adreno by ARM", eGPUVendor_Unknown), eGPUVendor_Qualcomm);  // table order
    // As with the classes, a description that matches nothing keeps the vendor passed in.
    EXPECT_EQ(MatchGPUVendor("Nobody", eGPUVendor_AMD), eGPUVendor_AMD);
    struct Name {
        GPUClass mClass;
        const char* mpName;
    };
    const Name names[] = {
        {53, "NVIDIA GeForce GTX 970M"}, {47, "Intel(R) HD Graphics Skylake"}, {45, "NVIDIA GeForce GTX 6XXM"},
        {3, "Adreno 2"}, {13, "Mali-450"}, {28, "GenericLowEndMobile"}, {11, "Adreno 505"}, {29, "Adreno 530"},
        {31, "GenericMediumMobile"}, {33, "GenericHighEndMobile"}, {32, "HighEndMobile"}, {35, "GenericUltraHighEndMobile"},
        {34, "NVIDIA X1"}, {46, "LowEndDesktop"}, {52, "MediumStandard"}, {57, "HighEndStandard"}, {0, "UnknownGPU"},
        {-3, "UnknownGPU"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    // The number is streamed to identify the failing row.
    for (const Name& n : names)
        EXPECT_STREQ(GetGPUClassName(n.mClass), n.mpName) << n.mClass;
    EXPECT_STREQ(GetGPUVendorName(eGPUVendor_Intel), "Intel");
    EXPECT_STREQ(GetGPUVendorName(eGPUVendor_Vivante), "Vivante");
    EXPECT_STREQ(GetGPUVendorName(eGPUVendor_Unknown), "UnknownVendor");
    EXPECT_EQ(GPUVendorFromPCI(0x1002), eGPUVendor_AMD);
    // An id without a mapping gives unknown rather than an error.
    EXPECT_EQ(GPUVendorFromPCI(0x13B5), eGPUVendor_Unknown);
}
