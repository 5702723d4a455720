#include <gtest/gtest.h>

#include <string>

#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/LayoutTestSupport.h"

namespace inverse_kinematics_layout_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class InverseKinematicsLayout : public layouttest::StoredLayoutTest {};

// The module bases are never stored (class flag 0x1): the chain module stores only its target
// animation as a locking handle in a block, the name and the CRC of the type name "Animation";
// the particle module stores nothing. Neither stores its keys.
TEST_F(InverseKinematicsLayout, ModulesStoreTheirBaseAndTargetAnimation) {
    InverseKinematics chain;
    chain.mhTargetAnimation.SetObject(ResourceAddress(Symbol("reach.anm")), GetTypeDescription<Animation>());
    chain.mChainLength = 3;
    const Bytes chainBody = ByteWriter()
                                .U32(20).U64(Symbol("reach.anm").GetCRC()).U64(Symbol("Animation").GetCRC())
                                .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(chain);
    EXPECT_EQ(image.mMain, chainBody);
    InverseKinematics read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(chainBody)), eMetaOp_Succeed);
    EXPECT_EQ(read.mhTargetAnimation.GetObjectName(), Symbol("reach.anm"));
    EXPECT_EQ(read.mChainLength, 1);  // a key, not stored
    // Cut short: refused.
    EXPECT_NE(layouttest::ReadBytes(read, image.Truncated(12)), eMetaOp_Succeed);

    ParticleInverseKinematics particle;
    EXPECT_EQ(layouttest::WriteImage(particle).mMain, Bytes());
    for (MetaClassDescription* base : {GetTypeDescription<InverseKinematicsBase>(), GetTypeDescription<InverseKinematicsDerived>()})
        EXPECT_TRUE(base->HasFlag(0x1)) << base->GetCleanTypeName().c_str();
    // "ik" belongs to one class, so a lookup by extension cannot answer the other.
    EXPECT_EQ(GetTypeDescription<ParticleInverseKinematics>()->mpExt, nullptr);
    EXPECT_EQ(std::string(GetTypeDescription<InverseKinematics>()->mpExt), "ik");
    EXPECT_EQ(MetaClassDescription::FindByExtension("ik"), GetTypeDescription<InverseKinematics>());
}

}  // namespace inverse_kinematics_layout_test
