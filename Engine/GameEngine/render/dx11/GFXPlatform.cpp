/*
 * Provides the platform layer's lookup tables, memory accounting, frame waits and shared vertex
 * layouts. Format, semantic and usage queries read constant tables by index. Accounting keeps a
 * total and a figure per usage in atomic counters, while each resource remembers what it was
 * charged, so that a later change applies only the difference. Frame queries compare a frame
 * number with the submitted and completed numbers of the context. Vertex layouts are interned
 * under a lock, so equal descriptions share one record.
 */
#include "render/dx11/GFXPlatform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/digest/CRC.h"
#include "core/threads/Thread.h"
#include "os/threads/ThreadYield.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

namespace {

constexpr GFXVertexSemantic kSemantics[GFXPlatform::kSemanticCount] = {
    {"POSITION", 1}, {"NORMAL", 2}, {"TANGENT", 1}, {"BLENDWEIGHT", 1},
    {"BLENDINDICES", 1}, {"COLOR", 2}, {"TEXCOORD", 8},
};

// Rows are addressed by index, so their order must not change. Row 0 is left out of FindFormat's
// search, which returns 0 for no match.
constexpr GFXVertexFormat kFormats[GFXPlatform::kFormatCount] = {
    {0, 0, 0, 0},
    {4, 1, 2, 1}, {8, 1, 2, 2}, {12, 1, 2, 3}, {16, 1, 2, 4},
    {4, 2, 1, 2}, {8, 2, 1, 4},
    {4, 3, 2, 1}, {4, 4, 2, 1}, {8, 3, 2, 2}, {8, 4, 2, 2}, {12, 3, 2, 3}, {12, 4, 2, 3}, {16, 3, 2, 4}, {16, 4, 2, 4},
    {2, 5, 1, 1}, {2, 7, 1, 1}, {4, 5, 1, 2}, {4, 7, 1, 2}, {8, 5, 1, 4}, {8, 7, 1, 4},
    {2, 6, 1, 1}, {2, 8, 1, 1}, {4, 6, 1, 2}, {4, 8, 1, 2}, {8, 6, 1, 4}, {8, 8, 1, 4},
    {1, 9, 0, 1}, {1, 11, 0, 1}, {2, 9, 0, 2}, {2, 11, 0, 2}, {4, 9, 0, 4}, {4, 11, 0, 4},
    {1, 10, 0, 1}, {1, 12, 0, 1}, {2, 10, 0, 2}, {2, 12, 0, 2}, {4, 10, 0, 4}, {4, 12, 0, 4},
    {4, 13, 3, 3}, {4, 13, 3, 4}, {4, 12, 3, 4},
};

const char* const kUsageNames[GFXMemoryAccounting::kUsageCount] = {
    "Unknown", "Render Target", "Shadow Map", "Diffuse Texture", "Normalmap Texture", "Lightmap Texture",
    "Detail Texture", "AO Texture", "Font Texture", "Particle Texture", "Misc Texture", "Static Mesh",
    "Text Mesh", "NPR Line Mesh", "Dynamic Mesh", "Generic Buffer", "Particle Mesh", "Effect",
    "Uniform Buffer", "Streaming Uniform",
};

// Takes the charges while there is no context; see GetAccounting.
GFXMemoryAccounting sStaticAccounting;

bool ValidUsage(int32_t usage) {
    return usage >= 0 && usage < GFXMemoryAccounting::kUsageCount;
}

// An out-of-range usage still counts in the total, so the figures per usage can sum to less than
// the total.
void Add(GFXMemoryAccounting& block, int32_t usage, int64_t bytes) {
    block.mTotal.fetch_add(bytes);
    if (ValidUsage(usage))
        block.mByUsage[usage].fetch_add(bytes);
}

}  // namespace

int64_t GFXMemoryAccounting::GetUsageBytes(int32_t usage) const {
    return ValidUsage(usage) ? mByUsage[usage].load() : 0;
}

