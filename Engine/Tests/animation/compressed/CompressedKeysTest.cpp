#include <gtest/gtest.h>

#include <cmath>

#include "animation/compressed/BitPacker.h"  // test helper
#include "animation/compressed/TransformKeyStreams.h"  // test helper
#include "animation/compressed/CompressedKeys.h"
#include "support/engine/ConsoleCapture.h"

TEST(CompressedKeys, EvaluatesIntoTheOutputRecord) {
    // Transform, one key: rotation x width 1 q = 1 and w width 0 give (0.5, 0, 0, 1) normalised;
    // translation y width 2 q = 0 with a raw scale of 0.5 gives -0.5.
    BitPacker v = transformkeys::OneKeyValues();
    BitPacker t = transformkeys::OneKeyTime();

    CompressedTransformKeys keys;
    keys.Attach(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()), t.bytes.data(),
                static_cast<uint32_t>(t.bytes.size()));

    ComputedValue<Transform> out;
    const float weight = 0.75f;
    keys.ComputeValue(&out, nullptr, 0.5f, &weight);
    // x: 1 * 2 * 0.5 * (1 / 1) - 0.5 = 0.5 on top of 0; w: 1 -> (0.5, 0, 0, 1) normalised.
    const float n = std::sqrt(1.25f);
    EXPECT_NEAR(out.mValue.mRot.x, 0.5f / n, 1e-6f);
    EXPECT_NEAR(out.mValue.mRot.w, 1.0f / n, 1e-6f);
    EXPECT_NEAR(out.mValue.mTrans.y, -0.5f, 1e-6f);
    EXPECT_EQ(out.mContribution, 0.75f);
    EXPECT_FALSE(keys.IsDamaged());
}

TEST(CompressedKeys, NoKeysGiveTheZeroValueAndNoStreamFails) {
    CompressedVector3Keys2 keys;
    ComputedValue<Vector3> out;
    out.mValue = Vector3(5, 5, 5);
    const float weight = 1.0f;
    keys.ComputeValue(&out, nullptr, 1.0f, &weight);
    EXPECT_EQ(out.mValue, Vector3(0, 0, 0));
    EXPECT_EQ(out.mContribution, 0.0f);

    // A rotation track without keys answers the identity rotation, a transform track zero.
    CompressedQuaternionKeys2 rotations;
    ComputedValue<Quaternion> rotation;
    rotation.mValue = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    rotations.ComputeValue(&rotation, nullptr, 1.0f, &weight);
    EXPECT_EQ(rotation.mValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(rotation.mContribution, 0.0f);
    CompressedTransformKeys transforms;
    ComputedValue<Transform> transform;
    transform.mValue = Transform(Quaternion(0, 0, 0, 1), Vector3(1, 1, 1));
    transforms.ComputeValue(&transform, nullptr, 1.0f, &weight);
    EXPECT_EQ(transform.mValue.mRot, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(transform.mValue.mTrans, Vector3(0, 0, 0));

    AnimationValueSerializeContext context;
    ConsoleCapture console;
    EXPECT_EQ(keys.Serialize(context, 0), 0);
    EXPECT_TRUE(console.Contains("without a stream"));
}
