// The start-up registrations of animated values: table order, what each run builds and in
// which order, idempotence, and the handle mixers' operation 7.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
#include "meta/MetaRegistration.h"
#include "meta/SerializedVersionInfo.h"
#include "scene/Scene.h"
#include "support/ConsoleCapture.h"

namespace {

// The registered descriptions' names (keywords removed), oldest first.
std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    // The lock is held for the whole walk, since the description list is shared and must not
    // change under it.
    CriticalSectionGuard guard(GetMetaCriticalSection());
    for (MetaClassDescription* d = MetaClassDescription::GetFirstDescription(); d != nullptr; d = d->mpNext) {
        String name(d->mpTypeInfoName);
        name.ReplaceAll("class ", "");
        name.ReplaceAll("struct ", "");
        // The list runs from the newest description to the oldest, so inserting at the front turns
        // it into registration order, which the index comparisons below depend on.
        names.insert(names.begin(), name.c_str());
    }
    return names;
}

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Spells a template name as the raw type names do, with a blank between closing brackets:
// "KeyframedValue" with "Handle<Chore>" gives "KeyframedValue<Handle<Chore> >", with "float" it
// gives "KeyframedValue<float>". The type must not be empty, because back() reads its last
// character.
std::string Instance(const char* family, const std::string& type) {
    return std::string(family) + "<" + type + (type.back() == '>' ? " >" : ">");
}

int OperationCount(MetaClassDescription* desc) {
    int count = 0;
    for (MetaOperationEntry* e = desc->mpFirstOperation; e != nullptr; e = e->mpNext)
        ++count;
    return count;
}

// Runs in a fresh process (nothing built yet): checks the order in which the two
// registrations register their descriptions, and that a second run changes nothing. Exits 0
// when all holds, else prints the first fault and exits 1.
[[noreturn]] void CheckRegistrationInFreshProcess() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        // _exit ends the child at once, without exit handlers or static destructors; the message
        // is already out because stderr is unbuffered.
        _exit(1);
    };
    Meta_RegisterAllTypes();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    const std::vector<std::string> names = RegisteredNames();
    int32_t count = 0;
    const TypeRegistrationRow* rows = GetAnimatedValueRows(&count);
    // Index of the SingleValue description of the last row checked; -1 lets the first row pass.
    int previous = -1;
    for (int32_t i = 0; i < count; ++i) {
        // A row without a registration function builds nothing, so no descriptions are demanded
        // for it.
        if (rows[i].mpRegister == nullptr)
            continue;
        const std::string type = rows[i].mpName;
        const int face = IndexOf(names, Instance("AnimatedValueInterface", type));
        const int keyed = IndexOf(names, Instance("KeyframedValue", type));
        const int single = IndexOf(names, Instance("SingleValue", type));
        if (face < 0 || keyed < 0 || single < 0)
            fail("missing descriptions of " + type);
        // Within a row the order is interface, keyframed, single, and the keyframed one must
        // follow the previous row's single one. The interface is not held to that: with previous
        // 8, the indices 5, 9 and 10 pass, because an interface description may already exist from
        // an earlier registration.
        if (!(face < keyed && keyed < single && keyed > previous))
            fail("out of order: " + type);
        if (IndexOf(names, Instance("DCArray", Instance("KeyframedValue", type) + "::Sample")) < 0)
            fail("no sample array of " + type);
        // Registering the array must not build the description of its element type.
        if (IndexOf(names, Instance("KeyframedValue", type) + "::Sample") >= 0)
            fail("sample description built for " + type);
        previous = single;
    }
    if (IndexOf(names, "KeyframedValue<Handle<Chore> >") >= 0)
        fail("Handle<Chore> registered");
    // A second run builds nothing and adds no operation.
    MetaClassDescription* scene = GetTypeDescription<Handle<Scene>>();
    // An operation added twice would lengthen this chain without adding a description, so
    // comparing the names alone would miss it.
    const int sceneOperations = OperationCount(scene);
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    if (RegisteredNames() != names || OperationCount(scene) != sceneOperations)
        fail("second run changed the descriptions");
    _exit(0);
}

}  // namespace

TEST(AnimatedValueRegistration, TablesInRegistrationOrder) {
    int32_t count = 0;
    const TypeRegistrationRow* values = GetAnimatedValueRows(&count);
    ASSERT_EQ(count, 37);
    EXPECT_STREQ(values[0].mpName, "AnimOrChore");
    EXPECT_STREQ(values[23].mpName, "SoundEventName<0>");
    // SoundEventName<2> stands before SoundEventName<1>: the table keeps registration order, not
    // numeric order.
    EXPECT_STREQ(values[24].mpName, "SoundEventName<2>");
    EXPECT_STREQ(values[25].mpName, "SoundEventName<1>");
    EXPECT_STREQ(values[36].mpName, "CompressedPathBlockingValue::CompressedPathInfoKey");
    const TypeRegistrationRow* handles = GetHandleMixerRows(&count);
    ASSERT_EQ(count, 48);
    EXPECT_STREQ(handles[0].mpName, "ActorAgentMapper");
    EXPECT_STREQ(handles[8].mpName, "SoundData");
    EXPECT_STREQ(handles[11].mpName, "Chore");
    EXPECT_STREQ(handles[47].mpName, "WalkBoxes");
    { // A row the table does not have cannot be provided.
        ConsoleCapture console;
        EXPECT_FALSE(Meta_ProvideHandleMixer("NoSuchResource", &RegisterHandleMixer<Scene>));
        EXPECT_TRUE(console.Contains("NoSuchResource"));
    }
}

TEST(AnimatedValueRegistration, OrderAndIdempotenceInAFreshProcess) {
    // The threadsafe style starts the test binary anew for the child, so no descriptions exist
    // there yet. A plain fork would inherit whatever earlier tests in this process had registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckRegistrationInFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(AnimatedValueRegistration, HandleMixersMakeMixers) {
    Meta_RegisterAllTypes();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    MetaClassDescription* scene = GetTypeDescription<Handle<Scene>>();
    const MetaOperation make = scene->FindOperation(eMetaOperation_MakeAnimatedValue);
    ASSERT_NE(make, nullptr);
    MakeAnimatedValueData request;
    // The operation needs no object, so the first argument is null. The new mixer comes back in
    // the request and belongs to the caller, who deletes it below.
    EXPECT_EQ(make(nullptr, scene, nullptr, &request), eMetaOp_Succeed);
    ASSERT_NE(request.mpResult, nullptr);
    EXPECT_EQ(request.mpResult->GetDescription(), GetTypeDescription<AnimationMixer<Handle<Scene>>>());
    delete request.mpResult;
    // With 1 in the first field the operation still reports success but makes nothing, so a caller
    // has to test mpResult and not the return code alone.
    MakeAnimatedValueData other{1, nullptr};
    EXPECT_EQ(make(nullptr, scene, nullptr, &other), eMetaOp_Succeed);
    EXPECT_EQ(other.mpResult, nullptr);

    // A resource type that does not exist yet is registered under its own name.
    MetaClassDescription* mesh = MetaClassDescription::FindBySymbol(Symbol("Handle<D3DMesh>"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->FindOperation(eMetaOperation_MakeAnimatedValue), nullptr);
    // Symbols are looked up in the cleaned spelling, without the blank between closing brackets
    // that Instance writes for the raw names.
    EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("KeyframedValue<Handle<D3DMesh>>")), nullptr);
    // A handle type outside the list has no operation 7.
    EXPECT_EQ(GetTypeDescription<Handle<SerializedVersionInfo>>()->FindOperation(eMetaOperation_MakeAnimatedValue),
              nullptr);
}
