// The default conversion between values (operation 6), which knows the numeric, enum,
// text-alignment, vector, colour and container types: it lives with those types' descriptions,
// declared with the other default operations.
#include "meta/reflection/descriptions/MetaDefaultOperations.h"

#include <cstring>

#include "core/math/colour/Color.h"
#include "core/math/colour/ColorHDR.h"
#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/TextAlignmentType.h"

namespace {

template <class T>
const T& Source(const MetaConvertValueData& data) {
    return *static_cast<const T*>(data.mpFromObj);
}

// The horizontal (1, 2, 4) or vertical (8, 16, 32) bit of a TextAlignmentType as 1 to 3; 0 for
// any other value.
int32_t AlignmentPart(int32_t alignment, int32_t firstBit) {
    for (int32_t part = 1; part <= 3; ++part) {
        if (alignment == firstBit << (part - 1))
            return part;
    }
    return 0;
}

// The conversions between plain values; false when the pair has none.
bool ConvertPlainValue(void* pObj, MetaClassDescription* to, const MetaConvertValueData& data) {
    MetaClassDescription* from = data.mpFromObjDesc;
    MetaClassDescription* int32Desc = GetTypeDescription<int>();
    if (to == GetTypeDescription<bool>() && from == int32Desc) {
        *static_cast<bool*>(pObj) = Source<int32_t>(data) != 0;
        return true;
    }
    MetaClassDescription* enumBaseDesc = GetTypeDescription<EnumBase>();
    // A wrapper's value shares the address of its empty EnumBase part; a bare EnumBase holds no value.
    if (to == int32Desc && from != enumBaseDesc) {
        const void* enumPart = from->OffsetToBase(const_cast<void*>(data.mpFromObj), enumBaseDesc);
        if (enumPart != nullptr) {
            std::memcpy(pObj, enumPart, sizeof(int32_t));
            return true;
        }
    }
    if (to == GetTypeDescription<unsigned int>() && from == GetTypeDescription<unsigned long>()) {
        *static_cast<uint32_t*>(pObj) = static_cast<uint32_t>(Source<uint64_t>(data));
        return true;
    }
    if (to == GetTypeDescription<short>() && from == int32Desc) {
        *static_cast<int16_t*>(pObj) = static_cast<int16_t>(Source<int32_t>(data));
        return true;
    }
    if (to == int32Desc && from == int32Desc) {
        *static_cast<int32_t*>(pObj) = Source<int32_t>(data);
        return true;
    }
    if (from == GetTypeDescription<TextAlignmentType>()) {
        const int32_t alignment = Source<TextAlignmentType>(data).mAlignmentType;
        if (to == GetTypeDescription<EnumHTextAlignmentType>()) {
            static_cast<EnumHTextAlignmentType*>(pObj)->mVal = AlignmentPart(alignment, 1);
            return true;
        }
        if (to == GetTypeDescription<EnumVTextAlignmentType>()) {
            static_cast<EnumVTextAlignmentType*>(pObj)->mVal = AlignmentPart(alignment, 8);
            return true;
        }
    }
    if (from == GetTypeDescription<float>()) {
        const float value = Source<float>(data);
        if (to == GetTypeDescription<Vector2>()) {
            *static_cast<Vector2*>(pObj) = Vector2(value, value);
            return true;
        }
        if (to == GetTypeDescription<Vector3>()) {
            *static_cast<Vector3*>(pObj) = Vector3(value, value, value);
            return true;
        }
        if (to == GetTypeDescription<Vector4>()) {
            *static_cast<Vector4*>(pObj) = Vector4(value, value, value, value);
            return true;
        }
    }
    if (to == GetTypeDescription<ColorHDR>() && from == GetTypeDescription<Color>()) {
        *static_cast<ColorHDR*>(pObj) = ColorHDR(Source<Color>(data));
        return true;
    }
    if (to == GetTypeDescription<Color>() && from == GetTypeDescription<ColorHDR>()) {
        *static_cast<Color*>(pObj) = Source<ColorHDR>(data).ToColor();
        return true;
    }
    return false;
}

// Converts `from` into `to` through the destination type's operation 6 (or the default).
void ConvertInto(void* to, MetaClassDescription* toDesc, const void* from, MetaClassDescription* fromDesc) {
    MetaConvertValueData data;
    data.mpFromObj = from;
    data.mpFromObjDesc = fromDesc;
    Meta_RunOperation(eMetaOperation_ConvertValue, to, toDesc, nullptr, &data);
}

// A new object of `desc` converted from `from`; null when none can be made. A value of the
// same type is copied: the intrinsic conversions (int32 among them) do not convert a type into
// itself, and a key made from an element index would otherwise stay 0 for every element.
void* MakeConverted(MetaClassDescription* desc, const void* from, MetaClassDescription* fromDesc) {
    void* object = desc != nullptr ? desc->CreateObject() : nullptr;
    if (object == nullptr)
        return nullptr;
    if (desc == fromDesc) {
        desc->DestroyObject(object);
        desc->CopyConstructObject(object, from);
    } else {
        ConvertInto(object, desc, from, fromDesc);
    }
    return object;
}

// Element by element, keys converted or made from the index where the key types differ. The
// destination is not cleared first; element results are not examined. An element whose
// temporary key or value cannot be made is skipped. False, converting nothing, when an element
// or key type has no description: nothing then says how to copy it, and its raw bytes must
// not be poured into another container.
bool ConvertContainer(ContainerInterface& to, ContainerInterface& from) {
    MetaClassDescription* toElement = to.GetElementMetaClassDescription();
    MetaClassDescription* toKey = to.GetKeyMetaClassDescription();
    MetaClassDescription* fromElement = from.GetElementMetaClassDescription();
    MetaClassDescription* fromKey = from.GetKeyMetaClassDescription();
    if (toElement == nullptr || fromElement == nullptr)
        return false;
    if ((to.IsKeyed() && toKey == nullptr) || (from.IsKeyed() && fromKey == nullptr))
        return false;
    for (int32_t i = 0; i < from.GetNumElements(); ++i) {
        const void* key = nullptr;
        void* madeKey = nullptr;
        if (from.IsKeyed()) {
            key = from.GetKey(i);
            if (to.IsKeyed() && toKey != fromKey)
                key = madeKey = MakeConverted(toKey, key, fromKey);
        } else if (to.IsKeyed()) {
            key = madeKey = MakeConverted(toKey, &i, GetTypeDescription<int>());
        }
        const void* value = from.GetElement(i);
        void* madeValue = nullptr;
        if (toElement != fromElement)
            value = madeValue = MakeConverted(toElement, value, fromElement);
        if ((key != nullptr || !to.IsKeyed()) && value != nullptr)
            to.InsertElementAndNotify(i, key, value, toElement);
        if (madeKey != nullptr)
            toKey->DeleteObject(madeKey);
        if (madeValue != nullptr)
            toElement->DeleteObject(madeValue);
    }
    return true;
}

}  // namespace

int MetaOperation_ConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    const auto& data = *static_cast<const MetaConvertValueData*>(pUserData);
    if (data.mpFromObj == nullptr || data.mpFromObjDesc == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* containerDesc = GetTypeDescription<ContainerInterface>();
    void* from = data.mpFromObjDesc->OffsetToBase(const_cast<void*>(data.mpFromObj), containerDesc);
    void* to = pClassDesc->OffsetToBase(pObj, containerDesc);
    if (from != nullptr && to != nullptr) {
        // Into itself the walk would never end: the count is read again before each element.
        if (from == to)
            return eMetaOp_Succeed;
        const bool converted =
            ConvertContainer(*static_cast<ContainerInterface*>(to), *static_cast<ContainerInterface*>(from));
        return converted ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    return ConvertPlainValue(pObj, pClassDesc, data) ? eMetaOp_Succeed : eMetaOp_Fail;
}
