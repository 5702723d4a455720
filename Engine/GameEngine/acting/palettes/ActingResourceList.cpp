/*
 * Manages lists of ActingResource pointers for the palette that owns them. Add makes room and then
 * appends, and a resource is deleted along with its list entry. Loading takes two passes:
 * Serialize creates and fills the resources, then SerializeFinish completes them and links each
 * one under the owner's override set. The copying functions skip null entries, so a copy can be
 * shorter than its source.
 */
#include "acting/palettes/ActingResourceList.h"

#include <algorithm>

#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// The fewest bytes a stored resource takes: three member blocks and the owner's marker.
constexpr uint64_t kStoredResourceMinBytes = 3 * 4 + 4;
constexpr int kResourceListGrowth = 10;

// Resize takes the number of slots to add, so a list that keeps filling up goes from capacity 0 to
// 10, then 20, then 40.
bool MakeRoomForOne(DCArray<ActingResource*>& list) {
    if (list.GetSize() < list.GetCapacity())
        return true;
    return list.Resize(std::max(kResourceListGrowth, list.GetCapacity()));
}

}  // namespace

namespace ActingResourceList {

ActingResource* Add(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, const Symbol& name,
                    MetaClassDescription* type) {
    if (!MakeRoomForOne(list))
        return nullptr;
    // Room is made before the allocation, so a failed growth leaves no resource to give back. With
    // a null type the name goes unused; CopyFrom and Serialize pass null and fill the resource
    // themselves.
    auto* resource = new ActingResource(owner.GetOverridePropsHandle());
    list.AddElement(resource);
    if (type != nullptr)
        resource->mResource.SetFromAddress(ResourceAddress(name), type);
    return resource;
}

int Remove(DCArray<ActingResource*>& list, const Symbol& name) {
    int index = 0;
    while (index < list.GetSize()) {
        ActingResource* resource = list[index];
        if (resource != nullptr && resource->mResource.GetObjectName() != name) {
            ++index;
            continue;
        }
        // The index stays put because the next entry moves into this slot: removing B from [A, B,
        // B, C] deletes at index 1 twice. Null entries are dropped here too.
        list.RemoveElement(index);
        delete resource;
    }
    return list.GetSize();
}

ActingResource* Find(const DCArray<ActingResource*>& list, const Symbol& name) {
    for (ActingResource* resource : list)
        if (resource != nullptr && resource->mResource.GetObjectName() == name)
            return resource;
    return nullptr;
}

void Clear(DCArray<ActingResource*>& list) {
    for (ActingResource* resource : list)
        delete resource;
    list.ClearElements();
}

void CopyFrom(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner,
              const DCArray<ActingResource*>& source) {
    // `source` must be a different list, as `list` is emptied before `source` is read.
    Clear(list);
    for (const ActingResource* from : source) {
        if (from == nullptr)
            continue;
        ActingResource* copy = Add(list, owner, from->mResource.GetObjectName(), nullptr);
        if (copy == nullptr)
            return;
        copy->CopyFrom(*from, owner.GetOverridePropsHandle());
    }
}

void CloneInto(DCArray<ActingResource*>& list, const DCArray<ActingResource*>& source) {
    Clear(list);
    for (const ActingResource* from : source)
        if (from != nullptr && MakeRoomForOne(list))
            list.AddElement(new ActingResource(*from));
}

int Serialize(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, MetaStream* stream) {
    MetaClassDescription* resourceType = GetTypeDescription<ActingResource>();
    int32_t count = list.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    if (MetaIsWriting(stream)) {
        for (ActingResource* resource : list) {
            const int result = Meta_RunOperation(eMetaOperation_Serialize, resource, resourceType, nullptr, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    // At 16 bytes each, a count of 100 needs at least 1600 bytes left in the stream.
    if (count > 0 && !MetaCountFits(stream, count, kStoredResourceMinBytes, "acting resources"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count; ++i) {
        ActingResource* resource = Add(list, owner, Symbol(), nullptr);
        if (resource == nullptr)
            return eMetaOp_OutOfMemory;
        const int result = Meta_RunOperation(eMetaOperation_Serialize, resource, resourceType, nullptr, stream);
        if (result != eMetaOp_Succeed)
            return result;
        // Stops on a stream that has failed even though the operation reported success.
        if (stream->HasReadError())
            return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

void SerializeFinish(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, MetaStream* stream) {
    for (ActingResource* resource : list) {
        if (resource == nullptr)
            continue;
        Meta_RunOperation(eMetaOperation_SerializeFinish, resource, resource->GetMetaClassDescription(), nullptr,
                          stream);
        // Asking for the handle creates the owner's set if it has none, so resources get a parent
        // even when the owner stored no keys.
        resource->SetParentProps(owner.GetOverridePropsHandle());
    }
}

int LoadDependants(DCArray<ActingResource*>& list, void* pUserData) {
    MetaClassDescription* type = GetTypeDescription<AnimOrChore>();
    bool all = true;
    // A failure does not end the loop; the remaining resources are still loaded and only the
    // result changes.
    for (ActingResource* resource : list)
        if (resource != nullptr &&
            Meta_RunOperation(eMetaOperation_LoadDependants, &resource->mResource, type, nullptr, pUserData) !=
                eMetaOp_Succeed)
            all = false;
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace ActingResourceList
