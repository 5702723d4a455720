/*
 * Stores, loads, copies and describes blend graphs, their entries and correspondence points, and
 * the managers that refer to graphs by handle. A graph holds its geometry through an untyped
 * pointer, and mNumGeometryDimensions alone tells which concrete type lies behind it, so creating,
 * describing, copying and deleting all switch on that count. The describe functions list the
 * stored members for the reflection system, and BlendGraphSerialize adds the geometry, which is
 * not among them. A load reads the members, checks the counts, settles the geometry's dimension
 * count, reads the geometry and then fills up the dampening constants; each step relies on the
 * ones before it.
 */
#include "animation/blending/BlendGraph.h"

#include <cstddef>
#include <iterator>

#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "scene/lighting/LightProbeData.h"

namespace {

// clang-format off
// In the order the names are registered: a walk of the member's list meets them in reverse.
constexpr const char* kFlagNames[] = {
    "Left Foot Down", "Right Foot Down", "Force End",
    "Ease Out A Start", "Ease Out A End", "Ease Out B Start", "Ease Out B End",
    "Ease In A Start", "Ease In A End", "Ease In B Start", "Ease In B End",
    "Ease Out C Start", "Ease Out C End", "Ease Out D Start", "Ease Out D End",
    "Ease In C Start", "Ease In C End", "Ease In D Start", "Ease In D End",
    "Ease Out E Start", "Ease Out E End", "Ease Out F Start", "Ease Out F End",
    "Ease In E Start", "Ease In E End", "Ease In F Start", "Ease In F End",
};
// Parallel to kFlagNames: index 3 pairs "Ease Out A Start" with 0x10000. Kinds A to D fill the
// upper sixteen bits, while E and F take 0x100 to 0x8000, so the values do not rise with the
// letters.
constexpr uint32_t kFlagValues[] = {
    0x2, 0x4, 0x8,
    0x10000, 0x20000, 0x40000, 0x80000,
    0x100000, 0x200000, 0x400000, 0x800000,
    0x1000000, 0x2000000, 0x4000000, 0x8000000,
    0x10000000, 0x20000000, 0x40000000, 0x80000000,
    0x100, 0x200, 0x400, 0x800,
    0x1000, 0x2000, 0x4000, 0x8000,
};
// The Start bit of ease kinds 1 to 6 (A to F); each End bit is the next bit up.
constexpr uint32_t kEaseOutStart[] = {0x10000, 0x40000, 0x1000000, 0x4000000, 0x100, 0x400};
// Must agree with the Ease In rows of kFlagValues. Kind 5 (E) reads index 4, which gives 0x1000
// for its start and 0x2000 for its end.
constexpr uint32_t kEaseInStart[] = {0x100000, 0x400000, 0x10000000, 0x40000000, 0x1000, 0x4000};
// clang-format on
constexpr int32_t kFlagCount = static_cast<int32_t>(std::size(kFlagNames));
// Catches a name added without a value or the reverse, but not two rows in a different order.
static_assert(std::size(kFlagValues) == std::size(kFlagNames));

// Dampening constants appended for dimensions 1, 2 and 3.
constexpr float kDefaultDampening[BlendGraph::kMaxDimensions] = {6.0f, 2.0f, 2.0f};

// The caller owns the result. A count outside 1 to 3 gives null, which the loader takes as no
// geometry to read.
void* NewGeometry(int32_t dimensions) {
    switch (dimensions) {
        case 1: return new KeyframedValue<int>();
        case 2: return new DelaunayTriangleSet();
        case 3: return new TetrahedralMeshData();
        default: return nullptr;
    }
}

// Must pair each count with the type NewGeometry creates for it, because the serializer walks the
// untyped memory by this description.
MetaClassDescription* GeometryType(int32_t dimensions) {
    switch (dimensions) {
        case 1: return GetTypeDescription<KeyframedValue<int>>();
        case 2: return GetTypeDescription<DelaunayTriangleSet>();
        case 3: return GetTypeDescription<TetrahedralMeshData>();
        default: return nullptr;
    }
}

// A void pointer carries no destructor, so the cast has to restore the type the geometry was
// created with; `dimensions` must therefore be the count it was made for. Null geometry is
// allowed.
void DeleteGeometryOf(int32_t dimensions, void* geometry) {
    switch (dimensions) {
        case 1: delete static_cast<KeyframedValue<int>*>(geometry); break;
        case 2: delete static_cast<DelaunayTriangleSet*>(geometry); break;
        case 3: delete static_cast<TetrahedralMeshData*>(geometry); break;
        default: break;
    }
}

// Makes a separate object of the same concrete type, so that two graphs never delete the same
// geometry.
void* CopyGeometry(int32_t dimensions, const void* geometry) {
    if (geometry == nullptr)
        return nullptr;
    switch (dimensions) {
        case 1: return new KeyframedValue<int>(*static_cast<const KeyframedValue<int>*>(geometry));
        case 2: return new DelaunayTriangleSet(*static_cast<const DelaunayTriangleSet*>(geometry));
        case 3: return new TetrahedralMeshData(*static_cast<const TetrahedralMeshData*>(geometry));
        default: return nullptr;
    }
}

// 74: the members, then a bool and the geometry (see the header).
int BlendGraphSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "BlendGraph: serialised without a stream\n");
    auto& graph = *static_cast<BlendGraph*>(pObj);
    const bool writing = stream->IsWriting();
    // Set on the graph itself before the members go out, so that the stored version matches the
    // layout written here.
    if (writing)
        graph.mVersion = BlendGraph::kCurrentVersion;
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    // Checked before anything uses the counts. Only a load is checked; a write sends the graph as
    // it stands.
    if (!writing && !graph.HasUsableCounts()) {
        ConsolePrintf("BlendGraph: %d dimensions, %d parameters, %d dampening constants and %d entries cannot be "
                      "used; the graph is refused\n",
                      graph.mNumDimensions, graph.mParameters.GetSize(), graph.mDampeningConstants.GetSize(),
                      graph.mEntries.GetSize());
        return eMetaOp_Fail;
    }
    // An older graph takes its geometry's dimension count from mNumDimensions. This has to come
    // before the geometry is read, since the count picks the type to create. A write never enters
    // here, its version having just been set to the current one.
    if (graph.mVersion < BlendGraph::kCurrentVersion)
        graph.mNumGeometryDimensions = graph.mNumDimensions;
    // On a write this records whether geometry follows; on a load it starts false and takes the
    // stored value.
    bool hasGeometry = writing && graph.GetGeometry() != nullptr;
    if (!stream->SerializeBool(&hasGeometry))
        return eMetaOp_Fail;
    if (writing) {
        if (hasGeometry) {
            const int answer = Meta_RunOperation(eMetaOperation_Serialize, graph.GetGeometry(),
                                                 GeometryType(graph.mNumGeometryDimensions), nullptr, stream);
            if (answer != eMetaOp_Succeed)
                return answer;
        }
    } else if (graph.mVersion != 0 && hasGeometry) {
        // Version 0 does not reach this point: its bool is read, but no geometry after it.
        void* geometry = NewGeometry(graph.mNumGeometryDimensions);
        if (geometry != nullptr) {
            const int answer = Meta_RunOperation(eMetaOperation_Serialize, geometry,
                                                 GeometryType(graph.mNumGeometryDimensions), nullptr, stream);
            if (answer != eMetaOp_Succeed) {
                // The graph does not own the new geometry until SetGeometry, so a failed read has
                // to free it here.
                DeleteGeometryOf(graph.mNumGeometryDimensions, geometry);
                ConsolePrintf("BlendGraph: the geometry of %d dimensions does not read whole; the graph is refused\n",
                              graph.mNumGeometryDimensions);
                return eMetaOp_Fail;
            }
            graph.SetGeometry(graph.mNumGeometryDimensions, geometry);
        }
    }
    // Comes after the count check, so mNumDimensions is within range on a load, and after the
    // members are read, so that stored constants keep their places and only the absent ones are
    // added.
    graph.PadDampeningConstants();
    return eMetaOp_Succeed;
}

