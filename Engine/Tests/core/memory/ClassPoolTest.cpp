/*
 * Checks that a class marked with KV_POOLED_CLASS gets its instances from a fixed-size pool set up
 * by a named row of a table. The row gives the counts and the heap id, while the class gives the
 * element size. Instances of a larger derived class go to the engine heap, and delete has to send
 * each one back to where it came from. Pools outlive a single test, so used bytes are mostly
 * compared with a value read at the start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "core/memory/ClassPool.h"
#include "core/memory/EngineHeap.h"

namespace class_pool_test {

namespace {

// The name picks the row with 512 initial elements, 256 per growth and heap -2, which the tests
// read back from the pool.
class PooledThing {
    KV_POOLED_CLASS(PooledThing, "WeakPointerSlot")
public:
    PooledThing() = default;
    // Must stay virtual: only then does a delete through the base pass the derived object's size
    // to operator delete, which has to tell pool elements from engine-heap blocks.
    virtual ~PooledThing() = default;
    int mValue = 7;
    double mOther = 0.0;
};

// Larger than its base's pool elements and without a pool of its own.
class BiggerThing : public PooledThing {
public:
    char mExtra[100] = {};
};

struct alignas(16) AlignedThing {
    KV_POOLED_CLASS(AlignedThing, "LightGroup")
public:
    float mVector[4] = {};
    // Brings the members to 20 bytes, which the alignment of 16 pads to a size of 32, so elements
    // laid end to end can all stay aligned.
    int mTail = 0;
};

}  // namespace

TEST(ClassPool, TableNamesEveryPool) {
    struct Case { const char* name; int32_t initial; int32_t grow; int32_t heapId; } cases[] = {
        {"Agent", 1024, 256, -3}, {"AnimationMixerBase", 2048, 512, -3},
        {"AnimationMixerValueInfo", 1024, 512, -2}, {"FunctionBase", 65536, 4096, -2},
        {"HandleObjectInfo", 12288, 1024, -2}, {"PropertySet::KeyCallbacks", 98304, 4096, -2},
        {"PropertySet::KeyInfo", 98304, 4096, -2}, {"LUAFunction", 512, 32, -2},
        {"LUAPropertyKeyCallback", 1024, 512, -2}, {"LightGroup", 64, 32, -2},
        {"LightInstance", 256, 64, -3}, {"NavCam", 64, 32, -2}, {"Node", 1024, 512, -3},
        {"PlaybackController", 1024, 512, -2}, {"PropertySet", 6144, 512, -2},
        {"RenderObject_Mesh", 256, 32, -2}, {"RenderTexture", 32, 32, -2},
        {"ScriptObject", 2048, 1024, -2},
        {"Selectable", 512, 128, -2}, {"WeakPointerSlot", 512, 256, -2},
    };
    // The loop below looks up only the names listed here, so a row added to the table alone is
    // caught by this count.
    EXPECT_EQ(std::size(kClassPools), std::size(cases));
    for (const Case& c : cases) {
        const ClassPoolDesc* desc = ClassPool::FindDesc(c.name);
        ASSERT_NE(desc, nullptr) << c.name;
        EXPECT_EQ(desc->mInitialCount, c.initial) << c.name;
        EXPECT_EQ(desc->mGrowCount, c.grow) << c.name;
        EXPECT_EQ(desc->mHeapId, c.heapId) << c.name;
    }
    EXPECT_EQ(ClassPool::FindDesc("Nothing"), nullptr);
    // A prefix of two real names, which shows that only a whole name matches.
    EXPECT_EQ(ClassPool::FindDesc("PropertySet::"), nullptr);
}

TEST(ClassPool, InstancesComeFromTheNamedPool) {
    FixedSizePool& pool = PooledThing::GetClassPool();
    EXPECT_EQ(pool.GetElementSize(), int32_t(sizeof(PooledThing)));
    EXPECT_EQ(pool.GetInitialCount(), 512);
    EXPECT_EQ(pool.GetGrowCount(), 256);
    EXPECT_EQ(pool.GetHeapId(), -2);
    const uint64_t used = pool.GetUsedBytes();
    PooledThing* thing = new PooledThing;
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->mValue, 7);
    EXPECT_EQ(pool.GetUsedBytes(), used + sizeof(PooledThing));
    delete thing;
    EXPECT_EQ(pool.GetUsedBytes(), used);
    // The nothrow form must draw on the same pool as the plain one.
    PooledThing* again = new (std::nothrow) PooledThing;
    EXPECT_EQ(again, thing);  // last freed, first reused
    delete again;
    { // Placement new still builds in the caller's memory.
        alignas(PooledThing) unsigned char storage[sizeof(PooledThing)];
        // An operator new declared in a class hides the global placement form, so the class needs
        // its own for this line to compile.
        PooledThing* placed = new (storage) PooledThing;
        EXPECT_EQ(static_cast<void*>(placed), storage);
        // The memory belongs to the local array, so only the destructor is run. A delete would
        // hand the pool an address it does not own.
        placed->~PooledThing();
        EXPECT_EQ(pool.GetUsedBytes(), used);
    }
}

TEST(ClassPool, LargerDerivedInstancesUseTheEngineHeap) {
    FixedSizePool& pool = PooledThing::GetClassPool();
    const uint64_t used = pool.GetUsedBytes();
    const uint64_t engineBefore = EngineHeap::GetBytesInUse();
    // The inherited operator new receives sizeof(BiggerThing), which does not fit an element, so
    // the pool's count stays put.
    PooledThing* bigger = new BiggerThing;
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(pool.GetUsedBytes(), used);
    EXPECT_EQ(EngineHeap::GetBlockSize(bigger), int64_t(sizeof(BiggerThing)));
    delete bigger;  // through the base: back to the engine heap
    EXPECT_EQ(EngineHeap::GetBytesInUse(), engineBefore);
}

TEST(ClassPool, ElementsKeepTheClassAlignment) {
    EXPECT_EQ(AlignedThing::GetClassPool().GetElementSize(), int32_t(sizeof(AlignedThing)));
    // All eight are live at once, so eight different elements are checked and not one reused eight
    // times.
    AlignedThing* things[8];
    for (AlignedThing*& thing : things) {
        thing = new AlignedThing;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(thing) % alignof(AlignedThing), 0u);
    }
    for (AlignedThing* thing : things)
        delete thing;
    EXPECT_EQ(AlignedThing::GetClassPool().GetUsedBytes(), 0u);
}

}  // namespace class_pool_test
