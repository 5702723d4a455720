#include "meta/MetaRegistration.h"

#include "core/base/MetaOperationHook.h"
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
    GetTypeDescription<Rect>();
    GetTypeDescription<Vector3>();
    GetTypeDescription<TextAlignmentType>();
    GetTypeDescription<Ptr<PtrBase>>();

    GetTypeDescription<ContainerInterface>();

    // The type description hooks are installed while the program starts
    // (MetaTypeHookInstaller); the containers' element walks need the runner as well.
    MetaOperationHook::Install(&Meta_RunOperation);
}