void DescribeCorrespondencePoint(MetaClassDescription* desc) {
    using T = CorrespondencePoint;
    // Static because the description is handed these records by reference and is used long after
    // this call returns. The array size must cover every Add below.
    static MetaMemberRecord sMembers[3];
    static MetaValueName sNames[kFlagCount];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    // The flag word is stored as a Flags value (one 32-bit word, no block of its own).
    MetaMemberRecord& flags = members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(T, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    // The cast keeps the bit pattern: 0x80000000 ("Ease In D End") is registered as a negative
    // number, yet still names the top bit.
    for (int32_t i = 0; i < kFlagCount; ++i)
        MetaMemberList::AddValueName(flags, sNames[i], kFlagNames[i], static_cast<int32_t>(kFlagValues[i]));
    members.Add(sMembers[1], "mfTime", KV_META_OFFSET_OF(T, mfTime), GetTypeDescription<float>());
    members.Add(sMembers[2], "mComment", KV_META_OFFSET_OF(T, mComment), GetTypeDescription<String>());
}

void DescribeBlendEntry(MetaClassDescription* desc) {
    using T = BlendEntry;
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mParameterValues", KV_META_OFFSET_OF(T, mParameterValues), GetTypeDescription<Vector3>());
    members.Add(sMembers[1], "mAnimOrChore", KV_META_OFFSET_OF(T, mAnimOrChore), GetTypeDescription<AnimOrChore>());
    // The stored order: the points come before the length and the comment.
    members.Add(sMembers[2], "mCorrespondencePoints", KV_META_OFFSET_OF(T, mCorrespondencePoints),
                GetTypeDescription<DCArray<CorrespondencePoint>>());
    members.Add(sMembers[3], "mfAnimOrChoreLength", KV_META_OFFSET_OF(T, mfAnimOrChoreLength),
                GetTypeDescription<float>(), kMetaMember_Marker20);
    members.Add(sMembers[4], "mComment", KV_META_OFFSET_OF(T, mComment), GetTypeDescription<String>());
}

// mpGeometry and mhOwn have no record here. The geometry travels through BlendGraphSerialize
// instead, and the own handle is not stored.
void DescribeBlendGraph(MetaClassDescription* desc) {
    using T = BlendGraph;
    static MetaMemberRecord sMembers[10];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    desc->mpExt = "bgh";
    // Replaces plain member serialization for this type; BlendGraphSerialize calls the plain form
    // itself for the members.
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &BlendGraphSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaMemberList members(desc);
    // The stored order: the version and the geometry's dimensions come last.
    members.Add(sMembers[0], "mNumDimensions", KV_META_OFFSET_OF(T, mNumDimensions), GetTypeDescription<int>());
    members.Add(sMembers[1], "mParameters", KV_META_OFFSET_OF(T, mParameters), GetTypeDescription<DCArray<Symbol>>());
    members.Add(sMembers[2], "mDampeningConstants", KV_META_OFFSET_OF(T, mDampeningConstants),
                GetTypeDescription<DCArray<float>>());
    members.Add(sMembers[3], "mEntries", KV_META_OFFSET_OF(T, mEntries), GetTypeDescription<DCArray<BlendEntry>>());
    members.Add(sMembers[4], "mBlendGraphType", KV_META_OFFSET_OF(T, mBlendGraphType),
                GetTypeDescription<BlendGraph::EnumBlendGraphType>());
    members.Add(sMembers[5], "mDampen", KV_META_OFFSET_OF(T, mDampen), GetTypeDescription<bool>());
    members.Add(sMembers[6], "mfTimeScale", KV_META_OFFSET_OF(T, mfTimeScale), GetTypeDescription<float>());
    members.Add(sMembers[7], "mComment", KV_META_OFFSET_OF(T, mComment), GetTypeDescription<String>());
    members.Add(sMembers[8], "mVersion", KV_META_OFFSET_OF(T, mVersion), GetTypeDescription<int>(),
                kMetaMember_Marker20);
    members.Add(sMembers[9], "mNumGeometryDimensions", KV_META_OFFSET_OF(T, mNumGeometryDimensions),
                GetTypeDescription<int>(), kMetaMember_Marker20);
}

void DescribeBlendGraphManager(MetaClassDescription* desc) {
    using T = BlendGraphManager;
    static MetaMemberRecord sMembers[8];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    desc->mpExt = "bgm";
    MetaMemberList members(desc);
    // One description serves all six graph members, which share the same handle type.
    MetaClassDescription* graph = GetTypeDescription<Handle<BlendGraph>>();
    // The stored order: the version comes last.
    members.Add(sMembers[0], "mfTransitionTime", KV_META_OFFSET_OF(T, mfTransitionTime), GetTypeDescription<float>());
    members.Add(sMembers[1], "mhFreewalkStartGraph", KV_META_OFFSET_OF(T, mhFreewalkStartGraph), graph);
    members.Add(sMembers[2], "mhFreewalkLoopGraph", KV_META_OFFSET_OF(T, mhFreewalkLoopGraph), graph);
    members.Add(sMembers[3], "mhFreewalkStopGraph", KV_META_OFFSET_OF(T, mhFreewalkStopGraph), graph);
    members.Add(sMembers[4], "mhChoredMovementStartGraph", KV_META_OFFSET_OF(T, mhChoredMovementStartGraph), graph);
    members.Add(sMembers[5], "mhChoredMovementLoopGraph", KV_META_OFFSET_OF(T, mhChoredMovementLoopGraph), graph);
    members.Add(sMembers[6], "mhChoredMovementStopGraph", KV_META_OFFSET_OF(T, mhChoredMovementStopGraph), graph);
    members.Add(sMembers[7], "mVersion", KV_META_OFFSET_OF(T, mVersion), GetTypeDescription<int>(), kMetaMember_Marker20);
}

// Names and numbers pair by index, and the count of 2 passed with them below must match both
// arrays.
constexpr const char* kGraphTypeNames[] = {"eBlendgraph_Looping", "eBlendgraph_NonLooping"};
constexpr int32_t kGraphTypeNumbers[] = {0, 1};

}  // namespace

