/*
 * Puts the array that holds a keyframed value's samples through growth, removal, assignment,
 * copying and refusal, by direct calls and through type descriptions. One helper compares a sample
 * with the default for its type, and the other reads a handle's reference count to show who owns
 * what. Capacity and block address are checked beside the size, because the array keeps storage
 * beyond its live samples. The cases share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "animation/values/AnimatedValueDescriptions.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace {

template <class T>
using Samples = DCArray<KeyframedValueSample<T>>;

// The expected value is passed in because it differs by type, such as alpha 1 for Color or
// radius-like 1 in the first place of Polar, while the other four fields start alike.
template <class T>
void ExpectDefaultSample(const KeyframedValueSample<T>& sample, const T& value) {
    EXPECT_EQ(sample.mTime, 0.0f);
    EXPECT_EQ(sample.mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(sample.mbInterpolateToNextKey);
    EXPECT_EQ(sample.mTangentMode, eTangentUnknown);
    EXPECT_EQ(sample.mValue, value);
}

// A change of zero returns the count without altering it. The handle must have a record, since the
// pointer is used unchecked.
int32_t RefCount(const HandleBase& handle) {
    return handle.GetHandleObjectInfo()->ModifyRefCount(0);
}

}  // namespace

TEST(SampleArray, GrowsByTheLargerOfFourAndItsCapacity) {
    Samples<float> samples;
    // Capacity after each of 17 appends. A full array grows by max(4, capacity): 0 to 4, then 4 +
    // 4 = 8, 8 + 8 = 16 and 16 + 16 = 32 on the seventeenth.
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    for (int capacity : expected) {
        ASSERT_NE(samples.AddElement(), nullptr);
        EXPECT_EQ(samples.GetCapacity(), capacity);
    }
    // Cleared, the storage stays: the next append allocates nothing.
    const auto* block = samples.GetData();
    samples.ClearElements();
    ASSERT_NE(samples.AddElement(), nullptr);
    EXPECT_EQ(samples.GetData(), block);
    EXPECT_EQ(samples.GetCapacity(), 32);
    // Resize takes a change in capacity, not a new capacity: 0 leaves 32 standing, and -32 brings
    // it to 0 with a null data pointer.
    EXPECT_TRUE(samples.Resize(0));
    EXPECT_EQ(samples.GetCapacity(), 32);
    EXPECT_TRUE(samples.Resize(-32));
    EXPECT_EQ(samples.GetSize(), 0);
    EXPECT_EQ(samples.GetData(), nullptr);
}

TEST(SampleArray, DefaultSamplesPerType) {
    Samples<Color> colors;
    ExpectDefaultSample(*colors.AddElement(), Color(0, 0, 0, 1));
    Samples<Polar> polar;
    ExpectDefaultSample(*polar.AddElement(), Polar(1, 0, 0));
    Samples<Quaternion> rotations;
    ExpectDefaultSample(*rotations.AddElement(), Quaternion::kIdentity);
    // Set without a value: the default sample, an int sample holding 0.
    Samples<int> numbers;
    auto* sample = numbers.AddElement();
    // These fields are moved off their defaults first, so the reset below passes only if it really
    // writes them back.
    sample->mTime = 3.0f;
    sample->mValue = 9;
    sample->mTangentMode = eTangentFlat;
    numbers.SetElement(0, nullptr, nullptr, nullptr);
    ExpectDefaultSample(numbers[0], 0);
    // Through the sample's description, new and constructed samples are default samples too.
    MetaClassDescription* desc = GetTypeDescription<KeyframedValueSample<Quaternion>>();
    // The description hands out an untyped object, which goes back through the same description's
    // DeleteObject.
    auto* made = static_cast<KeyframedValueSample<Quaternion>*>(desc->CreateObject());
    ASSERT_NE(made, nullptr);
    ExpectDefaultSample(*made, Quaternion::kIdentity);
    desc->DeleteObject(made);
}

TEST(SampleArray, InsertRemoveAndIndexChecks) {
    Samples<float> samples;
    KeyframedValueSample<float> key;
    for (float time : {2.0f, 0.5f, 1.0f}) {  // kept in the order given: nothing sorts
        key.mTime = time;
        // Inserting at the current size appends. The sample is copied in, which is why one key can
        // be reused with a new time on each pass.
        samples.InsertElement(samples.GetSize(), nullptr, &key, nullptr);
    }
    ASSERT_EQ(samples.GetSize(), 3);
    EXPECT_EQ(samples[0].mTime, 2.0f);
    EXPECT_EQ(samples[1].mTime, 0.5f);
    key.mTime = 9.0f;
    // Inserting at 0 shifts the rest up: 2, 0.5, 1 becomes 9, 2, 0.5, 1.
    samples.InsertElement(0, nullptr, &key, nullptr);
    EXPECT_EQ(samples[0].mTime, 9.0f);
    EXPECT_EQ(samples[1].mTime, 2.0f);
    samples.RemoveElement(0);
    EXPECT_EQ(samples[0].mTime, 2.0f);
    EXPECT_EQ(samples[1].mTime, 0.5f);
    EXPECT_EQ(samples.GetSize(), 3);
    // The fourth sample filled the block of 4 exactly, and removing one does not shrink it.
    EXPECT_EQ(samples.GetCapacity(), 4);

    // Indices outside the samples change nothing and answer nothing.
    samples.InsertElement(-1, nullptr, &key, nullptr);
    samples.InsertElement(7, nullptr, &key, nullptr);
    samples.SetElement(-1, nullptr, &key, nullptr);
    // Index 3 equals the size here: an insert at that index would append, but a set has no sample
    // to replace.
    samples.SetElement(3, nullptr, &key, nullptr);
    samples.RemoveElement(-1);
    EXPECT_EQ(samples.GetSize(), 3);
    EXPECT_EQ(samples.GetElement(-1), nullptr);
    EXPECT_EQ(samples.GetElement(3), nullptr);
    samples.RemoveElement(99);  // past the end: the last one goes
    EXPECT_EQ(samples.GetSize(), 2);
    Samples<float> empty;
    // With no last sample to fall back on, removal leaves the size at 0 instead of taking it to
    // -1.
    empty.RemoveElement(0);
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(SampleArray, AssignmentKeepsOrRaisesTheCapacity) {
    Samples<float> source;
    source.AddElement()->mTime = 1.0f;
    source.AddElement()->mTime = 2.0f;
    ASSERT_EQ(source.GetCapacity(), 4);
    Samples<float> large;
    ASSERT_TRUE(large.Resize(8));
    const auto* block = large.GetData();
    // Two samples fit in the capacity of 8, so the target's own block is reused and its address
    // stays.
    large = source;
    EXPECT_EQ(large.GetCapacity(), 8);
    EXPECT_EQ(large.GetData(), block);
    EXPECT_EQ(large[1].mTime, 2.0f);
    Samples<float> small;
    // Room for 2 would hold both samples, yet assignment raises the capacity to the source's 4,
    // not just to its size.
    ASSERT_TRUE(small.Resize(2));
    small = source;
    EXPECT_EQ(small.GetCapacity(), 4);
    EXPECT_EQ(small.GetSize(), 2);
}

TEST(SampleArray, CopiesOfOwningValues) {
    const Handle<PropertySet> handle(new HandleObjectInfo(ResourceAddress("keys.prop"), GetTypeDescription<PropertySet>(), nullptr, true));
    KeyframedValue<Handle<PropertySet>> value;
    value.mMinVal = handle;
    value.mMaxVal = handle;
    value.AddSample(0.0f, handle, 0);
    value.AddSample(1.0f, handle, 0);
    // Counted once the source is complete, so the difference below belongs to the copy alone.
    const int32_t before = RefCount(handle);
    {
        KeyframedValue<Handle<PropertySet>> copy(value);
        EXPECT_EQ(RefCount(handle), before + 4);  // two samples, the minimum and the maximum
    }
    EXPECT_EQ(RefCount(handle), before);

    KeyframedValue<String> texts;
    texts.AddSample(0.0f, String("a text longer than fifteen characters"), 0);
    MetaClassDescription* desc = GetTypeDescription<KeyframedValue<String>>();
    auto* copy = static_cast<KeyframedValue<String>*>(desc->CreateObject());
    // The object is ended but its memory kept, because the copy constructor below builds a new one
    // in the same place.
    desc->DestroyObject(copy);
    desc->CopyConstructObject(copy, &texts);
    // Changing the copy and then reading the source shows that the text was duplicated, not
    // shared.
    copy->mSamples[0].mValue = String("changed");
    EXPECT_EQ(texts.mSamples[0].mValue, String("a text longer than fifteen characters"));
    // Deleted through its typed interface: the whole object goes.
    AnimatedValueInterface<String>* typed = copy;
    delete typed;
}

// Capacities whose storage would pass the allocation limit are refused before anything is
// allocated (the size is worked out in 64 bits), and the array keeps its samples.
TEST(SampleArray, CapacitiesAboveTheAllocationLimitRefused) {
    Samples<Transform> samples;
    samples.AddElement()->mTime = 1.0f;
    const auto* block = samples.GetData();
    // Added to the capacity of 4, the first delta gives exactly the largest 32-bit count and the
    // second passes it. The last needs more than 0x7FFFFFFF bytes even by itself, by at most one
    // sample.
    const int32_t deltas[] = {0x7FFFFFFF - 4, 0x7FFFFFFF, 200000000, 0x7FFFFFFF / static_cast<int32_t>(sizeof(KeyframedValueSample<Transform>)) + 1};
    for (int32_t delta : deltas) {
        SCOPED_TRACE(delta);
        EXPECT_FALSE(samples.Resize(delta));
        EXPECT_EQ(samples.GetCapacity(), 4);
        EXPECT_EQ(samples.GetData(), block);
        ASSERT_EQ(samples.GetSize(), 1);
        EXPECT_EQ(samples[0].mTime, 1.0f);
    }
    // An allocation the direct read asks for is refused the same way.
    EXPECT_FALSE(samples.AllocateElements(0x7FFFFFFF));
    EXPECT_EQ(samples.GetSize(), 1);
}
