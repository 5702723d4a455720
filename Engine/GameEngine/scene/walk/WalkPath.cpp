/*
 * Keeps a walkable route as a linked list of segments running from start to end, which the path
 * owns and deletes. A second array holds the same pointers in reverse order, so code that changes
 * the list has to keep the array in step or rebuild it. Editing works on points rather than
 * segments: point i is the start of segment i, and the point after the last segment is its end, so
 * moving an inner point touches two segments. The path's own end positions and directions are
 * cached copies, refreshed by the edits that affect them and after loading. Streaming writes each
 * segment behind its type name, so that reading can create the right type.
 */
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

// Room for typical paths without reallocation; longer ones still grow the array.
WalkPath::WalkPath() { mSegmentArray.reserve(kReservedSegments); }

// Delegates first, so the members are constructed and the array reserved before the assignment
// clears and fills them.
WalkPath::WalkPath(const WalkPath& other) : WalkPath() { *this = other; }

WalkPath& WalkPath::operator=(const WalkPath& other) {
    // Without this test Clear would delete the very segments about to be copied.
    if (this == &other)
        return *this;
    Clear();
    CopySegments(other);
    // Copied as a set because AddSegmentBack records no triangles, and because it can hold
    // triangles whose zero-length segments were dropped.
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

// Clones each segment, so that the two paths never delete the same object. A segment that
// CloneSegment does not handle is left out.
void WalkPath::CopySegments(const WalkPath& other) {
    for (PathBase* segment = other.mSegments.mpHead; segment != nullptr; segment = segment->mpNext) {
        PathBase* clone = CloneSegment(*segment);
        if (clone != nullptr)
            AddSegmentBack(clone);
    }
    RebuildSegmentArray();
}

// The type is compared exactly, not by inheritance, so a further derived segment gives null
// instead of being sliced to its base. The caller owns the clone.
PathBase* WalkPath::CloneSegment(const PathBase& segment) {
    MetaClassDescription* type = segment.GetMetaClassDescription();
    if (type == GetTypeDescription<HermiteCurvePathSegment>())
        return new HermiteCurvePathSegment(static_cast<const HermiteCurvePathSegment&>(segment));
    if (type == GetTypeDescription<PathSegment>())
        return new PathSegment(static_cast<const PathSegment&>(segment));
    return nullptr;
}

// Empties the list, the array and the triangle set together, as the array would otherwise keep
// pointers to deleted segments. The name, the walk boxes handle and the cached ends stay.
void WalkPath::Clear() {
    while (PathBase* segment = mSegments.PopHead())
        delete segment;
    mSegmentArray.clear();
    mWalkBoxTris.clear();
}

// Takes ownership. Pushing to the back of the array matches prepending to the list: adding C, B, A
// gives the list A, B, C and the array C, B, A.
void WalkPath::AddSegmentFront(PathBase* segment) {
    if (segment == nullptr)
        return;
    mSegments.Prepend(segment);
    mSegmentArray.push_back(segment);
    MetaClassDescription* type = segment->GetMetaClassDescription();
    // Only an exact PathSegment is asked for its triangle, which also makes the cast below valid.
    if (type == GetTypeDescription<PathSegment>()) {
        const PathSegment* straight = static_cast<const PathSegment*>(segment);
        if (straight->HasTri())
            mWalkBoxTris.insert(straight->GetTri());
    }
}

// Takes ownership but leaves the array alone, so that a run of additions needs only one
// RebuildSegmentArray at its end.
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

// Uses up the distance segment by segment. With lengths 4 and 3, distance 5 lies 1 into the second
// segment; 7 or more gives the end of the path, and a negative distance gives its start.
Vector3 WalkPath::GetPosAtDistance(float distance) const {
    if (mSegments.mpHead == nullptr)
        return Vector3();
    for (PathBase* segment = mSegments.mpHead; segment != nullptr; segment = segment->mpNext) {
        const float length = segment->GetLength();
        // The tolerance hands a distance at the very end of a segment to the next one, and passes
        // over segments without length. What is left can then be slightly negative, for example
        // -5e-7 after 4 - 5e-7 on a length of 4, hence the clamp to 0.
        if (distance <= length - 1e-6f)
            return segment->GetPosAtDistance(std::max(distance, 0.0f));
        distance -= length;
    }
    return mSegments.mpTail->GetEnd();
}

// The distance along the path to point `count`. Zero or less gives 0; more than there are segments
// gives the full length.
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

// Stops at the last segment, so the point after it also yields that segment, and a negative index
// yields the first. Null only for an empty path.
PathBase* WalkPath::GetSegmentAtPoint(int index) const {
    PathBase* segment = mSegments.mpHead;
    for (int i = 0; i < index && segment != nullptr && segment->mpNext != nullptr; ++i)
        segment = segment->mpNext;
    return segment;
}

// An empty path keeps its cached ends, since there is no segment to take them from.
void WalkPath::RefreshEnds() {
    PathBase* head = mSegments.mpHead;
    PathBase* tail = mSegments.mpTail;
    if (head == nullptr)
        return;
    mPathStart = head->GetStart();
    mPathEnd = tail->GetEnd();
    mPathStartDir = head->GetStartDir();
    mPathEndDir = tail->GetEndDir();
}

// ---- Point editing -------------------------------------------------------------------------

namespace {
// A path of one point holds a segment whose ends lie closer than this.
constexpr float kSinglePointSquared = 2e-6f * 2e-6f;
// Directions shorter than 1e-4 count as not given.
constexpr float kNoDirectionSquared = 1e-8f;
// Its squared length is 3e-12, below the 4e-12 of kSinglePointSquared, so InsertPoint recognises
// the segment as a single point later.
const Vector3 kSinglePointSpan(1e-6f, 1e-6f, 1e-6f);
}  // namespace

// Every kind other than kCurveSegment gives a straight segment. The caller owns it.
PathBase* WalkPath::NewSegment(int kind) {
    if (kind == kCurveSegment)
        return new HermiteCurvePathSegment();
    return new PathSegment();
}

Vector3 WalkPath::GetPointDir(int index) const {
    const int count = mSegments.mCount;
    if (count == 0)
        return Vector3();
    PathBase* segment = GetSegmentAtPoint(index);
    return index == count ? segment->GetEndDir() : segment->GetStartDir();
}

// An inner point is stored twice, as the start of one segment and the end of the one before, and
// both must move or the path would come apart. With three segments, point 2 is the start of
// segment 2 and the end of segment 1. Indices out of range are ignored.
void WalkPath::SetPoint(int index, const Vector3& point) {
    const int count = mSegments.mCount;
    if (count == 0 || index < 0 || index > count)
        return;
    if (index == count) {
        PathBase* tail = mSegments.mpTail;
        tail->SetEnd(point);
        tail->Update();
        // Read back from the segment after Update, so the cache holds what the segment now
        // reports.
        mPathEnd = tail->GetEnd();
        mPathEndDir = tail->GetEndDir();
        return;
    }
    PathBase* segment = GetSegmentAtPoint(index);
    segment->SetStart(point);
    segment->Update();
    if (index == 0) {
        mPathStart = segment->GetStart();
        mPathStartDir = segment->GetStartDir();
    } else {
        segment->mpPrev->SetEnd(point);
        segment->mpPrev->Update();
    }
}

// Sets the direction on both sides of an inner point, so the path passes through it without a kink
// where the segments use it. At the path's ends the cache takes the given direction itself.
void WalkPath::SetPointDir(int index, const Vector3& direction) {
    const int count = mSegments.mCount;
    if (count == 0 || index < 0 || index > count)
        return;
    if (index == count) {
        mSegments.mpTail->SetEndDir(direction);
        mSegments.mpTail->Update();
        mPathEndDir = direction;
        return;
    }
    PathBase* segment = GetSegmentAtPoint(index);
    segment->SetStartDir(direction);
    segment->Update();
    if (index == 0) {
        mPathStartDir = direction;
    } else {
        segment->mpPrev->SetEndDir(direction);
        segment->mpPrev->Update();
    }
}

// An inner point goes by deleting the segment that starts there and stretching the one before to
// its end: for points A, B, C, D, removing B deletes B-C and turns A-B into A-C. At either end the
// outer segment simply goes.
void WalkPath::RemovePoint(int index) {
    const int count = mSegments.mCount;
    if (count == 0 || index < 0 || index > count)
        return;
    PathBase* removed;
    if (index == 0) {
        removed = mSegments.mpHead;
        mPathStart = removed->GetEnd();
        // Read while the segment is still linked, because a straight segment's end direction
        // depends on its successor.
        mPathStartDir = removed->GetEndDir();
        mSegments.Remove(removed);
    } else if (index == count) {
        removed = mSegments.mpTail;
        mSegments.Remove(removed);
        // A straight segment's end direction looks at the one after it: asked once unlinked.
        // Without a segment before, the emptied path ends where it started.
        PathBase* last = mSegments.mpTail;
        mPathEnd = last != nullptr ? last->GetEnd() : removed->GetStart();
        mPathEndDir = last != nullptr ? last->GetEndDir() : removed->GetStartDir();
    } else {
        removed = GetSegmentAtPoint(index);
        PathBase* before = removed->mpPrev;
        const Vector3 end = removed->GetEnd();
        const Vector3 endDir = removed->GetEndDir();
        mSegments.Remove(removed);
        before->SetEnd(end);
        before->SetEndDir(endDir);
        before->Update();
    }
    // Deleted only after its ends have been read. The array still holds the pointer until the
    // rebuild below.
    delete removed;
    RebuildSegmentArray();
}

// A list of segments cannot hold a lone point, so the first one becomes a tiny segment and the
// second stretches that segment's end. For these two the index is not used, and the second keeps
// the kind of the first. From the third point on, InsertPointBetween does the work.
void WalkPath::InsertPoint(int index, const Vector3& point, const Vector3& direction, int kind) {
    const bool hasDirection = direction.LengthSquared() >= kNoDirectionSquared;
    PathBase* head = mSegments.mpHead;
    if (head == nullptr) {
        PathBase* segment = NewSegment(kind);
        const Vector3 end = point + kSinglePointSpan;
        const Vector3 dir = hasDirection ? direction : end - point;
        segment->SetStart(point);
        segment->SetEnd(end);
        segment->SetStartDir(dir);
        segment->SetEndDir(dir);
        segment->Update();
        mSegments.Append(segment);
        RebuildSegmentArray();
        mPathStart = point;
        mPathEnd = end;
        mPathStartDir = mPathEndDir = dir;
        return;
    }
    if (mSegments.mCount == 1 && (head->GetEnd() - head->GetStart()).LengthSquared() < kSinglePointSquared) {
        const Vector3 dir = hasDirection ? direction : point - head->GetStart();
        head->SetEnd(point);
        head->SetEndDir(dir);
        head->Update();
        mPathEnd = point;
        mPathEndDir = dir;
        // The list still holds the same segment, so the array needs no rebuild.
        return;
    }
    InsertPointBetween(index, point, hasDirection ? direction : Vector3(), kind);
}

// `index` is the place the new point will have: 0 puts it before all others, count + 1 after the
// last, as count segments have count + 1 points. The list must not be empty.
void WalkPath::InsertPointBetween(int index, const Vector3& point, const Vector3& direction, int kind) {
    const int count = mSegments.mCount;
    index = std::clamp(index, 0, count + 1);
    Vector3 dir = direction;
    // A missing direction is taken from the neighbours. Between points at x = 0 and x = 4 it
    // becomes (2, 0, 0); at either end it is the full step between the new point and the old end.
    if (dir.LengthSquared() < kNoDirectionSquared) {
        // The points on either side of the new one.
        if (index == 0)
            dir = GetPoint(0) - point;
        else if (index == count + 1)
            dir = point - GetPoint(count);
        else
            dir = (GetPoint(index) - GetPoint(index - 1)) * 0.5f;
    }
    PathBase* segment = NewSegment(kind);
    segment->SetStartDir(dir);
    if (index == 0) {
        PathBase* head = mSegments.mpHead;
        segment->SetStart(point);
        segment->SetEnd(head->GetStart());
        segment->SetEndDir(head->GetStartDir());
        mSegments.Prepend(segment);
        mPathStart = point;
        mPathStartDir = dir;
    } else if (index == count + 1) {
        PathBase* tail = mSegments.mpTail;
        segment->SetStart(tail->GetEnd());
        // Replaces the direction set above: here the new point is the segment's end, and its start
        // continues the old tail.
        segment->SetStartDir(tail->GetEndDir());
        segment->SetEnd(point);
        segment->SetEndDir(dir);
        mSegments.Append(segment);
        mPathEnd = point;
        mPathEndDir = dir;
    } else {
        // The segment that ran through the new point's place ends there; the new one takes
        // the rest of it.
        PathBase* split = GetSegmentAtPoint(index - 1);
        // The new segment must take over the far end of `split` before that end is overwritten
        // below. Inserting B into A-C leaves A-B in `split` and B-C in the new segment.
        segment->SetStart(point);
        segment->SetEnd(split->GetEnd());
        segment->SetEndDir(split->GetEndDir());
        split->SetEnd(point);
        split->SetEndDir(dir);
        if (split->mpNext != nullptr)
            mSegments.InsertBefore(segment, split->mpNext);
        else
            mSegments.Append(segment);
        // Updated only once both segments are linked, since a straight segment's direction can
        // depend on its neighbour.
        split->Update();
    }
    segment->Update();
    RebuildSegmentArray();
}

// ---- Serialisation -------------------------------------------------------------------------

namespace {

// The type name goes first, since ReadSegment needs it to create the object that reads the data.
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
    // PathBase itself is refused as well as unrelated types: only a type derived from it can stand
    // in the list.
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
        // Deleted through its own description, as the pointer is untyped and `delete` could not
        // run the right destructor.
        type->DeleteObject(object);
        return nullptr;
    }
    // CreateObject returns the address of the whole object; the PathBase part may lie at an offset
    // within it.
    return static_cast<PathBase*>(type->OffsetToBase(object, base));
}

}  // namespace

// Serves both directions: described members, then the segment count, then the segments from start
// to end. After a failed read the path keeps the segments that were read.
int WalkPathSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    WalkPath& path = *static_cast<WalkPath*>(pObj);
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    // Runs first because it carries the name, which ReadSegment uses in its messages.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // When writing this is the value stored; when reading it is overwritten by the stored one.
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

    // The old segments go only once the count has been read. Clear does not touch the name just
    // loaded.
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
    // AddSegmentBack left the array empty, and the cached ends are not in the stream, so both are
    // derived from the segments here.
    if (path.mSegments.mCount > 0) {
        path.RebuildSegmentArray();
        path.RefreshEnds();
    }
    return answer;
}

namespace {

// Only the name is a described member; the segments travel through WalkPathSerialize. The records
// are static so that they outlive this call.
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
