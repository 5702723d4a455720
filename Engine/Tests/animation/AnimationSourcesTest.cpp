// The game-data tool's readable skeleton, animation and blend-graph sources ("*.skl.json",
// "*.anm.json" with a pose, "*.bgh.json", "*.bgm.json"): what they build, checked against bytes
// written by hand, and what they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GameData/ChoreSource.h"
#include "acting/TransitionMap.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "animation/blending/BlendGraph.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/values/KeyframedValue.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "containers/ComputedValue.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/containers/ContainerDescriptions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace animation_sources_test {

using namespace layouttest;

namespace {

// Checks the builders that turn JSON text into skeletons, animations, blend graphs, transition
// maps and chores. A test hands a source to a builder, writes the result with WriteImage and
// either compares the main bytes with a ByteWriter layout spelled out by hand or reads them back
// with ReadBytes into a fresh object and queries that. The helpers further down generate sources
// with many mixes of compressed tracks and compute the value expected for each key from the same
// small formulas. The last test feeds faulty sources to the builders and looks for a piece of the
// expected message in the error text.
class AnimationSources : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        // The result is dropped: the call is made so that the type's description exists before a
        // test runs. A stored animation names its value types by the CRC of the type name, as the
        // pose test below writes out, so the type has to be known by the time such bytes are read.
        GetTypeDescription<SkeletonPoseValue>();
    }
};

// One stored joint: names, indices, local and global rest transforms, unit scales, groups
// (at most one), no constraints, no flags.
void Joint(ByteWriter& out, const char* name, const char* parent, int parentIndex, const char* mirror, int mirrorIndex,
           const Vector3& pos, const Vector3& rest, const char* group = nullptr, float weight = 0.0f) {
    // A missing parent or mirror is stored as CRC 0, and the caller passes -1 as its index to go
    // with it. The helper does not check that a name and its index agree, so a wrong pair here
    // shows up as a byte mismatch in the test.
    out.U64(Symbol(name).GetCRC()).U64(parent != nullptr ? Symbol(parent).GetCRC() : 0).I32(parentIndex);
    out.U64(mirror != nullptr ? Symbol(mirror).GetCRC() : 0).I32(mirrorIndex);
    out.F32(pos.x).F32(pos.y).F32(pos.z);                        // mLocalPos
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);                 // mLocalQuat
    // A block size counts its own four bytes: 4 for the size, 16 for the quaternion and 12 for the
    // translation, 32 in all. The order differs from the local transform above, which has the
    // position first and the rotation after it.
    out.I32(4 + 16 + 12);                                        // mRestXform, global
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    out.F32(rest.x).F32(rest.y).F32(rest.z);
    for (int i = 0; i < 9; ++i)
        out.F32(1.0f);
    // The size covers the size word and the count (8), the name's length word (4), the characters,
    // and the weight (4). For "claws" that is 8 + 4 + 5 + 4 = 21. Without a group the block is
    // still written, with size 8 and count 0.
    if (group != nullptr)
        out.I32(static_cast<int32_t>(8 + 4 + std::string(group).size() + 4)).I32(1).Str(group).F32(weight);
    else
        out.I32(8).I32(0);
    // The outer size is 4 for itself, 4 for the integer, 12 for the three floats and 28 for the
    // nested block, 48 in all. The nested 28 are its own size word plus a lower and an upper limit
    // for each of three axes, 4 + 3 * 8.
    out.I32(4 + 4 + 12 + 28).I32(1).F32(0.0f).F32(1.0f).F32(0.0f);  // mConstraints: the defaults,
    out.I32(28);                                                       //   a ball free on every axis
    for (int i = 0; i < 3; ++i)
        out.F32(-3.1415927f).F32(3.1415927f);
    out.I32(0);                                                  // mFlags
}

}  // namespace

TEST_F(AnimationSources, SkeletonSourceWritesTheStoredJoints) {
    // Members left out take defaults: "root" has no position, parent or mirror. "claw_l" names a
    // mirror that comes after it, which is allowed, while a parent has to stand before its child;
    // the refusal test at the end holds the case for that.
    const char* source = R"({ "joints": [
        { "name": "root" },
        { "name": "body", "parent": "root", "pos": [0, 0.5, 0] },
        { "name": "claw_l", "parent": "body", "pos": [0.25, 0, 1], "mirror": "claw_r", "groups": { "claws": 0.5 } },
        { "name": "claw_r", "parent": "body", "pos": [-0.25, 0, 1], "mirror": "claw_l" } ] })";
    Skeleton skeleton;
    std::string error;
    ASSERT_TRUE(BuildSkeletonFromJson(source, skeleton, &error)) << error;

    // The indices are positions in the source's list, so the claws mirror each other as 3 and 2.
    // The last vector is the global rest position, summed along the parents: for "claw_l" (0, 0.5,
    // 0) + (0.25, 0, 1) = (0.25, 0.5, 1). With no rotation anywhere in the source, plain addition
    // is enough.
    ByteWriter joints;
    Joint(joints, "root", nullptr, -1, nullptr, -1, Vector3(), Vector3());
    Joint(joints, "body", "root", 0, nullptr, -1, Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 0));
    Joint(joints, "claw_l", "body", 1, "claw_r", 3, Vector3(0.25f, 0, 1), Vector3(0.25f, 0.5f, 1), "claws", 0.5f);
    Joint(joints, "claw_r", "body", 1, "claw_l", 2, Vector3(-0.25f, 0, 1), Vector3(-0.25f, 0.5f, 1));
    // The array's size word counts itself and the joint count, hence the 8 added to the joints'
    // bytes.
    const Bytes expected = ByteWriter().I32(static_cast<int32_t>(8 + joints.Size())).I32(4).Append(joints.Get()).Get();
    const StreamImage image = WriteImage(skeleton);
    EXPECT_EQ(image.mMain, expected);

    Skeleton read;
    // The read is given the hand-written bytes and not the writer's own, so it tests the reader
    // even when the comparison above has failed.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    // The stored joint holds no bone length, so it has to be derived before the check below.
    // "claw_r" lies at (-0.25, 0, 1) from its parent, which gives sqrt(0.0625 + 1) = sqrt(1.0625).
    read.DeriveRestData();
    EXPECT_EQ(read.mEntries[2].mRestXform.mTrans, Vector3(0.25f, 0.5f, 1));
    EXPECT_FLOAT_EQ(read.mEntries[3].mBoneLength, std::sqrt(1.0625f));
}

TEST_F(AnimationSources, PoseSourceWritesOneSkeletonPoseValue) {
    // A transform is three numbers for the translation, or seven with the quaternion after it. The
    // first key gives three and gets the identity rotation; the second gives a quaternion of
    // length 2, (0, 0, 0, 2), which must come out as (0, 0, 0, 1).
    const char* source = R"({ "length": 2, "pose": { "joints": ["claw_l"],
        "keys": [ [0, [0.25, 0, 1]], [1, [0.25, 0.5, 1, 0, 0, 0, 2]] ] } })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "pinch.anm", animation, &error)) << error;

    // The members before the value block, as an empty animation of that name and length writes them.
    Animation empty;
    empty.mName = Symbol("pinch.anm");
    empty.mLength = 2.0f;
    const Bytes emptyMain = WriteImage(empty).mMain;
    // Cuts off the empty animation's value block, 18 bytes: its size word, the three words that
    // `body` below begins with, and the two zero bytes. An animation without values has no type
    // entries, flags or names between or after them. If the block's fixed part changes, this
    // number has to change here and in the compressed track test.
    const Bytes members(emptyMain.begin(), emptyMain.end() - (4 + 4 + 4 + 4 + 2));

    // Writes one stored key: time, `recip`, a counted block with one transform (4 + 4 + 28 = 36
    // bytes), then a counted block with one tangent mode (12 bytes). The rotation comes before the
    // translation here, the reverse of the source. The mode is the knot because the source's keys
    // name none.
    const auto key = [](ByteWriter& out, float time, float recip, float y, float qw) {
        out.F32(time).F32(recip).I32(4 + 4 + 28).I32(1);
        out.F32(0).F32(0).F32(0).F32(qw).F32(0.25f).F32(y).F32(1);  // rotation (normalised), translation
        out.I32(4 + 4 + 4).I32(1).I32(eTangentKnot);
    };
    ByteWriter keys;
    key(keys, 0.0f, 1.0f, 0.0f, 1.0f);
    key(keys, 1.0f, 1.0f, 0.5f, 1.0f);
    // The value kind sits in the top byte of the 32-bit flags. That is why GetType can be checked
    // after the read, and why a source may give a kind from 0 to 255 and no more.
    const int32_t flags = eValueKind_SkeletonPose << 24;
    ByteWriter body;
    // One value, a zero word, one type entry, then the CRC of the type's name. The four raw bytes
    // after it are two little-endian 16-bit numbers, 1 and 0.
    body.I32(1).I32(0).I32(1).U64(GetTypeDescription<SkeletonPoseValue>()->GetTypeNameSymbol().GetCRC());
    body.Raw("\x01\x00\x00\x00", 4);                                          // one value, parameter 0
    body.I32(4 + 8 + 4).U64(Symbol("SkeletonPose").GetCRC()).I32(flags);       // the value part
    body.I32(4 + 4 + 12).I32(1).U64(Symbol("claw_l").GetCRC()).I32(0x200);    // mBones: homogeneous
    body.I32(static_cast<int32_t>(4 + 4 + keys.Size())).I32(2).Append(keys.Get());  // mSamples
    // After the values come their flags, one word per value, then two zero bytes, then one name
    // CRC per value. With a single value each list has one element; the compressed track test
    // shows the same order with two.
    body.I32(flags).Raw("\x00\x00", 2).U64(Symbol("SkeletonPose").GetCRC());   // flags, names
    // The value block's size word counts itself, so 4 is added to the body. The members in front
    // are taken from the writer's own output, which leaves the value block as the part this test
    // pins down by hand.
    const Bytes expected =
        ByteWriter().Append(members).I32(static_cast<int32_t>(4 + body.Size())).Append(body.Get()).Get();
    const StreamImage image = WriteImage(animation);
    EXPECT_EQ(image.mMain, expected);

    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 1);
    EXPECT_EQ(read.mValues[0]->GetType(), eValueKind_SkeletonPose);
    auto* pose = static_cast<SkeletonPoseValue*>(read.mValues[0].Get());
    ASSERT_EQ(pose->mSamples.GetSize(), 2);
    EXPECT_EQ(pose->mSamples[1].mValues[0].mTrans, Vector3(0.25f, 0.5f, 1));
}

