#pragma once
// List<T>: the engine's doubly linked list, a ContainerInterface joined to a standard list
// whose nodes come from the size-class pools (StdAllocator). The interface addresses elements
// by their position from the front: a negative position selects the first element.
#include <list>
#include <new>
#include <utility>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "containers/PooledHeadNode.h"
#include "containers/StdAllocator.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

template <typename T>
class List : public ContainerInterface {
public:
    using Nodes = std::list<T, StdAllocator<T>>;
    using value_type = T;
    using iterator = typename Nodes::iterator;
    using const_iterator = typename Nodes::const_iterator;

    List() = default;
    // Copies every element in order; the callbacks and the script binding are not copied.
    // The copy is empty when its nodes cannot be allocated.
    List(const List& other) : ContainerInterface() { CopyElements(other); }
    // Takes over the source's elements; the source is left empty and usable with its own
    // head. The callbacks and the script binding stay with the source.
    List(List&& other) noexcept : ContainerInterface() {
        if (!other.mNodes.empty())
            mHead.Ensure();
        mNodes.swap(other.mNodes);
    }
    // Replaces the elements by copies of the source's (nothing for self-assignment); this
    // list's callbacks and binding stay. The list is empty when the nodes cannot be allocated.
    List& operator=(const List& other) {
        if (this != &other)
            CopyElements(other);
        return *this;
    }
    // The interface part first (script object, callbacks), then the nodes, then the head.
    ~List() override {
        ReleaseInterfacePart();
        mNodes.clear();
    }

    // ---- Engine-side operations (the standard list's) ------------------------------------
    iterator begin() { return mNodes.begin(); }
    iterator end() { return mNodes.end(); }
    const_iterator begin() const { return mNodes.begin(); }
    const_iterator end() const { return mNodes.end(); }
    size_t size() const { return mNodes.size(); }
    bool empty() const { return mNodes.empty(); }
    void clear() { mNodes.clear(); }
    T& front() { return mNodes.front(); }
    T& back() { return mNodes.back(); }
    void push_back(const T& value) {
        mHead.Ensure();
        mNodes.push_back(value);
    }
    void push_front(const T& value) {
        mHead.Ensure();
        mNodes.push_front(value);
    }
    void pop_back() { mNodes.pop_back(); }
    void pop_front() { mNodes.pop_front(); }
    iterator insert(const_iterator position, const T& value) {
        mHead.Ensure();
        return mNodes.insert(position, value);
    }
    iterator erase(const_iterator position) { return mNodes.erase(position); }
    void remove(const T& value) { mNodes.remove(value); }
    // The list itself, which its caller may fill: the head is taken first.
    Nodes& GetNodes() {
        mHead.Ensure();
        return mNodes;
    }
    const Nodes& GetNodes() const { return mNodes; }

    // ---- ContainerInterface (not keyed) --------------------------------------------------
    MetaClassDescription* GetElementMetaClassDescription() override { return GetElementTypeDescription<T>(); }
    int GetNumElements() const override { return static_cast<int>(mNodes.size()); }
    String GetElementName(int index) override { return String(index); }
    // The element at `index` (0 or less gives the first); null past the end.
    void* GetElement(int index) override {
        auto node = NodeAt(index);
        return node != mNodes.end() ? static_cast<void*>(&*node) : nullptr;
    }
    Iterator CreateIterator() override { return MakeNodeIterator(); }
    void ResetIterator(Iterator& iterator) override { iterator = MakeNodeIterator(); }
    bool IteratorAtEnd(const Iterator& iterator) override {
        return iterator.mpState == nullptr || Node(iterator) == mNodes.end();
    }
    bool IteratorNext(Iterator& iterator) override {
        if (IteratorAtEnd(iterator))
            return false;
        iterator_type& node = Node(iterator);
        ++node;
        return node != mNodes.end();
    }
    // The position of the current node, counted from the front: the element count once the
    // iterator has passed the last node.
    String IteratorGetElementName(const Iterator& iterator) override {
        if (iterator.mpState == nullptr)
            return String();
        int position = 0;
        for (auto node = mNodes.begin(); node != Node(iterator); ++node)
            ++position;
        return String(position);
    }
    void* IteratorGetElement(const Iterator& iterator) override {
        return IteratorAtEnd(iterator) ? nullptr : static_cast<void*>(&*Node(iterator));
    }
    void* IteratorGetKey(const Iterator&) override { return nullptr; }
    // Removes the element at `index` (a negative index removes the first); an index past the
    // end changes nothing.
    void RemoveElement(int index) override {
        auto node = NodeAt(index);
        if (node != mNodes.end())
            mNodes.erase(node);
    }
    // Inserts the value (or a default T) before the element at `index`: a negative index
    // inserts at the front, one at or past the end appends. The key is ignored; a node that
    // cannot be allocated changes nothing.
    void InsertElement(int index, const void*, const void* value, MetaClassDescription*) override {
        InsertBefore(NodeAt(index), static_cast<const T*>(value));
    }
    // Replaces the element at `index` (a negative index: the first) by the value (or a
    // default T), at the same position: the old element and its node go first, then a new
    // node holding the copy takes the place (so an old handle lock is released before the new
    // one is taken). An index past the end changes nothing. The value being the replaced
    // element itself changes nothing either: it would be destroyed before it is copied. When
    // the new node cannot be allocated the element stays removed.
    void SetElement(int index, const void*, const void* value, MetaClassDescription*) override {
        auto node = NodeAt(index);
        if (node == mNodes.end())
            return;
        const T* source = static_cast<const T*>(value);
        if (source == &*node)
            return;
        InsertBefore(mNodes.erase(node), source);
    }
    MetaClassDescription* GetMetaClassDescription() override { return GetHookedTypeDescription<List>(); }

private:
    using iterator_type = typename Nodes::iterator;

    static void FreeNodeState(void* state) { delete static_cast<iterator_type*>(state); }
    static iterator_type& Node(const Iterator& iterator) { return *static_cast<iterator_type*>(iterator.mpState); }
    Iterator MakeNodeIterator() {
        iterator_type* state = new iterator_type(mNodes.begin());
        return state != nullptr ? Iterator(state, &FreeNodeState) : Iterator();
    }
    // Walks `index` steps from the first node (none for a negative index); end when it runs out.
    iterator_type NodeAt(int index) {
        iterator_type node = mNodes.begin();
        for (int step = 0; step < index && node != mNodes.end(); ++step)
            ++node;
        return node;
    }
    void InsertBefore(iterator_type position, const T* value) {
        mHead.Ensure();
        try {
            if (value != nullptr)
                mNodes.insert(position, *value);
            else
                mNodes.insert(position, T());
        } catch (const std::bad_alloc&) {
        }
    }
    void CopyElements(const List& other) {
        if (!other.mNodes.empty())
            mHead.Ensure();
        try {
            mNodes = other.mNodes;
        } catch (const std::bad_alloc&) {
            mNodes.clear();
        }
    }

    // Declared before the nodes: given back after them.
    PooledHeadNode<StdListNode<T>> mHead;
    Nodes mNodes;
};

// Named as stored data knows it: "class List<class Ptr<class PropertySet> >".
template <typename T>
struct MetaTypeName<List<T>> {
    static constexpr auto kText = MetaNameTemplate("class List", MetaTypeName<T>::kText);
};
