/*
 * Checks how blend graphs and their managers are stored, how graph handles are set from text, and
 * the flag tables of correspondence points. GraphBytes describes a stored graph and Write turns it
 * into bytes, independently of the engine's writer. The tests compare those bytes with what the
 * engine writes, or wrap them through Stream and read them into a new graph, for older versions
 * and for damaged data too. Changing the stored layout therefore means changing Write and
 * EntryBytes along with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/blending/BlendGraph.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/values/KeyframedValue.h"
#include "scene/lighting/LightProbeData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace blend_graph_test {

using namespace layouttest;

namespace {

// A block: its size (counting itself), then the body.
Bytes InBlock(const Bytes& body) {
    // A body of 8 bytes gives a size of 12, because the size counts its own four bytes.
    return ByteWriter().I32(static_cast<int32_t>(4 + body.size())).Append(body).Get();
}

Bytes StringBlock(const char* text) {
    return InBlock(ByteWriter().Str(text).Get());
}

// The fields of a stored graph that the tests vary.
struct GraphBytes {
    // The defaults describe a one-dimensional graph of version 4 with no parameters, entries or
    // geometry, so a test sets only what it is about.
    int32_t mDimensions = 1;
    int32_t mGeometryDimensions = 0;
    int32_t mVersion = 4;
    std::vector<const char*> mParameters;
    std::vector<float> mDampening;
    int32_t mEntries = 0;         // entries of one correspondence point each
    // Negative means that mEntries is stored as the count. Any other value is stored in its place,
    // so a count can disagree with the entries that follow.
    int32_t mEntryCount = -1;     // the stored count when it differs
    int32_t mType = 0;
    // Kept apart from mGeometry, so that the flag can announce a geometry for which no bytes
    // follow.
    bool mHasGeometry = false;
    Bytes mGeometry;
};

// One entry as stored: its point, an empty AnimOrChore, one correspondence point, its length
// and comment.
Bytes EntryBytes(float x) {
    // x is the only value that varies; Write passes the entry's index, which lets a reader tell
    // the entries apart.
    ByteWriter out;
    out.F32(x).F32(0.0f).F32(0.0f);                                             // mParameterValues
    // Two nested blocks with a zero name each, 12 bytes apiece, within an outer block: 4 + 2 x 12
    // = 28 bytes.
    out.Append(InBlock(ByteWriter().Append(InBlock(ByteWriter().U64(0).Get()))  // mAnimOrChore
                           .Append(InBlock(ByteWriter().U64(0).Get()))
                           .Get()));
    ByteWriter point;                                                           // one CorrespondencePoint
    // The array's count comes first, then the one point: flags 0xA, time and comment.
    point.I32(1).I32(0x8 | 0x2).F32(0.75f).Append(StringBlock("end"));
    out.Append(InBlock(point.Get()));
    out.F32(1.5f);                                                              // mfAnimOrChoreLength
    out.Append(StringBlock("step"));                                            // mComment
    return out.Get();
}

Bytes Write(const GraphBytes& g) {
    ByteWriter out;
    // From here on the order of the statements is the stored order, and the comparison of bytes
    // depends on it.
    out.I32(g.mDimensions);
    ByteWriter parameters;
    parameters.I32(static_cast<int32_t>(g.mParameters.size()));
    for (const char* name : g.mParameters)
        parameters.U64(Symbol(name).GetCRC());
    out.Append(InBlock(parameters.Get()));
    ByteWriter dampening;
    dampening.I32(static_cast<int32_t>(g.mDampening.size()));
    for (float c : g.mDampening)
        dampening.F32(c);
    out.Append(InBlock(dampening.Get()));
    ByteWriter entries;
    // Count and entries share one block, whose size follows the bytes really present even when the
    // count is overridden.
    entries.I32(g.mEntryCount >= 0 ? g.mEntryCount : g.mEntries);
    for (int32_t i = 0; i < g.mEntries; ++i)
        entries.Append(EntryBytes(static_cast<float>(i)));
    out.Append(InBlock(entries.Get()));
    out.Append(InBlock(ByteWriter().I32(g.mType).Get()));  // mBlendGraphType
    // Booleans are stored as the characters '1' and '0', not as the numbers 1 and 0.
    out.U8('1');                                            // mDampen
    out.F32(1.0f);                                          // mfTimeScale
    out.Append(StringBlock("walk"));                        // mComment
    // The version stands behind the entries, so a reader has passed most of the graph before it
    // learns which version it has. Only the geometry follows it.
    out.I32(g.mVersion).I32(g.mGeometryDimensions);
    out.U8(g.mHasGeometry ? '1' : '0');
    // The geometry has no enclosing block; its length has to come from its own contents.
    out.Append(g.mGeometry);
    return out.Get();
}

class BlendGraphFiles : public StoredLayoutTest {
protected:
    // The stream head of a written graph (its version table), around `main`.
    Bytes Stream(const Bytes& main) {
        // Writing an empty graph produces a stream with the right surroundings, and With exchanges
        // its main section for the given bytes. That way a test can supply a graph the engine
        // would not write.
        BlendGraph graph;
        return WriteImage(graph).With(main);
    }
    // Captures for the whole test, so its lines pile up from one case to the next.
    ConsoleCapture mConsole;
};

}  // namespace

TEST_F(BlendGraphFiles, WritingStoresVersion4AndTheMembersInOrder) {
    BlendGraph graph;
    graph.mNumDimensions = 1;
    // Writing replaces this value with 4, in the stream and also in the graph itself, as the last
    // check shows.
    graph.mVersion = 2;  // whatever was read
    graph.mParameters.AddElement(Symbol("Speed"));
    graph.mDampeningConstants.AddElement(6.0f);
    BlendEntry* entry = graph.mEntries.AddElement();
    entry->mfAnimOrChoreLength = 1.5f;
    entry->mComment = "step";
    CorrespondencePoint* point = entry->mCorrespondencePoints.AddElement();
    point->mFlags = 0x8 | 0x2;
    point->mfTime = 0.75f;
    point->mComment = "end";
    graph.mDampen = true;
    graph.mComment = "walk";
    const StreamImage image = WriteImage(graph);
    GraphBytes expected;
    expected.mParameters = {"Speed"};
    expected.mDampening = {6.0f};
    expected.mEntries = 1;
    EXPECT_EQ(image.mMain, Write(expected));
    EXPECT_EQ(graph.mVersion, 4);
}

TEST_F(BlendGraphFiles, EveryVersionReads) {
    KeyframedValue<int> line;
    line.AddSample(0.0f, 0, eTangentStepped);
    line.AddSample(1.0f, 1, eTangentStepped);
    struct Case {
        const char* mName;
        GraphBytes mBytes;
        int32_t mGeometryDimensions;
        bool mGeometry;
        std::vector<float> mDampening;
    };
    // Two entries in each case, so that the check of entry 1 also shows that the reader advanced
    // correctly past entry 0.
    auto make = [](int32_t dims, int32_t geometryDims, int32_t version, std::vector<float> dampening, bool has,
                   const Bytes& geometry) {
        GraphBytes g;
        g.mDimensions = dims;
        g.mGeometryDimensions = geometryDims;
        g.mVersion = version;
        g.mDampening = dampening;
        g.mEntries = 2;
        g.mHasGeometry = has;
        g.mGeometry = geometry;
        return g;
    };
    // A triangle set of no triangles and no points, as its own type stores it.
    const Bytes emptyTriangles = ByteWriter().I32(0).I32(0).Get();
    const Bytes emptyTetrahedra = ByteWriter().I32(0).I32(0).Get();
    // Missing dampening constants are filled up to the number of dimensions, 6 for the first and 2
    // for later ones: {0.5} in three dimensions becomes {0.5, 2, 2}. Version 4 keeps the stored
    // geometry dimensions, even 0 or 7, while versions 0 and 3 take the graph's dimensions
    // instead. A geometry is read only when the flag is set, the version has one and its
    // dimensions are of a known kind; otherwise the read succeeds without it.
    const Case cases[] = {
        {"version 3, two dimensions: a triangulation", make(2, 0, 3, {}, true, emptyTriangles), 2, true, {6.0f, 2.0f}},
        {"version 4, three dimensions, one constant", make(3, 3, 4, {0.5f}, true, emptyTetrahedra), 3, true,
         {0.5f, 2.0f, 2.0f}},
        {"version 0 reads no geometry", make(1, 0, 0, {}, true, Bytes()), 1, false, {6.0f}},
        {"geometry dimensions 0", make(2, 0, 4, {1.0f, 1.0f}, true, Bytes()), 0, false, {1.0f, 1.0f}},
        {"geometry dimensions 7", make(2, 7, 4, {1.0f, 1.0f}, true, Bytes()), 7, false, {1.0f, 1.0f}},
        {"no geometry", make(1, 1, 4, {}, false, Bytes()), 1, false, {6.0f}},
    };
    for (const Case& c : cases) {
        BlendGraph graph;
        ASSERT_EQ(ReadBytes(graph, Stream(Write(c.mBytes))), eMetaOp_Succeed) << c.mName;
        EXPECT_EQ(graph.mNumGeometryDimensions, c.mGeometryDimensions) << c.mName;
        EXPECT_EQ(graph.GetGeometry() != nullptr, c.mGeometry) << c.mName;
        EXPECT_EQ(std::vector<float>(graph.mDampeningConstants.begin(), graph.mDampeningConstants.end()),
                  c.mDampening)
            << c.mName;
        ASSERT_EQ(graph.mEntries.GetSize(), 2) << c.mName;
        // EntryBytes stored the index as x, so entry 1 has to hold 1.
        EXPECT_EQ(graph.mEntries[1].mParameterValues.x, 1.0f) << c.mName;
        ASSERT_EQ(graph.mEntries[1].mCorrespondencePoints.GetSize(), 1) << c.mName;
        EXPECT_EQ(graph.mEntries[1].mCorrespondencePoints[0].mFlags, 0xA) << c.mName;
        EXPECT_EQ(graph.mEntries[1].mCorrespondencePoints[0].mfTime, 0.75f) << c.mName;
    }
    // A one-dimensional graph's line writes and reads back through the keyed value.
    BlendGraph graph;
    graph.mNumDimensions = 1;
    // The graph takes over the new object, which the test does not delete. The dimension given has
    // to fit the type: one dimension goes with a keyed value of ints.
    graph.SetGeometry(1, new KeyframedValue<int>(line));
    const StreamImage image = WriteImage(graph);
    BlendGraph read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(read.GetGeometry(), nullptr);
    // GetGeometry does not tell the type, so the cast relies on the graph having one geometry
    // dimension.
    EXPECT_EQ(static_cast<KeyframedValue<int>*>(read.GetGeometry())->mSamples.GetSize(), 2);
    BlendGraph copy(read);  // copies the geometry
    ASSERT_NE(copy.GetGeometry(), nullptr);
    // Different addresses show that a copied graph has a geometry object of its own, not a shared
    // pointer.
    EXPECT_NE(copy.GetGeometry(), read.GetGeometry());
}

TEST_F(BlendGraphFiles, UnusableGraphsAreRefusedWithAMessage) {
    struct Case {
        const char* mName;
        GraphBytes mBytes;
        size_t mCut;  // 0: whole
    };
    GraphBytes fourDims;
    fourDims.mDimensions = 4;
    GraphBytes manyParameters;
    manyParameters.mParameters = {"a", "b", "c", "d"};
    GraphBytes hugeCount;
    // No entry follows the count, so it has to be refused for what the stream can hold.
    hugeCount.mEntryCount = 0x7FFFFFFF;
    GraphBytes badGeometry;
    badGeometry.mGeometryDimensions = 2;
    badGeometry.mHasGeometry = true;
    // 1000 triangles and 1000 points would need 1000 x 20 + 1000 x 16 = 36000 bytes, and none
    // follow.
    badGeometry.mGeometry = ByteWriter().I32(1000).I32(1000).Get();  // counts without their block
    GraphBytes whole;
    // Cut at 40 bytes, this graph ends inside its entry: 4 for the dimensions, 8 for each of the
    // two empty arrays, 8 for the size and count of the entries and 12 for the parameter values.
    whole.mEntries = 1;
    const Case cases[] = {
        {"four dimensions", fourDims, 0},
        {"four parameters", manyParameters, 0},
        {"an entry count the stream cannot hold", hugeCount, 0},
        {"a geometry that does not read whole", badGeometry, 0},
        {"truncated in the entries", whole, 40},
    };
    for (const Case& c : cases) {
        Bytes main = Write(c.mBytes);
        if (c.mCut != 0)
            main.resize(c.mCut);
        BlendGraph graph;
        // The console keeps the lines of earlier cases, so only growth in their number shows that
        // this case reported something.
        const size_t before = mConsole.GetLines().size();
        EXPECT_NE(ReadBytes(graph, Stream(main)), eMetaOp_Succeed) << c.mName;
        EXPECT_GT(mConsole.GetLines().size(), before) << c.mName;
    }
}

TEST_F(BlendGraphFiles, ManagersStoreTheirSixGraphs) {
    GetTypeDescription<BlendGraph>();
    BlendGraphManager manager;
    EXPECT_EQ(manager.mfTransitionTime, 0.3f);
    manager.mhFreewalkLoopGraph.SetObject(Symbol("walk_loop.bgh"));
    const StreamImage image = WriteImage(manager);
    // A handle is stored as the CRC of its object's name in a block of 12 bytes, 0 when empty. The
    // walk loop graph is the second of the six, and the whole takes 4 + 6 x 12 + 4 = 80 bytes.
    const Bytes expected = ByteWriter()
                               .F32(0.3f)
                               .Append(InBlock(ByteWriter().U64(0).Get()))
                               .Append(InBlock(ByteWriter().U64(Symbol("walk_loop.bgh").GetCRC()).Get()))
                               .Append(InBlock(ByteWriter().U64(0).Get()))
                               .Append(InBlock(ByteWriter().U64(0).Get()))
                               .Append(InBlock(ByteWriter().U64(0).Get()))
                               .Append(InBlock(ByteWriter().U64(0).Get()))
                               .I32(0)  // mVersion, last
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    BlendGraphManager read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mhFreewalkLoopGraph.GetObjectName(), Symbol("walk_loop.bgh"));
    EXPECT_STREQ(GetTypeDescription<BlendGraphManager>()->mpExt, "bgm");
    EXPECT_STREQ(GetTypeDescription<BlendGraph>()->mpExt, "bgh");
}

// A blend-graph handle set from a bare name takes the graph extension into the caller's text;
// " (empty)" empties it; its display name is the name CRC's digits.
TEST_F(BlendGraphFiles, GraphHandlesFromTextAndTheirNames) {
    MetaClassDescription* type = GetTypeDescription<Handle<BlendGraph>>();
    GetTypeDescription<BlendGraphManager>();  // registered at start-up: its extension is known
    struct Case {
        const char* mText;
        const char* mTextAfter;
        const char* mName;  // null: the handle stays empty
    };
    // A bare name and one ending in a dot both get the extension, without a second dot. A known
    // extension is kept and decides the type, so "walk.bgm" becomes a manager even though the
    // handle is for graphs.
    const Case cases[] = {
        {"walk", "walk.bgh", "walk.bgh"},
        {"walk.", "walk.bgh", "walk.bgh"},
        {" (empty)", " (empty)", nullptr},
        {"walk.bgm", "walk.bgm", "walk.bgm"},
    };
    for (const Case& c : cases) {
        Handle<BlendGraph> handle;
        // Gives the handle something to lose; without it, the empty result would also come from an
        // operation that did nothing.
        if (c.mName == nullptr)
            handle.SetObject(Symbol("old.bgh"));
        String text(c.mText);
        // The text goes in by address and may be changed by the operation, which is why it is
        // compared afterwards.
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, type, nullptr, &text), eMetaOp_Succeed)
            << c.mText;
        EXPECT_EQ(text, String(c.mTextAfter));
        if (c.mName == nullptr) {
            EXPECT_EQ(handle.GetHandleObjectInfo(), nullptr) << c.mText;
            continue;
        }
        ASSERT_NE(handle.GetHandleObjectInfo(), nullptr) << c.mText;
        EXPECT_EQ(handle.GetObjectName(), Symbol(c.mName));
        // The String on the right makes this a comparison of text, not of pointers.
        EXPECT_EQ(handle.GetHandleObjectInfo()->mpDescription,
                  c.mName == String("walk.bgm") ? GetTypeDescription<BlendGraphManager>() : GetTypeDescription<BlendGraph>());
        // A value that has to be overwritten here. For the empty handle at the end it has to
        // survive, since GetName succeeds there without touching the text.
        String name("kept");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetName, &handle, type, nullptr, &name), eMetaOp_Succeed);
        // The name comes out as the CRC in decimal digits, not as readable text.
        EXPECT_EQ(name, String(std::to_string(Symbol(c.mName).GetCRC()).c_str()));
    }
    Handle<BlendGraph> empty;
    String name("kept");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetName, &empty, type, nullptr, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, String("kept"));
}

TEST(CorrespondencePoint, EaseMasksByKind) {
    struct Case {
        int32_t mKind;
        uint32_t mMasks[4];
    };
    // The kinds with masks use four single bits each, and no bit occurs in two kinds. Kind 3 is
    // kind 1 shifted left by 8, kind 5 is kind 1 shifted right by 8, and kind 6 is kind 5 shifted
    // left by 2.
    const Case cases[] = {
        {1, {0x10000, 0x20000, 0x100000, 0x200000}},
        {3, {0x1000000, 0x2000000, 0x10000000, 0x20000000}},
        {5, {0x100, 0x200, 0x1000, 0x2000}},
        {6, {0x400, 0x800, 0x4000, 0x8000}},
        {0, {0, 0, 0, 0}},
        {7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so GetEaseMasks has to write all four values, zeros included, for
        // kinds without masks.
        uint32_t masks[4];
        CorrespondencePoint::GetEaseMasks(c.mKind, masks);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(masks[i], c.mMasks[i]) << c.mKind << " " << i;
    }
    // Names and values are parallel tables: index 2 is "Force End" in one and 0x8 in the other, so
    // an insertion has to be made in both at the same place.
    int32_t count = 0;
    const char* const* names = CorrespondencePoint::GetFlagNames(&count);
    EXPECT_EQ(count, 27);
    EXPECT_STREQ(names[2], "Force End");
    EXPECT_EQ(CorrespondencePoint::GetFlagValues()[2], 0x8u);
}

}  // namespace blend_graph_test
