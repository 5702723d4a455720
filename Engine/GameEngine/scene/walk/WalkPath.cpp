#include "scene/walk/WalkPath.h"

#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "scene/walk/WalkBoxes.h"
#include "core/text/SymbolTable.h"

namespace {
constexpr size_t kReservedSegments = 64;
}

WalkPath::WalkPath() { mSegmentArray.reserve(kReservedSegments); }

WalkPath::WalkPath(const WalkPath& other) : WalkPath() { *this = other; }

WalkPath& WalkPath::operator=(const WalkPath& other) {
    if (this == &other)
        return *this;
    Clear();
    CopySegments(other);
    mWalkBoxTris = other.mWalkBoxTris;
    mhWalkBoxes = other.mhWalkBoxes;
    mRequestedStart = other.mRequestedStart;
    mRequestedEnd = other.mRequestedEnd;
    mPathStart = other.mPathStart;
    mPathEnd = other.mPathEnd;
    mPathStartDir = other.mPathStartDir;
    mPathEndDir = other.mPathEndDir;
    mName = other.mName;
    return *this;
}

WalkPath::~WalkPath() { Clear(); }

void WalkPath::CopySegments(const WalkPath& other) {
    for (PathBase* segment = other.mSegments.mpHead; segment != nullptr; segment = segment->mpNext) {
        PathBase* clone = CloneSegment(*segment);
        if (clone != nullptr)
            AddSegmentBack(clone);
    }
    RebuildSegmentArray();
}

PathBase* WalkPath::CloneSegment(const PathBase& segment) {
    MetaClassDescription* type = segment.GetMetaClassDescription();
    if (type == GetTypeDescription<HermiteCurvePathSegment>())
        return new HermiteCurvePathSegment(static_cast<const HermiteCurvePathSegment&>(segment));
    if (type == GetTypeDescription<PathSegment>())
        return new PathSegment(static_cast<const PathSegment&>(segment));
    return nullptr;
}

void WalkPath::Clear() {
    while (PathBase* segment = mSegments.PopHead())
        delete segment;
    mSegmentArray.clear();
    mWalkBoxTris.clear();
}

void WalkPath::AddSegmentFront(PathBase* segment) {
    if (segment == nullptr)
        return;
    mSegments.Prepend(segment);
    mSegmentArray.push_back(segment);
    MetaClassDescription* type = segment->GetMetaClassDescription();
    if (type == GetTypeDescription<PathSegment>()) {
        const PathSegment* straight = static_cast<const PathSegment*>(segment);
        if (straight->HasTri())
            mWalkBoxTris.insert(straight->GetTri());
    }
}

void WalkPath::AddSegmentBack(PathBase* segment) {
    if (segment != nullptr)
        mSegments.Append(segment);
}

void WalkPath::RebuildSegmentArray() {
    mSegmentArray.clear();
    for (PathBase* segment = mSegments.mpTail; segment != nullptr; segment = segment->mpPrev)
        mSegmentArray.push_back(segment);
}

float WalkPath::GetLength() const {
    float length = 0.0f;
    for (PathBase* segment = mSegments.mpHead; segment != nullptr; segment = segment->mpNext)
        length += segment->GetLength();
    return length;
}

Vector3 WalkPath::GetPosAtDistance(float distance) const {
    if (mSegments.mpHead == nullptr)
        return Vector3();
    for (PathBase* segment = mSegments.mpHead; segment != nullptr; segment = segment->mpNext) {
        const float length = segment->GetLength();
        if (distance <= length - 1e-6f)
            return segment->GetPosAtDistance(std::max(distance, 0.0f));
        distance -= length;
    }
    return mSegments.mpTail->GetEnd();
}

float WalkPath::GetLengthOfFirst(int count) const {
    float length = 0.0f;
    int taken = 0;
    for (PathBase* segment = mSegments.mpHead; segment != nullptr && taken < count; segment = segment->mpNext, ++taken)
        length += segment->GetLength();
    return length;
}

