#pragma once
// The stored preload data of a scene ("preloadpackagerts"): the keys of the resources that
// the scene uses, which the preload machinery loads ahead of the scene.
//
//   PreloadPackage::ResourceKey         mResourceName (Symbol), mMetaClassDescriptionCrc (uint64,
//                                       the name CRC of the resource's type)
//   PreloadPackage::RuntimeDataScene    mResources (DCArray<ResourceKey>); operations 22 (the
//                                       name text), 72 and 73 (remember and forget the record
//                                       the data was loaded from)
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/TypeDescription.h"

class HandleObjectInfo;

namespace PreloadPackage {

struct ResourceKey {
    Symbol mResourceName;
    uint64_t mMetaClassDescriptionCrc = 0;

    bool operator==(const ResourceKey&) const = default;
};

class RuntimeDataScene {
public:
    RuntimeDataScene() = default;
    // A copy holds the same keys and name but belongs to no record: the record the source
    // was loaded from stays the source's alone.
    RuntimeDataScene(const RuntimeDataScene& other) : mResources(other.mResources), mName(other.mName) {}
    RuntimeDataScene& operator=(const RuntimeDataScene& other) {
        mResources = other.mResources;
        mName = other.mName;
        return *this;
    }

    DCArray<ResourceKey> mResources;
    // Not stored: the name text given by operation 22 (or by the scene that owns the data),
    // and the record the data was loaded from (null when detached).
    String mName;
    HandleObjectInfo* mpHandleInfo = nullptr;
};

}  // namespace PreloadPackage

KV_META_STRUCT_NAME(PreloadPackage::ResourceKey)
KV_META_CLASS_NAME(PreloadPackage::RuntimeDataScene)
KV_META_DECLARE_TYPE(PreloadPackage::ResourceKey)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataScene)