TEST_F(AnimationSources, PoseKeysTakeTheirTangentModes) {
    // A key lists one transform per joint and may end with a mode. That one mode applies to every
    // joint of the key, and the middle key, which gives none, falls back to the knot. The built
    // object is inspected directly, with no write or read between.
    const char* source = R"({ "length": 2, "pose": { "joints": ["claw_l", "claw_r"],
        "keys": [ [0, [0, 0, 1], [0, 0, 1], "smooth"], [1, [0, 1, 1], [0, 0, 1]], [2, [0, 0, 1], [0, 0, 1], "stepped"] ] } })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "wave.anm", animation, &error)) << error;
    auto* pose = static_cast<SkeletonPoseValue*>(animation.mValues[0].Get());
    ASSERT_EQ(pose->mSamples.GetSize(), 3);
    const int expected[3] = {eTangentSmooth, eTangentKnot, eTangentStepped};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(pose->mSamples[k].mTangents[j], expected[k]) << "key " << k << " joint " << j;
}

TEST_F(AnimationSources, CompressedTracksWriteTheirKeyBlocks) {
    // The first track mixes nothing: both its keys are stepped. The second leaves the mode off its
    // first key, so the default is covered next to "smooth" and "flat". Its last key lies at 3,
    // past the animation's length of 2, and is still stored.
    const char* source = R"({ "length": 2, "compressed": [
        { "name": "Mood", "type": "String", "kind": 5, "keys": [ [0, "calm", "stepped"], [1, "cross", "stepped"] ] },
        { "name": "harbour_water.d3dtx", "type": "float", "kind": 17, "keys": [ [0, 0], [2, 1, "smooth"], [3, 1.5, "flat"] ] } ] })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "mood.anm", animation, &error)) << error;

    Animation empty;
    empty.mName = Symbol("mood.anm");
    empty.mLength = 2.0f;
    const Bytes emptyMain = WriteImage(empty).mMain;
    const Bytes members(emptyMain.begin(), emptyMain.end() - (4 + 4 + 4 + 4 + 2));
    // The source's kind 5 must arrive as eValueKind_Property and its 17 unchanged, both in the top
    // byte of the flags.
    const int32_t moodFlags = eValueKind_Property << 24, waterFlags = 17 << 24;
    ByteWriter body;
    // Two values and two type entries, with a zero word between the counts. The type entries stand
    // in the order of the tracks, and the key blocks below follow in the same order.
    body.I32(2).I32(0).I32(2);
    // Each type entry: one value, the key-block word 1.
    body.U64(GetTypeDescription<CompressedKeys<String>>()->GetTypeNameSymbol().GetCRC()).Raw("\x01\x00\x01\x00", 4);
    body.U64(GetTypeDescription<CompressedKeys<float>>()->GetTypeNameSymbol().GetCRC()).Raw("\x01\x00\x01\x00", 4);
    // The key blocks: the count, value and time pairs, the tangent codes (stepped 0, knot 1,
    // smooth 2, flat 3; key i at bit 2i).
    body.Raw("\x02\x00", 2).Str("calm").F32(0).Str("cross").F32(1).U8(0x00);
    // The code byte packs the first key's default knot in bits 0 and 1, the smooth key in bits 2
    // and 3 and the flat key in bits 4 and 5: 0x01 + 0x08 + 0x30 = 0x39. Each pair has the value
    // before the time, the reverse of the source's [time, value].
    body.Raw("\x03\x00", 2).F32(0).F32(0).F32(1).F32(2).F32(1.5f).F32(3).U8(0x01 | (0x02 << 2) | (0x03 << 4));
    body.I32(moodFlags).I32(waterFlags).Raw("\x00\x00", 2);
    body.U64(Symbol("Mood").GetCRC()).U64(Symbol("harbour_water.d3dtx").GetCRC());
    const Bytes expected =
        ByteWriter().Append(members).I32(static_cast<int32_t>(4 + body.Size())).Append(body.Get()).Get();
    const StreamImage image = WriteImage(animation);
    EXPECT_EQ(image.mMain, expected);

    // Read back, the tracks give their keys: the text steps, the number runs between its keys.
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    EXPECT_EQ(read.mValues[0]->GetType(), eValueKind_Property);
    EXPECT_EQ(read.mValues[1]->GetType(), 17);
    const float full = 1.0f;
    // At 0.5 the first text still holds; at exactly 1.0 the second has already taken over, so a
    // stepped key begins at its own time. 1.9 lies after the last key, whose text goes on holding.
    for (const auto& [time, mood] : {std::pair{0.5f, "calm"}, std::pair{1.0f, "cross"}, std::pair{1.9f, "cross"}}) {
        ComputedValue<String> text;
        read.mValues[0]->ComputeValue(&text, nullptr, time, &full);
        EXPECT_EQ(std::string(text.mValue.c_str()), mood) << time;
    }
    ComputedValue<float> move;
    // Time 3 is beyond the animation's length but is the time of the last key, so its 1.5 is
    // expected: evaluating a track is not cut off at the length. The contribution handed in as
    // `full` comes back unchanged as 1.
    read.mValues[1]->ComputeValue(&move, nullptr, 3.0f, &full);
    EXPECT_FLOAT_EQ(move.mValue, 1.5f);
    EXPECT_FLOAT_EQ(move.mContribution, 1.0f);
}

TEST_F(AnimationSources, VectorTracksArePackedIntoBitStreams) {
    // A vector track is followed by a text track on purpose: with both in one animation, the
    // reader has to find the second value correctly after the first one's packed stream. The
    // vector keys change different components at different times, x stays at 1 until the last key.
    const char* source = R"({ "length": 3, "compressed": [
        { "name": "Render Axis Scale", "type": "Vector3", "kind": 5,
          "keys": [ [0, [1, 1, 1]], [1, [1, 1.4, 0.25]], [3, [-2, 1.4, 0.25], "stepped"] ] },
        { "name": "Mood", "type": "String", "kind": 5, "keys": [ [0, "calm"] ] } ] })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "stretch.anm", animation, &error)) << error;
    // The streams' words, after the 32-byte alignment the reader keeps before each value.
    ASSERT_GT(animation.mValueDataSize, 0);
    // The streams are made of whole 32-bit words, so their total size must be a multiple of four.
    EXPECT_EQ(animation.mValueDataSize % 4, 0);

    const StreamImage image = WriteImage(animation);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mValueDataSize, animation.mValueDataSize);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    // dynamic_cast gives null for another class, so this checks that the packed vector type was
    // chosen for the track and not merely that a value was read. The next checks rely on it, which
    // is why the null test is an ASSERT.
    auto* keys = dynamic_cast<CompressedVector3Keys2*>(read.mValues[0].Get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetKeyCount(), 3);
    EXPECT_FALSE(keys->IsDamaged());
    EXPECT_EQ(read.mValues[0]->GetType(), eValueKind_Property);
    // At the keys their values; between two knots the line between them; a stepped last key.
    const struct {
        float mTime;
        Vector3 mValue;
    } cases[] = {{0.0f, Vector3(1, 1, 1)}, {0.5f, Vector3(1, 1.2f, 0.625f)}, {1.0f, Vector3(1, 1.4f, 0.25f)},
                 {3.0f, Vector3(-2, 1.4f, 0.25f)}, {4.0f, Vector3(-2, 1.4f, 0.25f)}};
    const float full = 1.0f;
    for (const auto& c : cases) {
        ComputedValue<Vector3> out;
        read.mValues[0]->ComputeValue(&out, nullptr, c.mTime, &full);
        // The components are compared to within 1e-4 and not exactly, since they have been through
        // the packed stream.
        EXPECT_NEAR(out.mValue.x, c.mValue.x, 1e-4f) << c.mTime;
        EXPECT_NEAR(out.mValue.y, c.mValue.y, 1e-4f) << c.mTime;
        EXPECT_NEAR(out.mValue.z, c.mValue.z, 1e-4f) << c.mTime;
    }
}