// Fills the masks in the order out start, out end, in start, in end. Kind 3 (C) gives 0x1000000,
// 0x2000000, 0x10000000 and 0x20000000. A kind outside 1 to 6 gives four zeros, which match no
// flag.
void CorrespondencePoint::GetEaseMasks(int32_t kind, uint32_t (&masks)[4]) {
    if (kind < 1 || kind > 6) {
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
        return;
    }
    masks[0] = kEaseOutStart[kind - 1];
    masks[1] = kEaseOutStart[kind - 1] << 1;
    masks[2] = kEaseInStart[kind - 1];
    masks[3] = kEaseInStart[kind - 1] << 1;
}

// The table is static, so the pointer stays valid and is not the caller's to free. The count may
// be left out by passing null.
const char* const* CorrespondencePoint::GetFlagNames(int32_t* pOutCount) {
    if (pOutCount != nullptr)
        *pOutCount = kFlagCount;
    return kFlagNames;
}

// Has as many elements as GetFlagNames reports, in the same order.
const uint32_t* CorrespondencePoint::GetFlagValues() {
    return kFlagValues;
}

// Written out because mpGeometry needs a copy of its own; copying the pointer would have both
// destructors delete one object. A member added to the class must be added here too, or copies get
// its default value.
BlendGraph::BlendGraph(const BlendGraph& other)
    : mNumDimensions(other.mNumDimensions),
      mNumGeometryDimensions(other.mNumGeometryDimensions),
      mVersion(other.mVersion),
      mParameters(other.mParameters),
      mDampeningConstants(other.mDampeningConstants),
      mEntries(other.mEntries),
      mBlendGraphType(other.mBlendGraphType),
      mDampen(other.mDampen),
      mfTimeScale(other.mfTimeScale),
      mComment(other.mComment),
      mpGeometry(CopyGeometry(other.mNumGeometryDimensions, other.mpGeometry)),
      mhOwn(other.mhOwn) {}

