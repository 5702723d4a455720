#include "scene/LightProbeData.h"

#include <cstring>
#include <new>

#include "core/console/ErrorMacros.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {

constexpr std::align_val_t kProbeAlignment{32};

}  // namespace

ProbeBlock::ProbeBlock(const ProbeBlock& other) {
    *this = other;
}

ProbeBlock& ProbeBlock::operator=(const ProbeBlock& other) {
    if (this != &other && Allocate(other.mSize) && mSize > 0)
        std::memcpy(mpData, other.mpData, mSize);
    return *this;
}

bool ProbeBlock::Allocate(uint64_t size) {
    Free();
    if (size == 0)
        return true;
    mpData = static_cast<unsigned char*>(::operator new(size, kProbeAlignment, std::nothrow));
    if (mpData == nullptr)
        return false;
    std::memset(mpData, 0, size);
    mSize = size;
    return true;
}

void ProbeBlock::Free() {
    if (mpData != nullptr)
        ::operator delete(mpData, kProbeAlignment);
    mpData = nullptr;
    mSize = 0;
}

bool ProbeBlock::operator==(const ProbeBlock& other) const {
    return mSize == other.mSize && (mSize == 0 || std::memcmp(mpData, other.mpData, mSize) == 0);
}

uint64_t TetrahedralMeshData::GetRawSize() const {
    if (mTetrahedraCount < 0 || mVertexCount < 0)
        return 0;
    return static_cast<uint64_t>(mTetrahedraCount) * kTetrahedronBytes +
           static_cast<uint64_t>(mVertexCount) * kVertexBytes;
}

int SerializeRawBlock(MetaStream* stream, ProbeBlock& block, uint64_t size, const char* what) {
    if (stream->IsWriting()) {
        if (block.GetSize() > 0)
            stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(block.GetSize()));
        return eMetaOp_Succeed;
    }
    KV_FAIL_COND_V_MSG(size > stream->GetBytesLeft() || size > UINT32_MAX, eMetaOp_Fail,
                       "Meta stream '%s': %llu bytes of %s announced, but only %llu bytes follow",
                       stream->GetName().AsCString(), static_cast<unsigned long long>(size), what,
                       static_cast<unsigned long long>(stream->GetBytesLeft()));
    if (!block.Allocate(size))
        return eMetaOp_OutOfMemory;
    if (size > 0 && !stream->SerializeBytes(block.GetData(), static_cast<uint32_t>(size)))
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

int SerializePackedMesh(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData,
                        const PackedMeshFields& fields) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        *fields.mpBuildState = 0;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    const int32_t first = *fields.mpFirstCount;
    const int32_t second = *fields.mpSecondCount;
    KV_FAIL_COND_V_MSG(first < 0 || second < 0, eMetaOp_Fail, "Meta stream '%s': %s with %d %s and %d vertices",
                       stream->GetName().AsCString(), fields.mpMeshName, first, fields.mpFirstName, second);
    const uint64_t size = static_cast<uint64_t>(first) * fields.mFirstBytes + static_cast<uint64_t>(second) * fields.mSecondBytes;
    const int raw = SerializeRawBlock(stream, *fields.mpRaw, size, fields.mpWhat);
    return raw != eMetaOp_Succeed ? raw : result;
}

namespace {

// Mesh 74: the member pass, then the raw block for the counts.
int MeshSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& mesh = *static_cast<TetrahedralMeshData*>(pObj);
    const PackedMeshFields fields{&mesh.mTetrahedraCount,     &mesh.mVertexCount,
                                  &mesh.mBuildState,          &mesh.mRaw,
                                  TetrahedralMeshData::kTetrahedronBytes, TetrahedralMeshData::kVertexBytes,
                                  "tetrahedral mesh data", "a tetrahedral mesh", "tetrahedra"};
    return SerializePackedMesh(pObj, pClassDesc, pMember, pUserData, fields);
}

// Probe 74: written as version 2; the member pass, then the probe block (version 2 and later).
int ProbeSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& probes = *static_cast<LightProbeData*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        probes.mVersion = LightProbeData::kCurrentVersion;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    if (!stream->IsWriting() && probes.mVersion < LightProbeData::kCurrentVersion) {
        // Probe data of the older layout carries no probe block.
        probes.mProbeData.Free();
        return eMetaOp_Succeed;
    }
    const uint64_t vertices = static_cast<uint64_t>(probes.mTetrahedralMeshData.mVertexCount);
    return SerializeRawBlock(stream, probes.mProbeData, vertices * LightProbeData::kProbeBytes, "probe data");
}

int ProbeSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<LightProbeData*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

void DescribeMesh(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<TetrahedralMeshData>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &MeshSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTetrahedraCount", KV_META_OFFSET_OF(TetrahedralMeshData, mTetrahedraCount),
                GetTypeDescription<int>());
    members.Add(sMembers[1], "mVertexCount", KV_META_OFFSET_OF(TetrahedralMeshData, mVertexCount),
                GetTypeDescription<int>());
}

void DescribeProbes(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<LightProbeData>::kTable;
    desc->mpExt = "probe";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &ProbeSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &ProbeSetName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(LightProbeData, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mVersion", KV_META_OFFSET_OF(LightProbeData, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[2], "mTetrahedralMeshData", KV_META_OFFSET_OF(LightProbeData, mTetrahedralMeshData),
                GetTypeDescription<TetrahedralMeshData>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<TetrahedralMeshData>::Get() {
    return MetaBuildDescription<TetrahedralMeshData>(&DescribeMesh);
}
MetaClassDescription* MetaTypeDescriptor<LightProbeData>::Get() {
    return MetaBuildDescription<LightProbeData>(&DescribeProbes);
}
