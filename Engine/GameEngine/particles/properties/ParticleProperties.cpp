/*
 * Keeps a set of particle property animations with their embedded chores, sample tables and
 * textures, and moves them to and from a meta stream. Reading first runs the default member
 * serialisation, and the flags and texture count it fills in decide which embedded objects follow;
 * a finish pass then visits the same objects in the same order. Textures are reference counted,
 * sample tables belong to one object, and chores live in handle records that RegisterChore makes
 * and FlushChores takes down. Clear joins these releases, and the destructor relies on it. The
 * type descriptors at the end connect the stream operations to the reflection system.
 */
#include "particles/properties/ParticleProperties.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "animation/chores/Chore.h"
#include "core/console/ErrorMacros.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/core/K3RenderResource.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceFinder.h"

namespace {

// Textures are render resources: the last holder hands them to the renderer for release.
std::shared_ptr<K3Texture> ParticlePropertiesHoldTexture(K3Texture* texture) {
    // A shared_ptr built with a deleter runs it even for a null pointer, so callers test for null
    // first and store an empty pointer instead. Each call starts a new count: a texture that a
    // shared_ptr already owns must not be passed in again.
    return std::shared_ptr<K3Texture>(texture, [](K3Texture* t) { K3RenderResource::Destroy(t); });
}

// Operation `id` of `type` (or its default) on `object`.
int ParticlePropertiesRun(int32_t id, void* object, MetaClassDescription* type, void* pUserData) {
    // The null argument is the member record: the operation runs on a whole object, not on a
    // member of another one.
    return Meta_RunOperation(id, object, type, nullptr, pUserData);
}

// The slots the stored texture count and flags select, in order: slot i for i below the
// count (at most four), when its bit, a mask rotated left once per slot, is set.
template <class Visit>
void ParticlePropertiesForEachTextureSlot(const ParticleProperties& properties, Visit visit) {
    // With a count of 3 and flags 0b101 the mask runs 1, 2, 4, so slots 0 and 2 are visited and
    // slot 1 is skipped. A zero or negative count visits nothing. Reading, writing and finishing
    // share this walk, which keeps their slot order the same.
    uint32_t mask = 1;
    const int32_t count = properties.mTextureCount < ParticleProperties::kTextureSlotCount
                              ? properties.mTextureCount
                              : ParticleProperties::kTextureSlotCount;
    for (int32_t slot = 0; slot < count; ++slot) {
        if ((uint32_t(properties.mTextureFlags.mFlags) & mask) != 0)
            visit(slot);
        mask = (mask << 1) | (mask >> 31);
    }
}

}  // namespace

// Chores that come along through the copied handles keep the names built from the source's
// address, so GetEmbeddedChoreName on the copy does not give the names of the chores it was copied
// with.
ParticleProperties::ParticleProperties(const ParticleProperties& other)
    : mName(other.mName),
      mAnimations(other.mAnimations),
      mTextureFlags(other.mTextureFlags),
      mTextureCount(other.mTextureCount),
      mbFlag(other.mbFlag) {
    for (int32_t i = 0; i < kTextureSlotCount; ++i)
        mpTextures[i] = other.mpTextures[i];
    // The element copies share the source's tables: give each its own.
    for (Animation& animation : mAnimations) {
        // Both objects free their tables, so a pointer left shared would be deleted twice. If the
        // allocation fails the pointer becomes null, not the source's table.
        if (animation.mpSamples != nullptr)
            animation.mpSamples = new (std::nothrow) ParticlePropertySamples(*animation.mpSamples);
    }
}

ParticleProperties::~ParticleProperties() {
    // This has to run before the members are destroyed: an Animation's destructor only forgets its
    // samples pointer, so the tables would otherwise leak.
    Clear();
}

// Pointers are set to null as the tables go, so a second call finds nothing to delete. The samples
// data flags are left as they are; Clear drops the whole animation list afterwards.
void ParticleProperties::ReleaseSamples() {
    for (Animation& animation : mAnimations) {
        ParticlePropertySamples* samples = animation.mpSamples;
        animation.mpSamples = nullptr;
        delete samples;
    }
}

