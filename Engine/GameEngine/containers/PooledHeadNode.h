#pragma once
// The head (sentinel) node of the standard list or ordered tree inside a List, Map or Set, as
// the node pools count it. The standard library keeps its head inside the container object,
// but the pools' counters count one node per container more than it holds: a container takes
// one node-sized block from the pool of its node type before its first element and gives it
// back, after its nodes, when it is destroyed. So destroying a map of n elements returns n + 1
// nodes to its pool.
//
// The block is only counted, never used: the standard container links its own head. It is
// taken with the first element rather than at construction because nothing but the pools'
// own counters can tell the two apart, and the many containers built and destroyed empty (a
// command's map of values, a key's callbacks) then cost no trip to the pool.
#include <list>
#include <map>
#include <new>
#include <set>

#include "containers/StdAllocator.h"

// The node type that a standard tree of `Value` or list of `Value` allocates one at a time
// through StdAllocator, so that the head block comes from the same size-class pool.
#if defined(__GLIBCXX__)
template <class Value>
using StdTreeNode = std::_Rb_tree_node<Value>;
template <class Value>
using StdListNode = std::_List_node<Value>;
#else
// Another standard library: the shape its nodes have (links, colour flags, the value).
template <class Value>
struct StdTreeNode {
    void* mLinks[3];
    bool mFlags[2];
    Value mValue;
};
template <class Value>
struct StdListNode {
    void* mLinks[2];
    Value mValue;
};
#endif

template <class Node>
class PooledHeadNode {
public:
    PooledHeadNode() noexcept = default;
    // Every container object has a head of its own: a copy (or a moved-to container) takes
    // its own block with its first element, and assignment keeps each side's.
    PooledHeadNode(const PooledHeadNode&) noexcept {}
    PooledHeadNode& operator=(const PooledHeadNode&) noexcept { return *this; }
    ~PooledHeadNode() {
        if (mpBlock != nullptr)
            StdAllocator<Node>().deallocate(mpBlock, 1);
    }

    // Called before anything is put into the container: the head is held from then on.
    void Ensure() noexcept {
        if (mpBlock == nullptr)
            Take();
    }

private:
    // A pool that cannot give a block leaves the container without a counted head; the
    // container works all the same.
    void Take() noexcept {
        try {
            mpBlock = StdAllocator<Node>().allocate(1);
        } catch (const std::bad_alloc&) {
            mpBlock = nullptr;
        }
    }

    Node* mpBlock = nullptr;
};
