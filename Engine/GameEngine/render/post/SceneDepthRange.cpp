/*
 * Caches one small GPU buffer per scene in a flat list, keyed by the scene's address, which is
 * compared but not dereferenced. Get first drops stale entries, then returns the scene's buffer or
 * creates one, stamping it with the frame number. Find only looks: it neither creates a buffer nor
 * extends its life. The list owns the buffers through raw pointers, so an entry's buffer must be
 * released before the entry goes.
 */
#include "render/post/SceneDepthRange.h"

#include <vector>

#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformBuffer.h"

namespace scenedepthrange {

struct DepthRangeEntry {
    const Scene* mpScene;
    GFXPlatformBuffer* mpBuffer;
    uint32_t mLastFrame;
};

std::vector<DepthRangeEntry>& Entries() {
    static std::vector<DepthRangeEntry> entries;
    return entries;
}

// Frame numbers wrap; a frame "before" the current one is at most half the range back.
bool UnusedSince(uint32_t last, uint32_t now) {
    // Unsigned subtraction survives the wrap: last 0xFFFFFFFE and now 7 give age 9, stale, while
    // now 6 gives 8, kept. A last of 10 with now 8 gives 0xFFFFFFFE, which the upper bound
    // rejects.
    const uint32_t age = now - last;
    return age > SceneDepthRange::kKeepFrames && age < 0x80000000u;
}

void ReleaseStale(uint32_t frameNumber) {
    std::vector<DepthRangeEntry>& entries = Entries();
    for (size_t i = 0; i < entries.size();) {
        if (UnusedSince(entries[i].mLastFrame, frameNumber)) {
            ReleasePlatformBuffer(entries[i].mpBuffer);
            // The last entry fills the gap, and i stays put so that the moved entry is tested too.
            entries[i] = entries.back();
            entries.pop_back();
        } else {
            ++i;
        }
    }
}

GFXPlatformBuffer* MakeBuffer() {
    // Nearest, farthest, and two spare words; the far plane until a reduction writes it.
    const float unset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    GFXPlatformBufferDesc desc;
    desc.mUsage = 4;
    // The reduction's last pass writes it through the unordered view, later passes read it.
    desc.mFlags = eGFXBuffer_UnorderedAccess | eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    desc.mSize = sizeof(unset);
    desc.mpInitialData = unset;
    return CreatePlatformBuffer(desc);
}

}  // namespace scenedepthrange

GFXPlatformBuffer* SceneDepthRange::Get(const Scene* scene, uint32_t frameNumber) {
    namespace local = scenedepthrange;
    if (scene == nullptr || RenderDevice::GetDevice() == nullptr) return nullptr;
    // Runs before the lookup, so a scene returning after more than kKeepFrames frames gets a new
    // buffer with the unset values.
    local::ReleaseStale(frameNumber);
    for (local::DepthRangeEntry& entry : local::Entries())
        if (entry.mpScene == scene) {
            entry.mLastFrame = frameNumber;
            return entry.mpBuffer;
        }
    GFXPlatformBuffer* buffer = local::MakeBuffer();
    // A failed creation isn't stored, so the next call tries again.
    if (buffer != nullptr) local::Entries().push_back(local::DepthRangeEntry{scene, buffer, frameNumber});
    return buffer;
}

GFXPlatformBuffer* SceneDepthRange::Find(const Scene* scene) {
    for (const scenedepthrange::DepthRangeEntry& entry : scenedepthrange::Entries())
        if (entry.mpScene == scene) return entry.mpBuffer;
    return nullptr;
}

void SceneDepthRange::ReleaseAll() {
    for (const scenedepthrange::DepthRangeEntry& entry : scenedepthrange::Entries()) ReleasePlatformBuffer(entry.mpBuffer);
    scenedepthrange::Entries().clear();
}

int32_t SceneDepthRange::GetCount() { return int32_t(scenedepthrange::Entries().size()); }
