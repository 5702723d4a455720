#pragma once
// Where an agent stands and what it is attached to: the value of the key "Scene: Location
// Info". An empty mAttachmentAgent means no attachment; mAttachmentNode empty means the
// attachment agent's root node.
//
//   LocationInfo  mAttachmentAgent (String), mAttachmentNode (Symbol),
//                 mInitialLocalTransform (Transform)
#include "core/MetaTypeName.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/TypeDescription.h"

struct LocationInfo {
    String mAttachmentAgent;
    Symbol mAttachmentNode;
    Transform mInitialLocalTransform;

    bool operator==(const LocationInfo& other) const {
        return mAttachmentAgent == other.mAttachmentAgent && mAttachmentNode == other.mAttachmentNode &&
               mInitialLocalTransform == other.mInitialLocalTransform;
    }
};

KV_META_STRUCT_NAME(LocationInfo)
KV_META_DECLARE_TYPE(LocationInfo)