BlendGraph::~BlendGraph() {
    DeleteGeometry();
}

// Clearing the pointer makes a second call harmless. The dimension count is left as it was.
void BlendGraph::DeleteGeometry() {
    DeleteGeometryOf(mNumGeometryDimensions, mpGeometry);
    mpGeometry = nullptr;
}

void BlendGraph::SetOwnHandle(const HandleBase& handle) {
    mhOwn.SetObject(handle.GetHandleObjectInfo());
}

// Takes ownership of `geometry`, which must be of the type for `dimensions` and not the object
// already held. The old geometry goes first, while mNumGeometryDimensions still names its type.
void BlendGraph::SetGeometry(int32_t dimensions, void* geometry) {
    DeleteGeometry();
    mNumGeometryDimensions = dimensions;
    mpGeometry = geometry;
}

// Existing constants stay, and each new one takes the default of its own position: three
// dimensions with the single constant 5 become 5, 2, 2, and one dimension with none becomes 6. The
// second bound keeps the index inside the default table.
void BlendGraph::PadDampeningConstants() {
    while (mDampeningConstants.GetSize() < mNumDimensions && mDampeningConstants.GetSize() < kMaxDimensions)
        mDampeningConstants.AddElement(kDefaultDampening[mDampeningConstants.GetSize()]);
}

