#pragma once
// The three global counters that stamp resource records: the engine frame number (advanced
// once per engine frame), the render frame number (advanced by the renderer per frame it
// builds) and the preload batch number. The frame loop and the renderer own the advances;
// everything else only reads. Atomic so that any thread may read them.
#include <atomic>
#include <cstdint>

class EngineFrameCounters {
public:
    static int32_t GetFrameNumber() { return sFrame.load(std::memory_order_relaxed); }
    static int32_t GetRenderFrameNumber() { return sRenderFrame.load(std::memory_order_relaxed); }
    static int32_t GetPreloadBatchNumber() { return sPreloadBatch.load(std::memory_order_relaxed); }

    // Advances a counter by one and answers the new value.
    static int32_t AdvanceFrame() { return sFrame.fetch_add(1, std::memory_order_relaxed) + 1; }
    static int32_t AdvanceRenderFrame() { return sRenderFrame.fetch_add(1, std::memory_order_relaxed) + 1; }
    static int32_t AdvancePreloadBatch() { return sPreloadBatch.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Adds `count` (any sign) to the preload batch counter and answers the new value.
    static int32_t AdvancePreloadBatchBy(int32_t count) {
        return sPreloadBatch.fetch_add(count, std::memory_order_relaxed) + count;
    }

private:
    static inline std::atomic<int32_t> sFrame{0};
    static inline std::atomic<int32_t> sRenderFrame{0};
    // The first batch is 1: batch 0 marks a record no load has asked for, which the unload after
    // a scene open may then let go, and a request for the batch before the current one (-1)
    // still names a batch the sound cache keeps.
    static inline std::atomic<int32_t> sPreloadBatch{1};
};
