#pragma once
// Named clocks that resource records can be scheduled against: a source registers the
// address of its current time (seconds, published atomically) under an id taken from one
// process-wide counter, and readers on any thread ask for that time by id. A record whose
// source is gone simply has no schedule.
#include <atomic>
#include <cstdint>

class TimeSourceRegistry {
public:
    static constexpr int32_t kMaxSources = 32;

    // A new id (1, 2, ...), never handed out twice.
    static int32_t NewId();
    // Publishes `time` under `id`; false when every slot is taken or the id is 0.
    static bool Register(int32_t id, const std::atomic<float>* time);
    // Forgets `id`; nothing when it is not registered.
    static void Unregister(int32_t id);
    // The current time of source `id` into `pOut`; false when it is not registered.
    static bool GetTime(int32_t id, float* pOut);
};
