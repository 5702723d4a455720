// The stored form of one idle slot defaults record and of one look-at constraint, in a meta
// stream and in a ".prop" file, against bytes written by hand; their descriptions and those of
// the look-at and eyes resources, the look-at's values and its playing state member by member.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/navigation/NavCam.h"  // the description of WeakPtr<Agent>
#include "animation/procedural/AnimOrChore.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace idle_slot_defaults_layout_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

// Prefixes a body with its block size as the streams here store it: the count includes its own
// four bytes. A float and an int32 make a body of 8 bytes, so the prefix reads 12.
Bytes SlotBlock(const Bytes& body) { return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get(); }

// One expected row of a member table. The type is the description itself, so rows are matched by
// pointer and not by type name.
struct MemberRow {
    const char* mpName;
    MetaClassDescription* mpType;
    int32_t mFlags;
};

// Walks the description's linked member list in step with the rows, so order counts as much as
// content. A missing member ends the walk through ASSERT, which leaves only this helper: the
// calling test goes on with its next check.
void ExpectMembers(MetaClassDescription* type, const std::vector<MemberRow>& rows) {
    const MetaMemberRecord* member = type->mpFirstMember;
    for (const MemberRow& row : rows) {
        // Has to be an ASSERT, since the lines below read through the pointer.
        ASSERT_NE(member, nullptr) << row.mpName;
        // Both sides are wrapped in String so that the text is compared and not the addresses of
        // two literals.
        EXPECT_EQ(String(member->mpName), String(row.mpName));
        EXPECT_EQ(member->mpMemberDesc, row.mpType) << row.mpName;
        EXPECT_EQ(member->mFlags, static_cast<uint32_t>(row.mFlags)) << row.mpName;
        member = member->mpNextMember;
    }
    // The list has to end where the rows do; a member added to the type without a row here fails
    // at this point.
    EXPECT_EQ(member, nullptr);
}

class AnimationRecordLayout : public layouttest::StoredLayoutTest {};

// Member names, types, flags and operation ids are compared as ordered lists. Adding, removing or
// reordering an entry in one of these descriptions therefore needs the same change here.
TEST_F(AnimationRecordLayout, DescriptionsListTheirMembersAndOperationsInOrder) {
    MetaClassDescription* transition = GetTypeDescription<IdleTransitionSettings>();
    // The style is listed only through its spare int32 member; the mTransitionStyle field that
    // code reads has no row of its own.
    ExpectMembers(transition, {{"mTransitionTime", GetTypeDescription<float>(), 0},
                               {"mTransitionStyleDummy", GetTypeDescription<int32_t>(), 0}});
    EXPECT_EQ(layouttest::OperationIds(transition), (std::vector<int32_t>{4, 74, 15}));
    MetaClassDescription* slot = GetTypeDescription<IdleSlotDefaults>();
    // All three transitions must point at the very description fetched above, and the priority and
    // name follow them. The stored bytes checked further down come in this same order.
    ExpectMembers(slot, {{"mTransitionInDefault", transition, 0},
                         {"mTransitionDefault", transition, 0},
                         {"mTransitionOutDefault", transition, 0},
                         {"mBasePriority", GetTypeDescription<int32_t>(), 0},
                         {"mSlotFriendlyName", GetTypeDescription<Symbol>(), 0}});
    EXPECT_EQ(layouttest::OperationIds(slot), (std::vector<int32_t>{18, 19}));
    MetaClassDescription* constraint = GetTypeDescription<Procedural_LookAt::Constraint>();
    MetaClassDescription* real = GetTypeDescription<float>();
    // The names are compared letter by letter, so the spelling of these rows has to stay equal to
    // the description's.
    ExpectMembers(constraint, {{"mMaxLeftRight", real, 0},
                               {"mMinLeftRight", real, 0},
                               {"mMaxUp", real, 0},
                               {"mMinUp", real, 0},
                               {"mLeftRightFixedOffsset", real, 0},
                               {"mUpDownFixedOffsset", real, 0}});
    // The constraint registers no operation of its own, unlike the two types above.
    EXPECT_TRUE(layouttest::OperationIds(constraint).empty());
}

