#pragma once
// Map<K,V,Cmp>: the engine's ordered associative array, a ContainerInterface joined to a
// standard ordered map whose nodes come from the size-class pools (StdAllocator). Engine code
// uses the standard map operations; the interface addresses entries by their position in key
// order and places values by key, ignoring positions.
#include <functional>
#include <map>
#include <new>
#include <type_traits>
#include <utility>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "containers/PooledHeadNode.h"
#include "containers/StdAllocator.h"
#include "core/console/ErrorMacros.h"
#include "core/base/MetaOperationHook.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

template <typename K, typename V, typename Cmp = std::less<K>>
class Map : public ContainerInterface {
public:
    using Tree = std::map<K, V, Cmp, StdAllocator<std::pair<const K, V>>>;
    using key_type = K;
    using mapped_type = V;
    using value_type = typename Tree::value_type;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    Map() = default;
    // Copies every pair; the callbacks and the script binding are not copied. The copy is
    // empty when its nodes cannot be allocated.
    Map(const Map& other) : ContainerInterface() { CopyPairs(other); }
    // Takes over the source's pairs; the source is left empty and usable with its own head.
    // The callbacks and the script binding stay with the source.
    Map(Map&& other) noexcept : ContainerInterface() { TakeTree(other.mTree); }
    // Replaces the pairs by copies of the source's (nothing for self-assignment); this map's
    // callbacks and binding stay. The map is empty when the nodes cannot be allocated.
    Map& operator=(const Map& other) {
        if (this != &other)
            CopyPairs(other);
        return *this;
    }
    // Frees this map's pairs and takes over the source's, leaving the source empty (nothing
    // for self-assignment); both keep their callbacks and binding.
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            mTree.clear();
            TakeTree(other.mTree);
        }
        return *this;
    }
    // The interface part first (script object, callbacks), then the pairs, then the head.
    ~Map() override {
        ReleaseInterfacePart();
        mTree.clear();
    }

    // ---- Engine-side operations (the standard ordered map's) -----------------------------
    iterator begin() { return mTree.begin(); }
    iterator end() { return mTree.end(); }
    const_iterator begin() const { return mTree.begin(); }
    const_iterator end() const { return mTree.end(); }
    size_t size() const { return mTree.size(); }
    bool empty() const { return mTree.empty(); }
    void clear() { mTree.clear(); }
    iterator find(const K& key) { return mTree.find(key); }
    const_iterator find(const K& key) const { return mTree.find(key); }
    iterator lower_bound(const K& key) { return mTree.lower_bound(key); }
    const_iterator lower_bound(const K& key) const { return mTree.lower_bound(key); }
    size_t count(const K& key) const { return mTree.count(key); }
    std::pair<iterator, bool> insert(const value_type& pair) {
        mHead.Ensure();
        return mTree.insert(pair);
    }
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        mHead.Ensure();
        return mTree.emplace(std::forward<Args>(args)...);
    }
    // Constant time, amortised, when the key goes just before `hint`.
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args) {
        mHead.Ensure();
        return mTree.emplace_hint(hint, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator position) { return mTree.erase(position); }
    size_t erase(const K& key) { return mTree.erase(key); }
    V& operator[](const K& key) {
        mHead.Ensure();
        return mTree[key];
    }
    // The value stored under `key`, or null when the key is absent.
    V* FindValue(const K& key) {
        auto found = mTree.lower_bound(key);
        return found != mTree.end() && !mTree.key_comp()(key, found->first) ? &found->second : nullptr;
    }
    // The tree itself, which its caller may fill: the head is taken first.
    Tree& GetTree() {
        mHead.Ensure();
        return mTree;
    }
    const Tree& GetTree() const { return mTree; }

    // ---- ContainerInterface --------------------------------------------------------------
    // The description of V.
    MetaClassDescription* GetElementMetaClassDescription() override { return GetElementTypeDescription<V>(); }
    int GetNumElements() const override { return static_cast<int>(mTree.size()); }
    // The key's text from K's ToString operation; empty for untyped pointer keys, for a key
    // type without text and for an index past the end.
    String GetElementName(int index) override {
        auto node = NodeAt(index);
        return node != mTree.end() ? KeyText(node->first) : String();
    }
    // The value at `index` (an index of 0 or less gives the first); null past the end.
    void* GetElement(int index) override {
        auto node = NodeAt(index);
        return node != mTree.end() ? static_cast<void*>(&node->second) : nullptr;
    }
    Iterator CreateIterator() override { return MakeNodeIterator(); }
    void ResetIterator(Iterator& iterator) override { iterator = MakeNodeIterator(); }
    bool IteratorAtEnd(const Iterator& iterator) override {
        return iterator.mpState == nullptr || Node(iterator) == mTree.end();
    }
    bool IteratorNext(Iterator& iterator) override {
        if (IteratorAtEnd(iterator))
            return false;
        iterator_type& node = Node(iterator);
        ++node;
        return node != mTree.end();
    }
    String IteratorGetElementName(const Iterator& iterator) override {
        return IteratorAtEnd(iterator) ? String() : KeyText(Node(iterator)->first);
    }
    void* IteratorGetElement(const Iterator& iterator) override {
        return IteratorAtEnd(iterator) ? nullptr : static_cast<void*>(&Node(iterator)->second);
    }
    void* IteratorGetKey(const Iterator& iterator) override {
        return IteratorAtEnd(iterator) ? nullptr : const_cast<K*>(&Node(iterator)->first);
    }
    bool IsKeyed() const override { return true; }
    void* GetKey(int index) override {
        auto node = NodeAt(index);
        return node != mTree.end() ? const_cast<K*>(&node->first) : nullptr;
    }
    MetaClassDescription* GetKeyMetaClassDescription() override { return GetElementTypeDescription<K>(); }
    // Erases the pair at `index`; a negative index or one past the end changes nothing.
    void RemoveElement(int index) override {
        if (index < 0)
            return;
        auto node = NodeAt(index);
        if (node != mTree.end())
            mTree.erase(node);
    }
    // SetElement, then the modification callbacks (so the notifying wrapper runs them twice).
    void InsertElement(int index, const void* key, const void* value, MetaClassDescription* valueType) override {
        SetElementAndNotify(index, key, value, valueType);
    }
    // Stores the value (or a default V) under `*key`, making the pair when absent; the index
    // is ignored. A null key (an element set by number alone) is refused with a console
    // message; a pair that cannot be allocated changes nothing.
    void SetElement(int index, const void* key, const void* value, MetaClassDescription*) override {
        KV_FAIL_COND_MSG(key == nullptr, "Map element %d set without a key", index);
        const K& typedKey = *static_cast<const K*>(key);
        mHead.Ensure();
        try {
            auto found = mTree.lower_bound(typedKey);
            if (found == mTree.end() || mTree.key_comp()(typedKey, found->first))
                found = mTree.emplace_hint(found, std::piecewise_construct, std::forward_as_tuple(typedKey),
                                           std::forward_as_tuple());
            if (value != nullptr)
                found->second = *static_cast<const V*>(value);
            else
                found->second = V();
        } catch (const std::bad_alloc&) {
        }
    }
    MetaClassDescription* GetMetaClassDescription() override { return GetHookedTypeDescription<Map>(); }

private:
    using iterator_type = typename Tree::iterator;

    static void FreeNodeState(void* state) { delete static_cast<iterator_type*>(state); }
    static iterator_type& Node(const Iterator& iterator) { return *static_cast<iterator_type*>(iterator.mpState); }
    Iterator MakeNodeIterator() {
        iterator_type* state = new iterator_type(mTree.begin());
        return state != nullptr ? Iterator(state, &FreeNodeState) : Iterator();
    }
    // Walks `index` steps from the first pair (0 for a negative index); end when it runs out.
    iterator_type NodeAt(int index) {
        iterator_type node = mTree.begin();
        for (int step = 0; step < index && node != mTree.end(); ++step)
            ++node;
        return node;
    }
    static String KeyText(const K& key) {
        String text;
        if constexpr (!std::is_same_v<K, void*>)
            MetaOperationHook::Run(eContainerOp_ToString, const_cast<K*>(&key), GetElementTypeDescription<K>(), nullptr, &text);
        return text;
    }
    void CopyPairs(const Map& other) {
        if (!other.mTree.empty())
            mHead.Ensure();
        try {
            mTree = other.mTree;
        } catch (const std::bad_alloc&) {
            mTree.clear();
        }
    }

    // Takes over `source`'s pairs (this tree is empty), and the head with them.
    void TakeTree(Tree& source) noexcept {
        if (!source.empty())
            mHead.Ensure();
        mTree.swap(source);
    }

    // Declared before the tree: given back after the pairs.
    PooledHeadNode<StdTreeNode<value_type>> mHead;
    Tree mTree;
};

// The key and comparator spellings of a map's name. A value type that declares
// `static constexpr bool kMapKeySpelledLong = true` is stored, in maps keyed by a 32-bit unsigned
// integer, under the key's original spelling "unsigned long".
template <typename K, typename V, typename Cmp>
struct MetaMapArgumentNames {
    static constexpr auto kKey = MetaTypeName<K>::kText;
    static constexpr auto kCompare = MetaTypeName<Cmp>::kText;
};
template <typename V>
    requires(V::kMapKeySpelledLong)
struct MetaMapArgumentNames<uint32_t, V, std::less<uint32_t>> {
    static constexpr auto kKey = MetaNameLiteral("unsigned long");
    static constexpr auto kCompare = MetaNameTemplate("struct std::less", MetaNameLiteral("unsigned long"));
};

// Named with its comparator: "class Map<class Symbol,int,struct std::less<class Symbol> >".
template <typename K, typename V, typename Cmp>
struct MetaTypeName<Map<K, V, Cmp>> {
    using Names = MetaMapArgumentNames<K, V, Cmp>;
    static constexpr auto kText = MetaNameTemplate("class Map", Names::kKey, MetaTypeName<V>::kText, Names::kCompare);
};
