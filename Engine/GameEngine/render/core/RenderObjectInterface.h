#pragma once
// The base of render objects: the scene drawing it, its name, layer, dirty bits and category.
// Described with mpScene (as the shared pointer type), mName, mRenderLayer (int32),
// mRenderDirty and mRenderCategory (uint32). Render objects are made by their owners: creating
// one through the description gives no object; deleting and destroying go through the virtual
// destructor.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/TypeDescription.h"

class Scene;

class RenderObjectInterface {
public:
    RenderObjectInterface() = default;
    virtual ~RenderObjectInterface() = default;
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    // The lifecycle of every render object's description: create gives no object, construct
    // and copy do nothing, delete and destroy go through the virtual destructor.
    static const MetaLifecycleTable kMetaLifecycle;

    Scene* mpScene = nullptr;
    Symbol mName;
    int32_t mRenderLayer = 0;
    uint32_t mRenderDirty = 0;
    uint32_t mRenderCategory = 0;
};

KV_META_CLASS_NAME(RenderObjectInterface)
KV_META_DECLARE_TYPE(RenderObjectInterface)
