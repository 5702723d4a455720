#include "meta/MetaRegistration.h"

#include "core/MetaOperationHook.h"
#include "core/String.h"
#include "core/TypeDescriptionHook.h"
#include "meta/ContainerInterfaceDescription.h"
#include "meta/CoreValueTypes.h"
#include "meta/DebugString.h"
#include "meta/IntrinsicText.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaComparison.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/PointerTypes.h"
#include "meta/TextAlignmentType.h"

namespace {

template <class T>
void Hook() {
    TypeDescriptionHook<T>::Install(&GetTypeDescription<T>);
}

void InstallTypeDescriptionHooks() {
    Hook<bool>();
    Hook<signed char>();
    Hook<unsigned char>();
    Hook<short>();
    Hook<unsigned short>();
    Hook<int>();
    Hook<unsigned int>();
    Hook<long>();
    Hook<unsigned long>();
    Hook<float>();
    Hook<double>();
    Hook<String>();
    Hook<Symbol>();
    Hook<Flags>();
    Hook<Vector2>();
    Hook<Vector3>();
    Hook<Vector4>();
    Hook<Quaternion>();
    Hook<Transform>();
    Hook<Color>();
    Hook<ColorHDR>();
    Hook<TextBuffer::Line>();
    Hook<EnumHTextAlignmentType>();
    Hook<EnumVTextAlignmentType>();
    Hook<TextAlignmentType>();
    Hook<ContainerInterface>();
    Hook<Ptr<PtrBase>>();
    Hook<void*>();
}

}  // namespace

void Meta_RegisterAllTypes() {
    // Operations of the intrinsic types, in this order.
    Meta_RegisterIntrinsicSerialize();
    Meta_RegisterIntrinsicToString();
    Meta_RegisterIntrinsicFromString();
    Meta_RegisterIntrinsicStateCrc();
    Meta_RegisterIntrinsicAreEqual();
    Meta_RegisterIntrinsicConvertValue();
    Meta_RegisterIntrinsicComparison();
    Meta_RegisterIntrinsicArithmetic();

    // Types found by name CRC from the start, in their registration order.
    GetTypeDescription<Color>();
    GetTypeDescription<ColorHDR>();
    GetTypeDescription<EnumHTextAlignmentType>();
    GetTypeDescription<EnumVTextAlignmentType>();
    GetTypeDescription<Matrix4>();
    GetTypeDescription<Symbol>();
    GetTypeDescription<TRange<float>>();
    GetTypeDescription<Vector2>();
    GetTypeDescription<Vector3>();
    GetTypeDescription<TextAlignmentType>();
    GetTypeDescription<Ptr<PtrBase>>();

    GetTypeDescription<ContainerInterface>();

    InstallTypeDescriptionHooks();
    MetaOperationHook::Install(&Meta_RunOperation);
}
