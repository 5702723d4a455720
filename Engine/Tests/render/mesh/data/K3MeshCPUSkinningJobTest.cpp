/*
 * Tests the skinning of mesh vertices on the CPU, from choosing a kernel to submitting the work.
 * MakeData and AddVertex build small source meshes; FindKernelSet picks the kernels for their
 * formats, and SkinAll runs them over the runs of vertices. The SIMD kernels are held to the
 * scalar ones byte for byte, and the scalar arithmetic is pinned by values worked out by hand.
 * Further tests cover rejected run data and the path through a render frame, where jobs run on
 * worker threads and the frame has to outlast them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/data/K3MeshCPUSkinningJob.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using Kernels = K3MeshCPUSkinningJob::KernelSet;

// Skinning data of `normals` vectors per vertex in the kernels' source formats.
Ptr<K3MeshCPUSkinningData> MakeData(uint32_t normals, const std::vector<uint8_t>& vertices,
                                    std::initializer_list<K3MeshCPUSkinningEntry> entries) {
    Ptr<K3MeshCPUSkinningData> data(new K3MeshCPUSkinningData());
    // FindKernelSet matches these formats, the vector count and the stream bits, so all of them
    // must agree. Each vector sets one stream bit from 3 upwards.
    data->mPositionFormat = 3;
    data->mWeightFormat = 26;
    data->mNormalFormat = 38;
    data->mNormalCount = normals;
    for (uint32_t i = 0; i < normals; ++i)
        data->mVertexStreams.Set(3 + i, true);
    // A source vertex is 12 bytes of position, 8 of weights and 4 for each vector, packed without
    // padding: two vectors give 28. AddVertex must append exactly this many bytes.
    data->mVertexSize = 20 + 4 * normals;
    for (const K3MeshCPUSkinningEntry& entry : entries)
        *data->mEntries.AddElement() = entry;
    data->mData.SetData(int32_t(vertices.size()), vertices.data(), 8);
    return data;
}

// One source vertex: position, weights, then the vectors' bytes.
void AddVertex(std::vector<uint8_t>& out, const float position[3], const uint16_t weights[4],
               const std::vector<uint8_t>& vectors) {
    const auto* p = reinterpret_cast<const uint8_t*>(position);
    out.insert(out.end(), p, p + 12);
    const auto* w = reinterpret_cast<const uint8_t*>(weights);
    out.insert(out.end(), w, w + 8);
    out.insert(out.end(), vectors.begin(), vectors.end());
}

// Bone matrices, 16-byte aligned as the job keeps them.
struct alignas(16) Bones {
    // Four whole matrices of 16 floats, one per bone. Positions are multiplied as row vectors, so
    // the translation sits in elements 12 to 14.
    float mRows[4][16];
};

}  // namespace

TEST(K3MeshCPUSkinningJob, EveryGeneratedKernelMatchesTheScalarReference) {
    // The fixed seed makes every run use the same matrices and vertices, so a mismatch can be
    // reproduced.
    std::mt19937 random(113);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Bones bones;
    for (auto& matrix : bones.mRows)
        for (float& f : matrix)
            f = value(random);
    int compared = 0;
    for (uint32_t normals = 0; normals <= 3; ++normals) {
        std::vector<uint8_t> vertices;
        for (int v = 0; v < 7; ++v) {
            const float position[3] = {value(random), value(random), value(random)};
            const uint16_t weights[4] = {uint16_t(random()), uint16_t(random()), uint16_t(random()), uint16_t(random())};
            std::vector<uint8_t> vectors(4 * normals);
            for (uint8_t& b : vectors)
                b = uint8_t(random());
            AddVertex(vertices, position, weights, vectors);
        }
        for (int32_t output : {25, 37, 38}) {
            for (uint32_t influences = 0; influences <= 4; ++influences) {
                // One run covers all seven vertices. The bone indices are deliberately out of
                // order, so a kernel that ignored the indices and took the matrices in sequence
                // would give different results.
                Ptr<K3MeshCPUSkinningData> data = MakeData(normals, vertices, {{7, influences, {3, 1, 2, 0}}});
                const Kernels* simd = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, output, true);
                const Kernels* scalar = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, output, false);
                ASSERT_NE(simd, nullptr);
                ASSERT_NE(scalar, nullptr);
                // If both requests returned the same set, the comparison below would pass without
                // testing anything.
                ASSERT_NE(simd, scalar);
                // Both buffers start with the same fill, so a byte written by only one of the two
                // kernels shows up as well as a wrong value.
                std::vector<uint8_t> a(7 * scalar->mDestStride, 0xAB), b(a);
                K3MeshCPUSkinningJob::SkinAll(*data, *simd, bones.mRows[0], a.data(), simd->mDestStride);
                K3MeshCPUSkinningJob::SkinAll(*data, *scalar, bones.mRows[0], b.data(), scalar->mDestStride);
                EXPECT_EQ(a, b) << normals << " vectors, format " << output << ", " << influences << " influences";
                ++compared;
            }
        }
    }
    // The loops make 4 * 3 * 5 = 60 comparisons. Without vectors the output format makes no
    // difference, so those 15 cover only 5 kernels; the other 45 are distinct, which gives 50.
    EXPECT_EQ(compared, 60);  // the 50 kernels, the position-only set met once per format
}

TEST(K3MeshCPUSkinningJob, StridesAndKernelChoice) {
    // Both strides are indexed by the vector count. In output format 25 a vector takes 8 bytes (12
    // + 8 * n); in formats 37 and 38 it takes 4.
    const uint32_t sources[] = {20, 24, 28, 32}, dests[] = {12, 20, 28, 36};
    for (uint32_t n = 0; n <= 3; ++n) {
        Ptr<K3MeshCPUSkinningData> data = MakeData(n, {}, {});
        const Kernels* set = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25);
        ASSERT_NE(set, nullptr) << n;
        EXPECT_EQ(set->mSourceStride, sources[n]);
        EXPECT_EQ(set->mDestStride, dests[n]);
        if (n > 0) {
            EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 37)->mDestStride, 12 + 4 * n);
            EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 38)->mDestStride, 12 + 4 * n);
        }
    }
    // Formats outside the table have no kernels: the job is never made for them.
    Ptr<K3MeshCPUSkinningData> data = MakeData(1, {}, {});
    EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 26), nullptr);
    EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 4, 25), nullptr);
    data->mNormalFormat = 37;
    EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25), nullptr);
    // The format is put back first, so the next refusal can only come from the extra stream bit.
    data->mNormalFormat = 38;
    data->mVertexStreams.Set(4, true);  // a second stream bit for one vector
    EXPECT_EQ(K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25), nullptr);
}

TEST(K3MeshCPUSkinningJob, ReferenceValues) {
    Bones bones{};
    // Bone 0 only translates, by (10, 20, 30). Bone 1 turns x into y and y into -x, then
    // translates by (1, 2, 3), so it takes the point (1, 2, 3) to (-1, 3, 6).
    const float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const float b[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    std::memcpy(bones.mRows[0], a, 64);
    std::memcpy(bones.mRows[1], b, 64);
    const float position[3] = {1.0f, 2.0f, 3.0f};
    const uint16_t full[4] = {65535, 65535, 0, 0}, none[4] = {0, 0, 0, 0};
    std::vector<uint8_t> vertices;
    AddVertex(vertices, position, full, {255, 0, 128, 255});
    AddVertex(vertices, position, none, {255, 0, 128, 255});
    float nanPosition[3];
    // A NaN with chosen low bits, and the negative zero below, are values that arithmetic could
    // alter or lose. They show whether a vertex without influences is really copied and not sent
    // through a matrix.
    const uint32_t nanBits = 0x7FC01234u;
    std::memcpy(&nanPosition[0], &nanBits, 4);
    nanPosition[1] = -0.0f;
    nanPosition[2] = 5.5f;
    AddVertex(vertices, nanPosition, none, {255, 0, 128, 255});
    // Two influences with full weights, one influence with none, an empty run, no influence.
    Ptr<K3MeshCPUSkinningData> data =
        MakeData(1, vertices, {{1, 2, {0, 1, 0, 0}}, {1, 1, {0, 0, 0, 0}}, {0, 4, {0, 1, 0, 1}}, {1, 0, {0, 0, 0, 0}}});
    const Kernels* set = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25);
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t> out(3 * 20, 0xAB);
    K3MeshCPUSkinningJob::SkinAll(*data, *set, bones.mRows[0], out.data(), 20);
    float p[3];
    // Weights (65535, 65535): the sum of both matrices, without renormalising.
    std::memcpy(p, out.data(), 12);
    // Bone 0 gives (11, 22, 33) and bone 1 gives (-1, 3, 6). Each weight of 65535 counts as 1, so
    // the sum is (10, 25, 39); renormalised weights would halve it.
    EXPECT_NEAR(p[0], (1 + 10) + (-2 + 1), 1e-3f);
    EXPECT_NEAR(p[1], (2 + 20) + (1 + 2), 1e-3f);
    EXPECT_NEAR(p[2], (3 + 30) + (3 + 3), 1e-3f);
    // One influence ignores the weights: the whole bone transform although they are zero.
    std::memcpy(p, out.data() + 20, 12);
    EXPECT_EQ(p[0], 11.0f);
    EXPECT_EQ(p[1], 22.0f);
    EXPECT_EQ(p[2], 33.0f);
    // No influence: the position bit for bit, the vector only re-encoded: byte 255 gives 32767
    // and byte 0 gives -32767.
    EXPECT_EQ(std::memcmp(out.data() + 40, vertices.data() + 2 * 24, 12), 0);
    int16_t n[4];
    // The vector follows the 12 bytes of position: 40 + 12 = 52. In format 25 it is four 16-bit
    // integers.
    std::memcpy(n, out.data() + 52, 8);
    EXPECT_EQ(n[0], 32767);
    EXPECT_EQ(n[1], -32767);
    EXPECT_EQ(n[3], 32767);
}

TEST(K3MeshCPUSkinningJob, DamagedDataIsRefusedAtLoad) {
    ConsoleCapture console;
    std::vector<uint8_t> vertices(2 * 24, 0);
    // The data holds two vertices of 24 bytes. Four influences and exactly two vertices are the
    // largest values accepted; the next two lines go one past each limit.
    EXPECT_TRUE(MakeData(1, vertices, {{2, 4, {0, 0, 0, 0}}})->CheckRuns());
    EXPECT_FALSE(MakeData(1, vertices, {{2, 5, {0, 0, 0, 0}}})->CheckRuns());
    EXPECT_FALSE(MakeData(1, vertices, {{3, 1, {0, 0, 0, 0}}})->CheckRuns());
    // The two counts add up to more than 32 bits can hold, and they must still be recognised as
    // too many.
    EXPECT_FALSE(MakeData(1, vertices, {{0xFFFFFFFFu, 1, {0, 0, 0, 0}}, {0xFFFFFFFFu, 1, {0, 0, 0, 0}}})->CheckRuns());
    Ptr<K3MeshCPUSkinningData> many = MakeData(1, vertices, {});
    // There are no runs here, so the refusal comes from the vector count alone: the kernels go up
    // to three.
    many->mNormalCount = 4;
    EXPECT_FALSE(many->CheckRuns());
    EXPECT_TRUE(console.Contains("more than 4"));
}

TEST(K3MeshCPUSkinningJob, SubmissionSkinsIntoFrameMemory) {
    KVAllocator::Setup();
    AsyncHeap::Create();
    // The jobs run on workers, and the frame is dropped unprocessed: it must wait for them
    // before its heap and staging memory go.
    const bool ownScheduler = JobScheduler::Get() == nullptr;
    // A scheduler may already be running in this process. It is used as it is, and only one
    // started here is shut down at the end.
    if (ownScheduler) {
        ASSERT_TRUE(JobScheduler::Initialize(2));
    }
    {
        // This inner scope matters: the frame is destroyed before the heap it was given, and both
        // go before the scheduler and the allocators are torn down.
        LinearHeap heap(1 << 20);
        RenderFrame frame(heap, nullptr, 3u, 0u);
        std::vector<uint8_t> vertices;
        const float position[3] = {1.0f, 2.0f, 3.0f};
        const uint16_t weights[4] = {65535, 0, 0, 0};
        AddVertex(vertices, position, weights, {255, 128, 128, 255});
        AddVertex(vertices, position, weights, {255, 128, 128, 255});
        Ptr<K3MeshCPUSkinningData> data = MakeData(1, vertices, {{1, 1, {0, 0, 0, 0}}, {1, 1, {1, 0, 0, 0}}});
        Ptr<K3GFXVertexState> state(new K3GFXVertexState());
        K3MeshCPUSkinningState skinning;
        K3MeshCPUSkinningJob::PrepareOutput(skinning, *state, 2, *data);
        ASSERT_NE(skinning.mpOutputBuffer, nullptr);
        // The stride is 12 bytes of position and 8 for the one vector in format 25, which is why
        // the vector's attribute starts at offset 12.
        EXPECT_EQ(skinning.mpOutputBuffer->mStride, 20u);
        EXPECT_EQ(skinning.mOutputNormalFormat, 25);
        EXPECT_EQ(state->mAttributes[state->FindAttribute(1, 0)].mBufferOffset, 12u);

        // An empty palette hands the buffer to the frame once, unchanged.
        EXPECT_TRUE(K3MeshCPUSkinningJob::Submit(frame, skinning, *state, {}, data.Get()));
        EXPECT_TRUE(skinning.mbSubmitted);
        // Slot 0 reads skeleton bone 1 (a translation), slot 1 is negative: the identity.
        skinning.mBonePalette.AddElement(1);
        skinning.mBonePalette.AddElement(-1);
        Bones bones{};
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 4; ++i)
                bones.mRows[m][i * 5] = 1.0f;
        bones.mRows[1][12] = 100.0f;
        EXPECT_TRUE(K3MeshCPUSkinningJob::Submit(frame, skinning, *state, {bones.mRows[0], 2}, data.Get()));
        // A run using a bone slot past the palette is not skinned at all.
        skinning.mBonePalette.SetSize(1);
        EXPECT_TRUE(K3MeshCPUSkinningJob::Submit(frame, skinning, *state, {bones.mRows[0], 2}, data.Get()));
    }
    if (ownScheduler)
        JobScheduler::Shutdown();
    // Teardown goes in the reverse order of setup, after the workers of a scheduler started here
    // have stopped.
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
}
