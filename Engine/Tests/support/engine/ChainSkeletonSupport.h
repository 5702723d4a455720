#pragma once
// A skeleton of joints in a chain for scene tests: joint i is the child of joint i - 1 at
// (0, 0, i + 1) from it. It is kept in the handle cache under `name` (never purged) and
// handed back as a handle that an agent's "Skeleton File" can hold.
#include <initializer_list>

#include "animation/Skeleton.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"

inline Handle<Skeleton> CacheChainSkeleton(const char* name, std::initializer_list<const char*> joints) {
    auto* skeleton = new Skeleton();
    int i = 0;
    for (const char* joint : joints) {
        Skeleton::Entry* entry = skeleton->mEntries.AddElement();
        entry->mJointName = Symbol(joint);
        entry->mParentIndex = i - 1;
        entry->mLocalPos = Vector3(0, 0, float(i + 1));
        ++i;
    }
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), skeleton,
                                                                  GetTypeDescription<Skeleton>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    Handle<Skeleton> file;
    file.SetObject(ResourceAddress(Symbol(name)), GetTypeDescription<Skeleton>());
    return file;
}