namespace {

// The numeric order is used as an index by TypeName, so a new type has to be added at the same
// place in its name table. KeyJson, ExpectKeys and the list of types in the test below need it as
// well.
enum class TrackType { eFloat, eBool, eString, eSymbol, eVector3 };

// One generated track. Its number in the list, not stored here, also goes into its name and its
// key values, so mixed-up tracks can be told apart.
struct TrackSpec {
    TrackType mType;
    int mKeys;
};

// Gives the spelling that the source's "type" member expects. The index is not checked, so the
// table must have an entry for each enumerator.
const char* TypeName(TrackType type) {
    static const char* const kNames[] = {"float", "bool", "String", "Symbol", "Vector3"};
    return kNames[static_cast<int>(type)];
}

// The step 0.1875 is 3/16, which a float holds exactly and which six decimals print in full. The
// times therefore pass through the JSON text without rounding; key 6, for example, stands at
// 1.125.
float KeyTime(int key) { return 0.1875f * static_cast<float>(key); }

// Key `key` of track `track`. Steady vectors keep one value, so that their streams stay short.
Vector3 VectorKey(int track, int key, bool steady) {
    // Moving vectors tell both track and key: key 2 of track 1 is (1, 1, -2). Steady ones tell the
    // track alone, (0, 0, 2) for track 1, so with them a mix-up of keys within a track would go
    // unseen.
    return steady ? Vector3(0, 0, static_cast<float>(track + 1)) : Vector3(static_cast<float>(track), 0.5f * key, -key);
}
// Key 2 of track 1 is "k1_2". The text is the same for String and Symbol tracks.
std::string TextKey(int track, int key) { return "k" + std::to_string(track) + "_" + std::to_string(key); }
// Key 3 of track 2 is 2 + 4.5 = 6.5. The values are multiples of one half, so the six decimals
// written to the source lose nothing.
float NumberKey(int track, int key) { return static_cast<float>(track) + 1.5f * static_cast<float>(key); }

// Writes one key's value as JSON. ExpectKeys computes the expected values with the same helpers,
// and repeats the rule that even keys are true for bool, so the two functions have to be changed
// together.
std::string KeyJson(TrackType type, int track, int key, bool steady) {
    switch (type) {
    case TrackType::eFloat:
        return std::to_string(NumberKey(track, key));
    case TrackType::eBool:
        return key % 2 == 0 ? "true" : "false";
    case TrackType::eString:
    case TrackType::eSymbol:
        return "\"" + TextKey(track, key) + "\"";
    case TrackType::eVector3: {
        const Vector3 v = VectorKey(track, key, steady);
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    }
    }
    // The switch returns for each enumerator, so this is reached just for a number outside the
    // enum; it gives the function a return on that path too.
    return "";
}

// An animation source of compressed tracks "t0", "t1", ... of stepped keys.
std::string CompressedSource(const std::vector<TrackSpec>& tracks, bool steady) {
    // The text is put together by hand, with separators placed before every item but the first.
    // One bool track with one key gives { "length": 4, "compressed": [{ "name": "t0", "type":
    // "bool", "kind": 5, "keys": [[0.000000, true, "stepped"]] }] }.
    std::string text = R"({ "length": 4, "compressed": [)";
    for (size_t i = 0; i < tracks.size(); ++i) {
        text += std::string(i > 0 ? ", " : "") + R"({ "name": "t)" + std::to_string(i) + R"(", "type": ")" +
                TypeName(tracks[i].mType) + R"(", "kind": 5, "keys": [)";
        for (int k = 0; k < tracks[i].mKeys; ++k)
            text += std::string(k > 0 ? ", " : "") + "[" + std::to_string(KeyTime(k)) + ", " +
                    KeyJson(tracks[i].mType, static_cast<int>(i), k, steady) + R"(, "stepped"])";
        text += "] }";
    }
    return text + "] }";
}

// Evaluates a track at one time with full contribution and returns the bare value. T has to be the
// type the track was built with; ExpectKeys picks it from the TrackType.
template <class T>
T ValueAt(AnimationValueInterfaceBase& value, float time) {
    const float full = 1.0f;
    ComputedValue<T> out;
    value.ComputeValue(&out, nullptr, time, &full);
    return out.mValue;
}

// Each read track gives the keys the source gave it, at their times.
void ExpectKeys(AnimationValueInterfaceBase& value, TrackType type, int track, int keys, bool steady) {
    for (int k = 0; k < keys; ++k) {
        // The offset moves the probe off the key's exact time yet keeps it well before the next
        // key, 0.1875 later. Key 2 is probed at 0.425, between 0.375 and 0.5625. This works
        // because CompressedSource makes all its keys stepped; a knot or smooth key would already
        // be on its way to the next value.
        const float time = KeyTime(k) + 0.05f;  // a stepped key holds until the next one
        switch (type) {
        case TrackType::eFloat:
            EXPECT_FLOAT_EQ(ValueAt<float>(value, time), NumberKey(track, k)) << "key " << k;
            break;
        case TrackType::eBool:
            // Neighbouring keys have opposite values, so a track read one key too early or too
            // late fails.
            EXPECT_EQ(ValueAt<bool>(value, time), k % 2 == 0) << "key " << k;
            break;
        case TrackType::eString:
            EXPECT_EQ(std::string(ValueAt<String>(value, time).c_str()), TextKey(track, k)) << "key " << k;
            break;
        case TrackType::eSymbol:
            EXPECT_EQ(ValueAt<Symbol>(value, time), Symbol(TextKey(track, k).c_str())) << "key " << k;
            break;
        case TrackType::eVector3: {
            const Vector3 got = ValueAt<Vector3>(value, time), want = VectorKey(track, k, steady);
            EXPECT_NEAR(got.x, want.x, 1e-4f) << "key " << k;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << "key " << k;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << "key " << k;
            break;
        }
        }
    }
}

// The tool writes the tracks, the engine reads them back, every key as written.
void ExpectRoundTrip(const std::vector<TrackSpec>& tracks, bool steady) {
    const std::string source = CompressedSource(tracks, steady);
    // Adds the whole generated source to any failure message below. The sources are made in loops,
    // so without it a failure would not tell which mix of tracks caused it.
    SCOPED_TRACE(source);
    Animation animation;
    std::string error;
    // A failed ASSERT returns from this helper alone. The calling loop then goes on with its next
    // mix, so one bad combination does not hide the others.
    ASSERT_TRUE(BuildAnimationFromJson(source, "tracks.anm", animation, &error)) << error;
    const StreamImage image = WriteImage(animation);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    // The count has to match before the loop indexes the read values by the positions in `tracks`.
    ASSERT_EQ(read.mValues.GetSize(), static_cast<int>(tracks.size()));
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        // The names "t0", "t1" and so on are checked along with the keys, so values that are right
        // but stand under another track's name fail too.
        EXPECT_EQ(read.mValues[i]->mName, Symbol(("t" + std::to_string(i)).c_str()));
        ExpectKeys(*read.mValues[i], tracks[i].mType, static_cast<int>(i), tracks[i].mKeys, steady);
    }
}

}  // namespace

TEST_F(AnimationSources, EveryOrderOfCompressedTracksReadsBack) {
    using enum TrackType;
    // Hand-picked mixes: texts before and after vectors, vector tracks on both sides of a text,
    // several vector tracks in a row, and tracks of a single key. The flag chooses between vectors
    // that change with each key and steady ones.
    const struct {
        std::vector<TrackSpec> mTracks;
        bool mSteady;
    } cases[] = {
        {{{eString, 1}, {eVector3, 1}}, false},
        {{{eSymbol, 3}, {eVector3, 2}}, false},
        {{{eVector3, 3}, {eString, 1}}, false},
        {{{eVector3, 2}, {eString, 2}, {eVector3, 3}}, false},
        {{{eVector3, 2}, {eVector3, 7}, {eVector3, 7}, {eString, 1}}, true},
        {{{eFloat, 2}, {eVector3, 2}}, false},
        {{{eVector3, 2}, {eBool, 5}, {eFloat, 3}}, false},
        {{{eBool, 3}, {eSymbol, 1}, {eVector3, 4}, {eFloat, 2}, {eString, 3}, {eVector3, 1}}, true},
        {{{eString, 3}, {eFloat, 2}}, false},
    };
    for (const auto& c : cases)
        ExpectRoundTrip(c.mTracks, c.mSteady);
    // Every track type alone and before and after every other.
    const TrackType types[] = {eFloat, eBool, eString, eSymbol, eVector3};
    // Each type by itself, three keys long, with changing vectors. A failure here points at the
    // type's own storage and not at its neighbours.
    for (TrackType only : types)
        ExpectRoundTrip({{only, 3}}, false);
    // All 25 ordered pairs, a type next to itself included. The two key counts differ, 3 and 5, so
    // a count taken from the wrong track shows as wrong keys.
    for (TrackType first : types)
        for (TrackType second : types)
            ExpectRoundTrip({{first, 3}, {second, 5}}, true);
}

