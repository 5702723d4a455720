#pragma once
// Type descriptions of the compressed key classes (the vector, rotation and transform keys,
// both generations of skeleton poses and the vertex keys; the phoneme keys describe
// themselves in voice/). Each lists one member, "Baseclass_AnimationValueInterfaceBase"
// (0x10), so a meta stream holds a value's name and flags only: its keys come with the key
// data of the animation that lists it. The first generation of skeleton poses adds
// "mDataSize" (int32). No class flags, no operations.
//
// Lifecycle: the standard one, resolving through AnimationValueInterfaceBase. A new object is
// an empty keys object (no streams, no block): it evaluates to nothing with contribution 0,
// and an animation attaches its keys when it reads them. A copy refers to the same stream
// bytes or block as its source (the animation's key data, which neither object frees), so
// it must not outlive the animation its source came from.
#include "animation/compressed/CompressedKeys.h"
#include "animation/compressed/CompressedSkeletonPoseKeys.h"
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"
#include "animation/compressed/CompressedVertexKeys.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// Sets the lifecycle of a compressed key class and adds its base-class record.
template <class Keys>
void DescribeCompressedKeys(MetaClassDescription* desc, MetaMemberList& members, MetaMemberRecord& base) {
    desc->mpLifecycle = &MetaResolvingLifecycle<Keys, &ResolveAnimationValue>::kTable;
    members.Add(base, "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<Keys, AnimationValueInterfaceBase>(),
                GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
}

KV_META_DECLARE_TYPE(CompressedVector3Keys2)
KV_META_DECLARE_TYPE(CompressedQuaternionKeys2)
KV_META_DECLARE_TYPE(CompressedTransformKeys)
KV_META_DECLARE_TYPE(CompressedSkeletonPoseKeys2)
KV_META_DECLARE_TYPE(CompressedVertexPositionKeys)
KV_META_DECLARE_TYPE(CompressedVertexNormalKeys)

template <>
struct MetaTypeDescriptor<CompressedSkeletonPoseKeys> {
    static MetaClassDescription* Get();
    static void Describe(MetaClassDescription* desc);
};
