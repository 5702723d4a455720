/*
 * Keeps a skeleton as a flat list of joints that refer to their parent and mirror joint by index.
 * A read ends with CheckIndices, which insists that parents come before children, so
 * DeriveRestData can build the rest transforms in one forward pass. BuildGroupJoints turns the
 * memberships stored per joint into joint lists per group. To cut a skeleton down, CloseJointSet
 * widens a set of names until it holds the parents and mirror joints too, and CreateSubset copies
 * the named joints and renumbers their indices. The descriptions at the end tell the reflection
 * system which fields exist.
 */
#include "animation/Skeleton.h"

#include <atomic>
#include <cmath>

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

std::atomic<uint32_t> gNextSerialNumber{1};

// 0 means "built for no skeleton" to every cache keyed by serial, so it is never handed out,
// also after the counter wraps.
int32_t NextSerialNumber() {
    // Relaxed order is enough: callers need distinct numbers, and no other data is published
    // through the counter.
    uint32_t serial = gNextSerialNumber.fetch_add(1, std::memory_order_relaxed);
    if (serial == 0)
        serial = gNextSerialNumber.fetch_add(1, std::memory_order_relaxed);
    // Serials from 2^31 up come out negative, so compare them for equality, not for order.
    return static_cast<int32_t>(serial);
}

// Vectors shorter than 1e-10 (squared length below 1e-20) come back unchanged, which avoids
// dividing by a zero length; the result is then not a unit vector.
Vector3 SklNormalizeOrKeep(const Vector3& v) {
    const float lengthSquared = v.LengthSquared();
    return lengthSquared < 1e-20f ? v : v * (1.0f / std::sqrt(lengthSquared));
}

Vector3 SklDivide(const Vector3& a, const Vector3& b) { return Vector3(a.x / b.x, a.y / b.y, a.z / b.z); }

// The rotation turning unit vector v onto unit vector u; `keep` when they already agree.
Quaternion SklCorrection(const Vector3& v, const Vector3& u, const Quaternion& keep) {
    const float dot = Vector3::Dot(v, u);
    // Written as a negation so that a dot product that is not a number also returns `keep`. That
    // happens when a translation scale has a zero component, since SklDivide then yields
    // infinities or non-numbers.
    if (!(dot < 1.0f))
        return keep;
    // Rounding can push the dot product of unit vectors slightly below -1, where acos has no
    // result.
    const float angle = std::acos(dot < -1.0f ? -1.0f : dot);
    const Vector3 axis = SklNormalizeOrKeep(Vector3::Cross(v, u));
    const float s = std::sin(angle * 0.5f);
    // Two zero vectors give dot 0 and a zero axis, so q is (0, 0, 0, 0.707) and normalises to the
    // identity.
    Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    q.Normalize();
    return q;
}

}  // namespace

Skeleton::Skeleton() : mSerialNumber(NextSerialNumber()) {}

// Linear search; with duplicate names the lowest index wins, and -1 means not found.
int32_t Skeleton::FindEntryIndex(const Symbol& jointName) const {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mJointName == jointName)
            return i;
    }
    return -1;
}

// A root and an index out of range both give -1, so a walk up the parents can feed each result
// back in and stop at -1.
int32_t Skeleton::GetParentIndex(int32_t index) const {
    if (index < 0 || index >= mEntries.GetSize())
        return -1;
    return mEntries[index].mParentIndex;
}

bool Skeleton::CheckIndices() const {
    const int32_t count = mEntries.GetSize();
    KV_FAIL_COND_V_MSG(count > kMaxJoints, false, "Skeleton has %d joints, more than %d", count, kMaxJoints);
    for (int32_t i = 0; i < count; ++i) {
        const Entry& entry = mEntries[i];
        KV_FAIL_COND_V_MSG(entry.mParentIndex < -1 || entry.mParentIndex >= count, false,
                           "Skeleton joint %d names parent %d of %d", i, entry.mParentIndex, count);
        // This order is what lets one forward pass find a parent's results ready: joint 3 may name
        // -1, 0, 1 or 2. Mirror joints have no such limit and may come later in the list.
        KV_FAIL_COND_V_MSG(entry.mParentIndex >= i, false, "Skeleton joint %d names parent %d, which does not come before it",
                           i, entry.mParentIndex);
        KV_FAIL_COND_V_MSG(entry.mMirrorBoneIndex < -1 || entry.mMirrorBoneIndex >= count, false,
                           "Skeleton joint %d names mirror joint %d of %d", i, entry.mMirrorBoneIndex, count);
    }
    return true;
}

