/*
 * Checks the reflected type descriptions of the containers and handles that mesh data uses: their
 * flag bits, their member names and the operations registered on them. Where behaviour matters as
 * well, it runs an operation through Meta_RunOperation or sends a value through its stored bytes
 * and back. The tests share no values; each takes its descriptions from GetTypeDescription and
 * builds its own objects. Operations are looked up by numeric id, so a renumbering of the ids
 * would show up here.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "meta/containers/ContainerDescriptions.h"
#include "core/math/numbers/TRange.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/types/PointerTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/LayoutTestSupport.h"

namespace mesh_container_instances_test {

using namespace layouttest;

namespace {

class MeshContainerInstances : public StoredLayoutTest {};

// Stops at the first id without an operation. It proves presence only: an operation missing from a
// list below may still exist on the type.
bool HasOperations(MetaClassDescription* type, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids)
        if (type->FindOperation(id) == nullptr)
            return false;
    return true;
}

}  // namespace

TEST_F(MeshContainerInstances, ArraysOfTheMeshRecords) {
    // The reflected members are the interface base and two counts; the elements are not among
    // them, so they have to be handled by the operations checked below.
    const std::vector<String> arrayMembers = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
    for (MetaClassDescription* array : {
             GetTypeDescription<DCArray<int>>(), GetTypeDescription<DCArray<K3MeshBatch>>(),
             GetTypeDescription<DCArray<K3MeshBonePaletteEntry>>(), GetTypeDescription<DCArray<K3MeshCPUSkinningEntry>>(),
             GetTypeDescription<DCArray<K3MeshLOD>>(), GetTypeDescription<DCArray<K3MeshLocalTransformEntry>>(),
             GetTypeDescription<DCArray<K3MeshMaterial>>(), GetTypeDescription<DCArray<K3MeshMaterialOverride>>(),
             GetTypeDescription<DCArray<K3MeshTexture>>(), GetTypeDescription<DCArray<K3ToonGradientRegion>>(),
             GetTypeDescription<DCArray<DCArray<K3MeshBonePaletteEntry>>>(),
             GetTypeDescription<DCArray<DCArray<K3MeshLocalTransformEntry>>>(),
             GetTypeDescription<DCArray<Ptr<K3GFXVertexState>>>(),
             GetTypeDescription<DCArray<HandleBase>>(), GetTypeDescription<DCArray<Symbol>>()}) {
        // Masking before comparing means that other flag bits may differ from type to type without
        // failing the test.
        EXPECT_EQ(array->GetFlags() & 0x100u, 0x100u) << array->GetCleanTypeName().c_str();
        EXPECT_EQ(MemberNames(array), arrayMembers) << array->GetCleanTypeName().c_str();
        EXPECT_TRUE(HasOperations(array, {74, 75, 15, 9, 10, 23, 54})) << array->GetCleanTypeName().c_str();
    }
    // Vertex-state pointers are visited as the shared pointer type, which is never stored.
    DCArray<Ptr<K3GFXVertexState>> states;
    EXPECT_EQ(states.GetElementMetaClassDescription(), GetTypeDescription<Ptr<PtrBase>>());
    // To text answers 1 and gives no text.
    DCArray<K3MeshLOD> lods;
    // With one element in the array, the empty text below can't be put down to an empty container.
    lods.AddElement();
    String text;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &lods, GetTypeDescription<DCArray<K3MeshLOD>>(), nullptr, &text),
              eMetaOp_Succeed);
    EXPECT_TRUE(text.empty());
}

TEST_F(MeshContainerInstances, MapsSetsAndFixedArrays) {
    // Each row gives the expected state of bit 0x100 and the operations that must exist. The fixed
    // array is the one row that expects the bit clear, and it is asked only for 74 and 75; the set
    // is not asked for 15, unlike the maps.
    const struct {
        MetaClassDescription* mpType;
        uint32_t mFlags;
        std::initializer_list<int32_t> mOps;
    } cases[] = {
        {GetTypeDescription<Map<String, float>>(), 0x100, {74, 75, 15, 9}},
        {GetTypeDescription<Map<Symbol, Symbol>>(), 0x100, {74, 75, 15, 9}},
        {GetTypeDescription<Set<Handle<PropertySet>>>(), 0x100, {74, 75, 9}},
        {GetTypeDescription<SArray<TRange<float>, 3>>(), 0, {74, 75}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mpType->GetFlags() & 0x100u, c.mFlags) << c.mpType->GetCleanTypeName().c_str();
        EXPECT_TRUE(HasOperations(c.mpType, c.mOps)) << c.mpType->GetCleanTypeName().c_str();
    }
    // Three ranges, each two floats, no count.
    SArray<TRange<float>, 3> ranges;
    // Only the middle range is set, so a wrong element order or stride would move -1 and 2 away
    // from the third and fourth floats.
    ranges[1].min = -1.0f;
    ranges[1].max = 2.0f;
    const StreamImage image = WriteImage(ranges);
    // Six floats make 24 bytes. The length is part of the type, so a count written in front would
    // break the comparison.
    const Bytes expected = ByteWriter().F32(0).F32(0).F32(-1.0f).F32(2.0f).F32(0).F32(0).Get();
    EXPECT_EQ(image.mMain, expected);
    SArray<TRange<float>, 3> read;
    // Reads the hand-built bytes rather than the writer's own output, which ties the reader to the
    // same layout independently.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read[1].max, 2.0f);
}

TEST_F(MeshContainerInstances, HandlesOfMeshesAndTextures) {
    const std::vector<String> handleMembers = {"Baseclass_HandleBase"};
    for (MetaClassDescription* handle : {GetTypeDescription<Handle<D3DMesh>>(), GetTypeDescription<Handle<K3Texture>>()}) {
        // Both bits of 0x20004 must be set; comparing against the whole mask rejects a type that
        // has just one of them.
        EXPECT_EQ(handle->GetFlags() & 0x20004u, 0x20004u) << handle->GetCleanTypeName().c_str();
        EXPECT_EQ(MemberNames(handle), handleMembers);
        EXPECT_TRUE(HasOperations(handle, {74, 15, 9, 6, 13, 24, 48, 10, 54})) << handle->GetCleanTypeName().c_str();
    }
    // The lock is held to less than the plain handles: bit 0x4 alone and a shorter list of
    // operations.
    MetaClassDescription* lock = GetTypeDescription<HandleLock<PropertySet>>();
    EXPECT_EQ(lock->GetFlags() & 0x4u, 0x4u);
    EXPECT_TRUE(HasOperations(lock, {74, 15, 10, 9, 6}));
    MetaClassDescription* meshHandle = GetTypeDescription<Handle<D3DMesh>>();
    { // From a String: the resource that text names, with the mesh type.
        String name("x.d3dmesh");
        // The conversion takes its source as an untyped pointer plus the description of what it
        // points to, so the two must match. The target is the object passed to the operation.
        MetaConvertValueData convert;
        convert.mpFromObj = &name;
        convert.mpFromObjDesc = GetTypeDescription<String>();
        Handle<D3DMesh> handle;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &handle, meshHandle, nullptr, &convert), eMetaOp_Succeed);
        EXPECT_EQ(handle.GetObjectName(), Symbol("x.d3dmesh"));
        // The String carries no type, so the handle's resource type has to come from the handle
        // description that the operation ran on.
        EXPECT_EQ(handle.GetHandleMetaClassDescription(), GetTypeDescription<D3DMesh>());
    }
    { // From an int: the default conversion, which has nothing to make a handle from.
        int32_t number = 5;
        MetaConvertValueData convert;
        convert.mpFromObj = &number;
        convert.mpFromObjDesc = GetTypeDescription<int>();
        Handle<D3DMesh> handle;
        // The result is deliberately not checked; what counts is that the handle is still without
        // object info afterwards.
        Meta_RunOperation(eMetaOperation_ConvertValue, &handle, meshHandle, nullptr, &convert);
        EXPECT_EQ(handle.GetHandleObjectInfo(), nullptr);
    }
    { // From text without an extension: the mesh extension is added.
        String text("rock");
        Handle<D3DMesh> handle;
        // Compare the conversion from a String above, where the name already had its extension:
        // here "rock" has to become "rock.d3dmesh".
        Meta_RunOperation(eMetaOperation_FromString, &handle, meshHandle, nullptr, &text);
        EXPECT_EQ(handle.GetObjectName(), Symbol("rock.d3dmesh"));
    }
    { // Mesh handles in an array are stored by name and compare equal read back.
        DCArray<Handle<D3DMesh>> meshes;
        String text("rock.d3dmesh");
        // The text is parsed straight into the new element, which is described by the handle type
        // and not by the array type.
        Meta_RunOperation(eMetaOperation_FromString, meshes.AddElement(), meshHandle, nullptr, &text);
        const StreamImage image = WriteImage(meshes);
        // Twelve bytes: a 32-bit count of 1, then the 64-bit CRC of the name. The name's text is
        // not in the main block.
        EXPECT_EQ(image.mMain, ByteWriter().I32(1).U64(Symbol("rock.d3dmesh").GetCRC()).Get());
        DCArray<Handle<D3DMesh>> read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
        // Compares through reflection, so the array read back must match the written one by the
        // types' own rules of equality.
        EXPECT_TRUE(MetaEqual(read, meshes));
    }
}

}  // namespace mesh_container_instances_test
