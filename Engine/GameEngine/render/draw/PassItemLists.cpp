/*
 * Links items into a pass's two singly linked lists and later issues them in key order. Pushing
 * touches only the list head and the count, so the issue order comes from the sort keys. Execution
 * copies the item pointers into a temporary block, sorts that block and hands the items to the
 * context one by one.
 */
#include "render/draw/PassItemLists.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "core/console/ConsoleBase.h"
#include "core/threads/ThreadScratch.h"
#include "render/draw/K3RenderInst.h"

namespace passitemlists {

// The item pointers of one list, in scratch memory or, when the block is too small, on the heap.
template <class Item>
class SortBlock {
public:
    // The mark is taken before the allocation, so the destructor can rewind the scratch memory to
    // where it stood on entry. Blocks on one thread must therefore end in reverse order of
    // creation.
    explicit SortBlock(int32_t count) : mMark(ThreadScratch::GetMark()) {
        mpItems = static_cast<Item**>(ThreadScratch::Alloc(uint64_t(count) * sizeof(Item*), alignof(Item*)));
        if (mpItems == nullptr && count > 0) {
            ConsolePrintf("Renderer: %d pass items do not fit the thread's scratch block; sorted on the heap\n", count);
            mpItems = new (std::nothrow) Item*[size_t(count)];
            mbHeap = true;
        }
    }
    ~SortBlock() {
        if (mbHeap)
            delete[] mpItems;
        ThreadScratch::SetMark(mMark);
    }
    // A copy would free the heap block twice.
    SortBlock(const SortBlock&) = delete;
    SortBlock& operator=(const SortBlock&) = delete;
    Item** Get() const { return mpItems; }

private:
    int32_t mMark;
    Item** mpItems = nullptr;
    bool mbHeap = false;
};

template <class Item>
int32_t Collect(Item* head, int32_t capacity, Item** pOut, bool skipEmptyDraws) {
    int32_t count = 0;
    // The capacity is the list's own count, which sized the block, so a longer chain cannot write
    // past its end.
    for (Item* item = head; item != nullptr && count < capacity; item = item->mpNext) {
        // Decided at compile time, because compute items have no primitive type to test.
        if constexpr (std::is_same_v<Item, K3RenderInst>)
            if (skipEmptyDraws && item->mPrimitiveType == 0)
                continue;
        pOut[count++] = item;
    }
    std::sort(pOut, pOut + count, [](const Item* a, const Item* b) { return a->mSortKey < b->mSortKey; });
    return count;
}

}  // namespace passitemlists

void PushDrawItem(PassItemLists* lists, K3RenderInst* item) {
    item->mpNext = lists->mpDrawItems;
    lists->mpDrawItems = item;
    ++lists->mDrawItemCount;
}

void PushComputeItem(PassItemLists* lists, K3ComputeInst* item) {
    item->mpNext = lists->mpComputeItems;
    lists->mpComputeItems = item;
    ++lists->mComputeItemCount;
}

void ExecutePassItems(const PassItemLists& lists, PassExecutionContext& context) {
    if (lists.mComputeItemCount > 0 && lists.mpComputeItems != nullptr) {
        passitemlists::SortBlock<K3ComputeInst> block(lists.mComputeItemCount);
        // Null means that neither scratch nor heap had room; the pass then skips these items.
        if (block.Get() != nullptr) {
            const int32_t count = passitemlists::Collect(lists.mpComputeItems, lists.mComputeItemCount, block.Get(), false);
            for (int32_t i = 0; i < count; ++i)
                context.Dispatch(*block.Get()[i]);
        }
    }
    if (lists.mDrawItemCount > 0 && lists.mpDrawItems != nullptr) {
        // The compute block has already gone out of scope here, so its scratch space can be used
        // again.
        passitemlists::SortBlock<K3RenderInst> block(lists.mDrawItemCount);
        if (block.Get() != nullptr) {
            const int32_t count = passitemlists::Collect(lists.mpDrawItems, lists.mDrawItemCount, block.Get(), true);
            for (int32_t i = 0; i < count; ++i)
                context.Draw(*block.Get()[i]);
        }
    }
}