// Streams that hold fewer bytes than the block their reads round up to (32 bytes before each
// value): the animation still reads.
TEST_F(AnimationSources, SmallVectorStreamsReadBackAfterTheirRounding) {
    // The vectors hold 5.87783329e-39, which is below the smallest normal float and so a denormal,
    // or zero. The three vector tracks have 2, 7 and 7 keys with a text track after them, the same
    // shape as one of the steady cases in the test above, but with knot and smooth modes mixed in.
    const char* source = R"({ "length": 2.125, "compressed": [ { "name": "v0", "type": "Vector3", "kind": 5, "keys": [
          [0,[5.87783329e-39,5.87783329e-39,5.87783329e-39],"stepped"], [0.1875,[5.87783329e-39,5.87783329e-39,5.87783329e-39],"smooth"]] },
        { "name": "v1", "type": "Vector3", "kind": 5, "keys": [
          [0,[0,0,5.87783329e-39],"knot"], [0.1875,[0,0,5.87783329e-39],"smooth"], [0.375,[0,0,5.87783329e-39],"smooth"],
          [0.5625,[0,0,5.87783329e-39],"smooth"], [0.75,[0,0,5.87783329e-39],"smooth"], [0.9375,[0,0,5.87783329e-39],"smooth"], [1.125,[0,0,5.87783329e-39],"smooth"]] },
        { "name": "v2", "type": "Vector3", "kind": 5, "keys": [
          [0,[0,0,5.87783329e-39],"knot"], [0.1875,[0,0,5.87783329e-39],"smooth"], [0.375,[0,0,5.87783329e-39],"smooth"],
          [0.5625,[0,0,5.87783329e-39],"smooth"], [0.75,[0,0,5.87783329e-39],"smooth"], [0.9375,[0,0,5.87783329e-39],"smooth"], [1.125,[0,0,5.87783329e-39],"smooth"]] },
        { "name": "Mood", "type": "String", "kind": 5, "keys": [ [0, "calm"] ] } ] })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "small.anm", animation, &error)) << error;
    const StreamImage image = WriteImage(animation);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 4);
    // The text track is last, so it comes out right when the reader has stepped over the three
    // streams before it by the correct amount. The vectors themselves are not compared here.
    EXPECT_EQ(std::string(ValueAt<String>(*read.mValues[3], 1.0f).c_str()), "calm");
}

namespace {

// A block: its size (counting itself), then the body.
Bytes InBlock(const Bytes& body) {
    // An eight-byte CRC, for example, becomes a block of size 12. Blocks nest by passing one
    // InBlock result inside another's body, and each level counts its own size word.
    return ByteWriter().I32(static_cast<int32_t>(4 + body.size())).Append(body).Get();
}

}  // namespace

TEST_F(AnimationSources, BlendGraphSourceWritesTheGraphAndItsLine) {
    // The entry at 1.2 is given before the one at 0 so that the order in the source and the order
    // along the parameter differ. The graph also leaves out its dampening constants, and the
    // second entry its comment, to cover the defaults.
    const char* source = R"({ "type": "non-looping", "parameters": ["Walk Animator - Forward Velocity"],
        "dampen": true, "timeScale": 0.5, "comment": "walk",
        "entries": [
          { "at": 1.2, "animation": "crab_walk.anm", "length": 1, "comment": "walk",
            "points": [ [0, "Ease Out A Start"], [1, "Left Foot Down", "Force End"] ] },
          { "at": 0, "chore": "crab_idle.chore", "length": 2, "points": [ [0], [2] ] } ] })";
    BlendGraph graph;
    std::string error;
    ASSERT_TRUE(BuildBlendGraphFromJson(source, graph, &error)) << error;

    // A text is stored in a block of its own, so an empty one still takes eight bytes: the block's
    // size and a zero length.
    const auto text = [](const char* value) { return InBlock(ByteWriter().Str(value).Get()); };
    // Lays out one stored entry. The position takes three floats whatever the number of
    // parameters, with zeros for the unused ones. The two handle blocks follow, of which the
    // missing one has CRC 0, then the list of points, the length and the comment.
    const auto entry = [&](float at, const char* animation, const char* chore, float length, const char* comment,
                           std::initializer_list<std::pair<float, int32_t>> points) {
        ByteWriter out;
        out.F32(at).F32(0).F32(0);
        out.Append(InBlock(ByteWriter()
                               .Append(InBlock(ByteWriter().U64(animation ? Symbol(animation).GetCRC() : 0).Get()))
                               .Append(InBlock(ByteWriter().U64(chore ? Symbol(chore).GetCRC() : 0).Get()))
                               .Get()));
        // Each correspondence point is stored as flags, time and an empty text, while the source
        // gives the time first and then the flags by name.
        ByteWriter list;
        list.I32(static_cast<int32_t>(points.size()));
        for (const auto& [time, flags] : points)
            list.I32(flags).F32(time).Append(text(""));
        out.Append(InBlock(list.Get()));
        return out.F32(length).Append(text(comment)).Get();
    };
    ByteWriter expected;
    expected.I32(1);                                                                     // dimensions
    expected.Append(InBlock(ByteWriter().I32(1).U64(Symbol("Walk Animator - Forward Velocity").GetCRC()).Get()));
    // One constant is stored for the one parameter although the source names none, so the builder
    // fills the gap with 6.
    expected.Append(InBlock(ByteWriter().I32(1).F32(6.0f).Get()));                       // padded dampening
    // The entries keep the source's order; they are not sorted by position. Several flag names on
    // one point are joined with OR, so the two names on the point at 1 give 0x2 | 0x8 = 0xA.
    expected.Append(InBlock(ByteWriter()
                                .I32(2)
                                .Append(entry(1.2f, "crab_walk.anm", nullptr, 1, "walk", {{0, 0x10000}, {1, 0x2 | 0x8}}))
                                .Append(entry(0, nullptr, "crab_idle.chore", 2, "", {{0, 0}, {2, 0}}))
                                .Get()));
    expected.Append(InBlock(ByteWriter().I32(1).Get()));                                 // non-looping
    // Booleans are stored as the characters '0' and '1', not as the bytes 0 and 1.
    expected.U8('1').F32(0.5f).Append(text("walk"));                                    // dampen, scale, comment
    expected.I32(4).I32(1).U8('1');                                                      // version, geometry's dimensions
    // Samples are sorted by position, and each value is the index of an entry in the graph's
    // unsorted list, so the list can keep its order. They are stepped because an index between two
    // entries would mean nothing. The bytes come from the engine's own writer for this type, not
    // from a hand-written layout.
    KeyframedValue<int> line;                                                            // the line: entry 1 at 0,
    line.AddSample(0.0f, 1, eTangentStepped);                                            // entry 0 at 1.2
    line.AddSample(1.2f, 0, eTangentStepped);
    expected.Append(WriteImage(line).mMain);
    const StreamImage image = WriteImage(graph);
    EXPECT_EQ(image.mMain, expected.Get());

    BlendGraph read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(read.GetGeometry(), nullptr);
    // The second sample along the line, at 1.2, must lead back to entry 0, the walk animation
    // checked on the next line.
    EXPECT_EQ(static_cast<const KeyframedValue<int>*>(read.GetGeometry())->mSamples[1].mValue, 0);
    EXPECT_EQ(read.mEntries[0].mAnimOrChore.GetObjectName(), Symbol("crab_walk.anm"));

    const char* managerSource = R"({ "transitionTime": 0.25,
        "graphs": { "Freewalk Loop": "crab_loop.bgh", "ChoredMovement Stop": "crab_stop.bgh" } })";
    BlendGraphManager manager;
    ASSERT_TRUE(BuildBlendGraphManagerFromJson(managerSource, manager, &error)) << error;
    ByteWriter handles;
    handles.F32(0.25f);  // the transition time, the six graphs, the version
    // The six handles have fixed places, and the names in the source choose among them: "Freewalk
    // Loop" fills the second and "ChoredMovement Stop" the sixth. Graphs that are not named are
    // stored with CRC 0 and are no fault.
    for (const char* name : {"", "crab_loop.bgh", "", "", "", "crab_stop.bgh"})
        handles.Append(InBlock(ByteWriter().U64(*name != '\0' ? Symbol(name).GetCRC() : 0).Get()));
    handles.I32(0);
    EXPECT_EQ(WriteImage(manager).mMain, handles.Get());
}

