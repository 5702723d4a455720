// Objects of registered types made through their descriptions, after the start-up
// registration as the program runs it: a fresh object holds the defaults that every member a
// data file does not mention keeps, and an array's new element is such an object.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "containers/ContainerInterface.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dialog/registration/DialogStartupRows.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "script_api/engine/ProgramTypeRegistration.h"

namespace {

class RegisteredTypeDefaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        programtypes::RegisterTypesAsTheProgramDoes();
    }
};

// The description of a registered type, or of the element type of a registered array (built
// on first request, as a container's element description is).
MetaClassDescription* Find(const std::string& cleanName) {
    if (MetaClassDescription* desc = MetaClassDescription::FindBySymbol(Symbol(cleanName.c_str())))
        return desc;
    MetaClassDescription* array = MetaClassDescription::FindBySymbol(Symbol(("DCArray<" + cleanName + ">").c_str()));
    if (array == nullptr)
        return nullptr;
    auto* container = static_cast<ContainerInterface*>(array->CreateObject());
    MetaClassDescription* element = container->GetElementMetaClassDescription();
    array->DeleteObject(container);
    return element;
}

// The text of the member at `path` ("a.b") of `object`, through the member type's operation 23.
std::string MemberText(void* object, MetaClassDescription* desc, const std::string& path) {
    std::string rest = path;
    while (true) {
        const size_t dot = rest.find('.');
        MetaMemberRecord* member = desc->FindMember(rest.substr(0, dot).c_str());
        if (member == nullptr)
            return "<no member " + rest.substr(0, dot) + ">";
        object = static_cast<char*>(object) + member->mOffset;
        desc = member->mpMemberDesc;
        if (dot == std::string::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    String text;
    Meta_RunOperation(eMetaOperation_ToString, object, desc, nullptr, &text);
    return text.c_str();
}

}  // namespace

TEST_F(RegisteredTypeDefaults, FreshObjects) {
    struct Case {
        const char* mpType;
        const char* mpMember;
        const char* mpText;
    };
    const Case cases[] = {
        {"Procedural_LookAt::Constraint", "mMaxLeftRight", "30.000000"},
        {"Procedural_LookAt::Constraint", "mMinLeftRight", "-30.000000"},
        {"Procedural_LookAt::Constraint", "mMaxUp", "35.000000"},
        {"Procedural_LookAt::Constraint", "mMinUp", "-20.000000"},
        {"Procedural_LookAt::Constraint", "mLeftRightFixedOffsset", "0.000000"},
        {"DlgNodeExchange::Entry", "mType", "0"},
        {"K3MaterialData", "mVersion", "0"},
        {"IdleTransitionSettings", "mTransitionTime", "0.250000"},
        {"IdleTransitionSettings", "mTransitionStyleDummy", "4"},
        {"IdleSlotDefaults", "mTransitionOutDefault.mTransitionStyleDummy", "4"},
        {"SkeletonPoseValue::Sample", "mRecipTimeToNextSample", "0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mpType) + " " + c.mpMember);
        MetaClassDescription* desc = Find(c.mpType);
        ASSERT_NE(desc, nullptr);
        void* object = desc->CreateObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(MemberText(object, desc, c.mpMember), c.mpText);
        desc->DeleteObject(object);
    }
}

TEST_F(RegisteredTypeDefaults, AnArrayInsertsTheDefaultElement) {
    MetaClassDescription* desc = Find("DCArray<Procedural_LookAt::Constraint>");
    ASSERT_NE(desc, nullptr);
    auto* array = static_cast<ContainerInterface*>(desc->CreateObject());
    ASSERT_NE(array, nullptr);
    array->InsertElement(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(array->GetNumElements(), 1);
    EXPECT_EQ(MemberText(array->GetElement(0), array->GetElementMetaClassDescription(), "mMaxUp"), "35.000000");
    desc->DeleteObject(array);
}

// The look-at's animated value is made through its description like every other value with a
// constructor; with no look-at it resolves to itself.
TEST_F(RegisteredTypeDefaults, LookAtValueIsMadeThroughItsDescription) {
    MetaClassDescription* desc = Find("Procedural_LookAt_Value");
    ASSERT_NE(desc, nullptr);
    void* value = desc->CreateObject();
    ASSERT_NE(value, nullptr);
    void* resolved = value;
    MetaClassDescription* resolvedDesc = nullptr;
    desc->ResolveConcrete(&resolved, &resolvedDesc);
    EXPECT_EQ(resolved, value);
    EXPECT_EQ(resolvedDesc, desc);
    desc->DeleteObject(value);
}

// An object reached through the description of an abstract base resolves to the complete
// object and its own description.
TEST_F(RegisteredTypeDefaults, AbstractBasesResolveToTheCompleteObject) {
    const std::pair<const char*, const char*> cases[] = {
        {"DlgCondition", "DlgConditionRule"},
        {"DlgCondition", "DlgConditionTime"},
        {"DlgCondition", "DlgConditionInput"},
        {"DlgConditionSet", "DlgNodeWait"},
        {"InverseKinematicsDerived", "InverseKinematics"},
        {"InverseKinematicsDerived", "InverseKinematicsAttach"},
        {"InverseKinematicsBase", "ParticleInverseKinematics"},
    };
    for (const auto& [baseName, concreteName] : cases) {
        SCOPED_TRACE(std::string(baseName) + " of " + concreteName);
        MetaClassDescription* base = Find(baseName);
        MetaClassDescription* concrete = Find(concreteName);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(concrete, nullptr);
        void* object = concrete->CreateObject();
        ASSERT_NE(object, nullptr);
        MetaMemberRecord* basePart = concrete->FindMember((std::string("Baseclass_") + baseName).c_str());
        ASSERT_NE(basePart, nullptr);
        void* resolved = static_cast<char*>(object) + basePart->mOffset;
        MetaClassDescription* resolvedDesc = base;
        base->ResolveConcrete(&resolved, &resolvedDesc);
        EXPECT_EQ(resolvedDesc, concrete);
        EXPECT_EQ(resolved, object);
        concrete->DeleteObject(object);
    }
}
