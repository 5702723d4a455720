#include <gtest/gtest.h>

#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/core/RenderObjectInterface.h"
#include "render/mesh/MeshRenderSettings.h"

TEST(MeshRenderSettings, SettingsAndRenderObjectDescriptions) {
    for (MetaClassDescription* type : {GetTypeDescription<CameraFacingTypes>(), GetTypeDescription<ZTestFunction>()}) {
        ASSERT_NE(type->mpFirstMember, nullptr);
        EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
        CameraFacingTypes value;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_DeclareSupport, &value, type, nullptr, nullptr), eMetaOp_Succeed);
    }
    MetaClassDescription* debug = GetTypeDescription<EnumMeshDebugRenderType>();
    EXPECT_EQ(debug->GetFlags() & 0x8008u, 0x8008u);
    EnumMeshDebugRenderType mode;
    String text("eMeshRender_Wirefame");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, debug, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(mode.mVal, 2);
    String wrong("eMeshRender_Wireframe");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, debug, nullptr, &wrong), eMetaOp_Fail);

    MetaClassDescription* object = GetTypeDescription<RenderObjectInterface>();
    EXPECT_EQ(object->CreateObject(), nullptr);
    int members = 0;
    for (const MetaMemberRecord* m = object->mpFirstMember; m != nullptr; m = m->mpNextMember)
        ++members;
    EXPECT_EQ(members, 5);
}
