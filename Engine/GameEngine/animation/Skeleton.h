#pragma once
// A skeleton ("skl"): the joints of a model in joint order. This file holds the stored form;
// posing and skinning join it here.
//
// Stored layouts, in member order:
//   Skeleton         mEntries (DCArray<Skeleton::Entry>)
//   Skeleton::Entry  mJointName, mParentName (Symbol), mParentIndex (int32), mMirrorBoneName
//                    (Symbol), mMirrorBoneIndex (int32), mBoneLength (float, never written),
//                    mLocalPos (Vector3), mLocalQuat (Quaternion), mRestXform (Transform),
//                    mGlobalTranslationScale, mLocalTranslationScale, mAnimTranslationScale
//                    (Vector3), mResourceGroupMembership (Map<String,float>), mConstraints
//                    (BoneContraints), mFlags (Flags)
//   BoneContraints   mBoneType (int32: "eBoneType_Hinge" 0, "eBoneType_Ball" 1), mHingeAxis
//                    (Vector3), mAxisRange (SArray<TRange<float>,3>)
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/SArray.h"
#include "core/base/Flags.h"
#include "core/math/Quaternion.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/TRange.h"
#include "core/math/Transform.h"
#include "core/math/Vector3.h"
#include "meta/TypeDescription.h"

// A joint's constraint (the type name is spelled so in stored data).
struct BoneContraints {
    enum : int32_t { eBoneType_Hinge = 0, eBoneType_Ball = 1 };
    int32_t mBoneType = eBoneType_Hinge;
    Vector3 mHingeAxis;
    SArray<TRange<float>, 3> mAxisRange;
};

class Skeleton {
public:
    struct Entry {
        Symbol mJointName;
        Symbol mParentName;
        int32_t mParentIndex = -1;
        Symbol mMirrorBoneName;
        int32_t mMirrorBoneIndex = -1;
        float mBoneLength = 0.0f;
        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        Transform mRestXform;
        Vector3 mGlobalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mLocalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mAnimTranslationScale{1.0f, 1.0f, 1.0f};
        Map<String, float> mResourceGroupMembership;
        BoneContraints mConstraints;
        Flags mFlags;
    };

    // A new skeleton takes the next serial number (never -1); a copy keeps its source's.
    Skeleton();
    Skeleton(const Skeleton& other) = default;
    Skeleton& operator=(const Skeleton&) = delete;

    // Whether every parent and mirror index names a joint (or is -1); reports the first that
    // does not on the console.
    bool CheckIndices() const;
    int32_t GetSerialNumber() const { return mSerialNumber; }
    // The index of the joint named `jointName`; -1 when no joint has that name.
    int32_t FindEntryIndex(const Symbol& jointName) const;

    DCArray<Entry> mEntries;

private:
    int32_t mSerialNumber;
};

KV_META_STRUCT_NAME(BoneContraints)
KV_META_CLASS_NAME(Skeleton)
KV_META_STRUCT_NAME(Skeleton::Entry)
KV_META_DECLARE_TYPE(BoneContraints)
KV_META_DECLARE_TYPE(Skeleton)
KV_META_DECLARE_TYPE(Skeleton::Entry)