void ParticleProperties::FlushChores() {
    // The cache can be gone by the time a resource is destroyed, so it is tested before use below;
    // the handles are cleared either way.
    HandleObjectCache* cache = HandleObjectCache::Get();
    MetaClassDescription* type = GetTypeDescription<Chore>();
    for (Animation& animation : mAnimations) {
        HandleObjectInfo* info = animation.mhChore.GetHandleObjectInfo();
        // The last holder (besides the cache's table) deletes the chore itself: the cache's
        // unload passes depend on frame stamps and may refuse, and a record outside the table
        // does not unload at all. A copy of this resource still holding it keeps it.
        const int32_t holders = info != nullptr && info->HasFlags(eHandleCached) ? 2 : 1;
        // A cached record held by the table and this animation alone counts 2, and an uncached one
        // held only here counts 1. A cached record with a count of 3 has another holder, so its
        // chore stays alive.
        if (info != nullptr && info->GetRefCount() == holders) {
            info->SetNonPurgable(false);
            if (void* chore = info->mpObject) {
                // The record gives up its pointer before the object is deleted, so other code
                // reaching the record never finds a freed chore.
                info->SetHandleObjectPointer(nullptr);
                type->DeleteObject(chore);
            }
        }
        // The flush needs a handle that still refers to the record, so it comes before the handle
        // is cleared.
        if (cache != nullptr)
            cache->FlushHandle(animation.mhChore);
        animation.mhChore.Clear();
    }
}

// Samples and chores are reached through the animation list, so the list is emptied last. The
// texture flags are reset to match the empty slots, while the name and the texture count keep
// their values.
void ParticleProperties::Clear() {
    ReleaseSamples();
    FlushChores();
    for (std::shared_ptr<K3Texture>& texture : mpTextures)
        texture.reset();
    mTextureFlags = Flags();
    mAnimations.Truncate(0);
}

int32_t ParticleProperties::FindAnimation(const Symbol& name) const {
    for (int32_t i = 0; i < mAnimations.GetSize(); ++i)
        if (mAnimations[i].mName == name)
            return i;
    return -1;
}

K3Texture* ParticleProperties::GetTexture(int32_t slot) const {
    // The pointer is borrowed: the slot keeps its share, and the caller must not destroy the
    // texture or pass it back to SetTexture. Neither the slot's flag nor mTextureCount is looked
    // at.
    return slot >= 0 && slot < kTextureSlotCount ? mpTextures[slot].get() : nullptr;
}

bool ParticleProperties::SetTexture(int32_t slot, K3Texture* texture) {
    if (slot < 0 || slot >= kTextureSlotCount) {
        K3RenderResource::Destroy(texture);
        return false;
    }
    // Replacing the pointer drops this object's share of the previous texture, which goes to the
    // renderer if no copy still holds it.
    mpTextures[slot] = texture != nullptr ? ParticlePropertiesHoldTexture(texture) : nullptr;
    // The flag follows the slot's content because serialisation goes by the flags: slot 2 sets or
    // clears bit 0x4. mTextureCount is not raised, so a slot at or beyond it is not stored.
    if (texture != nullptr)
        mTextureFlags.Set(1 << slot);
    else
        mTextureFlags.Clear(1 << slot);
    return true;
}

void ParticleProperties::SetSamples(int32_t index, ParticlePropertySamples* samples) {
    // Ownership passes to this method on every path, so a table for an index out of range is
    // deleted here.
    if (index < 0 || index >= mAnimations.GetSize()) {
        delete samples;
        return;
    }
    Animation& animation = mAnimations[index];
    // The old table goes first, so `samples` must not be the table this animation already holds.
    delete animation.mpSamples;
    animation.mpSamples = samples;
    if (samples != nullptr)
        animation.mDataFlags.Set(Animation::eDataFlag_Samples);
    else
        animation.mDataFlags.Clear(Animation::eDataFlag_Samples);
}

bool ParticleProperties::SetChore(int32_t index, Chore* chore) {
    if (index < 0 || index >= mAnimations.GetSize() || chore == nullptr) {
        delete chore;
        return false;
    }
    Animation& animation = mAnimations[index];
    // RegisterChore deletes the chore when it fails, so there is nothing to free here. The flag is
    // set only after success, and a failure leaves the animation's earlier handle and flag
    // unchanged.
    if (!RegisterChore(animation, chore))
        return false;
    animation.mDataFlags.Set(Animation::eDataFlag_Chore);
    return true;
}

