/*
 * Connects the compressed key classes to their type descriptions. Most share one describe function
 * that records just the base class, and a macro writes their two accessors;
 * CompressedSkeletonPoseKeys has an extra member and is written out by hand. GetDescription lets a
 * keys object held by its base report its own class.
 */
#include "animation/compressed/CompressedKeyDescriptions.h"

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Being a template, it gives each key class its own static record; a shared one would be
// overwritten by the next class described.
template <class Keys>
void DescribeBaseOnly(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    MetaMemberList members(desc);
    DescribeCompressedKeys<Keys>(desc, members, sMembers[0]);
}

}  // namespace

void MetaTypeDescriptor<CompressedSkeletonPoseKeys>::Describe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    MetaMemberList members(desc);
    DescribeCompressedKeys<CompressedSkeletonPoseKeys>(desc, members, sMembers[0]);
    // Uses the second record, since the first already holds the base class.
    members.Add(sMembers[1], "mDataSize", KV_META_OFFSET_OF(CompressedSkeletonPoseKeys, mDataSize),
                GetTypeDescription<int>());
}

MetaClassDescription* MetaTypeDescriptor<CompressedSkeletonPoseKeys>::Get() {
    return MetaBuildDescription<CompressedSkeletonPoseKeys>(&Describe);
}

// Expands to definitions, so it must stay at namespace scope and be used once per class.
#define KV_COMPRESSED_KEYS_DESCRIPTION(Keys)                                      \
    MetaClassDescription* MetaTypeDescriptor<Keys>::Get() {                       \
        return MetaBuildDescription<Keys>(&DescribeBaseOnly<Keys>);               \
    }                                                                             \
    MetaClassDescription* Keys::GetDescription() const { return GetTypeDescription<Keys>(); }

KV_COMPRESSED_KEYS_DESCRIPTION(CompressedVector3Keys2)
KV_COMPRESSED_KEYS_DESCRIPTION(CompressedQuaternionKeys2)
KV_COMPRESSED_KEYS_DESCRIPTION(CompressedTransformKeys)
KV_COMPRESSED_KEYS_DESCRIPTION(CompressedSkeletonPoseKeys2)
KV_COMPRESSED_KEYS_DESCRIPTION(CompressedVertexPositionKeys)
KV_COMPRESSED_KEYS_DESCRIPTION(CompressedVertexNormalKeys)

#undef KV_COMPRESSED_KEYS_DESCRIPTION

MetaClassDescription* CompressedSkeletonPoseKeys::GetDescription() const {
    return GetTypeDescription<CompressedSkeletonPoseKeys>();
}