// Graphs over two and three parameters carry their cells as given: the raw blocks hold them
// byte for byte as the engine's walks read them, and the engine reads the graphs back.
TEST_F(AnimationSources, GraphsOverTwoAndThreeParametersKeepTheirCells) {
    std::string error;
    BlendGraph flat;
    ASSERT_TRUE(BuildBlendGraphFromJson(R"({ "parameters": ["Speed", "Turn"],
        "entries": [ { "at": [0, 0], "animation": "a.anm", "length": 1 }, { "at": [1, 0], "animation": "b.anm", "length": 1 },
                     { "at": [0, 1], "animation": "c.anm", "length": 1 } ],
        "triangles": [ { "points": [0, 1, 2], "neighbours": [-1, -2, -3] } ],
        "rays": [ [-1, -1], [1, 0], [0, 1] ] })", flat, &error)) << error;
    EXPECT_EQ(flat.mNumDimensions, 2);
    ASSERT_EQ(flat.mNumGeometryDimensions, 2);
    // The cast is unchecked, so it depends on the geometry's dimension count tested just before:
    // two dimensions go with a triangle set, three with the tetrahedral mesh further down.
    const auto* set = static_cast<const DelaunayTriangleSet*>(flat.GetGeometry());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mTriCount, 1);
    EXPECT_EQ(set->mVertexCount, 3);
    ByteWriter triangles;
    // A cell takes 20 bytes: three neighbours of 32 bits, then three 16-bit points and the
    // padding. The lower half of each word holds the earlier point, so 0 and 1 share the first
    // word and 2 stands in the second. In the source the points come first.
    triangles.I32(-1).I32(-2).I32(-3).U32(0u | 1u << 16).U32(2u);  // points 0, 1, 2 and two bytes of padding
    triangles.F32(0).F32(0).F32(1).F32(0).F32(0).F32(1);            // the entries' points
    triangles.F32(-1).F32(-1).F32(1).F32(0).F32(0).F32(1);          // their hull rays
    const auto& flatBytes = triangles.Get();
    // With the points and rays at 24 bytes each, the whole is 20 + 24 + 24 = 68 bytes. The sizes
    // must agree before memcmp runs, as it reads that many bytes from both buffers.
    ASSERT_EQ(set->mRaw.GetSize(), flatBytes.size());
    EXPECT_EQ(std::memcmp(set->mRaw.GetData(), flatBytes.data(), flatBytes.size()), 0);

    BlendGraph solid;
    // The first cell's rows pick x, y and z straight out of the position, which keeps the expected
    // weights easy to work out. The second cell's last point, 65534, is no entry's index and is
    // accepted all the same, so the builder must go on letting it through.
    ASSERT_TRUE(BuildBlendGraphFromJson(R"({ "parameters": ["x", "y", "z"],
        "entries": [ { "at": [1, 0, 0], "animation": "a.anm", "length": 1 }, { "at": [0, 1, 0], "animation": "b.anm", "length": 1 },
                     { "at": [0, 0, 1], "animation": "c.anm", "length": 1 }, { "at": [0, 0, 0], "animation": "d.anm", "length": 1 } ],
        "tetrahedra": [ { "rows": [ [1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0] ], "points": [0, 1, 2, 3], "neighbours": [1, -1, -2, -3] },
                        { "rows": [ [0, 0, 0, 0], [0, 0, 0, 1], [1, 0, 0, 0] ], "points": [3, 2, 1, 65534], "neighbours": [-4, -5, -6, 0] } ] })",
                                        solid, &error)) << error;
    ASSERT_EQ(solid.mNumGeometryDimensions, 3);
    const auto* mesh = static_cast<const TetrahedralMeshData*>(solid.GetGeometry());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mTetrahedraCount, 2);
    EXPECT_EQ(mesh->mVertexCount, 4);
    ByteWriter cells;
    for (float row : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})
        cells.F32(row);
    // A cell of the mesh is its twelve row floats, four 32-bit neighbours and four 16-bit points,
    // 48 + 16 + 8 = 72 bytes with no padding. The first neighbour, 1, is the other cell's index.
    cells.I32(1).I32(-1).I32(-2).I32(-3).U32(0u | 1u << 16).U32(2u | 3u << 16);
    for (float row : {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0})
        cells.F32(row);
    cells.I32(-4).I32(-5).I32(-6).I32(0).U32(3u | 2u << 16).U32(1u | 0xFFFEu << 16);
    for (float coordinate : {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})
        cells.F32(coordinate);
    // Rays left out of the source are stored as zeros, three floats for each of the four entries,
    // so the block keeps its full size. The total is 2 * 72 + 48 + 48 = 240 bytes.
    for (int i = 0; i < 12; ++i)
        cells.F32(0);  // no rays given
    const auto& solidBytes = cells.Get();
    ASSERT_EQ(mesh->mRaw.GetSize(), solidBytes.size());
    EXPECT_EQ(std::memcmp(mesh->mRaw.GetData(), solidBytes.data(), solidBytes.size()), 0);
    // The walk finds the inner cell's weights from the rows given.
    float weights[4] = {};
    // The rows give 0.1, 0.2 and 0.3 as the first three weights, and the fourth is what is missing
    // to 1: 1 - 0.6 = 0.4. None is negative, so the point lies in cell 0.
    EXPECT_EQ(mesh->FindTetrahedron(Vector3(0.1f, 0.2f, 0.3f), weights, 0), 0);
    EXPECT_FLOAT_EQ(weights[3], 0.4f);

    // Both read back whole through the engine's own reader.
    for (BlendGraph* graph : {&flat, &solid}) {
        const StreamImage image = WriteImage(*graph);
        BlendGraph read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
        EXPECT_EQ(read.mNumGeometryDimensions, graph->mNumDimensions);
        EXPECT_NE(read.GetGeometry(), nullptr);
    }
}

// A look-at resource is made with its defaults and embedded; its keys are typed by their form
// and its parents named.
TEST_F(AnimationSources, ChoreResourcesTakeTypedPropertiesAndEmbeddedObjects) {
    GetTypeDescription<Procedural_LookAt>();
    GetTypeDescription<ParticleInverseKinematics>();
    // The parent property set has to be in the object cache before the chore is built: the builder
    // accepts as parents just those sets that were built earlier, as the refusal test shows. It is
    // entered under the module's file name, which the source repeats in "parents".
    auto* module = new PropertySet();
    Procedural_LookAt::CreateModuleProperties(*module);
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(Procedural_LookAt::kModuleFile)),
                                                                  module, GetTypeDescription<PropertySet>());
    // Keeps the set from being purged from the cache, so that it is still there when the chore
    // looks its parent up.
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    // A plain string, boolean, number or list of three numbers sets the property's type by itself.
    // Other types are wrapped in an object whose one member names the type, as with { "int": 2 },
    // since a bare 2 would be taken for a float and a bare text for a String.
    const char* source = R"({ "length": 2, "resources": [
        { "name": "crab_look", "type": "look", "embedded": true, "parents": ["module_procedual_look_at.prop"],
          "properties": { "Target Agent": "lighthouse", "Use Private Node": false, "Look Weight": 0.5,
                          "Target Agent Node Offset": [0, 1, 0], "Chain Length": { "int": 2 },
                          "Target Node": { "symbol": "claw" }, "Compute Stage": { "stage": 2 },
                          "Constraints": { "constraints": [[60, -60, 35, -20, 1, 2]] } } },
        { "name": "crab_hold", "type": "ParticleInverseKinematics", "embedded": true } ],
      "agents": [ { "name": "crab", "resources": ["crab_look", "crab_hold"] } ] })";
    Chore chore;
    std::string error;
    ASSERT_TRUE(BuildChoreFromJson(source, "look.chore", chore, &error)) << error;
    Ptr<ChoreResource> resource = chore.GetResource(0);
    ASSERT_TRUE(resource);
    EXPECT_TRUE(resource->mbEmbedded);
    EXPECT_EQ(resource->mhObject.GetHandleMetaClassDescription(), GetTypeDescription<Procedural_LookAt>());
    // An embedded resource carries a live object from the build on, so the handle must hold one
    // and not merely a name.
    ASSERT_NE(resource->mhObject.GetHandleObjectInfo(), nullptr);
    EXPECT_NE(resource->mhObject.GetHandleObjectInfo()->mpObject, nullptr);
    PropertySet& props = resource->mResourceProperties;
    EXPECT_EQ(*props.GetKeyValue<String>(Symbol("Target Agent"), false), String("lighthouse"));
    EXPECT_FALSE(*props.GetKeyValue<bool>(Symbol("Use Private Node"), false));
    EXPECT_EQ(*props.GetKeyValue<float>(Symbol("Look Weight"), false), 0.5f);
    EXPECT_EQ(*props.GetKeyValue<Vector3>(Symbol("Target Agent Node Offset"), false), Vector3(0, 1, 0));
    EXPECT_EQ(*props.GetKeyValue<int32_t>(Symbol("Chain Length"), false), 2);
    EXPECT_EQ(*props.GetKeyValue<Symbol>(Symbol("Target Node"), false), Symbol("claw"));
    EXPECT_EQ(props.GetKeyValue<Procedural_LookAt::EnumLookAtComputeStage>(Symbol("Compute Stage"), false)->mVal, 2);
    const auto* constraints = props.GetKeyValue<DCArray<Procedural_LookAt::Constraint>>(Symbol("Constraints"), false);
    ASSERT_NE(constraints, nullptr);
    ASSERT_EQ(constraints->GetSize(), 1);
    // A constraint is written as [maxLR, minLR, maxUp, minUp, offsetLR, offsetUD], with each
    // maximum before its minimum. From [60, -60, 35, -20, 1, 2] the second number is the
    // left-right minimum and the last the up-down offset.
    EXPECT_EQ((*constraints)[0].mMinLeftRight, -60.0f);
    EXPECT_EQ((*constraints)[0].mUpDownFixedOffsset, 2.0f);
    // Exactly the eight keys of the source: what the parent brings is not copied into the
    // resource's own set.
    EXPECT_EQ(props.GetNumKeys(false), 8);
    ASSERT_EQ(props.GetNumParents(), 1);
    // A type without an extension of its own is named by its type name.
    ASSERT_TRUE(chore.GetResource(1));
    EXPECT_EQ(chore.GetResource(1)->mhObject.GetHandleMetaClassDescription(), GetTypeDescription<ParticleInverseKinematics>());
    // The defaults come from the module set through the parent.
    EXPECT_EQ(*props.GetKeyValue<String>(Symbol("Target Agent Node")), String("LookHere"));
}

