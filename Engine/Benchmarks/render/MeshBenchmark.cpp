// Reading a mesh resource of about 50 MB (1.3 million vertices of 32 bytes, 2.4 million 32-bit
// indices, in two levels of detail) from memory: its members and vertex states through the
// binary meta stream, then every buffer's bytes fetched from its payload window, beside a
// plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "StreamServices.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"

namespace {

// One synthetic mesh is built and written to a memory stream the first time a benchmark asks for
// it, and both benchmarks share that image. The read benchmark deserialises a new mesh from it in
// each iteration and gathers the buffers' bytes in one array; the copy benchmark takes only the
// image's size. Engine set-up has to succeed before the image is made.
constexpr uint32_t kVertexCount = 1300000;
constexpr uint32_t kIndexCount = 2400000;

bool EnsureEngine() {
    return EnsureStreamServicesAndTypes();
}

void BuildMesh(D3DMesh& mesh) {
    mesh.mName = "bench.d3dmesh";
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    const K3GFXVertexState::VertexElement elements[] = {{3, 0, 0}, {3, 1, 0}, {2, 6, 0}};  // position, normal, uv
    K3GFXBuffer* vertices = state->AddVertexBuffer(kVertexCount, elements, 3, 0, 0);
    uint8_t* bytes = vertices->ReserveCPUData(kVertexCount);
    // The counter is 64-bit to match the product, 41,600,000 bytes. The values wrap at 256 (0,
    // 131, 6 and so on).
    for (uint64_t i = 0; i < uint64_t(kVertexCount) * vertices->mStride; ++i)
        bytes[i] = uint8_t(i * 131);
    auto* indices = new K3GFXBuffer;
    indices->mFlags = 2;
    indices->mElementFormat = 8;  // U32
    indices->mElementCount = kIndexCount;
    indices->mStride = 4;
    auto* index = reinterpret_cast<uint32_t*>(indices->ReserveCPUData(kIndexCount));
    // The remainder keeps each index below the vertex count: index 1,300,000 starts again at
    // vertex 0.
    for (uint32_t i = 0; i < kIndexCount; ++i)
        index[i] = i % kVertexCount;
    state->mpIndexBuffer = indices;
    mesh.mMeshData.mVertexStates.AddElement(state);
    for (uint32_t lod = 0; lod < 2; ++lod) {
        K3MeshLOD* level = mesh.mMeshData.mLODs.AddElement();
        // The division comes before the shift, so the levels hold 800,000 and 400,000 triangles.
        level->mNumPrimitives = kIndexCount / 3 >> lod;
        K3MeshBatch* batch = level->mBatches[0].AddElement();
        batch->mNumPrimitives = level->mNumPrimitives;
        batch->mMaxVertIndex = kVertexCount - 1;
    }
    mesh.mMeshData.mVertexCount = kVertexCount;
}

// The mesh written once into a memory stream; its size in `pOutBytes`.
Ptr<DataStream> MeshImage(uint64_t* pOutBytes) {
    static uint64_t sBytes = 0;
    // The initialiser runs once per process and also sets sBytes, so later calls return the same
    // stream and size. A failed write leaves a null stream, which is kept and not tried again.
    static const Ptr<DataStream> sImage = [] {
        Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("bench.d3dmesh")));
        auto* mesh = new D3DMesh;
        BuildMesh(*mesh);
        MetaStream stream;
        if (!stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams{}) ||
            Meta_SerializeFull(&stream, mesh, GetTypeDescription<D3DMesh>()) != eMetaOp_Succeed)
            target = nullptr;
        sBytes = stream.Close();
        delete mesh;
        return target;
    }();
    *pOutBytes = sBytes;
    return sImage;
}

// Reads the mesh and fetches each buffer's bytes into `contents`; false on any failure.
bool ReadMesh(const Ptr<DataStream>& image, std::vector<uint8_t>& contents) {
    auto* mesh = new D3DMesh;
    MetaStream stream;
    bool ok = stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}) &&
              Meta_SerializeFull(&stream, mesh, GetTypeDescription<D3DMesh>()) == eMetaOp_Succeed;
    size_t at = 0;
    for (int32_t i = 0; ok && i < mesh->mMeshData.mVertexStates.GetSize(); ++i) {
        const K3GFXVertexState& state = *mesh->mMeshData.mVertexStates[i];
        // One place more than the vertex buffers need, for the index buffer, which goes first.
        K3GFXBuffer* buffers[K3GFXVertexState::kMaxVertexBuffers + 1];
        uint32_t count = 0;
        buffers[count++] = state.mpIndexBuffer.Get();
        for (uint32_t b = 0; b < state.mVertexBufferCount; ++b)
            buffers[count++] = state.mpVertexBuffers[b].Get();
        for (uint32_t b = 0; ok && b < count; ++b) {
            const size_t size = size_t(buffers[b]->GetByteSize());
            // The room is checked before the fetch, so a buffer that would overrun contents is not
            // read and ends both loops.
            ok = at + size <= contents.size() && buffers[b]->ReadPayload(contents.data() + at);
            at += size;
        }
    }
    // The stream is closed only after the last payload has been fetched, and on failure too.
    stream.Close();
    delete mesh;
    // The buffers must fill contents exactly; a mesh that came back with fewer bytes counts as a
    // failure.
    return ok && at == contents.size();
}

void BM_MeshRead(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    uint64_t bytes = 0;
    const Ptr<DataStream> image = MeshImage(&bytes);
    if (image == nullptr)
        return state.SkipWithError("mesh write failed");
    // Allocated once, outside the timed loop: 41,600,000 vertex bytes and 9,600,000 index bytes,
    // 51,200,000 in all. ReadMesh relies on this exact size.
    std::vector<uint8_t> contents(uint64_t(kVertexCount) * 32 + uint64_t(kIndexCount) * 4);
    for (auto _ : state) {
        if (!ReadMesh(image, contents))
            return state.SkipWithError("mesh read failed");
        benchmark::ClobberMemory();
    }
    // The rate counts the whole stream, members included, and not just the buffer bytes gathered
    // in contents.
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_MeshRead)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    uint64_t bytes = 0;
    MeshImage(&bytes);
    // Filling both vectors here writes to their memory before timing starts, so the loop does not
    // pay for first use of the pages.
    std::vector<char> source(bytes, 'x');
    std::vector<char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
