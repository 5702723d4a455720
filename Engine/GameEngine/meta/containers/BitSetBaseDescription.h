#pragma once
// The type description of every BitSetBase<N> instance: no class flag, no members, the
// standard lifecycle (N zero words), and the operations 74 Serialize and 6 ConvertValue,
// registered in that order.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"

// The word count M of a bit-set type: its clean name begins with "BitSetBase<" and a decimal
// number (what follows the number is not examined). False for any other type, null included,
// and for a number beyond uint32.
bool Meta_GetBitSetWordCount(MetaClassDescription* type, uint32_t* pOutWordCount);

template <int N>
struct MetaTypeDescriptor<BitSetBase<N>> {
    using BitSet = BitSetBase<N>;
    static_assert(sizeof(BitSet) == 4 * N, "a bit set is its words and nothing else");

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaOperationEntry sOperations[2];
        desc->mpLifecycle = &MetaStandardLifecycle<BitSet>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_ConvertValue, &MetaOperation_ConvertValue);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<BitSet>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the N words in order as uint32 values, no count and no
    // scope; reading overwrites them in place. Answers 1, or 0 when a word could not be moved.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        BitSet& bits = *static_cast<BitSet*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        bool ok = true;
        for (uint32_t& word : bits.mWords)
            ok = stream->SerializeUInt32(&word) && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // 6 (user data: MetaConvertValueData): from a bit set of M words, the first min(M, N)
    // words are copied and the rest set to 0; answers 1. Any other source goes to the meta
    // core's default conversion, whose answer this is.
    static int MetaOperation_ConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                          void* pUserData) {
        const auto& data = *static_cast<const MetaConvertValueData*>(pUserData);
        uint32_t sourceWords = 0;
        if (data.mpFromObj == nullptr || !Meta_GetBitSetWordCount(data.mpFromObjDesc, &sourceWords))
            return ::MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
        // A source smaller than its name says gives no more words than it holds.
        const uint32_t held = data.mpFromObjDesc->mClassSize / 4;
        if (sourceWords > held)
            sourceWords = held;
        BitSet& target = *static_cast<BitSet*>(pObj);
        const auto* source = static_cast<const uint32_t*>(data.mpFromObj);
        for (uint32_t i = 0; i < static_cast<uint32_t>(N); ++i)
            target.mWords[i] = i < sourceWords ? source[i] : 0;
        return eMetaOp_Succeed;
    }
};
