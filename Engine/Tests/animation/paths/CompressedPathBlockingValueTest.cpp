/*
 * Exercises a keyframed path value that takes its position from transform keys and turns its
 * rotation from the agent's mover towards a facing, by an amount that grows with the frame time.
 * The facing comes from the focus keys when they lead to a point away from the agent, and
 * otherwise from the path. The fixture opens a small scene and lays a one-second path, and its Run
 * helper evaluates the value into a fresh result, so a test only has to vary the keys, the mover
 * or the time. Further tests cover the controller binding, the stored bytes and the arithmetic on
 * focus keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/values/KeyframedStoredForm.h"
#include "meta/registration/MetaRegistration.h"
#include "scene/world/Mover.h"
#include "scene/SceneTestGame.h"

namespace compressed_path_blocking_value_test {

using namespace metatest;
using Key = CompressedPathBlockingValue::CompressedPathInfoKey;

namespace {

// A rotation about +Y by `degrees` (the facing that turns +Z toward (sin, 0, cos)).
Quaternion Yaw(float degrees) {
    // The factor converts degrees straight to half the angle in radians, which is what a
    // quaternion holds: Yaw(90) has a half angle of 0.785, so y and w are both 0.707.
    const float half = degrees * 0.0087266462f;
    return Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// A quaternion and its negation are the same rotation, so the actual one is flipped to the
// expected one's side before comparing. For example (0, 0, 0, -1) against the identity has a dot
// product of -1, and its w is then compared as 1.
void ExpectRotation(const Quaternion& actual, const Quaternion& expected, const std::string& what) {
    const float sign = Quaternion::Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y * sign, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z * sign, expected.z, 1e-4f) << what;
    EXPECT_NEAR(actual.w * sign, expected.w, 1e-4f) << what;
}

// The default damping equals that of a default-constructed key, so Focus("post") differs from an
// empty key in the agent name alone.
Key Focus(const char* agent, const char* bone = "", Vector3 offset = Vector3(), float damping = 12.5f) {
    Key key;
    key.mFocusAgentName = Symbol(agent);
    key.mFocusAgentBoneName = Symbol(bone);
    key.mFocusAgentOffset = offset;
    key.mfDampingFactor = damping;
    return key;
}

// A skeleton of a root and a "head" joint one unit above it.
Skeleton HeadSkeleton() {
    Skeleton skeleton;
    const char* names[] = {"Root", "head"};
    for (int i = 0; i < 2; ++i) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(names[i]);
        // The root gets parent index -1, meaning no parent, and "head" gets 0, the root's own
        // index. The order of the names therefore matters: a parent has to come directly before
        // its child.
        entry->mParentIndex = i - 1;
        entry->mLocalPos = Vector3(0.0f, static_cast<float>(i), 0.0f);
    }
    skeleton.DeriveRestData();
    return skeleton;
}

// The scene "road": "walker" walks a path from (0, 0, 0) facing +Z to (10, 0, 0) facing +X
// over one second (at 0.5 s it stands at (5, 0, 0) facing 45 degrees between); "post" stands
// at (5, 0, 10); the walker has a mover holding the identity rotation.
class CompressedPathBlockingValueTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Meta_RegisterAllTypes();
        CachedSet("module_scene.prop");
        Scene road;
        road.mName = "road";
        AddRecord(road, "road", {"module_scene.prop"});
        AddRecord(road, "walker", {});
        AddRecord(road, "post", {});
        WriteScene(road, "road.scene");
        Scene::RequestOpen(ResourceAddress(String("road.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        // The scene is opened by request and two frames are run before its agents are looked up.
        // The assertion stops the set-up here if the scene did not arrive, since the next lines
        // dereference the agents' nodes.
        ASSERT_NE(Find("post"), nullptr);
        Find("post")->GetNode()->SetWorldPosition(Vector3(5, 0, 10), true);
        // The fixture keeps a raw pointer so that a test can change the starting rotation; it
        // never deletes the mover itself.
        mpMover = new Mover();
        Find("walker")->GetNode()->AddObjData(mpMover, Symbol());
        mValue.mAgentName = Symbol("walker");
        mValue.AddSample(0.0f, Transform(Quaternion(), Vector3(0, 0, 0)), eTangentKnot);
        mValue.AddSample(1.0f, Transform(Yaw(90), Vector3(10, 0, 0)), eTangentKnot);
    }

    // Evaluate takes the contribution before the frame time, the reverse of this helper's order.
    // Both are floats, so a swap would compile and silently change the turn. The null controller
    // leaves the time argument in charge unless the value is bound to a controller of its own.
    ComputedValue<Transform> Run(float time, float frameTime, float contribution = 1.0f) {
        ComputedValue<Transform> out;
        mValue.Evaluate(out, nullptr, time, contribution, frameTime);
        return out;
    }

    CompressedPathBlockingValue mValue;
    Mover* mpMover = nullptr;
    Skeleton mSkeleton = HeadSkeleton();
};

}  // namespace

TEST_F(CompressedPathBlockingValueTest, WithoutFocusKeysTheAgentTurnsAlongThePath) {
    struct Case {
        float mFrameTime;
        Quaternion mExpected;
        const char* mpWhat;
    };
    const Case cases[] = {
        {0.0f, Quaternion(), "no time passed: the mover's rotation"},
        {0.04f, Yaw(22.5f), "0.04 s x 12.5: half of the turn to 45 degrees"},
        {0.08f, Yaw(45.0f), "0.08 s x 12.5 = 1: all of it"},
        {1.0f, Yaw(45.0f), "beyond 1: snaps"},
    };
    for (const Case& c : cases) {
        // The contribution of 0.7 must come out unchanged in both channels, and the position must
        // be the path's own at every frame time: only the rotation is eased.
        const ComputedValue<Transform> out = Run(0.5f, c.mFrameTime, 0.7f);
        ExpectRotation(out.mValue.mRot, c.mExpected, c.mpWhat);
        EXPECT_NEAR(out.mValue.mTrans.x, 5.0f, 1e-4f) << c.mpWhat;
        EXPECT_NEAR(out.mValue.mTrans.z, 0.0f, 1e-4f) << c.mpWhat;
        EXPECT_EQ(out.mContribution, 0.7f);
        EXPECT_EQ(out.mRotationContribution, 0.7f);
    }
    // The turn starts from wherever the mover stands.
    mpMover->SetPlacement(Transform(Yaw(90), Vector3()));
    // The weight is 0.04 x 12.5 = 0.5, so the 45 degrees between 90 and 45 are halved, giving
    // 67.5.
    ExpectRotation(Run(0.5f, 0.04f).mValue.mRot, Yaw(67.5f), "from 90 halfway to 45");
}

TEST_F(CompressedPathBlockingValueTest, NothingIsWrittenWithoutKeysOrAgent) {
    ComputedValue<Transform> out;
    // A marker that differs from the contribution of 1 passed below: if it is still 0.25
    // afterwards, Evaluate returned without writing. The first call has an agent but no path keys,
    // the second has path keys but an agent name that finds nothing.
    out.mContribution = 0.25f;
    CompressedPathBlockingValue empty;
    empty.mAgentName = Symbol("walker");
    empty.Evaluate(out, nullptr, 0.5f, 1.0f, 0.1f);
    EXPECT_EQ(out.mContribution, 0.25f);
    mValue.mAgentName = Symbol("nobody");
    mValue.Evaluate(out, nullptr, 0.5f, 1.0f, 0.1f);
    EXPECT_EQ(out.mContribution, 0.25f);
}

TEST_F(CompressedPathBlockingValueTest, FocusKeysFaceTheirAgentJointOrOffset) {
    // The post's skeleton: its "head" joint, and an additional node "head" east of the walker
    // at (5, 0, 0), which a focus finds first; "Root" is a joint alone.
    Node* post = Find("post")->GetNode();
    auto* skeleton = new SkeletonInstance();
    // The instance is attached to the post before it is built on the same node, so a focus key
    // naming the post can reach its joints.
    ASSERT_NE(post->AddObjData(skeleton, Symbol()), nullptr);
    skeleton->Build(mSkeleton, post);
    // Placed due east of the walker, while the "head" joint lies north of it above the post. The
    // two give yaws of 90 and 0 degrees, so the result tells which one was found.
    skeleton->FindAdditionalNode(Symbol("head"), true)->mData.mNode.SetWorldPosition(Vector3(10, 0, 0), true);
    struct Case {
        Key mKey;
        Quaternion mExpected;
        const char* mpWhat;
    };
    // Directions are taken from the path position at 0.5 s, (5, 0, 0). The offset (5, 0, -10)
    // moves the focus from (5, 0, 10) to (10, 0, 0), due east, hence 90 degrees. The offset (0, 0,
    // -10) lands on the walker itself, which leaves no direction, so the path's 45 degrees apply.
    const Case cases[] = {
        {Focus("post"), Quaternion(), "the post straight ahead"},
        {Focus("post", "", Vector3(5, 0, -10)), Yaw(90), "an offset to (10, 0, 0)"},
        {Focus("post", "head"), Yaw(90), "the post's additional node before its joint"},
        {Focus("post", "Root"), Quaternion(), "the post's root joint"},
        {Focus("post", "tail"), Quaternion(), "no such joint: the post itself"},
        {Focus("nobody"), Yaw(45), "no such agent: along the path"},
        {Focus(""), Yaw(45), "no name: along the path"},
        {Focus("post", "", Vector3(0, 0, -10)), Yaw(45), "the focus on the walker: along the path"},
    };
    for (const Case& c : cases) {
        // The key list is emptied so that a row is tested with its own key alone. A frame time of
        // 1 s makes the weight 12.5, capped at 1, so the rotation shows the facing itself and not
        // a partial turn.
        mValue.mCompressedPathInfoKeys.mSamples.Truncate(0);
        mValue.mCompressedPathInfoKeys.AddSample(0.0f, c.mKey, eTangentKnot);
        ExpectRotation(Run(0.5f, 1.0f).mValue.mRot, c.mExpected, c.mpWhat);
    }
    // A key's damping factor sets the turn rate: 0.04 s x 25 = 1.
    mValue.mCompressedPathInfoKeys.mSamples.Truncate(0);
    mValue.mCompressedPathInfoKeys.AddSample(0.0f, Focus("post", "", Vector3(5, 0, -10), 25.0f), eTangentKnot);
    // With the default damping of 12.5 the weight would be 0.5 and the yaw only 45 degrees, so
    // reaching 90 proves that the key's own factor was used.
    ExpectRotation(Run(0.5f, 0.04f).mValue.mRot, Yaw(90), "damping 25");
}

TEST_F(CompressedPathBlockingValueTest, TwoFocusKeysBlendUnlessTheyAgree) {
    const Vector3 position(5, 0, 0);
    const Vector3 along(0, 0, 1);
    // Calls the facing step directly, without the mover or the easing, so the angles below are the
    // blended facings themselves. The direction passed as the path's is +Z, and the damping comes
    // back through the pointer.
    auto facing = [&](float time, float* damping) { return mValue.GetFocusFacing(time, position, along, damping); };
    KeyframedValue<Key>& keys = mValue.mCompressedPathInfoKeys;
    keys.AddSample(0.0f, Focus("post", "", Vector3(), 4.0f), eTangentKnot);           // straight ahead
    keys.AddSample(1.0f, Focus("post", "", Vector3(5, 0, -10), 8.0f), eTangentKnot);  // due east
    float damping = 0.0f;
    ExpectRotation(facing(0.5f, &damping), Yaw(45), "halfway between 0 and 90");
    // The facing is blended but the damping is not: it stays at the earlier key's 4, where a blend
    // of 4 and 8 would give 6.
    EXPECT_EQ(damping, 4.0f);
    ExpectRotation(facing(-1.0f, &damping), Quaternion(), "before the first key");
    ExpectRotation(facing(2.0f, &damping), Yaw(90), "after the last key");
    EXPECT_EQ(damping, 8.0f);

    // Keys at the same time, or facing the same way: the earlier key without a blend.
    keys.mSamples[1].mTime = 0.0000005f;
    // Key times and values are edited in place here, so the samples are prepared again before the
    // next query.
    keys.PrepareSamples();
    ExpectRotation(facing(0.0000002f, &damping), Quaternion(), "keys at one time");
    keys.mSamples[1].mTime = 1.0f;
    // This focus is (5, 0, 15), farther away than the post but in the same direction from (5, 0,
    // 0), so there is no angle to blend across.
    keys.mSamples[1].mValue = Focus("post", "", Vector3(0, 0, 5));  // still straight ahead
    keys.PrepareSamples();
    ExpectRotation(facing(0.5f, &damping), Quaternion(), "the same facing");
}

TEST_F(CompressedPathBlockingValueTest, ABoundValueFollowsTheParentUntilItsControllerStops) {
    Ptr<PlaybackController> parent(new PlaybackController());
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetParent(parent);
    parent->SetTime(1.0f);  // the end of the path: (10, 0, 0)
    mValue.SetTimeController(controller.Get());
    // The value is bound to the child controller but reports the parent, and the parent's time is
    // what drives it. The next check passes time 0 and still gets the end of the path, because the
    // parent stands at 1 s.
    EXPECT_EQ(mValue.GetTimeController(), parent.Get());
    EXPECT_NEAR(Run(0.0f, 1.0f).mValue.mTrans.x, 10.0f, 1e-4f);
    // A copy shares the binding; a clone is a plain transform track.
    {
        CompressedPathBlockingValue copy(mValue);
        EXPECT_EQ(copy.GetTimeController(), parent.Get());
        // The caller owns the clone and deletes it.
        AnimationValueInterfaceBase* clone = mValue.Clone();
        EXPECT_EQ(clone->GetDescription(), GetTypeDescription<KeyframedValue<Transform>>());
        delete clone;
    }
    controller->Stop();
    EXPECT_EQ(mValue.GetTimeController(), nullptr);
    // With the binding gone the time argument counts again, so the same call as before now gives
    // the start of the path.
    EXPECT_NEAR(Run(0.0f, 1.0f).mValue.mTrans.x, 0.0f, 1e-4f);
    controller->Stop();  // the callback is gone with the binding
}

TEST_F(CompressedPathBlockingValueTest, StoredFormWrittenByHand) {
    CompressedPathBlockingValue value;
    value.mAgentName = Symbol("walker");
    value.AddSample(2.0f, Transform(Quaternion(0, 0, 0, 1), Vector3(1, 2, 3)), eTangentKnot);
    // The stepped tangent differs from the path key's knot, so mixing up the two tracks' tangent
    // modes would show in the bytes and after reading.
    value.mCompressedPathInfoKeys.AddSample(0.5f, Focus("post", "head", Vector3(0, 1, 0), 6.0f), eTangentStepped);
    const uint64_t walker = Symbol("walker").GetCRC();
    const uint64_t post = Symbol("post").GetCRC();
    const uint64_t head = Symbol("head").GetCRC();

    // The path: the keyframed transform track (limits of zero rotation and translation). A
    // transform is framed by a block: its size, then rotation and translation.
    const Bytes path = ByteWriter()
                           .U32(0x14).U32(0x10).U64(0).I32(0)
                           .U32(32).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0)  // mMinVal
                           .U32(32).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0)  // mMaxVal
                           .U32(4 + 4 + 9 + 32).I32(1)
                           .F32(2.0f).U8('1').I32(eTangentKnot)
                           .U32(32).F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3)
                           .Get();
    // A focus key: two names, the offset and the damping factor.
    auto key = [](ByteWriter& out, uint64_t name, uint64_t bone, Vector3 offset, float damping) -> ByteWriter& {
        // The size counts its own 4 bytes, then two 8-byte name CRCs, three floats of offset and
        // the damping float, 36 in all.
        return out.U32(4 + 16 + 12 + 4).U64(name).U64(bone).F32(offset.x).F32(offset.y).F32(offset.z).F32(damping);
    };
    ByteWriter focusWriter;
    focusWriter.U32(0x14).U32(0x10).U64(0).I32(0);
    // The limits of the focus track are default keys, which is why their damping is 12.5 and not
    // 0.
    key(focusWriter, 0, 0, Vector3(), 12.5f);  // mMinVal
    key(focusWriter, 0, 0, Vector3(), 12.5f);  // mMaxVal
    // The block holds its own size, the sample count, 9 bytes of time, flag character and tangent
    // mode, and one 36-byte key: 53 bytes.
    focusWriter.U32(4 + 4 + 9 + 36).I32(1).F32(0.5f).U8('1').I32(eTangentStepped);
    key(focusWriter, post, head, Vector3(0, 1, 0), 6.0f);
    const Bytes focus = focusWriter.Get();

    // Both tracks are framed by a size that includes its own 4 bytes. The agent name follows last
    // as a bare 8-byte CRC with no frame.
    const Bytes expected = ByteWriter()
                               .U32(static_cast<uint32_t>(4 + path.size())).Append(path)
                               .U32(static_cast<uint32_t>(4 + focus.size())).Append(focus)
                               .U64(walker)
                               .Get();
    const keyedtest::Written written = keyedtest::WriteObject(&value, GetTypeDescription<CompressedPathBlockingValue>());
    EXPECT_EQ(written.main, expected);

    CompressedPathBlockingValue read;
    ASSERT_EQ(keyedtest::ReadObject(&read, GetTypeDescription<CompressedPathBlockingValue>(), written.main,
                                    written.entries),
              eMetaOp_Succeed);
    EXPECT_EQ(read.mAgentName, Symbol("walker"));
    // The counts are asserted, not just expected, because the lines after them index the first
    // sample.
    ASSERT_EQ(read.GetNumSamples(), 1);
    EXPECT_EQ(read.mSamples[0].mValue.mTrans, Vector3(1, 2, 3));
    ASSERT_EQ(read.mCompressedPathInfoKeys.GetNumSamples(), 1);
    EXPECT_EQ(read.mCompressedPathInfoKeys.mSamples[0].mValue, Focus("post", "head", Vector3(0, 1, 0), 6.0f));
    EXPECT_EQ(read.mCompressedPathInfoKeys.mSamples[0].mTangentMode, eTangentStepped);
}

TEST(CompressedPathInfoKey, KeysBlendTheirNumbersAndKeepTheFirstNames) {
    const Key a = Focus("post", "head", Vector3(0, 0, 0), 10.0f);
    const Key b = Focus("gate", "hand", Vector3(2, 4, 6), 20.0f);
    const Key mid = ValueInterpolation<Key>::Lerp(a, b, 0.5f);
    // The offset and damping are averaged, (0 + 2) / 2 = 1 and (10 + 20) / 2 = 15, while names
    // cannot be blended and stay those of the first key.
    EXPECT_EQ(mid, Focus("post", "head", Vector3(1, 2, 3), 15.0f));
    const Key curve = ValueInterpolation<Key>::Curve(a, a, b, b).Evaluate(0.5f);
    EXPECT_EQ(curve.mFocusAgentName, Symbol("post"));
    EXPECT_NEAR(curve.mfDampingFactor, 15.0f, 1e-4f);
    // The zero value is a default key, so its damping is 12.5: code that sums onto it does not
    // start from 0.
    EXPECT_EQ(ComputedValueZero<Key>::Get(), Key());
    EXPECT_EQ(Key().mfDampingFactor, 12.5f);
    const Key rate = ValueDerivative<Key>::Linear(a, b, 0.5f, 0.0f);
    // The difference is scaled by 0.5, so the damping rate is (20 - 10) x 0.5 = 5. Unlike Lerp,
    // the derivative keeps the second key's names.
    EXPECT_EQ(rate, Focus("gate", "hand", Vector3(1, 2, 3), 5.0f));
}

}  // namespace compressed_path_blocking_value_test