// The look-at and eyes resources: extensions, class flags, operations in order, and members
// that store nothing of the look-at (every member flag 0x1) and only the base of the eyes.
TEST_F(AnimationRecordLayout, LookAtAndEyesDescriptionsFollowTheirTables) {
    MetaClassDescription* eyes = GetTypeDescription<ProceduralEyes>();
    EXPECT_EQ(String(eyes->mpExt), String("eyes"));
    EXPECT_EQ(layouttest::OperationIds(eyes), (std::vector<int32_t>{74, 11, 2, 3}));
    // The base class is a row like any other member, told apart by flag 0x10 and the "Baseclass_"
    // name.
    ExpectMembers(eyes, {{"Baseclass_Animation", GetTypeDescription<Animation>(), 0x10}});

    MetaClassDescription* lookAt = GetTypeDescription<Procedural_LookAt>();
    EXPECT_EQ(String(lookAt->mpExt), String("look"));
    // Only this one bit is tested; the other class flags may change without failing here.
    EXPECT_NE(lookAt->mFlags.load() & 0x100000u, 0u);
    EXPECT_EQ(layouttest::OperationIds(lookAt), (std::vector<int32_t>{11, 2, 3}));
    MetaClassDescription* text = GetTypeDescription<String>();
    MetaClassDescription* real = GetTypeDescription<float>();
    MetaClassDescription* flag = GetTypeDescription<bool>();
    MetaClassDescription* idle = GetTypeDescription<AnimOrChore>();
    ExpectMembers(lookAt, {{"mHostNode", text, 0x1},
                           {"mTargetAgent", text, 0x1},
                           {"mTargetNode", text, 0x1},
                           {"mTargetOffset", GetTypeDescription<Vector3>(), 0x1},
                           {"mbUsePrivateNode", flag, 0x1},
                           {"mhXAxisChore", idle, 0x1},
                           {"mhYAxisChore", idle, 0x1},
                           {"mbRotateHostNode", flag, 0x1},
                           {"mLastLRAngle", real, 0x1},
                           {"mLastUDAngle", real, 0x1},
                           {"mLastLRWeight", real, 0x1},
                           {"mLastUDWeight", real, 0x1},
                           {"mLookAtComputeStage", GetTypeDescription<Procedural_LookAt::EnumLookAtComputeStage>(), 0x1}});

    // Neither stores anything of its own.
    Procedural_LookAt look;
    // Given a value first, so that an empty stream shows the member is skipped, not merely that
    // there was nothing in it to write.
    look.mHostNode = "body";
    EXPECT_TRUE(layouttest::WriteImage(look).mMain.empty());
    ProceduralEyes seeing;
    EXPECT_TRUE(layouttest::WriteImage(seeing).mMain.empty());

    MetaClassDescription* value = GetTypeDescription<Procedural_LookAt_Value>();
    EXPECT_EQ(layouttest::OperationIds(value), (std::vector<int32_t>{74}));
    ExpectMembers(value, {{"Baseclass_AnimatedValueInterface<Transform>",
                           GetTypeDescription<AnimatedValueInterface<Transform>>(), 0x10}});

    // The axis mixer is made, built and copied through its description; a copy plays nothing.
    MetaClassDescription* axes = GetTypeDescription<Procedural_AnimatedLookAt_Value>();
    ExpectMembers(axes, {{"Baseclass_AnimationValueInterfaceBase", GetTypeDescription<AnimationValueInterfaceBase>(),
                          0x10}});
    // The calls below go through this table, so a null one must end the test here.
    ASSERT_NE(axes->mpLifecycle, nullptr);
    // Two pairs of calls are exercised: mpCreate with mpDelete for an object the description
    // allocates, and mpCopyConstruct with mpDestroy for one built in storage the caller provides.
    void* made = axes->mpLifecycle->mpCreate();
    ASSERT_NE(made, nullptr);
    auto* mixer = static_cast<Procedural_AnimatedLookAt_Value*>(made);
    // A name that is set by hand gives the copy below something to show it was really copied.
    mixer->mName = Symbol("SkeletonPose");
    EXPECT_EQ(mixer->mpLookAt, nullptr);
    EXPECT_EQ(mixer->GetAxisController(Procedural_AnimatedLookAt_Value::eAxisX), nullptr);
    // Raw bytes with the type's own alignment: the copy is constructed in place, and no
    // constructor runs for the array itself.
    alignas(Procedural_AnimatedLookAt_Value) unsigned char storage[sizeof(Procedural_AnimatedLookAt_Value)];
    axes->mpLifecycle->mpCopyConstruct(storage, made);
    auto* copy = reinterpret_cast<Procedural_AnimatedLookAt_Value*>(storage);
    EXPECT_EQ(copy->mName, Symbol("SkeletonPose"));
    EXPECT_EQ(copy->GetAxisController(Procedural_AnimatedLookAt_Value::eAxisY), nullptr);
    // The copy lives in a local array, so it may only be destroyed, not deleted; the created
    // object goes through mpDelete, which matches mpCreate.
    axes->mpLifecycle->mpDestroy(storage);
    axes->mpLifecycle->mpDelete(made);

    // The state of a playing look-at names its chore instance and its host.
    ExpectMembers(GetTypeDescription<Procedural_LookAt_InstanceData>(),
                  {{"mpChoreInst", GetTypeDescription<ChoreInst*>(), 0x1},
                   {"mpHostAgent", GetTypeDescription<WeakPtr<Agent>>(), 0x1}});
    EXPECT_EQ(String(GetTypeDescription<ChoreInst*>()->mpTypeInfoName), String("class ChoreInst * __ptr64"));
}

