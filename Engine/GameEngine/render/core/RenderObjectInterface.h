#pragma once
// The base of everything a scene draws (meshes, text, movies, particle buckets): its place in
// its scene's render-object list, its name, layer, dirty bits, change counters and category.
//
// A render object built with a scene is listed in that scene (Scene::AddRenderObject with the
// insertion mode) and leaves the list when it is destroyed; one built without a scene is never
// listed. The scene reaches its objects only through the dirty-mark handler this class
// installs in it, since the scene sits below the renderer (Scene::SetRenderObjectDirtyHandler).
//
// Each object draws an id from a process-wide counter (1 first; after 0xFFFFFFFF comes 1, never
// 0). An object may belong to an environment tile: while it does, it follows the "Runtime:
// Visible" key of the tile's agent through bit 0x10000 of its category mask.
//
// The frame calls the virtual operations on every selected object in this order:
// PrepareToDraw, Update (first pass), the views are assigned, the scene's light set-up,
// CullViews, Update (second pass), Render. The base does nothing in any of them.
//
// Described with mpScene (as the shared pointer type), mName, mRenderLayer (int32),
// mRenderDirty and mRenderCategory (uint32). Render objects are made by their owners: creating
// one through the description gives no object; deleting and destroying go through the virtual
// destructor.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class EnvironmentTile;
class JobHandleList;
class K3MaterialInstance;
class LinearHeap;
class PropertySet;
class RenderFrame;
class RenderObject_Mesh;
class RenderView;
class Scene;
template <class T>
class Handle;

// The views the frame hands an object: chunks of four view pointers, newest chunk first; every
// chunk but the newest is full.
struct RenderObjectViewChunk {
    RenderView* mpViews[4] = {};
    RenderObjectViewChunk* mpNext = nullptr;  // the next older chunk
};
struct RenderObjectViewList {
    RenderObjectViewChunk* mpNewest = nullptr;
    int32_t mNewestCount = 0;

    // Calls `visit` with each view: the newest chunk's entries, then each older chunk's four.
    template <class Visit>
    void ForEach(Visit visit) const {
        int32_t count = mNewestCount;
        for (const RenderObjectViewChunk* chunk = mpNewest; chunk != nullptr; chunk = chunk->mpNext, count = 4)
            for (int32_t i = 0; i < count; ++i)
                visit(chunk->mpViews[i]);
    }
};

class RenderObjectInterface {
public:
    // All nine dirty bits: a new object prepares everything on its first frame.
    static constexpr uint32_t kAllDirtyBits = 0x1FF;
    // Category bits.
    static constexpr uint32_t kCategoryMesh = 0x1;
    static constexpr uint32_t kCategoryText = 0x2;
    static constexpr uint32_t kCategoryParticles = 0x4;
    static constexpr uint32_t kCategoryMovie = 0x8;
    static constexpr uint32_t kCategoryVisible = 0x10000;  // every constructor sets it
    static constexpr uint32_t kCategoryStatic = 0x20000;
    static constexpr uint32_t kCategoryDeformable = 0x40000;

    // An object that no scene lists.
    RenderObjectInterface();
    // Listed in `scene` (when not null) with the insertion `mode` (0 append, 1 before the
    // marker, 2 front); `category` is ORed with the visible bit.
    RenderObjectInterface(Scene* scene, uint32_t category, int32_t mode);
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    // ORs `bits` into the dirty bits. `kind` 0 counts no change, 1 a parameter change, any
    // other kind (2: a scene-wide change pushed by the scene) both changes. Returns the bits of
    // `bits` that were already set.
    uint32_t SetDirty(uint32_t bits, int32_t kind);
    void ClearDirty(uint32_t bits) { mRenderDirty &= ~bits; }
    void ClearAllDirty() { mRenderDirty = 0; }

    // Whether the object takes the override material `material` for every slot it draws with
    // `instance`. Only meshes may.
    virtual bool AcceptsMaterialOverride(K3MaterialInstance* instance, const Handle<PropertySet>& material);
    // The lights of the scene changed in a way the object must re-evaluate.
    virtual void InvalidateLighting() {}
    // Once per frame, before views are assigned.
    virtual void PrepareToDraw(RenderFrame* frame) { (void)frame; }
    // Narrows `pViewMask` (one bit per view of `views`) to the views that see the object.
    virtual void CullViews(const RenderObjectViewList& views, uint64_t* pViewMask) {
        (void)views;
        (void)pViewMask;
    }
    // Per-frame update, twice a frame (`secondPass` after culling); jobs it starts go into
    // `jobs` so that the frame waits for them.
    virtual void Update(JobHandleList* jobs, LinearHeap* heap, bool secondPass, bool hasViews) {
        (void)jobs;
        (void)heap;
        (void)secondPass;
        (void)hasViews;
    }
    // Submits the object's draws into the views of `views` that `viewMask` holds.
    virtual void Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
        (void)views;
        (void)viewMask;
        (void)drawContext;
    }
    // The description of the most derived class.
    virtual MetaClassDescription* GetMetaClassDescription() const;
    // The address of the most derived object.
    virtual void* GetObject() { return this; }

    // The owning mesh while the mesh bit is set in both the category and its mask.
    RenderObject_Mesh* AsMesh();
    // ORs `bits` into the category, or clears them.
    void SetCategoryFlag(uint32_t bits, bool on);
    // Flag 0 or 1 of the flags whose set state the scene counts; the same state changes
    // nothing, so each object moves the scene's count at most once.
    void SetCountedFlag(int32_t index, bool on);
    bool HasCountedFlag(int32_t index) const { return (mSceneCountedFlags & (1u << index)) != 0; }
    void SetRenderLayer(int32_t layer) { mRenderLayer = layer; }
    // Joins `tile` (null: none): both change counters rise, the callbacks on the old tile's
    // agent go, and the object follows "Runtime: Visible" of the new tile's agent at once.
    // Without a tile the object is visible. The same tile again changes nothing.
    void SetEnvironmentTile(EnvironmentTile* tile);
    // Leaves the tile, removing this object's callbacks from the tile agent's keys.
    void DetachFromTile();
    // Key callback of the tile agent's "Runtime: Visible".
    void OnTileVisibleChanged(bool visible);
    EnvironmentTile* GetEnvironmentTile() const { return mpEnvironmentTile; }
    bool IsCategoryVisible() const { return (mRenderCategory & mRenderCategoryMask & kCategoryVisible) != 0; }

    // The id the next render object takes; tests set it to try the wrap.
    static uint32_t GetNextRenderObjectID();
    static void SetNextRenderObjectID(uint32_t id);

    // The lifecycle of every render object's description: create gives no object, construct
    // and copy do nothing, delete and destroy go through the virtual destructor, and resolve
    // gives the most derived object with its description.
    static const MetaLifecycleTable kMetaLifecycle;
    // The resolve entry for a render-object part at `*ppObj`.
    static void MetaResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc);

    Scene* mpScene = nullptr;
    EnvironmentTile* mpEnvironmentTile = nullptr;  // not counted: the tile's node owns it
    Symbol mName;
    uint32_t mRenderObjectID = 0;
    int32_t mRenderLayer = 0;
    uint32_t mSceneCountedFlags = 0;
    uint32_t mRenderDirty = 0;
    uint32_t mRenderCategory = 0;
    uint32_t mRenderCategoryMask = 0xFFFFFFFFu;
    int32_t mRenderChangeCount = 0;
    int32_t mRenderParamChangeCount = 0;
};

KV_META_CLASS_NAME(RenderObjectInterface)
KV_META_DECLARE_TYPE(RenderObjectInterface)
