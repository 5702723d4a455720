// The compound pose value's own descriptions: the value, its entry and the entry array, found
// by the names data knows them by once the value is described.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "containers/DCArray.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

// Follows the member list in its linked order, so comparing the result with a vector checks order
// and completeness as well as names.
std::vector<std::string> MemberNames(const MetaClassDescription& type) {
    std::vector<std::string> names;
    for (const MetaMemberRecord* m = type.mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

}  // namespace

TEST(SkeletonPoseCompoundValueTypes, TheValueItsEntryAndTheEntryArrayAreDescribed) {
    // The only description requested by type. The entry and its array are then looked up purely by
    // name, so this call has to come before the lookups.
    GetTypeDescription<SkeletonPoseCompoundValue>();
    MetaClassDescription* value = MetaClassDescription::FindBySymbol(Symbol("SkeletonPoseCompoundValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(MemberNames(*value), std::vector<std::string>{"Baseclass_AnimationValueInterfaceBase"});

    MetaClassDescription* entry = MetaClassDescription::FindBySymbol(Symbol("SkeletonPoseCompoundValue::Entry"));
    ASSERT_NE(entry, nullptr);
    // The entry has a description without members, so its defaults can't be checked through
    // reflection; an object is made through the lifecycle instead, which must exist before
    // CreateObject is called.
    EXPECT_TRUE(MemberNames(*entry).empty());
    ASSERT_NE(entry->mpLifecycle, nullptr);
    auto* made = static_cast<SkeletonPoseCompoundValue::Entry*>(entry->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mpValue, nullptr);
    EXPECT_EQ(made->mContribution, 0.0f);
    // The default is -1 because 0 would be a valid bone index.
    EXPECT_EQ(made->mBoneIndex, -1);
    // The object came from the description, so it goes back through it rather than through a plain
    // delete.
    entry->DeleteObject(made);

    MetaClassDescription* array =
        MetaClassDescription::FindBySymbol(Symbol("DCArray<SkeletonPoseCompoundValue::Entry>"));
    ASSERT_NE(array, nullptr);
    // The type info names carry the class and struct keywords, inside the template argument too,
    // while the symbols used for lookup leave them out.
    EXPECT_STREQ(array->mpTypeInfoName, "class DCArray<struct SkeletonPoseCompoundValue::Entry>");
    EXPECT_STREQ(entry->mpTypeInfoName, "struct SkeletonPoseCompoundValue::Entry");
    EXPECT_NE(array->mFlags & kMetaClass_Container, 0u);
    EXPECT_EQ(MemberNames(*array), (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
}
