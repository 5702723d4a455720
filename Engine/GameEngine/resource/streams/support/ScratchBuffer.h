#pragma once
// A temporary buffer for working memory: taken from the calling thread's scratch block and
// given back by rewinding the block to the mark saved when it was taken; when the block
// cannot serve the request (no block, in use, too little room) the buffer comes from the
// engine heap instead. Scratch memory is a stack: buffers are freed in the reverse order of
// their allocation, on the thread that allocated them (freeing out of order also releases
// the buffers taken after it).
#include <cstdint>

class ScratchBuffer {
public:
    ScratchBuffer() = default;
    // Frees the buffer.
    ~ScratchBuffer() { Free(); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Takes `size` bytes at `alignment` (a power of two; 0 counts as 1). Returns null, with
    // nothing changed, when a buffer is already held, the size is 0 or negative, or the
    // alignment is negative or not a power of two; null also when neither the scratch block
    // nor the engine heap can serve the request.
    void* Allocate(int32_t size, int32_t alignment);
    // Gives the buffer back: rewinds the scratch block to the saved mark, or returns a heap
    // buffer to the heap. Nothing when no buffer is held.
    void Free();

    void* GetData() const { return mpData; }
    int32_t GetSize() const { return mSize; }
    // The scratch mark saved when the buffer was taken; -1 for a heap buffer or none.
    int32_t GetMark() const { return mMark; }
    bool IsFromHeap() const { return mpData != nullptr && mMark < 0; }

private:
    void* mpData = nullptr;
    int32_t mSize = 0;
    int32_t mMark = -1;
};