// Runs once per skeleton: while mbRestDataDerived is set, later changes to a joint's local
// position or rotation do not reach the derived fields.
void Skeleton::DeriveRestData() {
    if (mbRestDataDerived)
        return;
    const int32_t count = mEntries.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        Entry& entry = mEntries[i];
        const Transform local(entry.mLocalQuat, entry.mLocalPos);
        // Parents come first (checked on load); a bad index falls back to the skeleton's root.
        const int32_t parent = entry.mParentIndex;
        // Demanding parent < i also ensures that the parent's mRestXform was computed earlier in
        // this same loop.
        const bool hasParent = parent >= 0 && parent < i;
        entry.mRestXform = hasParent ? mEntries[parent].mRestXform * local : local;
        entry.mBoneLength = entry.mLocalPos.Length();
        entry.mBoneOffset = entry.mLocalPos;
        if (entry.mBoneLength > 0.0f)
            entry.mBoneOffset.SetLength(entry.mBoneLength);
        // The offset from the parent in the parent's frame is the local position itself.
        const Vector3 u = SklNormalizeOrKeep(entry.mLocalPos);
        // Undoing the animation scale can turn the bone's direction, and the correction turns it
        // back. With position (1, 1, 0) and scale (2, 1, 1), u points at 45 degrees and v at 63.4,
        // so the correction is -18.4 degrees about z.
        const Vector3 v = SklNormalizeOrKeep(SklDivide(u, entry.mAnimTranslationScale));
        entry.mTranslationCorrection = SklCorrection(v, u, entry.mTranslationCorrection);
    }
    mbRestDataDerived = true;
}

void Skeleton::BuildGroupJoints() {
    if (mEntries.GetSize() == 0)
        return;
    // Cleared first, so that a repeated call does not list joints twice. Within a group, joints
    // stand in ascending index order.
    mGroupJoints.clear();
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        for (const auto& [group, membership] : mEntries[i].mResourceGroupMembership)
            mGroupJoints[Symbol(group)].push_back(GroupJoint{i, membership});
    }
}

// Adds parents and mirror joints, and in turn theirs, to `names` in place. Starting from a left
// hand, this brings in the right hand, both arms and everything up to the root.
void Skeleton::CloseJointSet(Set<Symbol>& names) const {
    const int32_t count = mEntries.GetSize();
    std::vector<char> marked(static_cast<size_t>(count), 0);
    std::vector<int32_t> pending;
    for (int32_t i = 0; i < count; ++i) {
        if (names.contains(mEntries[i].mJointName)) {
            marked[i] = 1;
            pending.push_back(i);
        }
    }
    // Every joint is marked once, so cycles in bad data end the walk too.
    auto reach = [&](int32_t joint) {
        if (joint < 0 || joint >= count || marked[joint])
            return;
        marked[joint] = 1;
        names.insert(mEntries[joint].mJointName);
        pending.push_back(joint);
    };
    while (!pending.empty()) {
        const int32_t joint = pending.back();
        pending.pop_back();
        reach(mEntries[joint].mParentIndex);
        reach(mEntries[joint].mMirrorBoneIndex);
    }
}

// The caller owns the result, which has its own serial number from the constructor. Source order
// is kept, so parents still precede their children.
Skeleton* Skeleton::CreateSubset(const Skeleton& source, const Set<Symbol>& names) {
    auto* subset = new Skeleton();
    const int32_t count = source.mEntries.GetSize();
    std::vector<int32_t> newIndex(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        if (!names.contains(source.mEntries[i].mJointName))
            continue;
        newIndex[i] = subset->mEntries.GetSize();
        *subset->mEntries.AddElement() = source.mEntries[i];
        subset->mSourceIndices.push_back(i);
    }
    // Needs the finished newIndex table, since a mirror joint may come later. Keeping joints 0, 2
    // and 3 of four gives {0, -1, 1, 2}: parent 2 becomes 1, while a dropped parent 1 becomes -1.
    auto renumber = [&](int32_t index) { return index >= 0 && index < count ? newIndex[index] : -1; };
    for (int32_t i = 0; i < subset->mEntries.GetSize(); ++i) {
        Entry& entry = subset->mEntries[i];
        entry.mParentIndex = renumber(entry.mParentIndex);
        entry.mMirrorBoneIndex = renumber(entry.mMirrorBoneIndex);
    }
    // The copied entries carry their rest data along, so the flag must match. When set, a joint
    // whose parent was dropped keeps the rest transform it had in the source.
    subset->mbRestDataDerived = source.mbRestDataDerived;
    subset->mpSourceSkeleton = &source;
    return subset;
}

