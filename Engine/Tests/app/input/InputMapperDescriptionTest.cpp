// The input mapper's type description: a resource of extension "imap" with its stored
// members in order, and its name operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/InputMapper.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

std::vector<std::string> MemberNames(MetaClassDescription* desc, std::vector<uint32_t>* pFlags = nullptr) {
    std::vector<std::string> names;
    for (MetaMemberRecord* m = desc->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.push_back(m->mpName);
        if (pFlags != nullptr)
            pFlags->push_back(m->mFlags);
    }
    return names;
}

TEST(InputMapperDescription, MembersExtensionAndOperations) {
    MetaClassDescription* desc = GetTypeDescription<InputMapper>();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->mpExt, "imap");
    EXPECT_EQ(MemberNames(desc), (std::vector<std::string>{"mName", "mMappedEvents"}));
    std::vector<uint32_t> flags;
    EXPECT_EQ(MemberNames(GetTypeDescription<InputMapper::EventMapping>(), &flags),
              (std::vector<std::string>{"mInputCode", "mEvent", "mScriptFunction", "mControllerIndexOverride"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x40, 0x40, 0, 0}));
    EXPECT_EQ(desc->FindOperation(eMetaOperation_Serialize), nullptr);  // the default serialisation
    ASSERT_NE(desc->FindOperation(16), nullptr);

    InputMapper mapper;
    String name("menu.imap");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_SetName, &mapper, desc, nullptr, &name), eMetaOp_Succeed);
    EXPECT_STREQ(mapper.mName.c_str(), "menu.imap");
    // A copy keeps the stored fields and is inactive.
    InputMapper::AddMapping(&mapper, 65, 1, "Key", 2);
    InputMapper::SetActive(&mapper, true);
    InputMapper copy(mapper);
    EXPECT_FALSE(copy.IsActive());
    ASSERT_EQ(copy.mMappedEvents.GetSize(), 1);
    EXPECT_STREQ(copy.mMappedEvents[0].mScriptFunction.c_str(), "Key");
    EXPECT_EQ(copy.mMappedEvents[0].mControllerIndexOverride, 2);
    InputMapper::SetActive(&mapper, false);
}

}  // namespace
