#pragma once
// The services the stream tests run on: thread records and allocators, the asynchronous heap,
// a job scheduler with two groups, the cache page allocator, the container page cache and the
// shared data cipher, made once for the test runner and torn down after it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/Ptr.h"
#include "resource/streams/base/DataStream.h"

// Bytes `first`, `first` + 1, ... (wrapping) as a vector.
std::vector<uint8_t> CountingBytes(size_t count, uint8_t first = 0);
// Pseudo-random bytes that do not compress.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed = 2463534242u);
// A memory stream holding `bytes`.
Ptr<DataStream> MemoryStreamOf(const std::vector<uint8_t>& bytes);
// The whole content of a stream, read synchronously.
std::vector<uint8_t> ReadAll(const Ptr<DataStream>& stream);
// `size` bytes at `offset`, read synchronously; the vector is cut to what was read.
std::vector<uint8_t> ReadRange(const Ptr<DataStream>& stream, uint64_t offset, uint64_t size, bool* pOk = nullptr);