Vector3 WalkPath::GetPoint(int index) const {
    const int count = mSegments.mCount;
    if (count == 0)
        return Vector3();
    PathBase* segment = GetSegmentAtPoint(index);
    // Only the point after the last segment is an end; an index beyond it names the last start.
    return index == count ? segment->GetEnd() : segment->GetStart();
}

PathBase* WalkPath::GetSegmentAtPoint(int index) const {
    PathBase* segment = mSegments.mpHead;
    for (int i = 0; i < index && segment != nullptr && segment->mpNext != nullptr; ++i)
        segment = segment->mpNext;
    return segment;
}

// ---- Serialisation -------------------------------------------------------------------------

namespace {

bool WriteSegment(MetaStream& stream, PathBase* segment) {
    MetaClassDescription* type = segment->GetMetaClassDescription();
    Symbol typeName = type->GetTypeNameSymbol();
    if (Meta_RunOperation(eMetaOperation_Serialize, &typeName, GetTypeDescription<Symbol>(), nullptr, &stream) !=
        eMetaOp_Succeed)
        return false;
    return Meta_RunOperation(eMetaOperation_Serialize, segment, type, nullptr, &stream) == eMetaOp_Succeed;
}

// The next stored segment, or null (with a message) when its type is unknown or its data
// cannot be read.
PathBase* ReadSegment(MetaStream& stream, const String& pathName) {
    Symbol typeName;
    if (Meta_RunOperation(eMetaOperation_Serialize, &typeName, GetTypeDescription<Symbol>(), nullptr, &stream) !=
        eMetaOp_Succeed)
        return nullptr;
    MetaClassDescription* base = GetTypeDescription<PathBase>();
    MetaClassDescription* type = MetaClassDescription::FindBySymbol(typeName);
    if (type == nullptr || type == base || !type->InheritsFrom(base)) {
        ConsolePrintf("Walk path '%s': no path segment type named %s\n", pathName.c_str(),
                      SymbolTable::NameOf(typeName).c_str());
        return nullptr;
    }
    void* object = type->CreateObject();
    if (object == nullptr)
        return nullptr;
    if (Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, &stream) != eMetaOp_Succeed) {
        ConsolePrintf("Walk path '%s': a segment of type %s cannot be read\n", pathName.c_str(),
                      type->GetCleanTypeName().c_str());
        type->DeleteObject(object);
        return nullptr;
    }
    return static_cast<PathBase*>(type->OffsetToBase(object, base));
}

}  // namespace

int WalkPathSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    WalkPath& path = *static_cast<WalkPath*>(pObj);
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    int32_t count = path.mSegments.mCount;
    if (!stream.SerializeInt32(&count))
        return eMetaOp_Fail;
    if (stream.IsWriting()) {
        for (PathBase* segment = path.mSegments.mpHead; segment != nullptr; segment = segment->mpNext) {
            if (!WriteSegment(stream, segment))
                return eMetaOp_Fail;
        }
        return eMetaOp_Succeed;
    }

    path.Clear();
    int answer = eMetaOp_Succeed;
    for (int32_t i = 0; i < count; ++i) {
        PathBase* segment = ReadSegment(stream, path.mName);
        if (segment == nullptr) {
            // What follows cannot be located: the segments read so far are the path.
            answer = eMetaOp_Fail;
            break;
        }
        path.AddSegmentBack(segment);
    }
    if (path.mSegments.mCount > 0) {
        path.RebuildSegmentArray();
        PathBase* head = path.mSegments.mpHead;
        PathBase* tail = path.mSegments.mpTail;
        path.mPathStart = head->GetStart();
        path.mPathEnd = tail->GetEnd();
        path.mPathStartDir = head->GetStartDir();
        path.mPathEndDir = tail->GetEndDir();
    }
    return answer;
}

namespace {

void DescribeWalkPath(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<WalkPath>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &WalkPathSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(WalkPath, mName), GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<WalkPath>::Get() { return MetaBuildDescription<WalkPath>(&DescribeWalkPath); }