// A chore with a master cut whose one resource links back to the chore, filtered (and a resource
// with play bits of its own): the cut is
// stored embedded (flags 0x1000 and 0x4000, the "Chore" type names, the cut's members with
// chore flag 0x40), the link as a resource flagged 0x2000 whose handle names the chore, and
// its filter under its key in the two levels' member order. Read back, playing the chore
// finds the cut, and the link answers the filter.
TEST_F(AnimationSources, CutsAndLinkedResourcesKeepTheirClipFilters) {
    // Run before the build so that the chore's types are known to both the write and the read that
    // follow.
    Chore_RegisterTypes();
    // 131072 is 0x20000, the play bit looked for below. The linked resource bears the chore's own
    // file name, "clip.chore", because a link has to name the chore itself or one of its cuts.
    const char* source = R"({ "length": 2, "flags": 0, "resources": [
        { "name": "stretch.anm", "type": "anm", "length": 2, "flags": 131072 },
        { "name": "mood.anm", "type": "anm", "length": 2 } ],
      "cuts": [ { "name": "clip_cut", "master": true, "length": 1.5, "resources": [
          { "name": "clip.chore", "type": "chore", "linked": true, "length": 1.5, "priority": 3,
            "filter": { "exclusive": false, "excluded": ["gull"],
                        "included": { "Crab": { "exclusive": false, "resources": ["stretch.anm"] } } } } ],
        "agents": [ { "name": "crab", "resources": ["clip.chore"] } ] } ],
      "agents": [ { "name": "crab", "resources": ["stretch.anm", "mood.anm"] } ] })";
    Chore chore;
    std::string error;
    ASSERT_TRUE(BuildChoreFromJson(source, "clip.chore", chore, &error)) << error;
    const StreamImage image = WriteImage(chore);
    // Looks for a run of bytes anywhere in the written chore. It lets the test pin down single
    // parts without spelling out the whole layout, but it does not show where a part stands, so
    // each pattern is made long enough to be telling.
    const auto contains = [&](const Bytes& part) {
        return std::search(image.mMain.begin(), image.mMain.end(), part.begin(), part.end()) != image.mMain.end();
    };
    // A resource's play bits as the source gives them (0x20000: relative mover keys).
    EXPECT_TRUE(contains(ByteWriter().I32(2).U64(Symbol("stretch.anm").GetCRC()).F32(2.0f).I32(1).I32(0x20000).Get()));
    // The cut resource (version 2, name, length, priority 1, cut and master) ...
    EXPECT_TRUE(contains(ByteWriter().I32(2).U64(Symbol("clip_cut").GetCRC()).F32(1.5f).I32(1).I32(0x5000).Get()));
    // ... whose embedded part names the type twice and begins with the cut's members.
    EXPECT_TRUE(contains(ByteWriter()
                             .U64(Symbol("Chore").GetCRC()).U64(Symbol("Chore").GetCRC())
                             .U32(4 + 4 + 8).Str("clip_cut").I32(0x40).F32(1.5f).I32(1).I32(1)
                             .Get()));
    // The link: flagged 0x2000, its handle naming the chore as a Chore.
    ByteWriter link;
    // The link's priority 3 comes from the source, whereas the two resources above show the
    // default of 1. The empty text after it is a block of 8 bytes, and the handle's block is 4 +
    // 16: the name's CRC and the type's.
    link.I32(2).U64(Symbol("clip.chore").GetCRC()).F32(1.5f).I32(3).I32(0x2000);
    link.U32(4 + 4).Str("");
    link.U32(4 + 16).U64(Symbol("clip.chore").GetCRC()).U64(GetTypeDescription<Chore>()->mHash.GetCRC());
    EXPECT_TRUE(contains(link.Get()));
    // The filter: included agents (a map: count, key, the agent's filter: its resources, a set
    // of names, and its mode), excluded agents (a set of names), the mode.
    ByteWriter included;
    // The agent's name is stored as text and in the source's own case, "Crab", while its resources
    // are stored as CRCs. The set's size is 4 + 4 + 8 = 16 for one name, and the character '0'
    // after it is the agent's "exclusive": false.
    included.I32(1).Str("Crab");
    included.U32(4 + 4 + 8).I32(1).U64(Symbol("stretch.anm").GetCRC()).U8('0');
    ByteWriter filter;
    filter.U32(static_cast<uint32_t>(4 + included.Get().size())).Append(included.Get());
    // The excluded set holds one text: size, count, length and four letters, 16 bytes. The last
    // '0' is the mode of the whole filter, outside the set's block.
    filter.U32(4 + 4 + 4 + 4).I32(1).Str("gull").U8('0');
    EXPECT_TRUE(contains(ByteWriter().U64(Symbol(kChoreResClipFilterKey).GetCRC()).Get()));
    EXPECT_TRUE(contains(filter.Get()));

    Chore read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.GetCuts().GetSize(), 1);
    Ptr<Chore> master = read.GetMasterCut();
    ASSERT_TRUE(master);
    // The cut must be a chore of its own and not the one that was read, yet lead back to that one
    // as its base. Its 1.5 length differs from the outer chore's 2, so the two cannot be confused.
    EXPECT_NE(master.Get(), &read);
    EXPECT_EQ(master->GetBaseChore().Get(), &read);
    EXPECT_EQ(master->mLength, 1.5f);
    ASSERT_EQ(master->GetNumResources(), 1);
    Ptr<ChoreResource> linked = master->GetResource(0);
    EXPECT_EQ(linked->mhObject.GetObjectName(), Symbol("clip.chore"));
    const PerAgentClipResourceFilter* clip = linked->GetClipResourceFilter();
    ASSERT_NE(clip, nullptr);
    // The filter does not let through what it does not include: "hermit" is named nowhere and
    // fails, just as "mood.anm" fails for the crab. "CRAB" passes, so agent names are compared
    // without regard to case, although "Crab" is what was stored.
    const struct {
        const char* mAgent;
        const char* mResource;
        bool mPasses;
    } cases[] = {{"crab", "stretch.anm", true}, {"CRAB", "stretch.anm", true}, {"crab", "mood.anm", false},
                 {"gull", "stretch.anm", false}, {"hermit", "stretch.anm", false}};
    for (const auto& c : cases)
        EXPECT_EQ(clip->Passes(String(c.mAgent), Symbol(c.mResource)), c.mPasses) << c.mAgent << " " << c.mResource;
}

// A resource that cannot be had while the chore is built (an animation built later in the same
// run) is bound by its name, not loaded, neither by the build nor by writing the chore: no failed
// load is reported, and the game loads it when the chore plays.
TEST_F(AnimationSources, ResourcesNotYetBuiltAreBoundByName) {
    const char* source = R"({ "length": 2, "resources": [
        { "name": "not_built_yet.anm", "type": "anm", "length": 2,
          "blocks": [ { "start": 0, "end": 2 } ] } ],
      "agents": [ { "name": "crab", "resources": ["not_built_yet.anm"] } ] })";
    // Has to exist before the build starts, or a load message printed during it would be missed by
    // the last check.
    ConsoleCapture console;
    Chore chore;
    std::string error;
    ASSERT_TRUE(BuildChoreFromJson(source, "hop.chore", chore, &error)) << error;
    Ptr<ChoreResource> resource = chore.GetResource(0);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->mResName, Symbol("not_built_yet.anm"));
    EXPECT_FALSE(resource->mbEmbedded);
    // Neither embedded nor linked: the resource is an outside file, tied by name and by the type
    // that its "anm" extension stands for.
    EXPECT_FALSE(resource->mFlags.Test(eChoreResLinked));
    EXPECT_EQ(resource->mhObject.GetObjectName(), Symbol("not_built_yet.anm"));
    EXPECT_EQ(resource->mhObject.GetHandleMetaClassDescription(), GetTypeDescription<Animation>());
    EXPECT_EQ(resource->mResLength, 2.0f);
    // The written bytes are not used. The call is here because writing visits the handle, and the
    // checks after it show that this did not load the object either.
    WriteImage(chore);
    ASSERT_NE(resource->mhObject.GetHandleObjectInfo(), nullptr);
    EXPECT_FALSE(resource->mhObject.GetHandleObjectInfo()->IsLoaded());
    EXPECT_FALSE(console.Contains("Failed to load"));
}

// A chore that choreographs style idle changes: an embedded "trans" resource naming its guide,
// and tracks of texts (the agent's "Style Idle" keys, the resource's transition markers), kept
// through the stored form with their times, texts and tangent modes.
TEST_F(AnimationSources, TransitionResourcesNameTheirGuideAndTracksHoldTexts) {
    GetTypeDescription<StyleIdleTransitionsRes>();
    // The first resource has no type and serves to carry the agent's curve. The second is embedded
    // and gives its guide; its keys name no mode, while those of the first are stepped.
    const char* source = R"({ "length": 2, "resources": [
        { "name": "crab", "curves": [ { "name": "Style Idle", "type": "String",
            "keys": [ [0, "Calm", "stepped"], [1, "Cross", "stepped"] ] } ] },
        { "name": "crab_idle_trans", "type": "trans", "embedded": true, "guide": "Style Guide",
          "curves": [ { "name": "Style Guide:Transition", "type": "String",
            "keys": [ [0.75, ":Start Transition"], [1.5, ":End Transition"] ] } ] } ],
      "agents": [ { "name": "crab", "resources": ["crab", "crab_idle_trans"] } ] })";
    Chore built;
    std::string error;
    ASSERT_TRUE(BuildChoreFromJson(source, "idles.chore", built, &error)) << error;
    const StreamImage image = WriteImage(built);
    Chore read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mNumResources, 2);
    // One expected curve. An mMode of 0 means that the mode is not checked, which is used for the
    // curve whose keys leave it to the default.
    struct Track {
        int mResource;
        const char* mName;
        std::vector<std::pair<float, const char*>> mKeys;
        int mMode;
    };
    const Track tracks[] = {{0, "Style Idle", {{0.0f, "Calm"}, {1.0f, "Cross"}}, eTangentStepped},
                            {1, "Style Guide:Transition", {{0.75f, ":Start Transition"}, {1.5f, ":End Transition"}}, 0}};
    for (const Track& t : tracks) {
        // A curve that is missing, or whose values are not String, ends up as null here and is
        // reported by the ASSERT below with the curve's name.
        const auto* track = dynamic_cast<const KeyframedValue<String>*>(
            read.GetResource(t.mResource)->FindControlValue(Symbol(t.mName), 0));
        ASSERT_NE(track, nullptr) << t.mName;
        // The counts have to agree first, because the loop runs over the read samples and uses the
        // same index in the expected keys.
        ASSERT_EQ(track->mSamples.GetSize(), static_cast<int>(t.mKeys.size())) << t.mName;
        for (int k = 0; k < track->mSamples.GetSize(); ++k) {
            EXPECT_EQ(track->mSamples[k].mTime, t.mKeys[k].first) << t.mName;
            EXPECT_EQ(track->mSamples[k].mValue, String(t.mKeys[k].second)) << t.mName;
            if (t.mMode != 0) {
                EXPECT_EQ(track->mSamples[k].mTangentMode, t.mMode) << t.mName;
            }
        }
    }
    // The embedded resource keeps its guide.
    Ptr<ChoreResource> trans = read.GetResource(1);
    ASSERT_TRUE(trans && trans->mbEmbedded);
    // The object may be absent, so the handle's info is tested before its member is read, and a
    // missing object becomes a failed ASSERT and not a crash. The cast itself is unchecked and
    // relies on the resource being the "trans" one.
    const auto* object = static_cast<const StyleIdleTransitionsRes*>(
        trans->mhObject.GetHandleObjectInfo() != nullptr ? trans->mhObject.GetHandleObjectInfo()->mpObject : nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mGuideName, String("Style Guide"));
}

