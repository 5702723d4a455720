#pragma once
// Small services over the platform context that the rest of the renderer uses without
// knowing it: the vertex semantic and attribute format tables, conversions between index and
// primitive counts, graphics memory accounting by usage, and the frame fences that tell when
// the GPU has finished a frame.
#include <atomic>
#include <cstdint>

// A vertex semantic and how many semantic indices it may use.
struct GFXVertexSemantic {
    const char* mpName;
    int32_t mIndexCount;
};

// A vertex attribute format: size in bytes, component type, precision class, components.
class K3GFXVertexState;
struct GFXVertexFormat {
    uint8_t mSize;
    uint8_t mComponentType;
    uint8_t mPrecision;
    uint8_t mComponents;
};

// What a vertex state's input layout is made from: each buffer slot's stride (0 when empty),
// the attribute slots (empty ones at their defaults), the index format (0 without an index
// buffer) and the state's three counts. Equal descriptions share one interned record.
struct GFXPlatformVertexLayoutDesc {
    uint32_t mStrides[16] = {};
    int32_t mAttributes[32][6] = {};
    int32_t mIndexFormat = 0;
    uint32_t mVertexCountPerInstance = 0;
    uint32_t mVertexBufferCount = 0;
    uint32_t mAttributeCount = 0;
    bool operator==(const GFXPlatformVertexLayoutDesc&) const = default;
};

// What a GPU object that counts toward graphics memory carries.
struct GFXAccountedResource {
    int32_t mUsage = 0;
    uint32_t mBytes = 0;
};

// Graphics memory in use: the total and the bytes per usage (0-19).
struct GFXMemoryAccounting {
    static constexpr int32_t kUsageCount = 20;
    std::atomic<int64_t> mTotal{0};
    std::atomic<int64_t> mByUsage[kUsageCount] = {};

    int64_t GetUsageBytes(int32_t usage) const;
};

class GFXPlatform {
public:
    static constexpr int32_t kSemanticCount = 7;
    static constexpr int32_t kFormatCount = 42;

    // Rows of the tables; row 0 of the formats is the unknown format. Out of range: null.
    static const GFXVertexSemantic* GetSemanticRow(int32_t index);
    static const GFXVertexFormat* GetFormatRow(int32_t index);
    // The format of `componentType` with the fewest components not below `minComponents`;
    // 0 when there is none.
    static int32_t FindFormat(int32_t componentType, int32_t minComponents);

    // Primitives drawn by `indices` indices, and indices for `primitives` primitives, by
    // primitive type (1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip,
    // 6 triangle fan, 7 quads, 8 triangles with adjacency); 0 for other types.
    static int32_t GetPrimitiveCount(int32_t primitiveType, int32_t indices);
    // The engine's CRC-64 of a vertex state, continued from `seed`: the header words (vertices
    // per instance, element count, stream count, index format), each stream's stride, then
    // each element's six 32-bit fields, all little-endian. Part of the effect cache's keys.
    static uint64_t HashVertexState(uint64_t seed, const K3GFXVertexState& state);
    static int32_t GetIndexCount(int32_t primitiveType, int32_t primitives);
    // The one record of every description equal to `desc`, made on first request and kept
    // for the process; any thread. Null when memory runs out.
    static const GFXPlatformVertexLayoutDesc* InternVertexLayout(const GFXPlatformVertexLayoutDesc& desc);
    static int32_t GetInternedLayoutCount();

    // The name of a graphics memory usage; "Unknown" outside 1-19.
    static const char* GetUsageName(int32_t usage);
    // The usage of a buffer: `explicitUsage` when not 0; else 18 for flag bit 2, 15 without
    // flag bits 0 and 1, else 14 when dynamic and 11 when not.
    static int32_t GetBufferUsage(int32_t explicitUsage, uint32_t flags, bool dynamic);

    // The context's accounting block (a static one while no context exists).
    static GFXMemoryAccounting& GetAccounting();
    static void AccountRelease(GFXMemoryAccounting& block, GFXAccountedResource& resource);
    static void AccountSetBytes(GFXMemoryAccounting& block, GFXAccountedResource& resource, uint32_t bytes);
    static void AccountSetUsage(GFXMemoryAccounting& block, GFXAccountedResource& resource, int32_t usage);
    static void AccountSetUsageAndBytes(GFXMemoryAccounting& block, GFXAccountedResource& resource, int32_t usage,
                                        uint32_t bytes);
    // The usage of a buffer description (GetBufferUsage) and its bytes.
    static void AccountSetFromBufferDesc(GFXMemoryAccounting& block, GFXAccountedResource& resource, int32_t explicitUsage,
                                         uint32_t flags, bool dynamic, uint32_t bytes);
    // Takes the resource's bytes out of the context's accounting; the resource keeps them.
    static void ReleaseFromContextAccounting(const GFXAccountedResource& resource);

    // Platform objects by kind: 0 shader, 1 program, 2 buffer, 3 vertex layout. Deleting
    // null does nothing; the size of null is 0.
    enum PlatformObjectKind : int32_t { eObject_Shader = 0, eObject_Program, eObject_Buffer, eObject_VertexLayout };
    static void DeletePlatformObject(int32_t kind, void* object);
    static uint32_t GetPlatformObjectSize(int32_t kind, const void* object);

    // Frames: frames below GetFramesSubmitted have been sent to the GPU (0 without a
    // context); GetCompletedFrame asks the fence how far it has come.
    static uint32_t GetFramesSubmitted();
    static uint32_t GetCompletedFrame();
    // False only while a context exists and `frame` was submitted but is not complete.
    static bool IsFrameDone(uint32_t frame);
    // Waits until a submitted frame is complete, backing off between queries.
    static void WaitForFrame(uint32_t frame);
    // The pause before query `tries` (from 0) of a wait: a processor pause for the first
    // 1000, a thread yield for the next 10, then Sleep(0) for 10 more and Sleep(1) after.
    static void BackOff(uint32_t tries);
};
