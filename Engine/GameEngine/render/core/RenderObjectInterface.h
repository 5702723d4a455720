#pragma once
// The base of everything a scene draws (meshes, text, movies, particle buckets): its place in
// its scene's render-object list, its name, layer, dirty bits, change counters and category.
//
// A render object built with a scene is listed in that scene (Scene::AddRenderObject with the
// insertion mode) and leaves the list when it is destroyed; one built without a scene is never
// listed. The scene reaches its objects only through the dirty-mark handler this class
// installs in it, since the scene sits below the renderer (Scene::SetRenderObjectDirtyHandler).
//
// Described with mpScene (as the shared pointer type), mName, mRenderLayer (int32),
// mRenderDirty and mRenderCategory (uint32). Render objects are made by their owners: creating
// one through the description gives no object; deleting and destroying go through the virtual
// destructor.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Scene;

class RenderObjectInterface {
public:
    // All nine dirty bits: a new object prepares everything on its first frame.
    static constexpr uint32_t kAllDirtyBits = 0x1FF;
    // Category bit of a visible object; every constructor sets it.
    static constexpr uint32_t kCategoryVisible = 0x10000;

    // An object that no scene lists.
    RenderObjectInterface() = default;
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

    // The lifecycle of every render object's description: create gives no object, construct
    // and copy do nothing, delete and destroy go through the virtual destructor.
    static const MetaLifecycleTable kMetaLifecycle;

    Scene* mpScene = nullptr;
    Symbol mName;
    int32_t mRenderLayer = 0;
    uint32_t mRenderDirty = 0;
    uint32_t mRenderCategory = 0;
    int32_t mRenderChangeCount = 0;
    int32_t mRenderParamChangeCount = 0;
};

KV_META_CLASS_NAME(RenderObjectInterface)
KV_META_DECLARE_TYPE(RenderObjectInterface)