const GFXVertexSemantic* GFXPlatform::GetSemanticRow(int32_t index) {
    return index >= 0 && index < kSemanticCount ? &kSemantics[index] : nullptr;
}

const GFXVertexFormat* GFXPlatform::GetFormatRow(int32_t index) {
    return index >= 0 && index < kFormatCount ? &kFormats[index] : nullptr;
}

// Finds the format of the given component type with the fewest components that still suffice. The
// strict comparison keeps the earliest row among equals, and 0 means that none fits.
int32_t GFXPlatform::FindFormat(int32_t componentType, int32_t minComponents) {
    int32_t best = 0;
    for (int32_t i = 1; i < kFormatCount; ++i) {
        const GFXVertexFormat& f = kFormats[i];
        if (f.mComponentType == componentType && f.mComponents >= minComponents &&
            (best == 0 || f.mComponents < kFormats[best].mComponents))
            best = i;
    }
    return best;
}

// Divisions round down, so an incomplete primitive is dropped: 7 indices of type 4 give 2. Types
// 3, 5 and 6 gain one primitive per further index after the first one or two, so they expect at
// least that many indices.
int32_t GFXPlatform::GetPrimitiveCount(int32_t primitiveType, int32_t indices) {
    switch (primitiveType) {
        case 1: return indices;
        case 2: return indices / 2;
        case 3: return indices - 1;
        case 4:
        case 8: return indices / 3;
        case 5:
        case 6: return indices - 2;
        case 7: return indices / 4;
        default: return 0;
    }
}

int32_t GFXPlatform::GetIndexCount(int32_t primitiveType, int32_t primitives) {
    switch (primitiveType) {
        case 1: return primitives;
        case 2: return 2 * primitives;
        case 3: return primitives + 1;
        case 4: return 3 * primitives;
        case 5:
        case 6: return primitives + 2;
        case 7: return 4 * primitives;
        case 8: return 6 * primitives;
        default: return 0;
    }
}

const char* GFXPlatform::GetUsageName(int32_t usage) {
    return ValidUsage(usage) ? kUsageNames[usage] : "Unknown";
}

// An explicit usage wins. Otherwise flag 4 is tested first, so flags 5 give 18 (uniform buffer)
// and not a mesh usage. With none of the three low flags set the result is 15 (generic buffer);
// flag 1 or 2 gives 14 (dynamic mesh) or 11 (static mesh).
int32_t GFXPlatform::GetBufferUsage(int32_t explicitUsage, uint32_t flags, bool dynamic) {
    if (explicitUsage != 0)
        return explicitUsage;
    if (flags & 4u)
        return 18;
    if ((flags & 3u) == 0)
        return 15;
    return dynamic ? 14 : 11;
}

GFXMemoryAccounting& GFXPlatform::GetAccounting() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? context->GetAccounting() : sStaticAccounting;
}

void GFXPlatform::AccountRelease(GFXMemoryAccounting& block, GFXAccountedResource& resource) {
    if (resource.mBytes == 0)
        return;
    Add(block, resource.mUsage, -int64_t(resource.mBytes));
    // Zeroing the charge makes a second release do nothing.
    resource.mBytes = 0;
}

void GFXPlatform::AccountSetBytes(GFXMemoryAccounting& block, GFXAccountedResource& resource, uint32_t bytes) {
    if (bytes == resource.mBytes)
        return;
    // Both sizes are widened to signed before the subtraction, so shrinking gives a negative
    // change: from 160 to 100 bytes adds -60, where unsigned 32-bit arithmetic would wrap.
    Add(block, resource.mUsage, int64_t(bytes) - int64_t(resource.mBytes));
    resource.mBytes = bytes;
}

// Moves the resource's bytes from one usage to another. The total is left alone because the size
// has not changed.
void GFXPlatform::AccountSetUsage(GFXMemoryAccounting& block, GFXAccountedResource& resource, int32_t usage) {
    if (usage == resource.mUsage)
        return;
    if (ValidUsage(resource.mUsage))
        block.mByUsage[resource.mUsage].fetch_sub(resource.mBytes);
    if (ValidUsage(usage))
        block.mByUsage[usage].fetch_add(resource.mBytes);
    resource.mUsage = usage;
}

