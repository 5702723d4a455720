#pragma once
// A skeleton ("skl"): the joints of a model in joint order, parents before children. Besides
// the stored form it keeps what animation derives from it once: the global rest transforms,
// bone lengths and translation corrections (DeriveRestData), the joints of each resource group
// (BuildGroupJoints), and, for a subset, where each joint came from (CreateSubset).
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
#include <map>
#include <vector>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/SArray.h"
#include "containers/Set.h"
#include "core/base/Flags.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/numbers/TRange.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// A joint's constraint (the type name is spelled so in stored data).
// A new one is a ball joint hinged on +y whose three axes turn freely (-pi to pi).
struct BoneContraints {
    enum : int32_t { eBoneType_Hinge = 0, eBoneType_Ball = 1 };
    static constexpr float kFullTurn = 3.1415927f;

    // Stores (min(a, b), max(a, b)) as the range of axis `axis` (0 to 2); answers the axis.
    int32_t SetAxisRange(int32_t axis, float a, float b) {
        mAxisRange[axis] = TRange<float>{a < b ? a : b, a < b ? b : a};
        return axis;
    }

    int32_t mBoneType = eBoneType_Ball;
    Vector3 mHingeAxis{0.0f, 1.0f, 0.0f};
    SArray<TRange<float>, 3> mAxisRange{{{-kFullTurn, kFullTurn}, {-kFullTurn, kFullTurn}, {-kFullTurn, kFullTurn}}};
};

class Skeleton {
public:
    struct Entry {
        Symbol mJointName;
        Symbol mParentName;
        int32_t mParentIndex = -1;
        Symbol mMirrorBoneName;
        int32_t mMirrorBoneIndex = -1;
        float mBoneLength = 1.0f;
        Vector3 mBoneOffset;               // run-time: mLocalPos at its own length
        Quaternion mTranslationCorrection; // run-time: turns scaled animation offsets onto the rest offset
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

    // One joint of a resource group and how far it belongs to it.
    struct GroupJoint {
        int32_t mJointIndex = -1;
        float mMembership = 0.0f;
    };

    // Joint counts above this are refused: per-joint weight tables hold this many slots.
    static constexpr int32_t kMaxJoints = 512;

    // A new skeleton takes the next serial number (never 0); a copy keeps its source's.
    Skeleton();
    Skeleton(const Skeleton& other) = default;
    Skeleton& operator=(const Skeleton&) = delete;

    // Whether the joints are usable: at most kMaxJoints, every parent index before its joint
    // (or -1), every mirror index a joint (or -1). Reports the first fault on the console.
    bool CheckIndices() const;
    int32_t GetSerialNumber() const { return mSerialNumber; }
    // The index of the joint named `jointName`; -1 when no joint has that name.
    int32_t FindEntryIndex(const Symbol& jointName) const;
    // The parent index of joint `index`; -1 for no parent or an index out of range.
    int32_t GetParentIndex(int32_t index) const;

    // Once per skeleton object: every joint's global rest transform, bone length, bone offset
    // and translation correction, from the local rest transforms.
    void DeriveRestData();
    // Rebuilds mGroupJoints from the joints' resource-group memberships (nothing without joints).
    void BuildGroupJoints();
    // Extends `names` with the parents and mirror joints of every joint it names, repeatedly,
    // until it is closed. Names of no joint stay as they are.
    void CloseJointSet(Set<Symbol>& names) const;
    // A new skeleton (the caller's) holding, in source order, the joints of `source` named in
    // `names`, with parent and mirror indices renumbered (-1 when outside the subset).
    static Skeleton* CreateSubset(const Skeleton& source, const Set<Symbol>& names);

    bool mbRestDataDerived = false;
    DCArray<Entry> mEntries;
    std::map<Symbol, std::vector<GroupJoint>> mGroupJoints;
    std::vector<int32_t> mSourceIndices;          // a subset's joint -> source joint
    const Skeleton* mpSourceSkeleton = nullptr;   // a subset's source; not owned

private:
    int32_t mSerialNumber;
};

KV_META_STRUCT_NAME(BoneContraints)
KV_META_CLASS_NAME(Skeleton)
KV_META_STRUCT_NAME(Skeleton::Entry)
KV_META_DECLARE_TYPE(BoneContraints)
KV_META_DECLARE_TYPE(Skeleton)
KV_META_DECLARE_TYPE(Skeleton::Entry)
