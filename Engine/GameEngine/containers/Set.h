#pragma once
// Set<T,Cmp>: the engine's ordered set, a ContainerInterface joined to a standard ordered set
// whose nodes come from the size-class pools (StdAllocator). The interface addresses elements
// by their position in order; inserting places a value by its order and ignores positions.
#include <functional>
#include <new>
#include <set>
#include <utility>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "containers/PooledHeadNode.h"
#include "containers/StdAllocator.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

template <typename T, typename Cmp = std::less<T>>
class Set : public ContainerInterface {
public:
    using Tree = std::set<T, Cmp, StdAllocator<T>>;
    using value_type = T;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    Set() = default;
    // Copies every element; the callbacks and the script binding are not copied. The copy
    // is empty when its nodes cannot be allocated.
    Set(const Set& other) : ContainerInterface() { CopyElements(other); }
    // Takes over the source's elements; the source is left empty and usable with its own
    // head. The callbacks and the script binding stay with the source.
    Set(Set&& other) noexcept : ContainerInterface() {
        if (!other.mTree.empty())
            mHead.Ensure();
        mTree.swap(other.mTree);
    }
    // Replaces the elements by copies of the source's (nothing for self-assignment); this
    // set's callbacks and binding stay. The set is empty when the nodes cannot be allocated.
    Set& operator=(const Set& other) {
        if (this != &other)
            CopyElements(other);
        return *this;
    }
    // The interface part first (script object, callbacks), then the elements, then the head.
    ~Set() override {
        ReleaseInterfacePart();
        mTree.clear();
    }

    // ---- Engine-side operations (the standard ordered set's) -----------------------------
    iterator begin() const { return mTree.begin(); }
    iterator end() const { return mTree.end(); }
    size_t size() const { return mTree.size(); }
    bool empty() const { return mTree.empty(); }
    void clear() { mTree.clear(); }
    iterator find(const T& value) const { return mTree.find(value); }
    iterator lower_bound(const T& value) const { return mTree.lower_bound(value); }
    size_t count(const T& value) const { return mTree.count(value); }
    bool contains(const T& value) const { return mTree.find(value) != mTree.end(); }
    std::pair<iterator, bool> insert(const T& value) {
        mHead.Ensure();
        return mTree.insert(value);
    }
    iterator erase(const_iterator position) { return mTree.erase(position); }
    size_t erase(const T& value) { return mTree.erase(value); }
    // The tree itself, which its caller may fill: the head is taken first.
    Tree& GetTree() {
        mHead.Ensure();
        return mTree;
    }
    const Tree& GetTree() const { return mTree; }

    // ---- ContainerInterface (iteration and keys: the unkeyed index defaults) -------------
    MetaClassDescription* GetElementMetaClassDescription() override { return GetElementTypeDescription<T>(); }
    int GetNumElements() const override { return static_cast<int>(mTree.size()); }
    // The decimal index.
    String GetElementName(int index) override { return String(index); }
    // The element at `index` (an index of 0 or less gives the first); null past the end. The
    // element must not be changed in a way that moves it in the order.
    void* GetElement(int index) override {
        auto node = NodeAt(index);
        return node != mTree.end() ? const_cast<T*>(&*node) : nullptr;
    }
    // Erases the element at `index`; a negative index or one past the end changes nothing.
    void RemoveElement(int index) override {
        if (index < 0)
            return;
        auto node = NodeAt(index);
        if (node != mTree.end())
            mTree.erase(node);
    }
    // Inserts the value (or a default T); index and key are ignored. An element equal to one
    // present, or one that cannot be allocated, changes nothing.
    void InsertElement(int, const void*, const void* value, MetaClassDescription*) override {
        mHead.Ensure();
        try {
            if (value != nullptr)
                mTree.insert(*static_cast<const T*>(value));
            else
                mTree.insert(T());
        } catch (const std::bad_alloc&) {
        }
    }
    // Does nothing: a set's elements are not replaced in place.
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}
    MetaClassDescription* GetMetaClassDescription() override { return GetHookedTypeDescription<Set>(); }

private:
    iterator NodeAt(int index) const {
        iterator node = mTree.begin();
        for (int step = 0; step < index && node != mTree.end(); ++step)
            ++node;
        return node;
    }
    void CopyElements(const Set& other) {
        if (!other.mTree.empty())
            mHead.Ensure();
        try {
            mTree = other.mTree;
        } catch (const std::bad_alloc&) {
            mTree.clear();
        }
    }

    // Declared before the tree: given back after the elements.
    PooledHeadNode<StdTreeNode<T>> mHead;
    Tree mTree;
};

// Named with its comparator: "class Set<class Symbol,struct std::less<class Symbol> >".
template <typename T, typename Cmp>
struct MetaTypeName<Set<T, Cmp>> {
    static constexpr auto kText = MetaNameTemplate("class Set", MetaTypeName<T>::kText, MetaTypeName<Cmp>::kText);
};
