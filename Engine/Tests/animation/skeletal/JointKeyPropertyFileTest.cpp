/*
 * Checks that a ball joint key keeps its bytes and its values as an entry of a property set. The
 * expected value bytes are written by hand, wrapped as a one-key file and compared with what the
 * set writes. A fresh set then reads those same bytes and must return the key under its name.
 */
#include <gtest/gtest.h>

#include "animation/skeletal/JointKey.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace joint_key_property_file_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class JointKeyPropertyFile : public layouttest::StoredLayoutTest {};

TEST_F(JointKeyPropertyFile, ABallJointKeyTravelsInAPropertyFile) {
    // A ".prop" set (version 2, no flags) with one group of BallJointKey holding the key "Hip".
    BallJointKey key;
    // These five fields all leave their defaults, so one missing from the stream would show in the
    // byte comparison.
    key.mBoneLengthConstraint_Enabled = false;
    key.mAngleConstraint_Enabled = true;
    key.mAngleConstraint_MaxBendAngle = 30.0f;
    key.mTranslationConstraint_ReferenceFrame = JointKey::eReferenceFrame_Root;
    key.mRotationConstraint_MaxAngularAcceleration = 12.0f;
    // Switches are stored as the characters '0' and '1', frames as 32-bit integers: 10 + 5 + 13 +
    // 13 = 41 bytes.
    const Bytes value = ByteWriter()
                            .U8('0').U8('0').F32(1.0f).F32(1.0f)     // bone length: off, masses 1
                            .U8('1').F32(30.0f)                      // angle
                            .U8('0').I32(1).F32(-1.0f).F32(-1.0f)    // translation: root frame, open limits
                            .U8('0').I32(0).F32(-1.0f).F32(12.0f)    // rotation: world frame
                            .Get();
    const Bytes main = layouttest::OneKeyPropertyFile(GetTypeDescription<BallJointKey>(), "Hip", value);
    PropertySet set;
    set.SetKeyValue(Symbol("Hip"), key);
    const layouttest::StreamImage image = layouttest::WriteImage(set);
    EXPECT_EQ(image.mMain, main);

    PropertySet read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    const BallJointKey* back = read.GetKeyValue<BallJointKey>(Symbol("Hip"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->mBoneLengthConstraint_Enabled);
    EXPECT_EQ(back->mAngleConstraint_MaxBendAngle, 30.0f);
    EXPECT_EQ(back->mTranslationConstraint_ReferenceFrame, JointKey::eReferenceFrame_Root);
    EXPECT_EQ(back->mRotationConstraint_MaxAngularAcceleration, 12.0f);
    // Left at its default beside the 12 above, so exchanging the two limits would fail here.
    EXPECT_EQ(back->mRotationConstraint_MaxAngularVelocity, -1.0f);
}

}  // namespace joint_key_property_file_test
