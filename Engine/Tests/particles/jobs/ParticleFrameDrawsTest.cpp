// A view's draw items once the frame's jobs are done: the written particle count becomes each
// item's primitives by geometry, instancing and the quad primitive, cut to what one item's
// 16-bit counts take.
#include <gtest/gtest.h>

#include <memory>

#include "core/base/Ptr.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/jobs/VertexJob.h"
#include "render/draw/K3RenderInst.h"

// Runs a table of cases through ParticleBucket::OnFrameJobsDone without running any vertex job.
// Each case builds its own owner state and bucket, then fills a draw record by hand with the count
// a job would have written. The main and the depth item must both come out with the same expected
// values, and the last calls cover a record with nothing attached.
TEST(ParticleFrameDraws, JobsDoneGiveTheItemsTheirPrimitives) {
    constexpr uint32_t kInstanced = 1u << ParticleBucket::kCapInstancedQuads;
    constexpr uint32_t kQuadPrimitive = 1u << ParticleBucket::kCapQuadPrimitive;
    const struct {
        const char* mName;
        int32_t mGeometry;
        uint32_t mCapabilities;
        int32_t mSubdivisions;  // the owner's strip sub-divisions (scale 0.5 at level 0)
        uint32_t mCount;
        int32_t mType;
        // A quad takes 4 vertices and 2 triangles, so 20000 quads are cut to 16383: 65532
        // vertices, 32766 triangles. A strip has 2 vertices per point and two fewer triangles than
        // vertices. Four points with 2 sub-divisions make 3 x 3 + 1 = 10 points, hence 20 vertices
        // and 18 triangles.
        uint32_t mPrimitives, mInstances, mVertices;
    } cases[] = {
        {"three quads", 1, 0, 0, 3, 4, 6, 1, 12},
        {"no particle written", 1, 0, 0, 0, 0, 0, 0, 0},
        {"quad primitive", 1, kQuadPrimitive, 0, 3, 7, 3, 1, 12},
        {"instanced", 1, kInstanced, 0, 5, 4, 2, 5, 4},
        {"instanced quad primitive", 1, kInstanced | kQuadPrimitive, 0, 5, 7, 1, 5, 4},
        {"more quads than one item takes", 1, 0, 0, 20000, 4, 32766, 1, 65532},
        {"strip", 4, 0, 0, 4, 5, 6, 1, 8},
        {"strip of 4 points at 3 x 0.5 = 2 sub-divisions", 5, 0, 3, 4, 5, 18, 1, 20},
        {"strip of one point", 4, 0, 0, 1, 0, 0, 0, 0},
        {"strip longer than one item takes", 4, 0, 0, 40000, 5, 65532, 1, 65534},
    };
    for (const auto& c : cases) {
        Ptr<ParticleEmitterState> owner(ParticleEmitterState::Create());
        owner->mStripSubdivisions = c.mSubdivisions;
        owner->mLODKeys[0].mDivisionScale = 0.5f;
        ParticleBucketKey key;
        key.mGeometry = c.mGeometry;
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = owner;
        std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, c.mCapabilities, true));
        // Fresh items for each case, so no count left by an earlier case can satisfy a check.
        K3RenderInst main, depth;
        ParticleDrawRecord record;
        record.mpDrawItem = &main;
        record.mpDepthDrawItem = &depth;
        record.mpBucket = bucket.get();
        // Asked of the bucket, not set from the case, so the capability mask passed to Create
        // decides it.
        record.mbInstanced = bucket->IsInstanced();
        record.mCount = c.mCount;
        ParticleBucket::OnFrameJobsDone(&record);
        for (const K3RenderInst* item : {&main, &depth}) {
            EXPECT_EQ(item->mPrimitiveType, c.mType) << c.mName;
            EXPECT_EQ(item->mPrimitiveCount, c.mPrimitives) << c.mName;
            EXPECT_EQ(item->mInstanceCount, c.mInstances) << c.mName;
            EXPECT_EQ(item->mFirst, 0u) << c.mName;
            EXPECT_EQ(item->mBaseVertex, 0u) << c.mName;
            EXPECT_EQ(item->mVertexCount, c.mVertices) << c.mName;
        }
    }
    // A record without items or bucket changes nothing and does not fail.
    ParticleDrawRecord empty;
    // A count above zero, so the missing pointers are what this call exercises, not the
    // no-particle case.
    empty.mCount = 3;
    ParticleBucket::OnFrameJobsDone(&empty);
    ParticleBucket::OnFrameJobsDone(nullptr);
}
