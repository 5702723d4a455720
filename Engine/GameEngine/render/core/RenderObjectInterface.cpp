#include "render/core/RenderObjectInterface.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "scene/world/Scene.h"

namespace {

// The scene's scene-wide marks reach render objects through this handler.
void RoiMarkFromScene(RenderObjectInterface* object, uint32_t bits, int32_t kind) {
    object->SetDirty(bits, kind);
}

// Installed before main, in the file every render object's constructor lives in: no scene
// lists a render object without it.
const bool kRoiHandlerInstalled = (Scene::SetRenderObjectDirtyHandler(&RoiMarkFromScene), true);

}  // namespace

RenderObjectInterface::RenderObjectInterface(Scene* scene, uint32_t category, int32_t mode)
    : mpScene(scene), mRenderDirty(kAllDirtyBits), mRenderCategory(category | kCategoryVisible) {
    (void)kRoiHandlerInstalled;
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this, mode);
}

RenderObjectInterface::~RenderObjectInterface() {
    if (mpScene != nullptr)
        mpScene->RemoveRenderObject(this);
}

uint32_t RenderObjectInterface::SetDirty(uint32_t bits, int32_t kind) {
    const uint32_t already = mRenderDirty & bits;
    if (already != bits)
        mRenderDirty |= bits;
    if (kind != 0)
        ++mRenderParamChangeCount;
    if (kind != 0 && kind != 1)
        ++mRenderChangeCount;
    return already;
}

const MetaLifecycleTable RenderObjectInterface::kMetaLifecycle{
    []() -> void* { return nullptr; },
    [](void* pObj) { delete static_cast<RenderObjectInterface*>(pObj); },
    [](void*) {},
    [](void*, const void*) {},
    [](void* pObj) { static_cast<RenderObjectInterface*>(pObj)->~RenderObjectInterface(); },
    nullptr};

MetaClassDescription* MetaTypeDescriptor<RenderObjectInterface>::Get() {
    using T = RenderObjectInterface;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[5];
        desc->mpLifecycle = &RenderObjectInterface::kMetaLifecycle;
        MetaMemberList l(desc);
        l.Add(m[0], "mpScene", KV_META_OFFSET_OF(T, mpScene), GetTypeDescription<Ptr<PtrBase>>());
        l.Add(m[1], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<Symbol>());
        l.Add(m[2], "mRenderLayer", KV_META_OFFSET_OF(T, mRenderLayer), GetTypeDescription<int>());
        l.Add(m[3], "mRenderDirty", KV_META_OFFSET_OF(T, mRenderDirty), GetTypeDescription<uint32_t>());
        l.Add(m[4], "mRenderCategory", KV_META_OFFSET_OF(T, mRenderCategory), GetTypeDescription<uint32_t>());
    });
}
