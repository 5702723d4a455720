#pragma once
// Vertex animation data: a key of a vertex-animation track holds the position (or normal) of
// every vertex of a mesh. The value type K3VertexBufferSample<D, K3HeapAllocator> is one
// counted reference to a shared block of elements of three floats (K3VertexSampleDataBase);
// copies share the block, and a writer first makes it its own (copy on write).
//
// Each block remembers the allocator of its buffer: K3HeapAllocator for blocks that outlive
// an evaluation, K3FastTempAllocator (the calling thread's scratch, never freed one by one)
// for the temporaries of the mixers. Resizing uses the block's own allocator.
//
// When the thread's scratch cannot supply a temporary buffer, the block takes it from the
// heap instead and remembers that allocator, so nothing is lost and nothing leaks.
//
// The element operations read every element as three floats: a block's element size is
// always 12. Reference counts are atomic; a block's contents are written only by its sole
// holder.
#include <atomic>
#include <cstdint>
#include <new>

#include "animation/values/interface/ValueInterpolation.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"

class IK3Allocator {
public:
    virtual ~IK3Allocator() = default;
    // `bytes` bytes, or null when none can be had.
    virtual void* Alloc(int32_t bytes) = 0;
    virtual void Free(void* block) = 0;
};

// Buffers on the engine heap.
class K3HeapAllocator final : public IK3Allocator {
public:
    static K3HeapAllocator sInstance;
    void* Alloc(int32_t bytes) override;
    void Free(void* block) override;
};

// Buffers from the calling thread's scratch block (alignment 4); Free does nothing, the
// scratch mark of the caller releases them.
class K3FastTempAllocator final : public IK3Allocator {
public:
    static K3FastTempAllocator sInstance;
    void* Alloc(int32_t bytes) override;
    void Free(void*) override {}
};

// One block of vertex elements, from the 32-byte size-class pool.
class K3VertexSampleDataBase {
public:
    static constexpr int32_t kElementSize = 12;

    // A new empty block of kind D (no references yet) whose buffers come from `allocator`;
    // null when the pool gives no block.
    template <class D>
    static D* Create(IK3Allocator* allocator) {
        void* block = AllocBlock();
        if (block == nullptr)
            return nullptr;
        D* data = new (block) D();
        data->mpAllocator = allocator;
        return data;
    }
    // A new block (no references yet) with a copy of `source`'s elements in a buffer from
    // `allocator`; null when the block or its buffer cannot be had.
    template <class D>
    static D* CreateCopy(IK3Allocator* allocator, const D& source) {
        D* data = Create<D>(allocator);
        if (data != nullptr && !data->CopyElementsFrom(source)) {
            FreeBlock(data);
            return nullptr;
        }
        return data;
    }

    int32_t GetNumVerts() const { return mNumVerts; }
    int32_t GetVertSize() const { return mVertSize; }
    IK3Allocator* GetAllocator() const { return mpAllocator; }
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }
    // The three floats of element `index` (below the count).
    float* GetElement(int32_t index) { return mpData + 3 * index; }
    const float* GetElement(int32_t index) const { return mpData + 3 * index; }

    // Whether the buffer lives in the thread's scratch.
    bool IsTemporary() const { return mpAllocator == &K3FastTempAllocator::sInstance; }

    // Sets the element count: a new zeroed buffer keeps the first elements; nothing happens
    // when the count does not change. False, unchanged, for a negative count or when no
    // buffer can be had (a temporary block falls back to the heap first).
    bool Resize(int32_t count);
    // this[k] += w source[k] for each of source's elements, growing this block first when it
    // is shorter; later elements stay.
    void AddScaled(const K3VertexSampleDataBase& source, float w);
    // this[k] += (source[k] - this[k]) t likewise (t not clamped).
    void Lerp(const K3VertexSampleDataBase& source, float t);
    // Each element divided by its length, unless its squared length is below 1e-20.
    void Normalize();

    friend void PtrModifyRefCount(K3VertexSampleDataBase* block, int delta);
    friend class K3VertexSampleDataMeta;  // the description reads and writes the counts

protected:
    K3VertexSampleDataBase() = default;
    ~K3VertexSampleDataBase() = default;

private:
    static void* AllocBlock();
    // Frees the buffer through the block's allocator and returns the block to its pool.
    static void FreeBlock(K3VertexSampleDataBase* block);
    // Takes a buffer for `source`'s elements and copies them; false when none can be had.
    bool CopyElementsFrom(const K3VertexSampleDataBase& source);
    // A buffer of `bytes` from the block's allocator; a temporary block whose scratch is full
    // switches to the heap (the old buffer, if any, is then freed by `pOldAllocator`).
    float* AllocBuffer(int32_t bytes, IK3Allocator** pOldAllocator);
    // Grows this block to at least `count` elements; false when it cannot.
    bool GrowTo(int32_t count) { return count <= mNumVerts || Resize(count); }

    IK3Allocator* mpAllocator = nullptr;
    std::atomic<int32_t> mRefCount{0};
    int32_t mNumVerts = 0;
    int32_t mVertSize = kElementSize;
    float* mpData = nullptr;
};