String ParticleProperties::GetEmbeddedChoreName(const Symbol& animationName) const {
    // This object's address tells its chores from those of every other live resource, also
    // of one with the same name; a Symbol keeps only its value: the animation is named by
    // its decimal text.
    char owner[24];
    // A 64-bit address has at most 20 decimal digits, which fit the 24 characters with the
    // terminator. An object at 0x1000 and a Symbol whose text is 123 give "4096:123.chore".
    std::snprintf(owner, sizeof owner, "%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    String name = owner;
    name += ":";
    name += animationName.AsString();
    if (!name.GetExtension().EqualsNoCase("chore"))
        name += ".chore";
    return name;
}

// Takes ownership of the chore: it ends up in a handle record or is deleted before false is
// returned. The animation's data flag is left to the caller, since a read has it from the stream
// already.
bool ParticleProperties::RegisterChore(Animation& animation, Chore* chore) {
    MetaClassDescription* type = GetTypeDescription<Chore>();
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr) {
        KV_ERROR_MSG("No resource cache for the embedded chore of '%s'", mName.c_str());
        type->DeleteObject(chore);
        return false;
    }
    const String name = GetEmbeddedChoreName(animation.mName);
    // The chore gets its name before a record is made, so the object and its record carry the same
    // one, also when the record is detached.
    chore->mName = name;
    const Symbol symbol(name);
    // A name that game data or another record holds already is never taken over: the chore
    // then lives in a record of its own that no lookup finds.
    const bool taken = cache->FindHandle(ResourceAddress(symbol, ResourceAddress::eScheme_Cache)).GetHandleObjectInfo() != nullptr ||
                       cache->FindHandle(ResourceAddress(symbol, ResourceAddress::eScheme_Locator)).GetHandleObjectInfo() != nullptr ||
                       ResourceFinder::Exists(symbol);
    HandleBase handle;
    if (taken) {
        KV_ERROR_MSG("The embedded chore '%s' is named like another resource: it is kept out of the cache", name.c_str());
        handle = cache->CreateDetachedHandle(symbol, chore, type, true);
    } else {
        handle = cache->SetCachedObject(ResourceAddress(symbol, ResourceAddress::eScheme_Cache), chore, type);
    }
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr) {
        KV_ERROR_MSG("No record for the embedded chore '%s'", name.c_str());
        type->DeleteObject(chore);
        return false;
    }
    // An embedded chore is stored inside its owner, so a purged one could not be loaded again by
    // its name. FlushChores lifts the mark when the last holder lets go.
    info->SetNonPurgable(true);
    // The earlier handle is given up only once the new record exists.
    animation.mhChore.Clear();
    animation.mhChore = Handle<Chore>(handle);
    return true;
}

int ParticleProperties::MetaOperation_SetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // A null name changes nothing and still succeeds. Embedded chores need no renaming, as their
    // names depend on the object's address and not on mName.
    if (pUserData != nullptr)
        static_cast<ParticleProperties*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

