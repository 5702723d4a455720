/*
 * Exercises vertex sample blocks that several samples can hold at once, counted by reference. A
 * copy shares its source's block until MakeDataUnique gives it one of its own, and that call is
 * made before writing, so the tests compare block pointers and reference counts as well as
 * elements. WithElements builds the inputs in heap blocks and Element reads vectors back. The
 * later tests cover the arithmetic done inside a block and the blends between keys, whose inputs
 * have to keep their contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "animation/mixers/K3VertexSampleData.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/values/KeyframedValue.h"
#include "core/threads/ThreadScratch.h"

namespace {

using PositionSample = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
using NormalSample = K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>;

}  // namespace

TEST(K3VertexSampleData, CopiesShareUntilWritten) {
    PositionSample first = WithElements<PositionSample>({{1, 2, 3}});
    K3PositionSampleData* shared = first.GetDataIfAny();
    {
        PositionSample copy(first);
        EXPECT_EQ(copy.GetDataIfAny(), shared);
        EXPECT_EQ(shared->GetRefCount(), 2);
        // The block has two holders here, so asking for a unique one clones it. The clone is taken
        // from the heap allocator and the copy then points at it.
        K3PositionSampleData* own = copy.MakeDataUnique();
        EXPECT_NE(own, shared);
        EXPECT_EQ(own->GetAllocator(), &K3HeapAllocator::sInstance);
        own->GetElement(0)[0] = 9.0f;
        EXPECT_EQ(Element(shared, 0), Vector3(1, 2, 3));
        // Taking its own block made the copy drop its reference, so the count falls from 2 to 1
        // while the copy is still in scope.
        EXPECT_EQ(shared->GetRefCount(), 1);
    }
    // A block held alone is returned as it is.
    EXPECT_EQ(first.MakeDataUnique(), shared);

    // Reading a sample without data gives it an empty heap block.
    PositionSample empty;
    EXPECT_FALSE(empty.HasData());
    K3PositionSampleData* data = empty.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetNumVerts(), 0);
    // Even an empty block knows its element size: three floats of 4 bytes make 12.
    EXPECT_EQ(data->GetVertSize(), 12);
}

TEST(K3VertexSampleData, TemporaryBlocksComeFromScratch) {
    // Taken before anything is allocated, so that the end of the test can put the thread's scratch
    // position back where it was.
    const int32_t mark = ThreadScratch::GetMark();
    {
        PositionSample temp;
        K3PositionSampleData* block = temp.MakeTempDataUnique();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetAllocator(), &K3FastTempAllocator::sInstance);
        // Whether this thread has a scratch block depends on what ran before, so the check that
        // Resize draws on scratch is made only when there is one.
        if (ThreadScratch::HasBlock()) {
            ASSERT_TRUE(block->Resize(2));
            EXPECT_GT(ThreadScratch::GetMark(), mark);
        }
        EXPECT_EQ(temp.MakeDataUnique(), block);  // held alone: kept, temporary or not
    }
    // The rewind comes after the inner scope has closed: temp is destroyed first, while the memory
    // its block may occupy still counts as in use.
    ThreadScratch::SetMark(mark);
}

TEST(K3VertexSampleData, ResizeAddScaledLerpNormalize) {
    PositionSample sample = WithElements<PositionSample>({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    K3PositionSampleData* data = sample.GetDataIfAny();
    ASSERT_TRUE(data->Resize(2));
    EXPECT_EQ(Element(data, 1), Vector3(2, 2, 2));
    // Shrinking to 2 dropped (3, 3, 3) and (4, 4, 4). Growing again keeps elements 0 and 1 and
    // zeroes the new ones, so the old values must not reappear.
    ASSERT_TRUE(data->Resize(4));
    EXPECT_EQ(Element(data, 1), Vector3(2, 2, 2));
    EXPECT_EQ(Element(data, 3), Vector3(0, 0, 0));
    EXPECT_FALSE(data->Resize(-1));

    const PositionSample source = WithElements<PositionSample>({{2, 4, 6}, {2, 2, 2}, {8, 8, 8}});
    PositionSample empty;
    K3PositionSampleData* target = empty.MakeDataUnique();
    // The target starts with no elements, so it grows to the source's three and adds onto zeros:
    // (2, 4, 6) * 0.5 gives (1, 2, 3).
    target->AddScaled(*source.GetDataIfAny(), 0.5f);
    ASSERT_EQ(target->GetNumVerts(), 3);
    EXPECT_EQ(Element(target, 0), Vector3(1, 2, 3));
    EXPECT_EQ(Element(target, 2), Vector3(4, 4, 4));

    PositionSample five = WithElements<PositionSample>({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    // Here the target is the longer one: element 0 becomes 1 + 2 * 0.5 = 2, 1 + 4 * 0.5 = 3 and 1
    // + 6 * 0.5 = 4, while elements 3 and 4 have no source and stay as they are.
    five.GetDataIfAny()->AddScaled(*source.GetDataIfAny(), 0.5f);
    EXPECT_EQ(Element(five.GetDataIfAny(), 0), Vector3(2, 3, 4));
    EXPECT_EQ(Element(five.GetDataIfAny(), 4), Vector3(1, 1, 1));
    // At fraction 1 the first three elements become the source's; those past its end are not
    // pulled toward zero.
    five.GetDataIfAny()->Lerp(*source.GetDataIfAny(), 1.0f);
    EXPECT_EQ(Element(five.GetDataIfAny(), 2), Vector3(8, 8, 8));
    EXPECT_EQ(Element(five.GetDataIfAny(), 4), Vector3(1, 1, 1));

    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero or nearly zero vector is left
    // unchanged, since dividing by its length would give NaN or a direction made of noise.
    NormalSample normals = WithElements<NormalSample>({{3, 0, 4}, {0, 0, 0}, {1e-11f, 0, 0}});
    normals.GetDataIfAny()->Normalize();
    EXPECT_FLOAT_EQ(Element(normals.GetDataIfAny(), 0).x, 0.6f);
    EXPECT_FLOAT_EQ(Element(normals.GetDataIfAny(), 0).z, 0.8f);
    EXPECT_EQ(Element(normals.GetDataIfAny(), 1), Vector3(0, 0, 0));
    EXPECT_EQ(Element(normals.GetDataIfAny(), 2), Vector3(1e-11f, 0, 0));
}

TEST(K3VertexSampleData, KeyBlendsNeverWriteTheKeys) {
    const PositionSample a = WithElements<PositionSample>({{0, 0, 0}, {2, 2, 2}});
    const PositionSample b = WithElements<PositionSample>({{4, 4, 4}, {4, 4, 4}, {8, 8, 8}});
    const PositionSample none;
    { // b longer than a: the result grows, new elements blend from 0.
        // Elements 0 and 1 blend 0 to 4 and 2 to 4, giving 2 and 3. Element 2 exists only in b and
        // goes from 0 to 8, giving 4.
        const PositionSample half = Lerp(a, b, 0.5f);
        ASSERT_EQ(half.GetDataIfAny()->GetNumVerts(), 3);
        EXPECT_EQ(Element(half.GetDataIfAny(), 0), Vector3(2, 2, 2));
        EXPECT_EQ(Element(half.GetDataIfAny(), 1), Vector3(3, 3, 3));
        EXPECT_EQ(Element(half.GetDataIfAny(), 2), Vector3(4, 4, 4));
        EXPECT_EQ(Element(a.GetDataIfAny(), 1), Vector3(2, 2, 2));
        // A count of 1 while the result is still alive shows that the result holds no reference to
        // a's block.
        EXPECT_EQ(a.GetDataIfAny()->GetRefCount(), 1);
    }
    { // b without data: a's elements in a copy of their own.
        // The missing side does not count as zeros: element 1 stays 2 rather than being halved to
        // 1.
        const PositionSample kept = Lerp(a, none, 0.5f);
        EXPECT_NE(kept.GetDataIfAny(), a.GetDataIfAny());
        EXPECT_EQ(Element(kept.GetDataIfAny(), 1), Vector3(2, 2, 2));
    }
    { // a without data at t = 1: b's block, shared.
        // With nothing to blend from and the full weight on b, no new block is needed, so the
        // pointers are equal.
        const PositionSample taken = Lerp(none, b, 1.0f);
        EXPECT_EQ(taken.GetDataIfAny(), b.GetDataIfAny());
    }
    { // Curves answer P0; a keyframed normal track's curve result is unique and renormalised.
        // The first argument is P0, and its block comes back shared. Whoever changes a curve
        // result in place therefore has to make it unique first, or it would write into a key.
        EXPECT_EQ(CatmullRomValue(a, 0, b, 0, b, 0, b, 0, 0.5f).GetDataIfAny(), a.GetDataIfAny());
        KeyframedValue<NormalSample> track;
        track.AddSample(0.0f, WithElements<NormalSample>({{0, 0, 2}}), eTangentFlat);
        track.AddSample(1.0f, WithElements<NormalSample>({{0, 2, 0}}), eTangentFlat);
        ComputedValue<NormalSample> out;
        const float weight = 1.0f;
        // The curve yields the right key, (0, 2, 0), which is normalised to (0, 1, 0). The stored
        // key must still read (0, 2, 0) afterwards, so the result needs a block of its own before
        // normalising.
        track.ComputeValue(&out, nullptr, 0.5f, &weight);
        ASSERT_TRUE(out.mValue.HasData());
        EXPECT_NE(out.mValue.GetDataIfAny(), track.mSamples[1].mValue.GetDataIfAny());
        EXPECT_EQ(Element(out.mValue.GetDataIfAny(), 0), Vector3(0, 1, 0));  // P0 = the right key (flat)
        EXPECT_EQ(Element(track.mSamples[1].mValue.GetDataIfAny(), 0), Vector3(0, 2, 0));
    }
}
