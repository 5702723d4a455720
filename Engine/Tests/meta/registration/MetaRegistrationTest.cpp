#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/base/MetaOperationHook.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/types/PointerTypes.h"
#include "os/sync/CriticalSection.h"

namespace {

std::vector<MetaClassDescription*> ListedDescriptions() {
    CriticalSectionGuard guard(GetMetaCriticalSection());
    std::vector<MetaClassDescription*> listed;
    for (MetaClassDescription* desc = MetaClassDescription::GetFirstDescription(); desc != nullptr; desc = desc->mpNext)
        listed.push_back(desc);
    return listed;
}

int CountOperations(const MetaClassDescription* desc) {
    int count = 0;
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        ++count;
    return count;
}

bool Has(MetaClassDescription* desc, int32_t id) { return desc->FindOperation(id) != nullptr; }

// Runtime-allocated records, as descriptions made at run time would hold them.
char* CopyText(const char* text) {
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

}  // namespace

TEST(MetaRegistration, RegistersFindableTypesAndIntrinsicOperations) {
    Meta_RegisterAllTypes();
    for (const char* name : {"Color", "ColorHDR", "EnumHTextAlignmentType", "EnumVTextAlignmentType", "Matrix4",
                             "Symbol", "TRange<float>", "Vector2", "Vector3", "TextAlignmentType", "Ptr<PtrBase>",
                             "ContainerInterface", "int32", "String", "DebugString"}) {
        MetaClassDescription* found = MetaClassDescription::FindBySymbol(Symbol(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->GetCleanTypeName(), name);
    }
    MetaClassDescription* int32Desc = GetTypeDescription<int>();
    for (int32_t id : {6, 9, 10, 15, 23, 41, 42})
        EXPECT_TRUE(Has(int32Desc, id)) << id;
    MetaClassDescription* int64Desc = GetTypeDescription<int64_t>();
    EXPECT_TRUE(Has(int64Desc, eMetaOperation_ToString) && Has(int64Desc, eMetaOperation_FromString) &&
                Has(int64Desc, eMetaOperation_ConvertValue));
    EXPECT_FALSE(Has(int64Desc, eMetaOperation_StateCrc) || Has(int64Desc, eMetaOperation_AreEqual) ||
                 Has(int64Desc, eMetaOperation_Comparison));
    MetaClassDescription* uint64Desc = GetTypeDescription<uint64_t>();
    EXPECT_TRUE(Has(uint64Desc, eMetaOperation_StateCrc));
    EXPECT_FALSE(Has(uint64Desc, eMetaOperation_AreEqual));

    MetaClassDescription* shared = GetTypeDescription<Ptr<PtrBase>>();
    EXPECT_EQ(shared->GetFlags(), kMetaClass_NotSerialized | kMetaClass_Registered);
    EXPECT_EQ(shared->mClassSize, sizeof(void*));
    EXPECT_EQ(shared->mpLifecycle, nullptr);
    EXPECT_EQ(shared->mpFirstOperation, nullptr);
    EXPECT_EQ(GetTypeDescription<void*>()->GetCleanTypeName(), "void*__ptr64");
}

TEST(MetaRegistration, HooksAndTheContainerRunner) {
    Meta_RegisterAllTypes();
    EXPECT_EQ(GetHookedTypeDescription<int>(), GetTypeDescription<int>());
    EXPECT_EQ(GetHookedTypeDescription<const String&>(), GetTypeDescription<String>());
    EXPECT_EQ(GetHookedTypeDescription<Ptr<PtrBase>>(), GetTypeDescription<Ptr<PtrBase>>());
    EXPECT_EQ(GetHookedTypeDescription<TextBuffer::Line>(), GetTypeDescription<TextBuffer::Line>());
    EXPECT_TRUE(MetaOperationHook::IsInstalled());
    String text;
    float value = 0.5f;
    EXPECT_EQ(MetaOperationHook::Run(eMetaOperation_ToString, &value, GetTypeDescription<float>(), nullptr, &text), 1);
    EXPECT_EQ(text, "0.500000");
    // A type without the operation runs the id's default.
    Vector3 vector;
    EXPECT_EQ(MetaOperationHook::Run(eMetaOperation_Preload, &vector, GetTypeDescription<Vector3>(), nullptr, nullptr),
              eMetaOp_NotHandled);

    MetaClassDescription* container = GetTypeDescription<ContainerInterface>();
    EXPECT_EQ(container->CreateObject(), nullptr);  // abstract
    EXPECT_EQ(CountOperations(container), 4);
    for (int32_t id : {18, 19, 28, 15})
        EXPECT_TRUE(Has(container, id)) << id;
}

TEST(MetaRegistration, SecondCallAddsNothing) {
    Meta_RegisterAllTypes();
    const std::vector<MetaClassDescription*> before = ListedDescriptions();
    std::vector<int> operations;
    for (MetaClassDescription* desc : before)
        operations.push_back(CountOperations(desc));
    Meta_RegisterAllTypes();
    std::vector<MetaClassDescription*> after = ListedDescriptions();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]);
        EXPECT_EQ(CountOperations(after[i]), operations[i]) << after[i]->GetCleanTypeName().c_str();
    }
}

TEST(MetaRegistration, ShutdownFreesRuntimeDescriptionsAndZeroesStaticOnes) {
    Meta_RegisterAllTypes();
    MetaClassDescription* vector3 = GetTypeDescription<Vector3>();
    MetaMemberRecord* firstMember = vector3->mpFirstMember;
    ASSERT_NE(firstMember, nullptr);

    // A description made at run time owns its name, members, value names and operations.
    auto* runtime = new MetaClassDescription;
    ASSERT_NE(runtime, nullptr);
    runtime->AddFlags(kMetaClass_RuntimeAllocated);
    runtime->Setup(CopyText("RuntimeMadeType"));
    auto* member = new MetaMemberRecord{CopyText("mMode"), 0, kMetaMember_RuntimeAllocated | kMetaMember_EnumValues,
                                        runtime, nullptr, nullptr, GetTypeDescription<int>()};
    member->mpFirstValueName = new MetaValueName{CopyText("Fast"), kMetaValueName_RuntimeAllocated, 1, nullptr};
    runtime->mpFirstMember = member;
    runtime->AddOperation(new MetaOperationEntry{eMetaOperation_Preload, nullptr, nullptr});
    runtime->Register();
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("RuntimeMadeType")), runtime);

    Meta_ShutdownAll();
    EXPECT_EQ(MetaClassDescription::GetFirstDescription(), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Vector3")), nullptr);
    EXPECT_FALSE(vector3->IsRegistered());
    EXPECT_EQ(vector3->mpFirstMember, nullptr);
    EXPECT_EQ(vector3->mpTypeInfoName, nullptr);
    EXPECT_EQ(vector3->mpFirstOperation, nullptr);
    EXPECT_EQ(firstMember->mpName, nullptr);  // static records are zero-filled

    // The getters build again on next use; the start-up registration restores the operations.
    EXPECT_EQ(GetTypeDescription<Vector3>(), vector3);
    EXPECT_TRUE(vector3->IsRegistered());
    EXPECT_EQ(vector3->mpFirstMember, firstMember);
    EXPECT_STREQ(firstMember->mpName, "x");
    Meta_RegisterAllTypes();
    EXPECT_TRUE(Has(GetTypeDescription<int>(), eMetaOperation_StateCrc));
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("Color")), GetTypeDescription<Color>());
}
