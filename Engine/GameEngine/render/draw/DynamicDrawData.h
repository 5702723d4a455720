#pragma once
// Geometry rebuilt every frame (debug lines and text, screen quads, light volumes, generated
// meshes) draws from recycled records: a vertex state with its vertex buffer and an optional
// index buffer, sized with a third more room than asked for and keyed by vertex layout. A draw
// takes a record that fits (the smallest one) or makes one; the record sits on the frame's list
// while the frame is in flight and returns to the shared free list when the frame is done.
// Records unused for long are destroyed by the per-frame trim.
#include <cstdint>

#include "core/base/Ptr.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

class K3GFXBuffer;
class RenderFrame;

// The vertex element of dynamic draws: {format, attribute, attribute index}.
using DynamicVertexElement = K3GFXVertexState::VertexElement;

constexpr int32_t kDynamicVertexFormatCount = 13;
constexpr int32_t kDynamicVertexMaxElements = 3;
// Fills `pOut` (room for kDynamicVertexMaxElements) with the elements of dynamic vertex format
// 0-12 and returns their count; 0 for any other format.
int32_t GetDynamicVertexFormat(int32_t format, DynamicVertexElement* pOut);

enum DynamicIndexMode : int32_t {
    eDynamicIndex_None = 0,
    eDynamicIndex_Quads = 1,  // the renderer's shared quad-list index buffer
    eDynamicIndex_Own = 2,    // a 16-bit index buffer of the record's own
};

struct DynamicDrawRequest {
    const DynamicVertexElement* mpElements = nullptr;
    int32_t mMemoryCategory = 0;
    int32_t mIndexMode = eDynamicIndex_None;
    int32_t mInstanceStreamMode = 0;  // 1: the shared instance streams are added
    uint32_t mLayoutHash = 0;
    int32_t mElementCount = 0;
    uint32_t mVertexCount = 0;
    uint32_t mIndexCount = 0;
    bool mbGpuWritten = false;
};

struct DynamicDrawData {
    DynamicDrawData* mpPrev = nullptr;
    DynamicDrawData* mpNext = nullptr;
    Ptr<K3GFXBuffer> mpVertexBuffer;
    Ptr<K3GFXBuffer> mpIndexBuffer;
    Ptr<K3GFXVertexState> mpVertexState;
    int32_t mIndexMode = 0;
    int32_t mInstanceStreamMode = 0;
    uint32_t mLayoutHash = 0;
    uint32_t mLastUsedFrame = 0;
    uint32_t mVertexCapacity = 0;
    uint32_t mIndexCapacity = 0;
    bool mbGpuWritten = false;
};

// A doubly linked list of records; each render frame owns one, the cache owns the free list.
struct DynamicDrawDataList {
    int32_t mCount = 0;
    DynamicDrawData* mpHead = nullptr;
    DynamicDrawData* mpTail = nullptr;

    void PushHead(DynamicDrawData* record);
    void Remove(DynamicDrawData* record);
    // Appends the whole of `other` (order kept) and empties it.
    void AppendAll(DynamicDrawDataList& other);
};

struct DynamicDrawBuffers {
    K3GFXVertexState* mpVertexState = nullptr;
    K3GFXBuffer* mpVertexBuffer = nullptr;
    K3GFXBuffer* mpIndexBuffer = nullptr;
    void* mpVertexData = nullptr;  // where the CPU writes the frame's vertices
    void* mpIndexData = nullptr;
    uint32_t mVertexCount = 0;     // the vertex buffer's element count and stride
    uint32_t mVertexStride = 0;
    uint32_t mIndexFlags = 0;
};

class DynamicDrawDataCache {
public:
    // Once, at renderer start; later calls do nothing.
    static void Create();
    // Frees every free record, then the cache.
    static void Destroy();
    static bool Exists();
    // Frees every free record.
    static void Flush();
    static int32_t GetFreeCount();

    // The shared quad-list index buffer and the vertex state whose streams instance-stream
    // requests add (the renderer's default resources install them; null: none).
    static void SetQuadIndexBuffer(K3GFXBuffer* buffer);
    static void SetInstanceStreamState(K3GFXVertexState* state);
};

// A record for `request` on `frame`'s list (pushed at its head), with the frame's staging for
// its buffers when CPU-written. False only without a cache or when no record can be made.
bool AcquireDynamicDrawData(RenderFrame* frame, DynamicDrawDataList* list, const DynamicDrawRequest& request,
                            DynamicDrawBuffers* pOut);
// The same for a dynamic vertex format; `quads` asks for the shared quad-list indices.
bool AcquireDynamicDrawData(RenderFrame* frame, DynamicDrawDataList* list, DynamicDrawBuffers* pOut, int32_t format,
                            uint32_t vertexCount, bool quads);
// The same with an index buffer of the record's own for `indexCount` indices.
bool AcquireDynamicDrawDataIndexed(RenderFrame* frame, DynamicDrawDataList* list, DynamicDrawBuffers* pOut,
                                   int32_t format, uint32_t vertexCount, uint32_t indexCount);
// Moves a rendered frame's records to the end of the free list.
void ReleaseFrameDynamicDrawData(DynamicDrawDataList* list);
// Destroys free records last used at least `minimumAge` frames before `currentFrame`, stopping
// once the destroyed buffer bytes reach `byteLimit` (0: no limit). Returns the bytes destroyed.
uint64_t TrimDynamicDrawData(uint32_t currentFrame, uint32_t minimumAge, uint64_t byteLimit);
// The render thread's per-frame listener: trims records unused for 900 frames.
void DynamicDrawDataFrameListener(uint32_t retiredFrame, uint32_t completedGPUFrame);
// The resource cache's memory-pressure step: trims free records unused for 8 frames before the
// last retired frame until `bytes` are destroyed. Returns the bytes destroyed. The hook form
// is what the handle object cache calls.
uint64_t ReleaseDynamicDrawMemory(uint64_t bytes);
void ReleaseDynamicDrawMemoryHook(uint64_t bytes);

// Vertex-state operations for per-frame geometry. A vertex buffer of a dynamic vertex format
// on `state` (null for a format outside 0-12, adding nothing), and its write pointer for the
// frame.
void* CreateDynamicVertexBuffer(RenderFrame* frame, K3GFXVertexState* state, int32_t format, uint32_t vertexCount);
// The frame's write pointer for the state's first vertex buffer, made for the format and count
// when the state has none.
void* LockFirstVertexBuffer(RenderFrame* frame, K3GFXVertexState* state, int32_t format, uint32_t vertexCount);
// The frame's write pointer for the state's 16-bit index buffer of `count` indices, made on
// first use; and the same for an index buffer the caller holds.
void* LockDynamicIndexBuffer(RenderFrame* frame, K3GFXVertexState* state, uint32_t count);
void* LockDynamicIndexBuffer(RenderFrame* frame, Ptr<K3GFXBuffer>* pBuffer, uint32_t count);
