// The blend-graph support instances: the triangle set's stored form (written by hand) and its
// copies, pointer arrays of entry instances, the graph instance's lifecycle through its
// description, and the manager's bound callbacks.
#include <gtest/gtest.h>

#include "animation/blending/BlendGraphInst.h"
#include "animation/blending/BlendGraphManagerInst.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/values/KeyframedStoredForm.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "support/engine/ConsoleCapture.h"

namespace blend_graph_inst_test {

using namespace metatest;
using keyedtest::ReadObject;
using keyedtest::WriteObject;

namespace {

// One triangle (neighbours 0, -1, 2; points 0, 1 and the hull marker) over two points with
// their hull rays: counts, then 20 + 2 x 16 raw bytes.
Bytes TriangleSetBytes() {
    ByteWriter out;
    out.I32(1).I32(2);
    out.I32(0).I32(-1).I32(2);
    const uint16_t points[4] = {0, 1, 0xFFFE, 0};
    // Three 4-byte neighbours and four 16-bit values make up the triangle's 20 bytes. The fourth
    // value lies behind the three points and is stored as 0.
    out.Raw(points, sizeof(points));
    // All points come first and all hull rays after them, not a point next to its ray. Each vertex
    // thus adds 8 bytes to either part.
    out.F32(0.0f).F32(0.0f).F32(1.0f).F32(0.5f);    // points
    out.F32(-1.0f).F32(0.0f).F32(1.0f).F32(0.0f);   // hull rays
    return out.Get();
}

}  // namespace

TEST(BlendGraphSupport, TriangleSetBothWaysAndCopies) {
    Meta_RegisterAllTypes();
    MetaClassDescription* desc = GetTypeDescription<DelaunayTriangleSet>();
    const Bytes expected = TriangleSetBytes();
    // 8 bytes of counts, 20 for the triangle and 2 x 16 for the vertices.
    ASSERT_EQ(expected.size(), 60u);

    DelaunayTriangleSet read;
    // Starts at a nonzero value, so the 0 expected after the round trip cannot simply be left over
    // from construction.
    read.mBuildState = 7;
    ASSERT_EQ(ReadObject(&read, desc, expected, {}), eMetaOp_Succeed);
    EXPECT_EQ(read.mTriCount, 1);
    EXPECT_EQ(read.mVertexCount, 2);
    // The raw block holds everything behind the two counts, 60 - 8 bytes, in the stored layout.
    ASSERT_EQ(read.mRaw.GetSize(), 52u);
    EXPECT_EQ(Bytes(read.mRaw.GetData(), read.mRaw.GetData() + 52), Bytes(expected.begin() + 8, expected.end()));
    EXPECT_EQ(WriteObject(&read, desc).main, expected);
    EXPECT_EQ(read.mBuildState, 0);

    // A copy through the description owns a block of its own.
    alignas(DelaunayTriangleSet) unsigned char storage[sizeof(DelaunayTriangleSet)];
    // Constructs the copy in stack memory, so it has to be ended with DestroyObject, which runs
    // the destructor without freeing the storage. DeleteObject would be wrong here.
    desc->CopyConstructObject(storage, &read);
    auto* copy = reinterpret_cast<DelaunayTriangleSet*>(storage);
    // Equal contents at different addresses: either object can be destroyed or cleared without
    // touching the other's block.
    EXPECT_NE(copy->mRaw.GetData(), read.mRaw.GetData());
    EXPECT_TRUE(copy->mRaw == read.mRaw);
    desc->DestroyObject(copy);
    read.Clear();
    EXPECT_EQ(read.mRaw.GetData(), nullptr);
    EXPECT_EQ(read.mTriCount, 0);

    struct Case {
        const char* name;
        int32_t triangles;
        int32_t vertices;
    };
    // One triangle and three vertices need 20 + 3 x 16 = 68 bytes where 52 follow. The huge counts
    // need about 77 billion bytes, a size that does not fit in 32 bits.
    const Case damaged[] = {
        {"negative count", -1, 2},
        {"more than follows", 1, 3},
        {"huge counts", 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        Bytes bytes = expected;
        // The counts are the first two 32-bit values, so only they change and the 52 bytes behind
        // them stay as they were.
        std::memcpy(bytes.data(), &c.triangles, 4);
        std::memcpy(bytes.data() + 4, &c.vertices, 4);
        ConsoleCapture console;
        DelaunayTriangleSet set;
        EXPECT_EQ(ReadObject(&set, desc, bytes, {}), eMetaOp_Fail);
        // A refused read leaves the set without a block.
        EXPECT_EQ(set.mRaw.GetData(), nullptr);
        EXPECT_TRUE(console.Contains(c.triangles < 0 ? "-1 triangles" : "triangle set data announced"));
    }
}

TEST(BlendGraphSupport, EntryArraysCountNothing) {
    Meta_RegisterAllTypes();
    using Entries = DCArray<Ptr<BlendEntryInst>>;
    MetaClassDescription* desc = GetTypeDescription<Entries>();
    EXPECT_TRUE(desc->HasFlag(kMetaClass_Container));
    const char* const names[] = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
    const MetaMemberRecord* member = desc->mpFirstMember;
    // Follows the linked member list, so the order matters as well as the names. The assertion
    // stops the test before a missing member would be read.
    for (const char* name : names) {
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, name);
        member = member->mpNextMember;
    }

    // Both entries live on the stack, so the arrays must never delete what their pointers name.
    // The controller given to the first entry serves to show that the entry was not destroyed
    // along the way.
    BlendEntryInst first, second;
    first.mpController = new PlaybackController();
    {
        auto* entries = static_cast<Entries*>(desc->CreateObject());
        entries->AddElement(Ptr<BlendEntryInst>(&first));
        entries->AddElement(Ptr<BlendEntryInst>(&second));
        // Copies the pointers, not the entries: both arrays name the same two objects.
        Entries copy(*entries);
        EXPECT_EQ(copy[1].Get(), &second);
        desc->DeleteObject(entries);  // the entries live on
    }
    // Both arrays are gone by now, and the controller is still held once, by the first entry.
    EXPECT_EQ(first.mpController->GetRefCount(), 1);

    // An empty array reads its count alone.
    Entries read;
    EXPECT_EQ(ReadObject(&read, desc, ByteWriter().I32(0).Get(), {}), eMetaOp_Succeed);
    EXPECT_EQ(read.GetSize(), 0);
    // A damaged count is refused before anything is allocated.
    ConsoleCapture console;
    EXPECT_EQ(ReadObject(&read, desc, ByteWriter().I32(0x7FFFFFFF).Get(), {}), eMetaOp_Fail);
    EXPECT_EQ(read.GetCapacity(), 0);
}

TEST(BlendGraphSupport, GraphInstanceLifecycle) {
    MetaClassDescription* desc = GetTypeDescription<BlendGraphInst>();
    // The description lists no members and no operations; what the test uses are its functions to
    // create, copy, destroy and delete an object.
    EXPECT_EQ(desc->mpFirstMember, nullptr);
    EXPECT_EQ(desc->mpFirstOperation, nullptr);
    auto* graph = static_cast<BlendGraphInst*>(desc->CreateObject());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->mpController.Get(), nullptr);
    EXPECT_EQ(graph->mEntries.GetSize(), 0);
    EXPECT_EQ(graph->mCell, 0);
    EXPECT_EQ(graph->mWeightEntries[0], BlendGraphInst::kNoEntry);