bool BlendGraph::HasUsableCounts() const {
    if (mNumDimensions < 0 || mNumDimensions > kMaxDimensions || mParameters.GetSize() > kMaxDimensions ||
        mDampeningConstants.GetSize() > kMaxDimensions || mEntries.GetSize() > kMaxEntries)
        return false;
    // A graph without entries passes, since mEntries[0] is read only inside the loop. If the first
    // entry has 3 points, a second with 2 refuses the graph, while one with 4 is accepted.
    for (const BlendEntry& entry : mEntries) {
        if (entry.mCorrespondencePoints.GetSize() > kMaxCorrespondencePoints)
            return false;
        // Time warping reads every entry's points by the first entry's point indices.
        if (entry.mCorrespondencePoints.GetSize() < mEntries[0].mCorrespondencePoints.GetSize())
            return false;
    }
    return true;
}

// Lists each member by hand, so a new one has to be added here as well or copies will not carry
// it.
BlendGraphManager::BlendGraphManager(const BlendGraphManager& other)
    : mVersion(other.mVersion),
      mfTransitionTime(other.mfTransitionTime),
      mhFreewalkStartGraph(other.mhFreewalkStartGraph),
      mhFreewalkLoopGraph(other.mhFreewalkLoopGraph),
      mhFreewalkStopGraph(other.mhFreewalkStopGraph),
      mhChoredMovementStartGraph(other.mhChoredMovementStartGraph),
      mhChoredMovementLoopGraph(other.mhChoredMovementLoopGraph),
      mhChoredMovementStopGraph(other.mhChoredMovementStopGraph),
      mhOwn(other.mhOwn) {}

MetaClassDescription* MetaTypeDescriptor<CorrespondencePoint>::Get() {
    return MetaBuildDescription<CorrespondencePoint>(&DescribeCorrespondencePoint);
}

MetaClassDescription* MetaTypeDescriptor<BlendEntry>::Get() {
    return MetaBuildDescription<BlendEntry>(&DescribeBlendEntry);
}

MetaClassDescription* MetaTypeDescriptor<BlendGraph>::Get() {
    return MetaBuildDescription<BlendGraph>(&DescribeBlendGraph);
}

MetaClassDescription* MetaTypeDescriptor<BlendGraph::EnumBlendGraphType>::Get() {
    using T = BlendGraph::EnumBlendGraphType;
    // The lambda captures nothing, so its records are static like those of the describe functions
    // above.
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[2];
        // The wrapper is described by where its number (mVal) and its EnumBase part lie within the
        // object, so both offsets are taken from the type itself.
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kGraphTypeNames, kGraphTypeNumbers, 2);
    });
}

MetaClassDescription* MetaTypeDescriptor<BlendGraphManager>::Get() {
    return MetaBuildDescription<BlendGraphManager>(&DescribeBlendGraphManager);
}
