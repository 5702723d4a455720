/*
 * Checks type descriptions through the reflection interface alone: member lists, flags, enum text,
 * and the defaults written into new values. The first test looks values up and converts them, the
 * second constructs them in a raw buffer and on the heap. Neither needs a scene or a device.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/core/RenderObjectInterface.h"
#include "render/mesh/MeshRenderSettings.h"
#include "render/mesh/data/K3MeshRecords.h"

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
    // The accepted name is spelled "Wirefame" and gives 2. The match is exact, so the usual
    // spelling below is refused.
    String text("eMeshRender_Wirefame");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, debug, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(mode.mVal, 2);
    String wrong("eMeshRender_Wireframe");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, debug, nullptr, &wrong), eMetaOp_Fail);

    MetaClassDescription* object = GetTypeDescription<RenderObjectInterface>();
    // The interface is described but cannot be created through its description, so callers must
    // expect null.
    EXPECT_EQ(object->CreateObject(), nullptr);
    int members = 0;
    for (const MetaMemberRecord* m = object->mpFirstMember; m != nullptr; m = m->mpNextMember)
        ++members;
    EXPECT_EQ(members, 5);
}

// What a description builds before stored data fills it (an element read, a key's new value):
// a depth test of 4 and a mesh texture of no type.
TEST(MeshRenderSettings, NewValuesTakeTheirDescribedDefaults) {
    alignas(16) unsigned char storage[128];
    // The 0xCD fill makes sure a default seen afterwards was written by ConstructObject and is not
    // left-over memory.
    std::memset(storage, 0xCD, sizeof storage);
    GetTypeDescription<ZTestFunction>()->ConstructObject(storage);
    EXPECT_EQ(reinterpret_cast<ZTestFunction*>(storage)->mZTestType, 4);
    auto* created = static_cast<ZTestFunction*>(GetTypeDescription<ZTestFunction>()->CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->mZTestType, 4);
    GetTypeDescription<ZTestFunction>()->DeleteObject(created);

    MetaClassDescription* textureType = GetTypeDescription<K3MeshTexture>();
    std::memset(storage, 0xCD, sizeof storage);
    textureType->ConstructObject(storage);
    EXPECT_EQ(reinterpret_cast<K3MeshTexture*>(storage)->mTextureType, -1);
    // Ends the object in place, as the buffer is on the stack; the one from CreateObject goes
    // through DeleteObject instead.
    textureType->DestroyObject(storage);
}