// The look-at's compute stage and a chore's extents mode name their values both ways.
template <class Wrapper>
void ExpectWrapperNames(const std::vector<std::pair<const char*, int32_t>>& names) {
    // Turns each name into its number and then the same object back into text, so a name has to
    // survive the round trip exactly. A failed operation ends the helper at the ASSERT, before an
    // unconverted value is compared.
    MetaClassDescription* type = GetTypeDescription<Wrapper>();
    for (const auto& [text, number] : names) {
        Wrapper value;
        String name(text);
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, type, nullptr, &name), eMetaOp_Succeed) << text;
        EXPECT_EQ(value.mVal, number) << text;
        String written;
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, type, nullptr, &written), eMetaOp_Succeed);
        EXPECT_EQ(written, name);
    }
}

// The numbers are spelled out because they are not list positions: the compute stages start at 0,
// the extents modes at 1.
TEST_F(AnimationRecordLayout, EnumWrappersNameTheirValues) {
    ExpectWrapperNames<Procedural_LookAt::EnumLookAtComputeStage>(
        {{"Idle Look At", 0}, {"Dialog Chore Look At", 1}, {"Final Look At", 2}});
    ExpectWrapperNames<Chore::EnumExtentsMode>({{"eLangRes", 1}, {"eSpillout", 2}});
}

