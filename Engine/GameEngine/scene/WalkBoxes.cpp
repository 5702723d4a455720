/*
 * Builds and checks the walkable triangle mesh and describes its types to the meta system.
 * Serialization runs through WalkBoxesSerialize: the member pass fills or writes the arrays,
 * CheckIndices verifies them, AddTri turns quads into triangles, and UpdateDerivedData refreshes
 * the edges. That order matters, since the split indexes mVerts without tests of its own and the
 * edges must also cover the triangles it adds. Triangles refer to vertices by index, so mVerts can
 * grow but must not be reordered without renumbering them.
 */
#include "scene/WalkBoxes.h"

#include "core/ErrorMacros.h"
#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

// A linear scan in which the first equal position wins, so corners at one position share an index.
// No tolerance is applied here beyond what Vector3's comparison does. Each added triangle costs up
// to three passes over mVerts.
int32_t WalkBoxes::FindOrAddVert(const Vector3& pos) {
    for (int32_t i = 0; i < mVerts.GetSize(); ++i) {
        if (mVerts[i].mPos == pos)
            return i;
    }
    Vert* vert = mVerts.AddElement();
    if (vert == nullptr)
        return -1;
    vert->mPos = pos;
    return mVerts.GetSize() - 1;
}

// On an empty mesh, distinct positions a, b, c give vertices 0, 1, 2; adding (d, c, b) next
// creates only vertex 3 and stores 3, 2, 1. Corner order is kept, and with it the winding.
int32_t WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool flag) {
    const int32_t indices[3] = {FindOrAddVert(a), FindOrAddVert(b), FindOrAddVert(c)};
    // Tested before mTris grows, so no triangle is ever appended with a -1 among its vertex
    // indices.
    if (indices[0] < 0 || indices[1] < 0 || indices[2] < 0)
        return -1;
    Tri* tri = mTris.AddElement();
    if (tri == nullptr)
        return -1;
    for (int i = 0; i < 3; ++i)
        tri->mVerts[i] = indices[i];
    if (flag)
        tri->mFlags.Set(1);
    return mTris.GetSize() - 1;
}

// Overwrites only mV1 and mV2 and leaves the other edge fields as they were. For vertices 4, 5, 6
// the edges become 4-5, 5-6 and 6-4, the modulo closing the loop. Call it again after changing
// mVerts of a triangle or adding one.
void WalkBoxes::UpdateDerivedData() {
    for (Tri& tri : mTris) {
        for (int i = 0; i < 3; ++i) {
            tri.mEdgeInfo[i].mV1 = tri.mVerts[i];
            tri.mEdgeInfo[i].mV2 = tri.mVerts[(i + 1) % 3];
        }
    }
    ++mDerivedDataBuilds;
}

// Stops at the first bad index and changes nothing. Empty arrays pass.
bool WalkBoxes::CheckIndices() const {
    const int32_t vertCount = mVerts.GetSize();
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int i = 0; i < 3; ++i) {
            KV_FAIL_COND_V_MSG(tri.mVerts[i] < 0 || tri.mVerts[i] >= vertCount, false,
                               "Walk boxes '%s': triangle %d names vertex %d of %d", mName.c_str(), t, tri.mVerts[i],
                               vertCount);
        }
        // Here -1 is allowed, as it means no normal. With two normals the accepted values are -1,
        // 0 and 1; with none, only -1.
        KV_FAIL_COND_V_MSG(tri.mNormal < -1 || tri.mNormal >= mNormals.GetSize(), false,
                           "Walk boxes '%s': triangle %d names normal %d of %d", mName.c_str(), t, tri.mNormal,
                           mNormals.GetSize());
    }
    for (int32_t q = 0; q < mQuads.GetSize(); ++q) {
        for (int index : mQuads[q].mVerts) {
            KV_FAIL_COND_V_MSG(index < 0 || index >= vertCount, false, "Walk boxes '%s': quad %d names vertex %d of %d",
                               mName.c_str(), q, index, vertCount);
        }
    }
    return true;
}

namespace {

// 74: the member pass (its failure is the answer), the index check, the quad split and the
// rebuild of the derived data.
int WalkBoxesSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    WalkBoxes& boxes = *static_cast<WalkBoxes*>(pObj);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // Indices read from a stream are still unchecked at this point, and the quad loop below uses
    // them directly as subscripts.
    if (!boxes.CheckIndices())
        return eMetaOp_Fail;
    const int32_t quadCount = boxes.mQuads.GetSize();
    for (int32_t q = 0; q < quadCount; ++q) {
        const WalkBoxes::Quad quad = boxes.mQuads[q];
        // The positions are copied because AddTri takes references and may grow mVerts, which
        // could move the elements they came from. Since lookup goes by position, a quad naming
        // vertex 5 gets index 2 in its triangles if vertex 2 lies at the same place.
        const Vector3 a = boxes.mVerts[quad.mVerts[0]].mPos;
        const Vector3 b = boxes.mVerts[quad.mVerts[1]].mPos;
        const Vector3 c = boxes.mVerts[quad.mVerts[2]].mPos;
        const Vector3 d = boxes.mVerts[quad.mVerts[3]].mPos;
        // Quad (4, 5, 6, 7) with distinct positions becomes (4, 5, 6) and (7, 6, 5). The shared
        // edge runs 5-6 in the first and 6-5 in the second, so both triangles wind the same way.
        if (boxes.AddTri(a, b, c, false) < 0 || boxes.AddTri(d, c, b, false) < 0)
            return eMetaOp_OutOfMemory;
    }
    // Emptying the list keeps a later pass over the same object from splitting the quads again: 10
    // triangles and 2 quads become 14 triangles and stay 14.
    boxes.mQuads.Truncate(0);
    boxes.UpdateDerivedData();
    return eMetaOp_Succeed;
}

