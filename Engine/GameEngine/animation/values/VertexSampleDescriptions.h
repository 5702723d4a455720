#pragma once
// How the meta system knows vertex samples (the animated values of vertex positions and
// normals) and their shared data blocks:
//
//   K3VertexSampleDataBase     members "mNumVerts", "mVertSize" (int32); operation 74: the two
//                              counts, then mNumVerts x mVertSize raw bytes, the elements in
//                              order as three little-endian floats; nothing can be made
//                              through the description (blocks come from the samples).
//   K3VertexBufferSample<D,A>  no members; operation 74: the block made the sample's own, then
//                              its stored form (a sample without data is written as an empty
//                              block); operation 7: the vertex-animation mixer. Written inside
//                              a block.
//
// Reading refuses an element size other than 12 and a count the stream's remaining bytes
// cannot hold, before anything is allocated; a refused block keeps what it held.
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerVertex.h"
#include "animation/mixers/K3VertexSampleData.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_DECLARE_TYPE(K3VertexSampleDataBase)

class K3VertexSampleDataMeta {
public:
    static void Describe(MetaClassDescription* desc);
    // Operation 74 of the block.
    static int Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
    // Operation 74 of a sample: its block, made its own, through the block's description; 1
    // exactly when that answers 1 (0 when no block can be had).
    static int SerializeSample(K3VertexSampleDataBase* block, void* pUserData);
};

template <class D, class A>
struct MetaTypeDescriptor<K3VertexBufferSample<D, A>> {
    using Type = K3VertexBufferSample<D, A>;
    static int Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        return K3VertexSampleDataMeta::SerializeSample(static_cast<Type*>(pObj)->MakeDataUnique(), pUserData);
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[2];
        desc->mpLifecycle = &MetaStandardLifecycle<Type>::kTable;
        MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &Serialize);
        MetaAddOperation(desc, sOps[1], eMetaOperation_MakeAnimatedValue, &MakeAnimationMixer<Type>);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&Describe); }
};