// Each transition is a block of its time and its style (carried by the spare word); the
// priority and the friendly name's CRC follow inline.
TEST_F(AnimationRecordLayout, IdleSlotDefaultsTravelInStreamsAndPropertyFiles) {
    // The middle transition is left alone on purpose. Its constructor value, 0.25 s and eased (4),
    // must turn up in the second block of the expected bytes.
    IdleSlotDefaults defaults;
    defaults.mTransitionInDefault = IdleTransitionSettings(0.5f, IdleTransitionSettings::eStyleLinear);
    defaults.mTransitionOutDefault = IdleTransitionSettings(2.0f, IdleTransitionSettings::eStyleImmediate);
    defaults.mBasePriority = -998;
    defaults.mSlotFriendlyName = Symbol("Background Slot");
    // Three blocks of 12 bytes, the four-byte priority and the eight-byte CRC: 48 bytes in all.
    const Bytes expected = ByteWriter()
                               .Append(SlotBlock(ByteWriter().F32(0.5f).I32(3).Get()))
                               .Append(SlotBlock(ByteWriter().F32(0.25f).I32(4).Get()))
                               .Append(SlotBlock(ByteWriter().F32(2.0f).I32(2).Get()))
                               .I32(-998)
                               .U64(Symbol("Background Slot").GetCRC())
                               .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(defaults);
    EXPECT_EQ(image.mMain, expected);
    IdleSlotDefaults read;
    // Reads the bytes written by hand into a fresh object, so the reader is held to the layout
    // itself and not just to what the writer produced.
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mTransitionInDefault, defaults.mTransitionInDefault);
    EXPECT_EQ(read.mTransitionDefault, IdleTransitionSettings(0.25f, IdleTransitionSettings::eStyleEased));
    EXPECT_EQ(read.mTransitionOutDefault, defaults.mTransitionOutDefault);
    EXPECT_EQ(read.mBasePriority, -998);
    EXPECT_EQ(read.mSlotFriendlyName, Symbol("Background Slot"));
    // Four bytes short leaves 44 of 48, which cuts the name's CRC in half. Everything before it is
    // complete, so the failure has to come from the very last field.
    IdleSlotDefaults cut;
    EXPECT_NE(layouttest::ReadBytes(cut, image.Truncated(expected.size() - 4)), eMetaOp_Succeed);

    // The same record as the value of a single key: the expected file is built around the bytes
    // checked above, so both forms share one layout.
    const Bytes file = layouttest::OneKeyPropertyFile(GetTypeDescription<IdleSlotDefaults>(),
                                                      "Idle Defaults: Background Slot", expected);
    PropertySet set;
    set.SetKeyValue(Symbol("Idle Defaults: Background Slot"), defaults);
    const layouttest::StreamImage setImage = layouttest::WriteImage(set);
    EXPECT_EQ(setImage.mMain, file);
    // A second set, so the value found below can only have come from the file's bytes.
    PropertySet readSet;
    ASSERT_EQ(layouttest::ReadBytes(readSet, setImage.With(file)), eMetaOp_Succeed);
    const IdleSlotDefaults* back = readSet.GetKeyValue<IdleSlotDefaults>(Symbol("Idle Defaults: Background Slot"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mTransitionOutDefault.mTransitionStyle, IdleTransitionSettings::eStyleImmediate);
    EXPECT_EQ(back->mBasePriority, -998);
}

// Six floats inline, in member order.
TEST_F(AnimationRecordLayout, ALookAtConstraintTravelsInStreamsAndPropertyFiles) {
    // Each maximum comes before its minimum, and the fixed offsets are last. All six values
    // differ, so two swapped fields would change the bytes.
    Procedural_LookAt::Constraint constraint{60.0f, -60.0f, 35.0f, -20.0f, 1.5f, -2.5f};
    const Bytes expected = ByteWriter().F32(60.0f).F32(-60.0f).F32(35.0f).F32(-20.0f).F32(1.5f).F32(-2.5f).Get();
    const layouttest::StreamImage image = layouttest::WriteImage(constraint);
    EXPECT_EQ(image.mMain, expected);
    Procedural_LookAt::Constraint read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mMinUp, -20.0f);
    EXPECT_EQ(read.mUpDownFixedOffsset, -2.5f);
    Procedural_LookAt::Constraint cut;
    // Six floats take 24 bytes; 20 leaves five whole ones and nothing for the last, and a partly
    // filled constraint must not be reported as success.
    EXPECT_NE(layouttest::ReadBytes(cut, image.Truncated(20)), eMetaOp_Succeed);

    // Unlike the slot defaults, the constraint is stored without a block size of its own, and its
    // 24 bytes go into the one-key file as they are.
    const Bytes file =
        layouttest::OneKeyPropertyFile(GetTypeDescription<Procedural_LookAt::Constraint>(), "Window", expected);
    PropertySet set;
    set.SetKeyValue(Symbol("Window"), constraint);
    const layouttest::StreamImage setImage = layouttest::WriteImage(set);
    EXPECT_EQ(setImage.mMain, file);
    PropertySet readSet;
    ASSERT_EQ(layouttest::ReadBytes(readSet, setImage.With(file)), eMetaOp_Succeed);
    const Procedural_LookAt::Constraint* back = readSet.GetKeyValue<Procedural_LookAt::Constraint>(Symbol("Window"));
    ASSERT_NE(back, nullptr);
    // The first member and one of the last two are enough here, as the whole file was compared
    // above.
    EXPECT_EQ(back->mMaxLeftRight, 60.0f);
    EXPECT_EQ(back->mLeftRightFixedOffsset, 1.5f);
}

}  // namespace idle_slot_defaults_layout_test
