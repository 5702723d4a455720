#pragma once
// Deque<T>: the engine's double-ended queue, a ContainerInterface joined to a standard deque
// whose storage comes from StdAllocator (one-element requests from the size-class pools, the
// element blocks and block map from the engine heap). The interface addresses elements by
// their position from the front and appends at the back.
#include <deque>
#include <new>
#include <utility>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "containers/StdAllocator.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

template <typename T>
class Deque : public ContainerInterface {
public:
    using Elements = std::deque<T, StdAllocator<T>>;
    using value_type = T;
    using iterator = typename Elements::iterator;
    using const_iterator = typename Elements::const_iterator;

    // An empty deque. The standard deque takes its first storage here; when even that cannot
    // be had, construction fails as the standard deque's does (std::bad_alloc).
    Deque() = default;
    // Copies every element in order; the callbacks and the script binding are not copied.
    // The copy is empty when its storage cannot be allocated.
    Deque(const Deque& other) : ContainerInterface() { CopyElements(other); }
    // Replaces the elements by copies of the source's (nothing for self-assignment); this
    // deque's callbacks and binding stay. Empty when the storage cannot be allocated.
    Deque& operator=(const Deque& other) {
        if (this != &other)
            CopyElements(other);
        return *this;
    }
    // The interface part first (script object, callbacks), then the elements and storage.
    ~Deque() override { ReleaseInterfacePart(); }

    // ---- Engine-side operations (the standard deque's) -----------------------------------
    iterator begin() { return mElements.begin(); }
    iterator end() { return mElements.end(); }
    const_iterator begin() const { return mElements.begin(); }
    const_iterator end() const { return mElements.end(); }
    size_t size() const { return mElements.size(); }
    bool empty() const { return mElements.empty(); }
    void clear() { mElements.clear(); }
    T& front() { return mElements.front(); }
    T& back() { return mElements.back(); }
    T& operator[](size_t index) { return mElements[index]; }
    void push_back(const T& value) { mElements.push_back(value); }
    void push_front(const T& value) { mElements.push_front(value); }
    void pop_back() { mElements.pop_back(); }
    void pop_front() { mElements.pop_front(); }
    iterator insert(const_iterator position, const T& value) { return mElements.insert(position, value); }
    iterator erase(const_iterator position) { return mElements.erase(position); }
    Elements& GetElements() { return mElements; }
    const Elements& GetElements() const { return mElements; }

    // ---- ContainerInterface (iteration and keys: the unkeyed index defaults) -------------
    MetaClassDescription* GetElementMetaClassDescription() override { return GetElementTypeDescription<T>(); }
    int GetNumElements() const override { return static_cast<int>(mElements.size()); }
    String GetElementName(int index) override { return String(index); }
    // The element at `index` (0 or less gives the first); null past the end.
    void* GetElement(int index) override {
        if (mElements.empty() || index >= GetNumElements())
            return nullptr;
        return &mElements[index > 0 ? static_cast<size_t>(index) : 0];
    }
    // Erases the element at `index`; a negative index or one past the end changes nothing.
    void RemoveElement(int index) override {
        if (index < 0 || index >= GetNumElements())
            return;
        mElements.erase(mElements.begin() + index);
    }
    // Appends the value (or a default T) at the back; index and key are ignored. Storage that
    // cannot be allocated changes nothing.
    void InsertElement(int, const void*, const void* value, MetaClassDescription*) override {
        try {
            if (value != nullptr)
                mElements.push_back(*static_cast<const T*>(value));
            else
                mElements.push_back(T());
        } catch (const std::bad_alloc&) {
        }
    }
    // Does nothing.
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}
    MetaClassDescription* GetMetaClassDescription() override { return GetHookedTypeDescription<Deque>(); }

private:
    void CopyElements(const Deque& other) {
        try {
            mElements = other.mElements;
        } catch (const std::bad_alloc&) {
            mElements.clear();
        }
    }

    Elements mElements;
};

// Named as stored data knows it: "class Deque<class DlgObjID>".
template <typename T>
struct MetaTypeName<Deque<T>> {
    static constexpr auto kText = MetaNameTemplate("class Deque", MetaTypeName<T>::kText);
};
