#pragma once
// The type description of every Map<K,V,Cmp> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish, 15 StateCrc and 9 AreEqual, registered in that order. Maps have no text
// form (10 and 23 fall to the meta core's defaults, which answer 0).
#include <new>
#include <tuple>
#include <type_traits>

#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/EnumBase.h"

template <typename K, typename V, typename Cmp>
struct MetaTypeDescriptor<Map<K, V, Cmp>> {
    using MapType = Map<K, V, Cmp>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[4];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<MapType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<MapType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
        MetaAddOperation(desc, sOperations[3], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<MapType>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 pair count, then each pair's key and value in
    // key order; the value sits in a scope named by a String or Symbol key's text, else in an
    // element scope. Reading merges into the map: a key read again has its value read over in
    // place, a new key gets a new pair. A count of 0 or less touches nothing and opens no
    // scope. Every pair is processed; 1 when every key and value answered 1, 0 otherwise or
    // when the count cannot be moved, 3 when a pair cannot be allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        MapType& map = *static_cast<MapType*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = static_cast<int32_t>(map.size());
        if (!MetaSerializeCount(stream, count))
            return eMetaOp_Fail;
        if (count <= 0)
            return eMetaOp_Succeed;
        const auto keyOp = MetaElementOperation::For<K>(eMetaOperation_Serialize);
        const auto valueOp = MetaElementOperation::For<V>(eMetaOperation_Serialize);
        if (MetaIsWriting(stream)) {
            bool ok = true;
            for (auto& pair : map) {
                ok = keyOp.Run(&pair.first, stream) == eMetaOp_Succeed && ok;
                ok = SerializeValue(valueOp, pair.first, pair.second, stream) && ok;
            }
            return ok ? eMetaOp_Succeed : eMetaOp_Fail;
        }
        // Each pair takes at least its key's bytes: a count beyond the data reads nothing.
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(keyOp.GetElementDescription()), "Map"))
            return eMetaOp_Fail;
        return ReadPairs(map, count, keyOp, valueOp, stream);
    }

    // 75: every key's and then value's SerializeFinish in key order, none skipped; 1 when
    // every call answered 1 (an empty map: 1).
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        MapType& map = *static_cast<MapType*>(pObj);
        if (map.empty())
            return eMetaOp_Succeed;
        const auto keyOp = MetaElementOperation::For<K>(eMetaOperation_SerializeFinish);
        const auto valueOp = MetaElementOperation::For<V>(eMetaOperation_SerializeFinish);
        bool ok = true;
        for (auto& pair : map) {
            ok = keyOp.Run(&pair.first, pUserData) == eMetaOp_Succeed && ok;
            ok = valueOp.Run(&pair.second, pUserData) == eMetaOp_Succeed && ok;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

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

private:
    // The key a read starts from: the key type's empty value, and for an enum wrapper the
    // value 0 rather than the wrapper's own default, so a key whose read fails is not taken
    // for a real value.
    static K EmptyKey() {
        K key{};
        if constexpr (std::is_base_of_v<EnumBase, K>)
            key.mVal = 0;
        return key;
    }

    // The value's Serialize inside the scope its key selects; true when it answered 1.
    static bool SerializeValue(const MetaElementOperation& valueOp, const K& key, V& value, MetaStream* stream) {
        if constexpr (std::is_same_v<K, String>) {
            MetaNamedScope scope(stream, key.c_str());
            return valueOp.Run(&value, stream) == eMetaOp_Succeed;
        } else if constexpr (std::is_same_v<K, Symbol>) {
            MetaSymbolScope scope(stream, key);
            return valueOp.Run(&value, stream) == eMetaOp_Succeed;
        } else {
            MetaElementScope scope(stream, nullptr);
            return valueOp.Run(&value, stream) == eMetaOp_Succeed;
        }
    }

    // Reads `count` pairs into the map; each key is looked up once, and its position serves
    // as the insertion point when it is new. Stops early only when the stream has failed (every
    // later read would fail too) or a pair cannot be allocated.
    static int ReadPairs(MapType& map, int32_t count, const MetaElementOperation& keyOp,
                         const MetaElementOperation& valueOp, MetaStream* stream) {
        typename MapType::Tree& tree = map.GetTree();
        bool ok = true;
        try {
            for (int32_t i = 0; i < count && !stream->HasReadError(); ++i) {
                K key = EmptyKey();
                ok = keyOp.Run(&key, stream) == eMetaOp_Succeed && ok;
                auto found = tree.lower_bound(key);
                if (found == tree.end() || tree.key_comp()(key, found->first))
                    found = tree.emplace_hint(found, std::piecewise_construct, std::forward_as_tuple(key),
                                              std::forward_as_tuple());
                ok = SerializeValue(valueOp, found->first, found->second, stream) && ok;
            }
        } catch (const std::bad_alloc&) {
            return eMetaOp_OutOfMemory;
        }
        return ok && !stream->HasReadError() ? eMetaOp_Succeed : eMetaOp_Fail;
    }
};
