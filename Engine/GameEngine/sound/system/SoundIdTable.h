#pragma once
// The main thread's channels and plays by id: the frame walks them in id order, scripts and
// the schedulers find them by id. The ids sit in one sorted array (a find is a binary search
// over it; new ids, which only grow, are appended) beside the entries, which live in blocks
// and keep their address until they are erased. Erasing moves nothing but the array's tail.
// Iterators are positions in the array: an entry added while the frame walks the table does
// not leave one dangling. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace SoundSystemInternal::MainThread {

template <class T>
class SoundIdTable {
public:
    using value_type = std::pair<const int32_t, T>;

private:
    struct Entry {
        int32_t mId;
        std::optional<value_type>* mpNode;
    };

    template <bool Const>
    class Iterator {
    public:
        using Table = std::conditional_t<Const, const SoundIdTable, SoundIdTable>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = SoundIdTable::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        Iterator(Table* table, size_t index) : mpTable(table), mIndex(index) {}
        // The mutable iterator converts to the constant one.
        operator Iterator<true>() const { return Iterator<true>(mpTable, mIndex); }

        reference operator*() const { return **mpTable->mOrder[mIndex].mpNode; }
        pointer operator->() const { return &**mpTable->mOrder[mIndex].mpNode; }
        Iterator& operator++() {
            ++mIndex;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++mIndex;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.mIndex == b.mIndex; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.mIndex != b.mIndex; }
        size_t GetIndex() const { return mIndex; }

    private:
        Table* mpTable = nullptr;
        size_t mIndex = 0;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    SoundIdTable() = default;
    SoundIdTable(const SoundIdTable&) = delete;
    SoundIdTable& operator=(const SoundIdTable&) = delete;
    ~SoundIdTable() { clear(); }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, mOrder.size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, mOrder.size()); }
    bool empty() const { return mOrder.empty(); }
    size_t size() const { return mOrder.size(); }

    iterator find(int32_t id) { return iterator(this, Find(id)); }
    const_iterator find(int32_t id) const { return const_iterator(this, Find(id)); }
    size_t count(int32_t id) const { return Find(id) != mOrder.size() ? 1 : 0; }
    // The entry of `id` looked for from `from` on, for ids asked in rising order (a frame's
    // changed channels): a short walk instead of a search; a search when the walk overshoots
    // or goes far.
    iterator FindFrom(iterator from, int32_t id) {
        size_t index = std::min(from.GetIndex(), mOrder.size());
        for (int32_t steps = 0; steps < 8 && index < mOrder.size() && mOrder[index].mId < id; ++steps)
            ++index;
        if (index < mOrder.size() && mOrder[index].mId == id)
            return iterator(this, index);
        return find(id);
    }

    // The entry of `id`, made with `args` when there is none; whether it was made.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(int32_t id, Args&&... args) {
        const size_t at = LowerBound(id);
        if (at < mOrder.size() && mOrder[at].mId == id)
            return {iterator(this, at), false};
        std::optional<value_type>* node = TakeNode();
        node->emplace(std::piecewise_construct, std::forward_as_tuple(id),
                      std::forward_as_tuple(std::forward<Args>(args)...));
        mOrder.insert(mOrder.begin() + static_cast<std::ptrdiff_t>(at), Entry{id, node});
        return {iterator(this, at), true};
    }
    T& operator[](int32_t id) { return try_emplace(id).first->second; }

    iterator erase(iterator it) {
        // Out of the order first: what the entry's destructor does may look the table up.
        const size_t index = it.GetIndex();
        std::optional<value_type>* node = mOrder[index].mpNode;
        mOrder.erase(mOrder.begin() + static_cast<std::ptrdiff_t>(index));
        Release(node);
        return iterator(this, index);
    }
    size_t erase(int32_t id) {
        const size_t index = Find(id);
        if (index == mOrder.size())
            return 0;
        erase(iterator(this, index));
        return 1;
    }
    void clear() {
        while (!mOrder.empty())
            erase(iterator(this, mOrder.size() - 1));
    }
    // Counts the erasures: an entry found while the count stood still is there yet.
    uint64_t GetEraseCount() const { return mEraseCount; }

private:
    size_t LowerBound(int32_t id) const {
        // New ids are the highest: the common case needs no search.
        if (mOrder.empty() || mOrder.back().mId < id)
            return mOrder.size();
        return static_cast<size_t>(
            std::lower_bound(mOrder.begin(), mOrder.end(), id, [](const Entry& e, int32_t v) { return e.mId < v; }) -
            mOrder.begin());
    }
    size_t Find(int32_t id) const {
        const size_t at = LowerBound(id);
        return at < mOrder.size() && mOrder[at].mId == id ? at : mOrder.size();
    }
    std::optional<value_type>* TakeNode() {
        if (!mFree.empty()) {
            std::optional<value_type>* node = mFree.back();
            mFree.pop_back();
            return node;
        }
        return &mNodes.emplace_back();
    }
    void Release(std::optional<value_type>* node) {
        node->reset();
        mFree.push_back(node);
        ++mEraseCount;
    }

    std::vector<Entry> mOrder;                   // by id
    std::deque<std::optional<value_type>> mNodes;  // addresses that stay
    std::vector<std::optional<value_type>*> mFree;
    uint64_t mEraseCount = 0;
};

}  // namespace SoundSystemInternal::MainThread