    // The reference count tells who holds the controller: 1 for this variable, 2 with the graph, 3
    // with the copy, and 1 again after both are gone.
    Ptr<PlaybackController> controller(new PlaybackController());
    BlendEntryInst entry;
    graph->mpController = controller;
    graph->mhBlendGraph.SetObject(
        new HandleObjectInfo(ResourceAddress("walk.bgh"), GetTypeDescription<Animation>(), nullptr, true));
    // The entry is a stack object that the graph only points to, so it has to outlive the graph
    // and its copy.
    graph->mEntries.AddElement(Ptr<BlendEntryInst>(&entry));
    CorrespondencePoint point;
    point.mComment = "left foot down";
    graph->mCorrespondencePoints.AddElement(point);
    EXPECT_EQ(controller->GetRefCount(), 2);

    alignas(BlendGraphInst) unsigned char storage[sizeof(BlendGraphInst)];
    desc->CopyConstructObject(storage, graph);
    auto* copy = reinterpret_cast<BlendGraphInst*>(storage);
    EXPECT_EQ(controller->GetRefCount(), 3);  // the copy's reference
    // The copied handle shares the object info, and the copied array points to the same entry. The
    // correspondence points are values that the copy holds itself.
    EXPECT_EQ(copy->mhBlendGraph.GetHandleObjectInfo(), graph->mhBlendGraph.GetHandleObjectInfo());
    EXPECT_EQ(copy->mEntries[0].Get(), &entry);
    EXPECT_EQ(copy->mCorrespondencePoints[0].mComment, String("left foot down"));
    // Each object ends the way it began: the copy is destroyed in place, the graph made by
    // CreateObject is deleted.
    desc->DestroyObject(copy);
    desc->DeleteObject(graph);
    EXPECT_EQ(controller->GetRefCount(), 1);
}

TEST(BlendGraphSupport, ManagerCallbacksInBothShapes) {
    BlendGraphManagerInst manager;
    int owner = 0;
    // The first argument is the owner, the second the object to call. When the two are the same
    // the optimized shape results, otherwise the complex one, which keeps the owner as its bound
    // object.
    FunctionBase* optimized = MakeMethodCallback(&manager, &manager, &BlendGraphManagerInst::OnControllerCallback);
    FunctionBase* complex = MakeMethodCallback(&owner, &manager, &BlendGraphManagerInst::OnControllerCallback);
    ASSERT_NE(optimized, nullptr);
    ASSERT_NE(complex, nullptr);
    using Argument = void (*)(PlaybackController*);
    using Optimized = MethodOptimizedImpl<BlendGraphManagerInst, Argument>;
    using Complex = MethodComplexImpl<BlendGraphManagerInst, Argument>;
    EXPECT_NE(dynamic_cast<Optimized*>(optimized), nullptr);
    EXPECT_NE(dynamic_cast<Complex*>(complex), nullptr);
    EXPECT_EQ(complex->GetBoundObject(), &owner);
    // Equality looks past the shape and the owner: both callbacks run the same method on the same
    // manager.
    EXPECT_TRUE(optimized->Equals(*complex));

    Ptr<PlaybackController> controller(new PlaybackController());
    // Call receives the address of the argument, so the pointer needs a variable of its own.
    PlaybackController* argument = controller.Get();
    // Something has to be queued and the state has to be eStopping before the call; otherwise an
    // empty queue afterwards would prove nothing.
    manager.mQueue.push_back(BlendGraphManagerInst::NoneMarker());
    manager.mState = BlendGraphManagerInst::eStopping;
    optimized->Call(&argument, nullptr);  // the controller stopped: the queue goes
    EXPECT_TRUE(manager.mQueue.empty());
    // The other shape reaches the same method, now with the queue already empty, and no current
    // controller results.
    complex->Call(&argument, nullptr);
    EXPECT_EQ(manager.mpCurrent, nullptr);
    delete optimized;  // back to their pools
    delete complex;
}

}  // namespace blend_graph_inst_test
