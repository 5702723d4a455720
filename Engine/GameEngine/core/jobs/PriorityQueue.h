#pragma once
// An intrusive priority queue: a pairing heap of objects that carry their own links
// (PriorityQueueNode), so queueing never allocates and cannot fail. `Compare(a, b)` is true
// when a must come out before b; items that compare equal come out in no particular order.
// Every operation is O(1) except Pop and Remove, which are O(log n) amortised. Not
// synchronised: the owner serialises every call.
//
//     class Task : public PriorityQueueNode<Task> { ... };
//     PriorityQueue<Task, CompareTask> queue;
#include <cstddef>

template <class T>
class PriorityQueueNode {
public:
    // Whether the item is in a queue now.
    bool IsQueued() const { return mpQueue != nullptr; }
    // The queue that holds the item, or null.
    const void* GetQueue() const { return mpQueue; }

private:
    template <class, class>
    friend class PriorityQueue;

    T* mpHeapChild = nullptr;  // first child
    T* mpHeapNext = nullptr;   // next sibling
    T* mpHeapPrev = nullptr;   // previous sibling, or the parent of a first child
    const void* mpQueue = nullptr;
};

template <class T, class Compare>
class PriorityQueue {
public:
    PriorityQueue() = default;
    PriorityQueue(const PriorityQueue&) = delete;
    PriorityQueue& operator=(const PriorityQueue&) = delete;

    bool IsEmpty() const { return mpRoot == nullptr; }
    size_t GetCount() const { return mCount; }
    // The item that comes out next, or null when the queue is empty.
    T* Top() const { return mpRoot; }
    bool Contains(const T* item) const { return Node(item)->mpQueue == this; }

    // Adds an item that is in no queue.
    void Push(T* item) {
        PriorityQueueNode<T>* node = Node(item);
        node->mpHeapChild = node->mpHeapNext = node->mpHeapPrev = nullptr;
        node->mpQueue = this;
        mpRoot = mpRoot == nullptr ? item : Meld(mpRoot, item);
        ++mCount;
    }

    // Takes out and returns the top item; null when the queue is empty.
    T* Pop() {
        T* top = mpRoot;
        if (top == nullptr)
            return nullptr;
        mpRoot = MergePairs(Node(top)->mpHeapChild);
        Forget(top);
        return top;
    }

    // Takes out an item of this queue, wherever it is.
    void Remove(T* item) {
        if (item == mpRoot) {
            Pop();
            return;
        }
        Detach(item);
        T* children = MergePairs(Node(item)->mpHeapChild);
        if (children != nullptr)
            mpRoot = Meld(mpRoot, children);
        Forget(item);
    }

    // Moves an item of this queue forward after its key has become better (or stayed equal).
    void Improve(T* item) {
        if (item == mpRoot)
            return;
        Detach(item);
        mpRoot = Meld(mpRoot, item);
    }

private:
    static PriorityQueueNode<T>* Node(T* item) { return static_cast<PriorityQueueNode<T>*>(item); }
    static const PriorityQueueNode<T>* Node(const T* item) { return static_cast<const PriorityQueueNode<T>*>(item); }

    // Joins two roots; the better becomes the parent of the other.
    static T* Meld(T* a, T* b) {
        if (Compare()(b, a)) {
            T* swap = a;
            a = b;
            b = swap;
        }
        PriorityQueueNode<T>* parent = Node(a);
        PriorityQueueNode<T>* child = Node(b);
        child->mpHeapPrev = a;
        child->mpHeapNext = parent->mpHeapChild;
        if (parent->mpHeapChild != nullptr)
            Node(parent->mpHeapChild)->mpHeapPrev = b;
        parent->mpHeapChild = b;
        return a;
    }

    // Melds a list of siblings into one root: pairs from the left, then the pairs from the
    // right (the two passes that give the heap its amortised bound).
    static T* MergePairs(T* first) {
        T* pairs = nullptr;  // melded pairs, the last one first
        while (first != nullptr) {
            T* a = first;
            T* b = Node(a)->mpHeapNext;
            first = b != nullptr ? Node(b)->mpHeapNext : nullptr;
            MakeRoot(a);
            T* merged = a;
            if (b != nullptr) {
                MakeRoot(b);
                merged = Meld(a, b);
            }
            Node(merged)->mpHeapNext = pairs;
            pairs = merged;
        }
        if (pairs == nullptr)
            return nullptr;
        T* result = pairs;
        pairs = Node(pairs)->mpHeapNext;
        Node(result)->mpHeapNext = nullptr;
        while (pairs != nullptr) {
            T* next = Node(pairs)->mpHeapNext;
            Node(pairs)->mpHeapNext = nullptr;
            result = Meld(result, pairs);
            pairs = next;
        }
        return result;
    }

    static void MakeRoot(T* item) {
        Node(item)->mpHeapNext = nullptr;
        Node(item)->mpHeapPrev = nullptr;
    }

    // Unlinks a non-root item, with its subtree, from its parent or siblings.
    static void Detach(T* item) {
        PriorityQueueNode<T>* node = Node(item);
        PriorityQueueNode<T>* prev = Node(node->mpHeapPrev);
        if (prev->mpHeapChild == item)
            prev->mpHeapChild = node->mpHeapNext;
        else
            prev->mpHeapNext = node->mpHeapNext;
        if (node->mpHeapNext != nullptr)
            Node(node->mpHeapNext)->mpHeapPrev = node->mpHeapPrev;
        node->mpHeapNext = nullptr;
        node->mpHeapPrev = nullptr;
    }

    void Forget(T* item) {
        PriorityQueueNode<T>* node = Node(item);
        node->mpHeapChild = node->mpHeapNext = node->mpHeapPrev = nullptr;
        node->mpQueue = nullptr;
        --mCount;
        if (mpRoot != nullptr)
            Node(mpRoot)->mpHeapPrev = nullptr;
    }

    T* mpRoot = nullptr;
    size_t mCount = 0;
};