void GFXPlatform::AccountSetUsageAndBytes(GFXMemoryAccounting& block, GFXAccountedResource& resource, int32_t usage,
                                          uint32_t bytes) {
    // Going from 100 bytes of usage 11 to 160 of usage 14, this step moves 100 from 11 to 14, and
    // the next adds 60 to 14 and to the total.
    AccountSetUsage(block, resource, usage);
    AccountSetBytes(block, resource, bytes);
}

void GFXPlatform::AccountSetFromBufferDesc(GFXMemoryAccounting& block, GFXAccountedResource& resource,
                                           int32_t explicitUsage, uint32_t flags, bool dynamic, uint32_t bytes) {
    AccountSetUsageAndBytes(block, resource, GetBufferUsage(explicitUsage, flags, dynamic), bytes);
}

// The resource is const and keeps its byte count, so unlike AccountRelease a second call would
// subtract the bytes again. Call it once per resource.
void GFXPlatform::ReleaseFromContextAccounting(const GFXAccountedResource& resource) {
    if (resource.mBytes != 0)
        Add(GetAccounting(), resource.mUsage, -int64_t(resource.mBytes));
}

// The kind must match the object's real type, since the cast relies on it alone. Null and unknown
// kinds do nothing.
void GFXPlatform::DeletePlatformObject(int32_t kind, void* object) {
    if (object == nullptr)
        return;
    switch (kind) {
        case eObject_Shader: ReleasePlatformShader(static_cast<GFXPlatformShader*>(object)); break;
        case eObject_Program: ReleasePlatformProgram(static_cast<GFXPlatformProgram*>(object)); break;
        case eObject_Buffer: ReleasePlatformBuffer(static_cast<GFXPlatformBuffer*>(object)); break;
        case eObject_VertexLayout: ReleasePlatformVertexLayout(static_cast<GFXPlatformVertexLayout*>(object)); break;
        default: break;
    }
}

uint32_t GFXPlatform::GetPlatformObjectSize(int32_t kind, const void* object) {
    if (object == nullptr)
        return 0;
    switch (kind) {
        case eObject_Shader: return static_cast<const GFXPlatformShader*>(object)->mMemory.mBytes;
        case eObject_Buffer: return static_cast<const GFXPlatformBuffer*>(object)->mMemory.mBytes;
        case eObject_VertexLayout: return static_cast<const GFXPlatformVertexLayout*>(object)->mMemory.mBytes;
        // Programs carry no size here and report 0, as unknown kinds do.
        default: return 0;
    }
}

uint32_t GFXPlatform::GetFramesSubmitted() {
    return GFXPlatformContext_DX11::GetCurrentFrameNumber();
}

uint32_t GFXPlatform::GetCompletedFrame() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? context->QueryCompletedFrame() : 0;
}

// Without a context, or for a frame at or above the submitted number, the answer is true without
// asking the GPU. With 10 submitted, frame 10 is true at once, while frame 9 is true when the
// completed number reaches 9.
bool GFXPlatform::IsFrameDone(uint32_t frame) {
    if (GFXPlatformContext_DX11::Get() == nullptr || frame >= GetFramesSubmitted())
        return true;
    return GetCompletedFrame() >= frame;
}

void GFXPlatform::WaitForFrame(uint32_t frame) {
    // The same cases IsFrameDone reports as done. Waiting for a frame not yet submitted could spin
    // forever on the thread that has to submit it.
    if (GFXPlatformContext_DX11::Get() == nullptr || frame >= GetFramesSubmitted())
        return;
    for (uint32_t tries = 0; GetCompletedFrame() < frame; ++tries)
        BackOff(tries);
}