// A transition map's groups get the source's curves in place of the default one, stored and
// read back; a chore resource names the map under its "Transition Map- Map" key.
TEST_F(AnimationSources, TransitionMapSourceGivesEachGroupItsCurve) {
    TransitionMap map;
    std::string error;
    ASSERT_TRUE(BuildTransitionMapFromJson(
        R"({ "groups": { "claws": [ [0, 0, "stepped"], [0.5, 1, "stepped"] ], "legs": [ [0, 1], [1, 0] ] } })", map, &error))
        << error;
    TransitionMap read;
    const StreamImage image = WriteImage(map);
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mTransitionRemappers.size(), 2u);
    const TransitionRemapper& claws = read.mTransitionRemappers[String("claws")].mRemapper;
    ASSERT_EQ(claws.mRemapKeys.mSamples.GetSize(), 2);
    EXPECT_EQ(claws.mRemapKeys.mSamples[1].mTangentMode, eTangentStepped);
    // The stepped curve stays at 0 right up to its second key and jumps to 1 exactly there, at
    // 0.5. After the last key it keeps that value, so 1.0 also gives 1.
    EXPECT_EQ(claws.Remap(0.0f), 0.0f);
    EXPECT_EQ(claws.Remap(0.49f), 0.0f);
    EXPECT_EQ(claws.Remap(0.5f), 1.0f);
    EXPECT_EQ(claws.Remap(1.0f), 1.0f);
    const TransitionRemapper& legs = read.mTransitionRemappers[String("legs")].mRemapper;
    // The keys (0, 1) and (1, 0) have the default mode, which runs straight between them and
    // downwards: 1 - 0.25 = 0.75.
    EXPECT_NEAR(legs.Remap(0.25f), 0.75f, 1e-5f);

    Chore chore;
    // No map of this name is made in the test. The property is a typed handle that holds the name,
    // so the build must succeed and the name can be compared without the map.
    ASSERT_TRUE(BuildChoreFromJson(R"({ "length": 1, "resources": [ { "name": "a.anm", "type": "anm", "length": 1,
        "properties": { "Transition Map- Map": { "transitionmap": "crab_claws.tmap" } } } ],
        "agents": [ { "name": "crab", "resources": ["a.anm"] } ] })", "map.chore", chore, &error)) << error;
    const auto* named =
        chore.GetResource(0)->mResourceProperties.GetKeyValue<Handle<TransitionMap>>(Symbol("Transition Map- Map"), false);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetObjectName(), Symbol("crab_claws.tmap"));
}