// 22: the name.
int WalkBoxesSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<WalkBoxes*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// The record and operation arrays are static because the description refers to them after this
// function returns. A new member needs a larger sMembers as well as its own Add call.
void DescribeWalkBoxes(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<WalkBoxes>::kTable;
    desc->mpExt = "wbox";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &WalkBoxesSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &WalkBoxesSetName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(WalkBoxes, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mTris", KV_META_OFFSET_OF(WalkBoxes, mTris), GetTypeDescription<DCArray<WalkBoxes::Tri>>());
    members.Add(sMembers[2], "mVerts", KV_META_OFFSET_OF(WalkBoxes, mVerts),
                GetTypeDescription<DCArray<WalkBoxes::Vert>>());
    members.Add(sMembers[3], "mNormals", KV_META_OFFSET_OF(WalkBoxes, mNormals), GetTypeDescription<DCArray<Vector3>>());
    members.Add(sMembers[4], "mQuads", KV_META_OFFSET_OF(WalkBoxes, mQuads),
                GetTypeDescription<DCArray<WalkBoxes::Quad>>(), kMetaMember_Marker20);
}

void DescribeTri(MetaClassDescription* desc) {
    using Tri = WalkBoxes::Tri;
    static MetaMemberRecord sMembers[9];
    desc->mpLifecycle = &MetaStandardLifecycle<Tri>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFootstepMaterial", KV_META_OFFSET_OF(Tri, mFootstepMaterial),
                GetTypeDescription<SoundFootsteps::EnumMaterial>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Tri, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[2], "mNormal", KV_META_OFFSET_OF(Tri, mNormal), GetTypeDescription<int>());
    members.Add(sMembers[3], "mQuadBuddy", KV_META_OFFSET_OF(Tri, mQuadBuddy), GetTypeDescription<int>());
    members.Add(sMembers[4], "mMaxRadius", KV_META_OFFSET_OF(Tri, mMaxRadius), GetTypeDescription<float>());
    members.Add(sMembers[5], "mVerts", KV_META_OFFSET_OF(Tri, mVerts), GetTypeDescription<SArray<int, 3>>());
    members.Add(sMembers[6], "mEdgeInfo", KV_META_OFFSET_OF(Tri, mEdgeInfo),
                GetTypeDescription<SArray<WalkBoxes::Edge, 3>>());
    members.Add(sMembers[7], "mVertOffsets", KV_META_OFFSET_OF(Tri, mVertOffsets), GetTypeDescription<SArray<int, 3>>());
    members.Add(sMembers[8], "mVertScales", KV_META_OFFSET_OF(Tri, mVertScales),
                GetTypeDescription<SArray<float, 3>>());
}

// mReserved has no record, so the member pass does not touch it. mV1 and mV2 do have records, but
// the values read for them are replaced when UpdateDerivedData runs at the end of serialization.
void DescribeEdge(MetaClassDescription* desc) {
    using Edge = WalkBoxes::Edge;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<Edge>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mV1", KV_META_OFFSET_OF(Edge, mV1), GetTypeDescription<int>());
    members.Add(sMembers[1], "mV2", KV_META_OFFSET_OF(Edge, mV2), GetTypeDescription<int>());
    members.Add(sMembers[2], "mEdgeDest", KV_META_OFFSET_OF(Edge, mEdgeDest), GetTypeDescription<int>());
    members.Add(sMembers[3], "mEdgeDestEdge", KV_META_OFFSET_OF(Edge, mEdgeDestEdge), GetTypeDescription<int>());
    members.Add(sMembers[4], "mEdgeDir", KV_META_OFFSET_OF(Edge, mEdgeDir), GetTypeDescription<int>());
    members.Add(sMembers[5], "mMaxRadius", KV_META_OFFSET_OF(Edge, mMaxRadius), GetTypeDescription<float>());
}

void DescribeVert(MetaClassDescription* desc) {
    using Vert = WalkBoxes::Vert;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Vert>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(Vert, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[1], "mPos", KV_META_OFFSET_OF(Vert, mPos), GetTypeDescription<Vector3>());
}

// Quads are described so that meshes holding them can be read, although none remain in the object
// after a successful pass.
void DescribeQuad(MetaClassDescription* desc) {
    using Quad = WalkBoxes::Quad;
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Quad>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVerts", KV_META_OFFSET_OF(Quad, mVerts), GetTypeDescription<SArray<int, 4>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<WalkBoxes>::Get() {
    return MetaBuildDescription<WalkBoxes>(&DescribeWalkBoxes);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Tri>::Get() {
    return MetaBuildDescription<WalkBoxes::Tri>(&DescribeTri);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Edge>::Get() {
    return MetaBuildDescription<WalkBoxes::Edge>(&DescribeEdge);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Vert>::Get() {
    return MetaBuildDescription<WalkBoxes::Vert>(&DescribeVert);
}
MetaClassDescription* MetaTypeDescriptor<WalkBoxes::Quad>::Get() {
    return MetaBuildDescription<WalkBoxes::Quad>(&DescribeQuad);
}