// Gives up more of the processor the longer the wait lasts: tries 0-999 pause, 1000-1009 yield,
// 1010-1019 sleep for 0, and later ones sleep for 1. Short waits thus end quickly and long ones do
// not hold a core.
void GFXPlatform::BackOff(uint32_t tries) {
    if (tries < 1000)
        PauseProcessor();
    else if (tries < 1010)
        YieldThread();
    else
        Thread::Sleep(tries < 1020 ? 0 : 1);
}

namespace gfxplatformhash {

// Splits the word lowest byte first, so the result does not depend on the machine's byte order.
uint64_t AddWord(uint64_t crc, uint32_t word) {
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return CRC64_Buffer(crc, bytes, sizeof(bytes));
}

}  // namespace gfxplatformhash

namespace {

struct InternedLayouts {
    std::mutex mLock;
    // A multimap, because different descriptions may share a hash. The records sit behind
    // pointers, so the addresses handed out stay fixed as the table grows.
    std::unordered_multimap<uint64_t, std::unique_ptr<GFXPlatformVertexLayoutDesc>> mByHash;
};

InternedLayouts& Layouts() {
    static InternedLayouts* sLayouts = new InternedLayouts();  // kept to the end: states hold records
    return *sLayouts;
}

}  // namespace

const GFXPlatformVertexLayoutDesc* GFXPlatform::InternVertexLayout(const GFXPlatformVertexLayoutDesc& desc) {
    const uint64_t hash = CRC64_Buffer(0, &desc, sizeof(desc));
    InternedLayouts& layouts = Layouts();
    // Held over both search and insertion; otherwise two threads could miss the same description
    // and each add a record.
    std::lock_guard<std::mutex> guard(layouts.mLock);
    auto [first, last] = layouts.mByHash.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (*it->second == desc)
            return it->second.get();
    std::unique_ptr<GFXPlatformVertexLayoutDesc> record(new (std::nothrow) GFXPlatformVertexLayoutDesc(desc));
    if (record == nullptr)
        return nullptr;
    // Taken before the move below empties `record`.
    const GFXPlatformVertexLayoutDesc* kept = record.get();
    layouts.mByHash.emplace(hash, std::move(record));
    return kept;
}

int32_t GFXPlatform::GetInternedLayoutCount() {
    std::lock_guard<std::mutex> guard(Layouts().mLock);
    return int32_t(Layouts().mByHash.size());
}

// Hashes the shape of a vertex state: counts, strides, index format and attributes. Buffer
// addresses and contents stay out, so states that differ only in those hash alike.
uint64_t GFXPlatform::HashVertexState(uint64_t seed, const K3GFXVertexState& state) {
    using gfxplatformhash::AddWord;
    // Both counts are capped at the array sizes, so the loops below stay inside the arrays.
    const uint32_t streams = std::min(state.mVertexBufferCount, K3GFXVertexState::kMaxVertexBuffers);
    const uint32_t elements = std::min(state.mAttributeCount, K3GFXVertexState::kMaxAttributes);
    const uint32_t indexFormat = state.mpIndexBuffer != nullptr ? uint32_t(state.mpIndexBuffer->mElementFormat) : 0u;
    uint64_t crc = AddWord(seed, state.mVertexCountPerInstance);
    crc = AddWord(crc, elements);
    crc = AddWord(crc, streams);
    crc = AddWord(crc, indexFormat);
    // A missing stream adds a 0 instead of being skipped, which keeps the later strides in their
    // positions.
    for (uint32_t s = 0; s < streams; ++s)
        crc = AddWord(crc, state.mpVertexBuffers[s] != nullptr ? state.mpVertexBuffers[s]->GetStride() : 0u);
    for (uint32_t e = 0; e < elements; ++e) {
        const GFXPlatformAttributeParams& a = state.mAttributes[e];
        // The fields are fed one by one, so padding in the struct cannot affect the hash.
        for (uint32_t word : {uint32_t(a.mAttribute), uint32_t(a.mFormat), uint32_t(a.mExtraFlag), a.mAttributeIndex,
                              a.mBufferIndex, a.mBufferOffset})
            crc = AddWord(crc, word);
    }
    return crc;
}
