#pragma once
// The fixture of the acting data tests: the stream operations, the resource operations, a
// handle object cache (override sets are named by anonymous handles) and the deferred call
// queue that key changes report into.
#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "core/jobs/DeferredCallQueue.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace actingtest {

using namespace layouttest;

class ActingDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
    }
};

// The same with a project: preferences, and resources (agent maps, guides, mappers) the
// handle cache holds under their names, as a game's data would give them.
class ActingProjectTest : public ActingDataTest {
protected:
    void SetUp() override {
        ActingDataTest::SetUp();
        mpPreferences = Cache("prefs.prop", new PropertySet());
        *GameEngine::GetPreferences() = Handle<PropertySet>(Named<PropertySet>("prefs.prop"));
    }
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ActingDataTest::TearDown();
    }
    // `object` as the cached resource `name` (the cache owns it).
    template <class T>
    static T* Cache(const char* name, T* object) {
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object,
                                                                      GetTypeDescription<T>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return object;
    }
    template <class T>
    static HandleBase Named(const char* name) {
        Handle<T> handle;
        handle.SetObject(Symbol(name));
        return handle;
    }
    void SetPreference(const char* key, const String& value) { mpPreferences->SetKeyValue(Symbol(key), value); }
    template <class T>
    void SetPreference(const char* key, const T& value) {
        mpPreferences->SetKeyValue(Symbol(key), value);
    }

    PropertySet* mpPreferences = nullptr;
};

// `body` inside a block: its int32 size (counting itself) first.
inline Bytes Block(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

// An owner's block with nothing of its own: the marker and the flags with bit 0.
inline Bytes EmptyOwnerBlock() { return Block(ByteWriter().U32(0xBEEFF00D).I32(1).Get()); }

}  // namespace actingtest
