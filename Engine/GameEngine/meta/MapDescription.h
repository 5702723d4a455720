#pragma once
// The type description of every Map<K,V,Cmp> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish, 9 AreEqual and 15 StateCrc, registered in that order. Maps have no text
// form (10 and 23 fall to the meta core's defaults, which answer 0).
#include "containers/Map.h"
#include "meta/ContainerMetaSupport.h"

template <typename K, typename V, typename Cmp>
struct MetaTypeDescriptor<Map<K, V, Cmp>> {
    using MapType = Map<K, V, Cmp>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[2];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<MapType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<MapType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<MapType>(&DescribeMembers); }

    // 9: equal when the pair counts match and every pair in key order has an equal key and
    // value (keys compared first). Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const MapType& map = *static_cast<const MapType*>(pObj);
        auto& data = *static_cast<MetaAreEqualData*>(pUserData);
        const MapType& other = *static_cast<const MapType*>(data.mpOther);
        data.mbEqual = false;
        if (map.size() != other.size())
            return eMetaOp_Succeed;
        const auto keyEqual = MetaElementOperation::For<K>(eMetaOperation_AreEqual);
        const auto valueEqual = MetaElementOperation::For<V>(eMetaOperation_AreEqual);
        auto otherPair = other.begin();
        for (const auto& pair : map) {
            if (!keyEqual.IsEqual(&pair.first, &otherPair->first) ||
                !valueEqual.IsEqual(&pair.second, &otherPair->second))
                return eMetaOp_Succeed;
            ++otherPair;
        }
        data.mbEqual = true;
        return eMetaOp_Succeed;
    }

    // 15: the key's and then the value's state CRC for every pair in key order; nothing of
    // the map's own. 1 when no call answered 0 (an empty map: 1, the CRC unchanged).
    static int MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const MapType& map = *static_cast<const MapType*>(pObj);
        if (map.empty())
            return eMetaOp_Succeed;
        const auto keyCrc = MetaElementOperation::For<K>(eMetaOperation_StateCrc);
        const auto valueCrc = MetaElementOperation::For<V>(eMetaOperation_StateCrc);
        bool ok = true;
        for (const auto& pair : map) {
            ok = keyCrc.Run(&pair.first, pUserData) != eMetaOp_Fail && ok;
            ok = valueCrc.Run(&pair.second, pUserData) != eMetaOp_Fail && ok;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
};
