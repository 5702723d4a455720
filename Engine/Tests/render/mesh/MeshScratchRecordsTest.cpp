/*
 * Checks how temporary mesh records are borrowed from the thread's scratch block through
 * ScratchArray and ScratchBuffer, and handed back. A ScratchArray fills a buffer the caller owns,
 * sets its records to their defaults and releases the memory when it ends, so the buffer must
 * outlive the array. The tests follow this through the scratch mark, which has to return to its
 * earlier value after each release. Refused counts, a buffer already in use, the heap fallback and
 * nested rewind scopes are covered too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/threads/ThreadData.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "render/mesh/MeshScratchRecords.h"

namespace mesh_scratch_records_test {

namespace {

constexpr int64_t kBlockSize = 8192;

// Each test starts with a fresh scratch block whose bytes are all 0xAB, so that records
// left unwritten would show.
class MeshScratchRecords : public testing::Test {
protected:
    // The order matters: the registry comes before any use of the current thread's data, and an
    // existing block is dropped before the new one is made. The assertion on Create ends the
    // set-up before the fill could write through a missing block.
    void SetUp() override {
        ThreadRegistry::Initialize();
        ThreadScratch::Destroy();
        ASSERT_TRUE(ThreadScratch::Create(kBlockSize));
        std::memset(ThreadData::GetCurrent()->mScratch.mpBase, 0xAB, size_t(kBlockSize));
        // One byte taken first, so that each array must align its records itself.
        ThreadScratch::Alloc(1, 1);
    }
    void TearDown() override { ThreadScratch::Destroy(); }
};

bool IsZero(const uint64_t* words, int count) {
    for (int i = 0; i < count; ++i)
        if (words[i] != 0)
            return false;
    return true;
}

// The word counts match the sizes asserted below: 20 * 8 = 160, 5 * 8 = 40 and 4 * 8 = 32 bytes.
bool IsDefault(const MeshViewScratchRecord& record) { return IsZero(record.mWords, 20); }
bool IsDefault(const MeshLineViewScratchRecord& record) { return IsZero(record.mWords, 5); }
bool IsDefault(const MeshPassScratchRecord& record) { return IsZero(record.mWords, 4); }
// Not an all-zero record: unused payload offsets are -1, so merely clearing the memory would fail
// here.
bool IsDefault(const K3EffectParameterLayout& record) {
    for (int16_t offset : record.mPayloadOffsets)
        if (offset != -1)
            return false;
    return record.mEntryCount == 0 && record.mMaxAlignment == 0 && record.mHeaderWords == 0 &&
           record.mTotalWords == 0;
}

// Makes `count` records of one kind and checks where they lie, their defaults and their release.
template <class Record>
void CheckKind(int32_t count, uintptr_t alignment) {
    // The record size tells the kinds apart in failure messages, since every instantiation reports
    // the same lines.
    SCOPED_TRACE(sizeof(Record));
    const int32_t markBefore = ThreadScratch::GetMark();
    // Declared outside the inner block so that it can still be inspected after the array has
    // ended.
    ScratchBuffer buffer;
    {
        ScratchArray<Record> records(buffer, count);
        // A failed ASSERT leaves only this helper; the caller goes on to the next kind.
        ASSERT_EQ(records.GetCount(), count);
        ASSERT_EQ(records.GetData(), buffer.GetData());
        EXPECT_FALSE(buffer.IsFromHeap());
        EXPECT_EQ(buffer.GetSize(), int32_t(sizeof(Record)) * count);
        // The byte taken in SetUp makes this meaningful: without it, the first array could be
        // aligned by chance.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records.GetData()) % alignment, 0u);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(IsDefault(records[i])) << "record " << i;
    }
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(ThreadScratch::GetMark(), markBefore);
}

}  // namespace

TEST_F(MeshScratchRecords, EachKindTakesItsRecordsAtTheirDefaultsAndGivesThemBack) {
    EXPECT_EQ(sizeof(MeshViewScratchRecord), 160u);
    EXPECT_EQ(sizeof(MeshLineViewScratchRecord), 40u);
    EXPECT_EQ(sizeof(MeshPassScratchRecord), 32u);
    CheckKind<MeshViewScratchRecord>(3, 8);
    CheckKind<MeshLineViewScratchRecord>(5, 8);
    CheckKind<K3EffectParameterLayout>(4, 4);
    CheckKind<MeshPassScratchRecord>(1, 8);
}

TEST_F(MeshScratchRecords, BadCountsAndHeldBuffersGiveEmptyArrays) {
    const int32_t mark = ThreadScratch::GetMark();
    // The last count is 21474836; at 160 bytes a record that is 3435973760 bytes, beyond
    // INT32_MAX. It must be refused, not wrapped to a smaller size or passed to the heap.
    for (int32_t count : {0, -1, INT32_MAX / 100}) {
        SCOPED_TRACE(count);
        ScratchBuffer buffer;
        ScratchArray<MeshViewScratchRecord> records(buffer, count);
        EXPECT_EQ(records.GetData(), nullptr);
        EXPECT_EQ(records.GetCount(), 0);
        EXPECT_EQ(buffer.GetData(), nullptr);
        EXPECT_EQ(ThreadScratch::GetMark(), mark);
    }
    // A buffer in use is neither reused nor freed by the array.
    ScratchBuffer held;
    void* data = held.Allocate(16, 8);
    ASSERT_NE(data, nullptr);
    const int32_t heldMark = ThreadScratch::GetMark();
    {
        // Two records need just 64 bytes, so the refusal comes from the buffer being held and not
        // from a lack of room.
        ScratchArray<MeshPassScratchRecord> records(held, 2);
        EXPECT_EQ(records.GetData(), nullptr);
    }
    EXPECT_EQ(held.GetData(), data);
    EXPECT_EQ(ThreadScratch::GetMark(), heldMark);
}

TEST_F(MeshScratchRecords, AFullScratchBlockLendsFromTheHeap) {
    const int32_t mark = ThreadScratch::GetMark();
    ScratchBuffer buffer;
    {
        // 100 records of 160 bytes do not fit in the block.
        ScratchArray<MeshViewScratchRecord> records(buffer, 100);
        // 100 * 160 = 16000 bytes against a block of 8192. The caller still gets the full count,
        // and only IsFromHeap tells the difference.
        ASSERT_EQ(records.GetCount(), 100);
        EXPECT_TRUE(buffer.IsFromHeap());
        EXPECT_TRUE(IsDefault(records[0]));
        EXPECT_TRUE(IsDefault(records[99]));
        // The heap loan leaves the scratch mark where it was.
        EXPECT_EQ(ThreadScratch::GetMark(), mark);
    }
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST_F(MeshScratchRecords, TheStateRecordStartsWithUnitScalesAndNoIndex) {
    // Built directly, without a ScratchArray, so these defaults come from the type itself.
    const MeshPassStateRecord state;
    for (const MeshPassStateRecord::Entry& entry : state.mEntries) {
        EXPECT_EQ(entry.mWord, 0);
        EXPECT_EQ(entry.mValue, 0);
        EXPECT_EQ(entry.mScale, 1.0f);
    }
    EXPECT_EQ(state.mWord, 0);
    EXPECT_EQ(state.mValue, 0);
    EXPECT_EQ(state.mIndex, -1);
}

TEST_F(MeshScratchRecords, ATempHeapScopeRewindsToTheMarkItBeganAt) {
    const int32_t outerMark = ThreadScratch::GetMark();
    {
        ThreadTempHeapScope outer;
        ThreadScratch::Alloc(100, 8);
        // Taken after the 100-byte allocation: the inner scope must come back to here and not to
        // outerMark, or it would release memory the outer scope still holds.
        const int32_t innerMark = ThreadScratch::GetMark();
        {
            ThreadTempHeapScope inner;
            ThreadScratch::Alloc(200, 8);
            ScratchBuffer buffer;
            ScratchArray<MeshLineViewScratchRecord> records(buffer, 2);
            // The array ends before the scope: first its own rewind, then the scope's.
        }
        EXPECT_EQ(ThreadScratch::GetMark(), innerMark);
    }
    EXPECT_EQ(ThreadScratch::GetMark(), outerMark);
}

}  // namespace mesh_scratch_records_test
