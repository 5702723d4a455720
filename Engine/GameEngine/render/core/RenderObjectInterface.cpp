/*
 * Keeps a render object's ties to its scene and its environment tile, along with the dirty bits
 * and change counters that tell others what changed. The scene pushes marks in through a handler
 * that ends in SetDirty, and the tile's property set reports visibility through a key callback
 * that edits the category mask. The category holds what the object is, the mask what is let
 * through at present, and readers take the AND of both. Destruction undoes the ties: the tile
 * callbacks first, then the counted flags and the scene listing.
 */
#include "render/core/RenderObjectInterface.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Scene.h"

namespace {

// The scene's scene-wide marks reach render objects through this handler.
void RoiMarkFromScene(RenderObjectInterface* object, uint32_t bits, int32_t kind) {
    object->SetDirty(bits, kind);
}

// Installed before main, in the file every render object's constructor lives in: no scene
// lists a render object without it.
const bool kRoiHandlerInstalled = (Scene::SetRenderObjectDirtyHandler(&RoiMarkFromScene), true);

// The process-wide id counter: main thread only, so not locked.
uint32_t gRoiNextRenderObjectID = 1;

uint32_t RoiDrawRenderObjectID() {
    const uint32_t id = gRoiNextRenderObjectID;
    gRoiNextRenderObjectID = id + 1 == 0 ? 1 : id + 1;
    return id;
}

// Built on first use, so it does not depend on the order in which static objects are initialised.
const Symbol& RoiRuntimeVisibleKey() {
    static const Symbol sKey("Runtime: Visible");
    return sKey;
}

}  // namespace

RenderObjectInterface::RenderObjectInterface() : mRenderObjectID(RoiDrawRenderObjectID()) {}

RenderObjectInterface::RenderObjectInterface(Scene* scene, uint32_t category, int32_t mode)
    : mpScene(scene),
      mRenderObjectID(RoiDrawRenderObjectID()),
      mRenderDirty(kAllDirtyBits),
      mRenderCategory(category | kCategoryVisible) {
    (void)kRoiHandlerInstalled;
    // The derived part is not constructed yet, so a virtual call on the object during this listing
    // would reach the base versions.
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this, mode);
}

RenderObjectInterface::~RenderObjectInterface() {
    // Done ahead of the scene check because an object without a scene can still belong to a tile,
    // whose callbacks point at this object.
    DetachFromTile();
    if (mpScene == nullptr)
        return;
    // Takes this object's share out of the scene's counts; a flag that is not set was never added
    // and is skipped.
    for (int32_t index = 0; index < 2; ++index)
        if (HasCountedFlag(index))
            mpScene->AdjustRenderFlagCount(index, false);
    mpScene->SetAutoFocusObject(this, false);
    mpScene->RemoveRenderObject(this);
}

uint32_t RenderObjectInterface::GetNextRenderObjectID() {
    return gRoiNextRenderObjectID;
}

void RenderObjectInterface::SetNextRenderObjectID(uint32_t id) {
    gRoiNextRenderObjectID = id == 0 ? 1 : id;
}

bool RenderObjectInterface::AcceptsMaterialOverride(K3MaterialInstance* /*instance*/,
                                                    const Handle<PropertySet>& /*material*/) {
    return false;
}

MetaClassDescription* RenderObjectInterface::GetMetaClassDescription() const {
    return GetTypeDescription<RenderObjectInterface>();
}

RenderObject_Mesh* RenderObjectInterface::AsMesh() {
    if ((mRenderCategory & mRenderCategoryMask & kCategoryMesh) == 0)
        return nullptr;
    // The cast from void* adjusts no address, so the mesh bit may be set only on objects whose
    // GetObject gives a RenderObject_Mesh.
    return static_cast<RenderObject_Mesh*>(GetObject());
}

void RenderObjectInterface::SetCategoryFlag(uint32_t bits, bool on) {
    if (on)
        mRenderCategory |= bits;
    else
        mRenderCategory &= ~bits;
}

void RenderObjectInterface::SetCountedFlag(int32_t index, bool on) {
    if ((index != 0 && index != 1) || HasCountedFlag(index) == on)
        return;
    // Without a scene the flag still changes, but nothing is counted.
    if (mpScene != nullptr)
        mpScene->AdjustRenderFlagCount(index, on);
    if (on)
        mSceneCountedFlags |= 1u << index;
    else
        mSceneCountedFlags &= ~(1u << index);
}

void RenderObjectInterface::SetEnvironmentTile(EnvironmentTile* tile) {
    if (tile == mpEnvironmentTile)
        return;
    // The counters are raised directly and not through SetDirty, so a change of tile sets no dirty
    // bit.
    ++mRenderChangeCount;
    ++mRenderParamChangeCount;
    DetachFromTile();
    mpEnvironmentTile = tile;
    if (tile == nullptr) {
        // Undoes the bit a hidden tile may have cleared; DetachFromTile leaves the mask as it is.
        mRenderCategoryMask = 0xFFFFFFFFu;
        return;
    }
    PropertySet* props = tile->GetAgentProperties();
    if (props == nullptr)
        return;  // no set to follow: the object stays as visible as it was
    FunctionBase* callback = MakeTypedMethodCallback(this, &RenderObjectInterface::OnTileVisibleChanged);
    if (callback == nullptr || !props->AddKeyCallback(RoiRuntimeVisibleKey(), callback))
        return;
    // Until the callback runs, the mask still shows the former tile's visibility.
    props->FireAllKeyCallbacks(this);
}

void RenderObjectInterface::DetachFromTile() {
    if (mpEnvironmentTile == nullptr)
        return;
    if (PropertySet* props = mpEnvironmentTile->GetAgentProperties())
        props->RemoveCallbackFromKeys(this, Symbol());
    mpEnvironmentTile = nullptr;
}

void RenderObjectInterface::OnTileVisibleChanged(bool visible) {
    if (visible)
        mRenderCategoryMask |= kCategoryVisible;
    else
        mRenderCategoryMask &= ~kCategoryVisible;
}

uint32_t RenderObjectInterface::SetDirty(uint32_t bits, int32_t kind) {
    // With dirty bits 0x3, bits 0x6 and kind 1, the result is 0x2, the dirty bits become 0x7 and
    // only the parameter counter rises. The counters go up even when every bit was already set.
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
    &RenderObjectInterface::MetaResolveConcrete};

void RenderObjectInterface::MetaResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    // The incoming address must be that of the RenderObjectInterface part, which can differ from
    // the most derived object's. A null pointer leaves both outputs untouched.
    auto* object = static_cast<RenderObjectInterface*>(*ppObj);
    if (object == nullptr)
        return;
    *ppClassDesc = object->GetMetaClassDescription();
    *ppObj = object->GetObject();
}

MetaClassDescription* MetaTypeDescriptor<RenderObjectInterface>::Get() {
    using T = RenderObjectInterface;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static, so the records outlive this call; the array size must grow with each member
        // added below.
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
