/*
 * Brings up the services the stream code runs on through a global googletest environment and stops
 * them after the last test. It also holds helpers that make byte patterns and move them through
 * streams with one write or one read. A failed read shows as an empty vector, a failed write as a
 * test expectation.
 */
#include "resource/StreamTestEnvironment.h"

#include <gtest/gtest.h>

#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/streams/kinds/DataStreamMemory.h"

namespace {

class StreamTestEnvironment : public ::testing::Environment {
public:
    // A failing ASSERT returns from here at once, so the services after it are not made.
    void SetUp() override {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        ASSERT_TRUE(JobScheduler::Initialize(2));
        CachePageAllocator::CreateGlobal();
        ASSERT_TRUE(DataStreamContainerCache::Create());
        ASSERT_TRUE(BlowfishCipher::InitDefault());
    }
    void TearDown() override {
        // Workers may still be letting go of streams a test's reads handed them (read-ahead
        // jobs finish on their own time): they stop before the stores those streams use go.
        JobScheduler::Shutdown();
        // From here on the stores go in the reverse of the order SetUp made them.
        BlowfishCipher::ReleaseDefault();
        DataStreamContainerCache::Destroy();
        CachePageAllocator::DestroyGlobal();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
};

::testing::Environment* const gStreamEnvironment = ::testing::AddGlobalTestEnvironment(new StreamTestEnvironment);

}  // namespace

std::vector<uint8_t> CountingBytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}

std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    // The state must not start at 0: shifts and XORs keep it 0, and the bytes would all be 0.
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = uint8_t(x >> 7);
    }
    return bytes;
}

Ptr<DataStream> MemoryStreamOf(const std::vector<uint8_t>& bytes) {
    Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress(Symbol("test"), ResourceAddress::eScheme_Memory));
    DataStreamOp op;
    // The op has one buffer pointer for both directions, hence the cast; a write only takes bytes
    // from it.
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    EXPECT_TRUE(stream->Write(op));
    EXPECT_EQ(op.mDone, bytes.size());
    return stream;
}

std::vector<uint8_t> ReadRange(const Ptr<DataStream>& stream, uint64_t offset, uint64_t size, bool* pOk) {
    std::vector<uint8_t> bytes(size);
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = size;
    op.mOffset = offset;
    const bool ok = stream->Read(op);
    if (pOk)
        *pOk = ok;
    // A failed read gives an empty vector whatever mDone says; only pOk tells it from a successful
    // read of nothing.
    bytes.resize(ok ? op.mDone : 0);
    return bytes;
}

std::vector<uint8_t> ReadAll(const Ptr<DataStream>& stream) {
    return ReadRange(stream, 0, stream->GetSize());
}
