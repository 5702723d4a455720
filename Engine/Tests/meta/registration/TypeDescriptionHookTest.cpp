// Every described type is reachable from below the meta layer through its TypeDescriptionHook,
// without a list of types: the containers report their element and key descriptions with it.
// Only the test's own type is named through its getter here; the others are reached only
// through the hooks and found by name.
#include <gtest/gtest.h>

#include "containers/DCArray.h"
#include "containers/Deque.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/math/vectors/Vector3.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace hooktest {
// A type described here and named by nothing else.
struct Waypoint {
    float mDistance = 0.0f;
};
// A type with a name but no description.
struct Undescribed {
    int mValue = 0;
    bool operator<(const Undescribed& other) const { return mValue < other.mValue; }
};
}  // namespace hooktest

KV_META_TYPE_NAME(hooktest::Waypoint, "struct HookTestWaypoint")

template <>
struct MetaTypeDescriptor<hooktest::Waypoint> {
    static MetaClassDescription* Get() { return MetaBuildDescription<hooktest::Waypoint>(nullptr); }
};

namespace {

MetaClassDescription* Registered(const char* cleanName) {
    return MetaClassDescription::FindBySymbol(Symbol(cleanName));
}

// The clean name of a description, or "(none)".
String NameOf(MetaClassDescription* desc) { return desc != nullptr ? desc->GetCleanTypeName() : String("(none)"); }

}  // namespace

TEST(TypeDescriptionHook, DescribedTypeIsHookedBeforeItsFirstBuild) {
    // From a clean slate: no description built, nothing registered.
    Meta_ShutdownAll();
    ASSERT_EQ(Registered("HookTestWaypoint"), nullptr);

    DCArray<hooktest::Waypoint> waypoints;
    MetaClassDescription* element = static_cast<ContainerInterface&>(waypoints).GetElementMetaClassDescription();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->IsRegistered());
    EXPECT_EQ(Registered("HookTestWaypoint"), element);
    EXPECT_EQ(GetTypeDescription<hooktest::Waypoint>(), element);

    // A type the meta library describes and the start-up registration does not name.
    MetaClassDescription* box = GetHookedTypeDescription<BoundingBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, Registered("BoundingBox"));

    Meta_RegisterAllTypes();
}

TEST(TypeDescriptionHook, ContainersReportElementAndKeyTypes) {
    Meta_RegisterAllTypes();
    DCArray<int> numbers;
    DCArray<String> texts;
    Map<Symbol, int> counts;
    Set<Symbol> keys;
    List<Vector3> path;
    Deque<BoundingBox> boxes;
    DCArray<Ptr<hooktest::Waypoint>> pointers;
    Map<String, DCArray<unsigned short>> nested;
    struct Case {
        ContainerInterface* mpContainer;
        const char* mpElement;
        const char* mpKey;  // null for unkeyed containers
    };
    const Case kCases[] = {
        {&numbers, "int32", nullptr},
        {&texts, "String", nullptr},
        {&counts, "int32", "Symbol"},
        {&keys, "Symbol", nullptr},
        {&path, "Vector3", nullptr},
        {&boxes, "BoundingBox", nullptr},
        {&pointers, "Ptr<PtrBase>", nullptr},  // every Ptr shares one description
        {&nested, "(none)", "String"},         // DCArray<T> is not described yet
    };
    for (const Case& test : kCases) {
        ContainerInterface& container = *test.mpContainer;
        MetaClassDescription* element = container.GetElementMetaClassDescription();
        EXPECT_EQ(NameOf(element), test.mpElement);
        if (element != nullptr) {
            EXPECT_EQ(element, Registered(test.mpElement)) << test.mpElement;
        }
        MetaClassDescription* key = container.GetKeyMetaClassDescription();
        if (test.mpKey == nullptr) {
            EXPECT_EQ(key, nullptr) << test.mpElement;
        } else {
            ASSERT_NE(key, nullptr) << test.mpKey;
            EXPECT_EQ(key, Registered(test.mpKey)) << test.mpKey;
        }
    }

    { // A type meta does not describe reports no description.
        Set<hooktest::Undescribed> undescribed;
        EXPECT_EQ(static_cast<ContainerInterface&>(undescribed).GetElementMetaClassDescription(), nullptr);
    }
}