namespace {

// 74: the member pass; joints read must name joints of this skeleton.
int SkeletonSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    const auto* stream = static_cast<MetaStream*>(pUserData);
    // Only reading is checked; on failure the joints already read stay in the object.
    if (stream->IsReading() && !static_cast<Skeleton*>(pObj)->CheckIndices())
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void DescribeConstraints(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaValueName sValues[2];
    desc->mpLifecycle = &MetaStandardLifecycle<BoneContraints>::kTable;
    MetaMemberList members(desc);
    MetaMemberRecord& type = members.Add(sMembers[0], "mBoneType", KV_META_OFFSET_OF(BoneContraints, mBoneType),
                                         GetTypeDescription<int>(), kMetaMember_EnumValues);
    MetaMemberList::AddValueName(type, sValues[0], "eBoneType_Hinge", BoneContraints::eBoneType_Hinge);
    MetaMemberList::AddValueName(type, sValues[1], "eBoneType_Ball", BoneContraints::eBoneType_Ball);
    members.Add(sMembers[1], "mHingeAxis", KV_META_OFFSET_OF(BoneContraints, mHingeAxis), GetTypeDescription<Vector3>());
    members.Add(sMembers[2], "mAxisRange", KV_META_OFFSET_OF(BoneContraints, mAxisRange),
                GetTypeDescription<SArray<TRange<float>, 3>>());
}

void DescribeEntry(MetaClassDescription* desc) {
    using Entry = Skeleton::Entry;
    // The array size must match the number of Add calls below.
    static MetaMemberRecord sMembers[15];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList m(desc);
    m.Add(sMembers[0], "mJointName", KV_META_OFFSET_OF(Entry, mJointName), GetTypeDescription<Symbol>());
    m.Add(sMembers[1], "mParentName", KV_META_OFFSET_OF(Entry, mParentName), GetTypeDescription<Symbol>());
    m.Add(sMembers[2], "mParentIndex", KV_META_OFFSET_OF(Entry, mParentIndex), GetTypeDescription<int>());
    m.Add(sMembers[3], "mMirrorBoneName", KV_META_OFFSET_OF(Entry, mMirrorBoneName), GetTypeDescription<Symbol>());
    m.Add(sMembers[4], "mMirrorBoneIndex", KV_META_OFFSET_OF(Entry, mMirrorBoneIndex), GetTypeDescription<int>());
    // Not stored, because DeriveRestData recomputes it from mLocalPos. mRestXform is described
    // without this flag, yet is overwritten there as well.
    m.Add(sMembers[5], "mBoneLength", KV_META_OFFSET_OF(Entry, mBoneLength), GetTypeDescription<float>(),
          kMetaMember_NotSerialized);
    m.Add(sMembers[6], "mLocalPos", KV_META_OFFSET_OF(Entry, mLocalPos), GetTypeDescription<Vector3>());
    m.Add(sMembers[7], "mLocalQuat", KV_META_OFFSET_OF(Entry, mLocalQuat), GetTypeDescription<Quaternion>());
    m.Add(sMembers[8], "mRestXform", KV_META_OFFSET_OF(Entry, mRestXform), GetTypeDescription<Transform>());
    m.Add(sMembers[9], "mGlobalTranslationScale", KV_META_OFFSET_OF(Entry, mGlobalTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[10], "mLocalTranslationScale", KV_META_OFFSET_OF(Entry, mLocalTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[11], "mAnimTranslationScale", KV_META_OFFSET_OF(Entry, mAnimTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[12], "mResourceGroupMembership", KV_META_OFFSET_OF(Entry, mResourceGroupMembership),
          GetTypeDescription<Map<String, float>>());
    m.Add(sMembers[13], "mConstraints", KV_META_OFFSET_OF(Entry, mConstraints), GetTypeDescription<BoneContraints>());
    m.Add(sMembers[14], "mFlags", KV_META_OFFSET_OF(Entry, mFlags), GetTypeDescription<Flags>());
}

void DescribeSkeleton(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Skeleton>::kTable;
    desc->mpExt = "skl";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &SkeletonSerialize);
    MetaMemberList members(desc);
    // The joints are the sole described member; the group lists, source indices and serial number
    // exist only at run time.
    members.Add(sMembers[0], "mEntries", KV_META_OFFSET_OF(Skeleton, mEntries),
                GetTypeDescription<DCArray<Skeleton::Entry>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BoneContraints>::Get() {
    return MetaBuildDescription<BoneContraints>(&DescribeConstraints);
}
MetaClassDescription* MetaTypeDescriptor<Skeleton::Entry>::Get() {
    return MetaBuildDescription<Skeleton::Entry>(&DescribeEntry);
}
MetaClassDescription* MetaTypeDescriptor<Skeleton>::Get() {
    return MetaBuildDescription<Skeleton>(&DescribeSkeleton);
}
