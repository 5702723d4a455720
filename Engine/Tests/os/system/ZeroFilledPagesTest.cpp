#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "os/system/ZeroFilledPages.h"

namespace {

// Zero-filled data of the test program: one block nothing touches before the call, one
// written before it.
constexpr size_t kBlockSize = 64 * 1024;
alignas(4096) unsigned char sUntouched[kBlockSize];
alignas(4096) unsigned char sWritten[kBlockSize];

// How many pages of the block are in memory.
size_t ResidentPages(const unsigned char* block) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kBlockSize / page);
    if (mincore(const_cast<unsigned char*>(block), kBlockSize, resident.data()) != 0)
        return 0;
    size_t count = 0;
    for (const unsigned char state : resident)
        count += state & 1u;
    return count;
}

}  // namespace

TEST(ZeroFilledPages, PopulatesEveryPageAndKeepsTheContents) {
    const size_t pages = kBlockSize / static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < kBlockSize; i += 1000)
        sWritten[i] = static_cast<unsigned char>(i / 1000 + 1);
    ASSERT_LT(ResidentPages(sUntouched), pages);
    if (!PopulateZeroFilledData())
        GTEST_SKIP() << "the kernel cannot populate a range";
    EXPECT_EQ(ResidentPages(sUntouched), pages);
    for (size_t i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(sUntouched[i], 0u) << i;
    for (size_t i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(sWritten[i], i % 1000 == 0 ? static_cast<unsigned char>(i / 1000 + 1) : 0u) << i;
}
