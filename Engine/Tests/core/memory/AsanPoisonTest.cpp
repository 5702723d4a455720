// In the sanitizer build AddressSanitizer sees inside the engine's own allocators: a free
// pool element and the slack after an engine-heap block are poisoned, so touching them is
// reported. Each case overruns on purpose in a child process (death test).
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/AsanPoison.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/tlsf/StringHeap.h"

namespace {

// Through a volatile pointer, so the compiler cannot see the overrun and drop or flag it.
[[maybe_unused]] void Touch(char* address) {
    char* volatile target = address;
    *target = 1;
}

}  // namespace

TEST(AsanPoison, CatchesOverrunsInsideEngineHeaps) {
#if !defined(PLAYHOST_ASAN)
    GTEST_SKIP() << "AddressSanitizer is off: heap poisoning compiles to nothing";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FixedSizePool pool(false, "AsanTest", 48, 4, 4, 0);
    char* first = static_cast<char*>(pool.Alloc());
    ASSERT_NE(first, nullptr);
    std::memset(first, 0, 48);  // the element itself is open
    // The next element of the chunk is free: writing past the first one lands in poison.
    EXPECT_DEATH(Touch(first + 48 + 16), "AddressSanitizer: use-after-poison");
    // An element given back is poisoned again: a use after free is caught.
    char* second = static_cast<char*>(pool.Alloc());
    ASSERT_NE(second, nullptr);
    pool.Free(second);
    EXPECT_DEATH(Touch(second + 16), "AddressSanitizer: use-after-poison");
    pool.Free(first);

    // Engine-heap blocks carry slack for alignment after the user block: it is poisoned.
    char* block = static_cast<char*>(EngineHeap::Alloc(24, 64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 24);
    EXPECT_DEATH(Touch(block + 24), "AddressSanitizer");
    block = static_cast<char*>(EngineHeap::Realloc(block, 40));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 40);
    EXPECT_DEATH(Touch(block + 40), "AddressSanitizer");
    EngineHeap::Free(block);

    // String buffers come from the string heap's TLSF area: past the bytes asked for, and
    // after the buffer is given back, the area is poisoned.
    char* text = static_cast<char*>(StringHeap::Alloc(100));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(StringHeap::Contains(text));
    std::memset(text, 'a', 100);
    EXPECT_DEATH(Touch(text + 100), "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(Touch(text + 300), "AddressSanitizer: use-after-poison");
    StringHeap::Free(text);
    EXPECT_DEATH(Touch(text), "AddressSanitizer: use-after-poison");
#endif
}