// The two kinds differ only in what is done with them: normals are renormalised after mixing.
class K3PositionSampleData : public K3VertexSampleDataBase {};
class K3NormalSampleData : public K3VertexSampleDataBase {};

// A vertex sample: one counted reference to a block of D, or none (an empty track's value).
template <class D, class A>
class K3VertexBufferSample {
public:
    K3VertexBufferSample() = default;

    bool HasData() const { return mpSampleData != nullptr; }
    D* GetDataIfAny() const { return mpSampleData.Get(); }
    // The block, giving the sample an empty heap block first when it has none. Null only
    // when no block can be had.
    D* GetData() {
        if (mpSampleData == nullptr)
            Assign(K3VertexSampleDataBase::Create<D>(&K3HeapAllocator::sInstance));
        return mpSampleData.Get();
    }
    // The block, held by this sample alone: an empty heap block when there is none, a heap
    // copy when it is shared. Null only when no memory can be had.
    D* MakeDataUnique() { return MakeUnique(&K3HeapAllocator::sInstance); }
    // The same with a temporary block in the thread's scratch.
    D* MakeTempDataUnique() { return MakeUnique(&K3FastTempAllocator::sInstance); }
    // Makes this sample's block its own and copies the source's elements into it (none when
    // the source has no data).
    void CopyData(const K3VertexBufferSample& source) {
        const D* from = source.GetDataIfAny();
        const int32_t count = from != nullptr ? from->GetNumVerts() : 0;
        D* to = MakeDataUnique();
        if (to == nullptr || !to->Resize(count))
            return;
        for (int32_t k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c)
                to->GetElement(k)[c] = from->GetElement(k)[c];
    }
    // Moves temporary data to the heap, so that the sample may outlive the scratch mark of
    // its evaluation; the sample is left without data when the heap refuses.
    void MakeHeapData() {
        if (mpSampleData != nullptr && mpSampleData->IsTemporary())
            Assign(K3VertexSampleDataBase::CreateCopy<D>(&K3HeapAllocator::sInstance, *mpSampleData));
    }
    void Release() { mpSampleData = nullptr; }

private:
    void Assign(D* block) { mpSampleData = block; }
    D* MakeUnique(IK3Allocator* allocator) {
        if (mpSampleData == nullptr)
            Assign(K3VertexSampleDataBase::Create<D>(allocator));
        else if (mpSampleData->GetRefCount() >= 2)
            Assign(K3VertexSampleDataBase::CreateCopy<D>(allocator, *mpSampleData));
        return mpSampleData.Get();
    }

    Ptr<D> mpSampleData;
};

KV_META_CLASS_NAME(K3VertexSampleDataBase)
KV_META_STRUCT_NAME(K3PositionSampleData)
KV_META_STRUCT_NAME(K3NormalSampleData)
KV_META_CLASS_NAME(K3HeapAllocator)
template <class D, class A>
struct MetaTypeName<K3VertexBufferSample<D, A>> {
    static constexpr auto kText = MetaNameTemplate("class K3VertexBufferSample", MetaTypeName<D>::kText, MetaTypeName<A>::kText);
};

// Vertex samples blend per element; their curves answer P0 (scaling keeps a sample, addition
// keeps the left one). A blend never writes the keys' own blocks, only a unique copy.
template <class D, class A>
struct ValueInterpolation<K3VertexBufferSample<D, A>> {
    using Sample = K3VertexBufferSample<D, A>;
    static Sample Lerp(const Sample& a, const Sample& b, float t) {
        Sample result(a);
        D* to = b.GetDataIfAny();
        if (t > 0.999999f && !result.HasData())
            return b;
        D* own = result.MakeDataUnique();
        if (to != nullptr && own != nullptr)
            own->Lerp(*to, t);
        return result;
    }
    class Curve {
    public:
        Curve(const Sample& p0, const Sample&, const Sample&, const Sample&) : mP0(p0) {}
        Sample Evaluate(float) const { return mP0; }

    private:
        Sample mP0;
    };
};

// A curve result of vertex samples is made unique; normals are renormalised.
template <class A>
void FinishCurveValue(K3VertexBufferSample<K3PositionSampleData, A>& value) {
    value.MakeDataUnique();
}
template <class A>
void FinishCurveValue(K3VertexBufferSample<K3NormalSampleData, A>& value) {
    if (K3NormalSampleData* data = value.MakeDataUnique())
        data->Normalize();
}