int ParticleProperties::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData) {
    auto* properties = static_cast<ParticleProperties*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const bool reading = stream->IsReading();
    // The members come first because a read needs their data flags, texture flags and count to
    // know which objects follow. If this step fails those values cannot be relied on, so nothing
    // more is processed.
    int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // The slot walk stops at four, so with a stored count of 6 any textures of slots 4 and 5 would
    // stay unread in the stream.
    if (reading && properties->mTextureCount > kTextureSlotCount) {
        KV_ERROR_MSG("The particle properties '%s' store %d texture slots; there are %d", properties->mName.c_str(),
                     properties->mTextureCount, kTextureSlotCount);
        return eMetaOp_Fail;
    }
    MetaClassDescription* choreType = GetTypeDescription<Chore>();
    MetaClassDescription* samplesType = GetTypeDescription<ParticlePropertySamples>();
    // From here on an error marks the result but does not end the walk: later parts are still
    // processed, and the failure is returned at the end.
    for (Animation& animation : properties->mAnimations) {
        if (animation.mDataFlags.Test(Animation::eDataFlag_Chore)) {
            if (reading) {
                auto* chore = static_cast<Chore*>(choreType->CreateObject());
                animation.mhChore.Clear();
                // The chore is read completely before it is registered, so the cache never
                // receives one whose data failed to load; such a chore is still owned here and is
                // deleted below.
                if (chore == nullptr || ParticlePropertiesRun(eMetaOperation_Serialize, chore, choreType, stream) == eMetaOp_Fail) {
                    result = eMetaOp_Fail;
                    if (chore != nullptr)
                        choreType->DeleteObject(chore);
                } else if (!properties->RegisterChore(animation, chore)) {
                    // No delete here: RegisterChore has already disposed of the chore.
                    result = eMetaOp_Fail;
                }
            } else {
                Chore* chore = animation.mhChore.GetObject();
                if (chore == nullptr || ParticlePropertiesRun(eMetaOperation_Serialize, chore, choreType, stream) == eMetaOp_Fail)
                    result = eMetaOp_Fail;
            }
        }
        if (animation.mDataFlags.Test(Animation::eDataFlag_Samples)) {
            if (reading) {
                // A table left from before the read is replaced, not read over. The pointer is not
                // a reflected member, so the default serialisation does not touch it.
                delete animation.mpSamples;
                animation.mpSamples = new (std::nothrow) ParticlePropertySamples();
            }
            // When writing, a samples flag without a table is an error, just as a chore flag
            // without a chore is.
            if (animation.mpSamples == nullptr ||
                ParticlePropertiesRun(eMetaOperation_Serialize, animation.mpSamples, samplesType, stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
    }
    MetaClassDescription* textureType = GetTypeDescription<K3Texture>();
    ParticlePropertiesForEachTextureSlot(*properties, [&](int32_t slot) {
        if (reading) {
            auto* texture = static_cast<K3Texture*>(textureType->CreateObject());
            // The slot owns the texture before its data is read, so one that fails to load is
            // still released with the resource.
            properties->mpTextures[slot] = texture != nullptr ? ParticlePropertiesHoldTexture(texture) : nullptr;
        }
        K3Texture* texture = properties->mpTextures[slot].get();
        if (texture == nullptr || ParticlePropertiesRun(eMetaOperation_Serialize, texture, textureType, stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    });
    return result;
}

int ParticleProperties::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                                      MetaMemberRecord* pMember, void* pUserData) {
    auto* properties = static_cast<ParticleProperties*>(pObj);
    // Every outcome other than success is folded into eMetaOp_Fail, so callers get one of two
    // values.
    int result = ::MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed
                     ? eMetaOp_Succeed
                     : eMetaOp_Fail;
    const auto finish = [&](void* object, MetaClassDescription* type) {
        // Absent objects are passed over without an error, unlike in the serialise step, which
        // reports them.
        if (object != nullptr && ParticlePropertiesRun(eMetaOperation_SerializeFinish, object, type, pUserData) != eMetaOp_Succeed)
            result = eMetaOp_Fail;
    };
    for (Animation& animation : properties->mAnimations) {
        if (animation.mDataFlags.Test(Animation::eDataFlag_Chore))
            finish(animation.mhChore.GetObject(), GetTypeDescription<Chore>());
        if (animation.mDataFlags.Test(Animation::eDataFlag_Samples))
            finish(animation.mpSamples, GetTypeDescription<ParticlePropertySamples>());
    }
    ParticlePropertiesForEachTextureSlot(*properties, [&](int32_t slot) {
        finish(properties->mpTextures[slot].get(), GetTypeDescription<K3Texture>());
    });
    return result;
}

MetaClassDescription* MetaTypeDescriptor<ParticleProperties::AnimationParams>::Get() {
    using Params = ParticleProperties::AnimationParams;
    return MetaBuildDescription<Params>([](MetaClassDescription* desc) {
        // The records are static so that they outlive this call. The array size must match the
        // number of Add calls below.
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<Params>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mPositionMin", KV_META_OFFSET_OF(Params, mPositionMin), GetTypeDescription<Vector3>());
        members.Add(sMembers[1], "mPositionMax", KV_META_OFFSET_OF(Params, mPositionMax), GetTypeDescription<Vector3>());
    });
}

MetaClassDescription* MetaTypeDescriptor<ParticleProperties::Animation>::Get() {
    using Animation = ParticleProperties::Animation;
    return MetaBuildDescription<Animation>([](MetaClassDescription* desc) {
        // mpSamples and mhChore are left out on purpose: mDataFlags tells the serialise operation
        // of the owning ParticleProperties whether to process them.
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<Animation>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(Animation, mName), GetTypeDescription<Symbol>());
        members.Add(sMembers[1], "mParams", KV_META_OFFSET_OF(Animation, mParams),
                    GetTypeDescription<ParticleProperties::AnimationParams>());
        members.Add(sMembers[2], "mDataFlags", KV_META_OFFSET_OF(Animation, mDataFlags), GetTypeDescription<Flags>());
    });
}

MetaClassDescription* MetaTypeDescriptor<ParticleProperties>::Get() {
    return MetaBuildDescription<ParticleProperties>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[4];
        static MetaOperationEntry sOperations[3];
        desc->mpExt = "particle";
        desc->mpLifecycle = &MetaStandardLifecycle<ParticleProperties>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_SetName, &ParticleProperties::MetaOperation_SetName);
        // This replaces the default serialisation for the type, so the method calls the global
        // function of the same name itself to get the members below processed.
        MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &ParticleProperties::MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_SerializeFinish,
                         &ParticleProperties::MetaOperation_SerializeFinish);
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(ParticleProperties, mName), GetTypeDescription<String>());
        members.Add(sMembers[1], "mTextureFlags", KV_META_OFFSET_OF(ParticleProperties, mTextureFlags),
                    GetTypeDescription<Flags>());
        members.Add(sMembers[2], "mTextureCount", KV_META_OFFSET_OF(ParticleProperties, mTextureCount),
                    GetTypeDescription<int>());
        // The texture pointers and mbFlag are not registered: textures are stored after the
        // members by the serialise operation, and mbFlag is not stored at all.
        members.Add(sMembers[3], "mAnimations", KV_META_OFFSET_OF(ParticleProperties, mAnimations),
                    GetTypeDescription<DCArray<ParticleProperties::Animation>>());
    });
}
