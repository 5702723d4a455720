#include "render/core/RenderObjectInterface.h"

#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PointerTypes.h"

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