TEST_F(AnimationSources, BadSourcesAreRefusedWithTheirFault) {
    // A faulty source and a piece of the message it must give. The piece is matched anywhere in
    // the error, so it can leave out the place that the builder puts in front.
    struct Case {
        const char* mSource;
        const char* mFault;
    };
    // Each source of `cases` is refused by `build` (text, error out) with its fault.
    const auto expectRefused = [](const auto& cases, const auto& build) {
        for (const Case& c : cases) {
            std::string error;
            EXPECT_FALSE(build(c.mSource, &error)) << c.mSource;
            EXPECT_NE(error.find(c.mFault), std::string::npos) << c.mSource << " gave: " << error;
        }
    };
    // Joints called "a" and "A" clash, so names that differ in case alone count as the same. A
    // parent given after its child is refused even though it exists; a mirror is refused when no
    // joint at all has its name.
    const Case skeletons[] = {
        {R"({ "joints": [] })", "names no joint"},
        {R"({ "joints": [ { "name": "a", "parent": "b" }, { "name": "b" } ] })", "\"b\" is not a joint given before it"},
        {R"({ "joints": [ { "name": "a" }, { "name": "A" } ] })", "is there already"},
        {R"({ "joints": [ { "name": "a", "mirror": "z" } ] })", "the mirror \"z\" is no joint"},
        {R"({ "joints": [ { "name": "a", "pos": [1, 2] } ] })", "\"pos\" must be [x, y, z]"},
        {R"({ "joints": [ { "name": "a", "rot": [0, 0, 0, 0] } ] })", "the rotation has no length"},
        {R"({ "joints": [ { "name": "a", "size": 2 } ] })", "unknown member \"size\""},
        {R"({ "joints": [ { "name": "a", "groups": { "arm": "x" } } ] })", "the weight of group \"arm\""},
        {R"({ "joints": )", "not JSON"},
    };
    // A group without keys is refused, as is a source without groups: there is no falling back to
    // the default curve for something that was named but left empty.
    const Case maps[] = {
        {R"({ "groups": {} })", "must name a group and its curve"},
        {R"({ "curves": {} })", "unknown member \"curves\""},
        {R"({ "groups": { "claws": [] } })", "its curve's keys expected"},
        {R"({ "groups": { "claws": [ [0, "a"] ] } })", "[time, value] or [time, value, mode]"},
        {R"({ "groups": { "claws": [ [0, 0, "wobbly"] ] } })", "is not stepped, knot, smooth or flat"},
    };
    // Each call builds into a new object, so whatever a refused source left half filled cannot
    // affect the next case. The other calls do the same.
    expectRefused(maps, [](const char* text, std::string* pError) {
        TransitionMap map;
        return BuildTransitionMapFromJson(text, map, pError);
    });
    expectRefused(skeletons, [](const char* text, std::string* pError) {
        Skeleton skeleton;
        return BuildSkeletonFromJson(text, skeleton, pError);
    });
    // A transform of four numbers is neither of the allowed lengths, 3 and 7. Keys have to go
    // forward in time, so 0.5 after 1 is refused both for poses and for compressed tracks. The
    // kind 256 would not fit the one byte it is stored in.
    const Case animations[] = {
        {R"({ "length": 1, "pose": { "joints": [], "keys": [] } })", "names no joint"},
        {R"({ "length": 1, "pose": { "joints": ["a"] } })", "holds no key"},
        {R"({ "length": 1, "pose": { "joints": ["a", "b"], "keys": [ [0, [0, 0, 0]] ] } })", "one transform per joint"},
        {R"({ "length": 1, "pose": { "joints": ["a"], "keys": [ [1, [0, 0, 0]], [0.5, [0, 0, 0]] ] } })",
         "a finite time after the key before"},
        {R"({ "length": 1, "pose": { "joints": ["a"], "keys": [ [0, [0, 0, 0, 1]] ] } })", "[x, y, z, qx, qy, qz, qw]"},
        {R"({ "length": 1, "pose": { "joints": ["a"], "keys": [ [0, [0, 0, 0], "wobbly"] ] } })",
         "tangent mode \"wobbly\" is not stepped, knot, smooth or flat"},
        {R"({ "length": 1, "transforms": [ { "name": "relativeNode", "kind": 256, "keys": [] } ] })",
         "\"kind\" is a value kind from 0 to 255"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "Quaternion", "keys": [ [0, 1] ] } ] })",
         "\"type\" is float, bool, String, Symbol or Vector3"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "float", "keys": [] } ] })", "holds no key"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "Vector3", "keys": [ [0, [1, 2]] ] } ] })",
         "[time, [x, y, z]]"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "float", "keys": [ [1, 0], [0.5, 1] ] } ] })",
         "the keys go in time order"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "String", "keys": [ [0, 1] ] } ] })",
         "the value is a string"},
        {R"({ "length": 1, "compressed": [ { "name": "a", "type": "bool", "keys": [ [0, true, "unknown"] ] } ] })",
         "no \"unknown\" tangent mode"},
    };
    expectRefused(animations, [](const char* text, std::string* pError) {
        Animation animation;
        return BuildAnimationFromJson(text, "bad.anm", animation, pError);
    });
    // A graph over one parameter must not give cells or rays, as its line is worked out from the
    // entries, while one over two parameters must give its triangles. Sources here often lack
    // other members too, so these cases also fix which fault is reported first.
    const Case graphs[] = {
        {R"({ "parameters": ["a", "b", "c", "d"], "entries": [] })", "one, two or three parameters"},
        {R"({ "parameters": [], "entries": [] })", "one, two or three parameters"},
        {R"({ "parameters": ["a", "b"], "entries": [ { "at": [0, 0], "animation": "a.anm", "length": 1 } ] })",
         "gives its \"triangles\""},
        {R"({ "parameters": ["a", "b"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1 } ] })",
         "\"at\" must be 2 finite numbers"},
        {R"({ "parameters": ["a", "b"], "entries": [ { "at": [0, 0], "animation": "a.anm", "length": 1 } ],
              "triangles": [ { "points": [0, 1, 2], "neighbours": [-1, -1, -1] } ] })", "a point is the index of an entry"},
        {R"({ "parameters": ["a", "b"], "entries": [ { "at": [0, 0], "animation": "a.anm", "length": 1 } ],
              "triangles": [ { "points": [0, 0, 0], "neighbours": [-1, 0.5, -1] } ] })", "\"neighbours\" must be 3 cell indices"},
        {R"({ "parameters": ["a", "b"], "entries": [ { "at": [0, 0], "animation": "a.anm", "length": 1 } ],
              "triangles": [ { "points": [0, 0, 0], "neighbours": [-1, -1, -1] } ], "rays": [] })", "one hull ray per entry"},
        {R"({ "parameters": ["a", "b", "c"], "entries": [ { "at": [0, 0, 0], "animation": "a.anm", "length": 1 } ],
              "tetrahedra": [ { "rows": [ [1, 0, 0] ], "points": [0, 0, 0, 0], "neighbours": [-1, -1, -1, -1] } ] })",
         "three rows of 4 finite numbers"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1 } ], "rays": [] })",
         "has no cells or rays"},
        {R"({ "parameters": ["a"], "entries": [] })", "names no entry"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "length": 1 } ] })", "give an \"animation\" or a \"chore\""},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "chore": "a.chore", "length": 1 } ] })",
         "give an \"animation\" or a \"chore\""},
        {R"({ "parameters": ["a"], "entries": [ { "animation": "a.anm", "length": 1 } ] })", "\"at\" is missing"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 0 } ] })",
         "\"length\" must be above 0"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1, "points": [ [0], [1] ] },
                                               { "at": 1, "animation": "b.anm", "length": 1, "points": [ [0] ] } ] })",
         "fewer correspondence points than the first entry"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1 },
                                               { "at": 0, "animation": "b.anm", "length": 1 } ] })",
         "entries 0 and 1 stand at the same point"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1, "points": [ [0, "Left Hand"] ] } ] })",
         "\"Left Hand\" is no correspondence point flag"},
        {R"({ "parameters": ["a"], "entries": [ { "at": 0, "animation": "a.anm", "length": 1, "points": [ [-1] ] } ] })",
         "a point's time must be 0 or more"},
        {R"({ "type": "sometimes", "parameters": ["a"], "entries": [] })", "\"type\" is \"looping\" or \"non-looping\""},
        {R"({ "parameters": ["a"], "dampening": [1, 2], "entries": [] })", "more dampening constants than parameters"},
        {R"({ "parameters": ["a"], "speed": 1 })", "unknown member \"speed\""},
    };
    expectRefused(graphs, [](const char* text, std::string* pError) {
        BlendGraph graph;
        return BuildBlendGraphFromJson(text, graph, pError);
    });
    // Both sides of a "graphs" member are checked: the name has to be one of the six known ones,
    // and the file has to end in .bgh.
    const Case managers[] = {
        {R"({ "graphs": { "Freewalk Run": "a.bgh" } })", "unknown member \"Freewalk Run\""},
        {R"({ "graphs": { "Freewalk Loop": "a.anm" } })", "\"Freewalk Loop\" names no .bgh graph"},
        {R"({ "transitionTime": -1, "graphs": {} })", "\"transitionTime\" must be 0 or more"},
        {R"({ "transitionTime": 1 })", "\"graphs\" is missing"},
        {R"({ "graphs": )", "not JSON"},
    };
    expectRefused(managers, [](const char* text, std::string* pError) {
        BlendGraphManager manager;
        return BuildBlendGraphManagerFromJson(text, manager, pError);
    });
    // For a fault inside a cut the message begins with the place, such as cut 0 "c" resource 0.
    // Flag 64 is 0x40, which marks a cut, and 4096 is 0x1000, which marks an embedded resource;
    // the builder sets these itself, so a source may not give them.
    const Case chores[] = {
        {R"({ "length": 1, "tempo": 2 })", "unknown member \"tempo\""},
        {R"({ "length": 1, "resources": [ { "name": "a.anm", "type": "anm",
              "properties": { "Transition Map- Map": { "transitionmap": 3 } } } ] })", "a transition map's name expected"},
        {R"({ "resources": [ { "name": "glow", "colour": 1 } ] })", "unknown member \"colour\""},
        {R"({ "resources": [ { "name": "glow" }, { "name": "glow" } ] })", "a resource named \"glow\" is there already"},
        {R"({ "resources": [ { "name": "glow", "blocks": [ { "start": 2, "end": 3 }, { "start": 0, "end": 1 } ] } ] })",
         "blocks must be in time order"},
        {R"({ "resources": [ { "name": "glow", "blocks": [ { "start": 2, "end": 1 } ] } ] })",
         "the block ends before it starts"},
        {R"({ "resources": [ { "name": "glow", "type": "nosuchtype" } ] })",
         "no resource type has the extension or name \"nosuchtype\""},
        {R"({ "agents": [ { "name": "joe", "resources": ["glow"] } ] })", "no resource is named \"glow\""},
        {R"({ "resources": )", "not JSON"},
        {R"({ "resources": [ { "name": "look", "embedded": true } ] })", "an embedded resource needs a \"type\""},
        {R"({ "resources": [ { "name": "look", "properties": [1] } ] })", "\"properties\" must be an object"},
        {R"({ "resources": [ { "name": "look", "properties": { "Offset": [1, 2] } } ] })", "[x, y, z] expected"},
        {R"({ "resources": [ { "name": "look", "properties": { "Offset": { "float": 1 } } } ] })",
         "the type \"float\" is not int, symbol, stage, transitionmap or constraints"},
        {R"({ "resources": [ { "name": "look", "properties": { "Stage": { "stage": 3 } } } ] })",
         "a compute stage from 0 to 2 expected"},
        {R"({ "resources": [ { "name": "look", "properties": { "C": { "constraints": [[1, 2, 3]] } } } ] })",
         "[maxLR, minLR, maxUp, minUp, offsetLR, offsetUD] expected"},
        {R"({ "resources": [ { "name": "look", "parents": [""] } ] })", "parent 0: a file name expected"},
        {R"({ "resources": [ { "name": "look", "parents": ["nowhere.prop"] } ] })",
         "not a property set built before this chore"},
        {R"({ "resources": [ { "name": "look", "type": "look", "embedded": true, "guide": "Style Guide" } ] })",
         "only an embedded \"trans\" resource names a \"guide\""},
        {R"({ "resources": [ { "name": "idles", "type": "trans", "guide": "Style Guide" } ] })",
         "only an embedded \"trans\" resource names a \"guide\""},
        {R"({ "resources": [ { "name": "crab", "curves": [ { "name": "Style Idle", "type": "Vector3", "keys": [] } ] } ] })",
         "\"type\" is float or String"},
        {R"({ "resources": [ { "name": "crab", "curves": [ { "name": "Style Idle", "type": "String", "keys": [ [0, 1] ] } ] } ] })",
         "[time, text] or [time, text, mode] expected"},
        {R"({ "resources": [ { "name": "crab", "curves": [ { "name": "Style Idle", "type": "String", "keys": [] },
                                                         { "name": "Style Idle", "type": "String", "keys": [] } ] } ] })",
         "\"Style Idle\" is there already"},
        {R"({ "resources": [ { "name": "a.anm", "type": "anm", "linked": true } ] })", "a linked resource is a \"chore\""},
        {R"({ "resources": [ { "name": "a.anm", "type": "anm", "filter": {} } ] })", "only a linked resource has a \"filter\""},
        {R"({ "resources": [ { "name": "other.chore", "type": "chore", "linked": true } ] })",
         "the linked \"other.chore\" names neither the chore nor one of its cuts"},
        {R"({ "cuts": [ { "name": "c", "resources": [ { "name": "c2", "type": "chore", "linked": true } ] } ] })",
         "cut 0 \"c\" resource 0: the linked \"c2\" names neither"},
        {R"({ "cuts": [ { "name": "c", "master": true }, { "name": "d", "master": true } ] })", "only one cut is the master"},
        {R"({ "cuts": [ { "name": "c" }, { "name": "c" } ] })", "a resource named \"c\" is there already"},
        {R"({ "cuts": [ { "name": "c", "agents": [ { "name": "crab", "resources": ["x"] } ] } ] })",
         "cut 0 \"c\" agent 0: no resource is named \"x\""},
        {R"({ "resources": [ { "name": "bad.chore", "type": "chore", "linked": true,
              "filter": { "included": { "crab": {}, "Crab": {} } } } ] })", "an agent is named once"},
        {R"({ "resources": [ { "name": "bad.chore", "type": "chore", "linked": true,
              "filter": { "included": { "crab": { "resources": [1] } } } } ] })", "resources are named by non-empty strings"},
        {R"({ "resources": [ { "name": "bad.chore", "type": "chore", "linked": true, "filter": { "only": [] } } ] })",
         "unknown member \"only\""},
        {R"({ "flags": 64 })", "a chore of its own is no cut"},
        {R"({ "resources": [ { "name": "glow", "flags": 4096 } ] })", "\"flags\" holds only the play bits"},
    };
    // The file name matters here: several cases link to "bad.chore", and with this name the link
    // is valid and the builder gets as far as the faulty filter. Under another name those cases
    // would be refused for the link instead.
    expectRefused(chores, [](const char* text, std::string* pError) {
        Chore chore;
        return BuildChoreFromJson(text, "bad.chore", chore, pError);
    });
}

}  // namespace animation_sources_test
