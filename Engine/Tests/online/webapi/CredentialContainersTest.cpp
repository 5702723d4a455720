#include <gtest/gtest.h>

#include "app/prefs/GamePreferences.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "online/shared/SharedContainers.h"
#include "online/webapi/CredentialContainers.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"

namespace {

template <class T>
bool ContainersEqual(const T& a, const T& b) {
    return Meta_AreEqual(&a, &b, GetTypeDescription<T>());
}

class CredentialContainersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterAllTypes();
        mbOwnsCache = HandleObjectCache::Create();
        SharedContainers_Register();
        CredentialContainers_Register();
        mpLocation = new ResourceConcreteLocation_Directory(Symbol("<Credentials>/"), String(mFolder.GetPath().c_str()));
    }
    void TearDown() override {
        mpLocation = nullptr;
        if (mbOwnsCache)
            HandleObjectCache::Destroy();
    }
    // Writes `set` as "kvcd.prop" and reads it back into `out`.
    bool RoundTrip(PropertySet& set, PropertySet* out) {
        if (!GameEngine::WritePropertySetFile(*mpLocation, String("kvcd.prop"), set))
            return false;
        static_cast<ResourceConcreteLocation_Directory*>(mpLocation.Get())->Rescan();
        return GameEngine::ReadPropertySetFile(*mpLocation, Symbol("kvcd.prop"), out);
    }

    TempFolder mFolder{"credentials"};
    Ptr<ResourceConcreteLocation> mpLocation;
    bool mbOwnsCache = false;
};

}  // namespace

TEST_F(CredentialContainersTest, CredentialMapsAndEntitlementsSurviveAPropFile) {
    PropertySet account;
    account.SetKeyValue(Symbol("token"), String("abc"));
    account.SetKeyValue(Symbol("cohort"), 3);
    CredentialMap credentials;
    credentials[String("Alice")] = account;
    credentials[String("alice")] = PropertySet();  // keys differing in case stay apart
    EntitlementArray entitlements;
    Map<String, String> first;
    first[String("id")] = String("season-pass");
    entitlements.AddElement(first);
    entitlements.AddElement(Map<String, String>());
    Map<String, int> counters;
    counters[String("Upload")] = 2;
    counters[String("upload")] = 5;

    PropertySet store;
    store.SetKeyValue(Symbol("credentials"), credentials);
    store.SetKeyValue(Symbol("entitlements"), entitlements);
    store.SetKeyValue(Symbol("counters"), counters);
    PropertySet read;
    ASSERT_TRUE(RoundTrip(store, &read));

    CredentialMap* readCredentials = read.GetKeyValue<CredentialMap>(Symbol("credentials"));
    ASSERT_NE(readCredentials, nullptr);
    ASSERT_EQ(readCredentials->size(), 2u);
    PropertySet* alice = readCredentials->FindValue(String("Alice"));
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(alice->GetKeyValue<String>(Symbol("token")), nullptr);
    EXPECT_EQ(*alice->GetKeyValue<String>(Symbol("token")), String("abc"));
    EXPECT_TRUE(ContainersEqual(*readCredentials, credentials));

    EntitlementArray* readEntitlements = read.GetKeyValue<EntitlementArray>(Symbol("entitlements"));
    ASSERT_NE(readEntitlements, nullptr);
    ASSERT_EQ(readEntitlements->GetSize(), 2);
    EXPECT_EQ(*(*readEntitlements)[0].FindValue(String("id")), String("season-pass"));
    EXPECT_TRUE(ContainersEqual(*readEntitlements, entitlements));

    Map<String, int>* readCounters = read.GetKeyValue<Map<String, int>>(Symbol("counters"));
    ASSERT_NE(readCounters, nullptr);
    EXPECT_EQ(readCounters->size(), 2u);
    EXPECT_EQ(*readCounters->FindValue(String("upload")), 5);

    // Arrays of different sizes are not equal.
    EntitlementArray shorter = entitlements;
    shorter.RemoveElement(0);
    EXPECT_FALSE(ContainersEqual(shorter, entitlements));
    EXPECT_EQ(shorter[0].size(), 0u);

    // An empty credential map reads back empty.
    PropertySet empty;
    empty.SetKeyValue(Symbol("credentials"), CredentialMap());
    PropertySet emptyRead;
    ASSERT_TRUE(RoundTrip(empty, &emptyRead));
    ASSERT_NE(emptyRead.GetKeyValue<CredentialMap>(Symbol("credentials")), nullptr);
    EXPECT_TRUE(emptyRead.GetKeyValue<CredentialMap>(Symbol("credentials"))->empty());

    // Elements set without a value: an empty property set, the integer 0.
    const String key("Bob");
    credentials.SetElement(0, &key, nullptr, nullptr);
    ASSERT_NE(credentials.FindValue(key), nullptr);
    EXPECT_EQ(credentials.FindValue(key)->GetNumKeys(false), 0);
    counters.SetElement(0, &key, nullptr, nullptr);
    EXPECT_EQ(*counters.FindValue(key), 0);
}
