// Script objects: strong tables outlive the scripts' references, weak ones go with them, and
// an engine object that dies first leaves a dead table behind, never a dangling pointer.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>

#include "core/math/vectors/Vector2.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"

namespace {

class ScriptObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
    void TearDown() override {
        ScriptManager::Shutdown();
        PlaybackController::StopAll();
    }
    void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

    ScopedScriptState mState;
    lua_State* L = ScriptManager::GetState();
};

// Gives a type weak script objects for the length of a scope.
struct WeakTypeScope {
    explicit WeakTypeScope(MetaClassDescription* type) : mpType(type) {
        mbWasWeak = (type->mFlags.fetch_or(kMetaClass_WeakScriptObject) & kMetaClass_WeakScriptObject) != 0;
    }
    ~WeakTypeScope() {
        if (!mbWasWeak)
            mpType->mFlags.fetch_and(~static_cast<uint32_t>(kMetaClass_WeakScriptObject));
    }
    MetaClassDescription* mpType;
    bool mbWasWeak = false;
};

}  // namespace

TEST_F(ScriptObjectTest, StrongTablesOutliveTheScriptsWeakOnesGoWithThem) {
    PlaybackController strongObject;
    ScriptManager::PushValue(L, &strongObject, GetTypeDescription<PlaybackController>());
    lua_setglobal(L, "strong");
    RunChunk("strong.mark = 'kept' strong = nil");
    Collect();
    ASSERT_NE(ScriptObject::Find(&strongObject), nullptr);  // the registry holds the table
    ScriptManager::PushValue(L, &strongObject, GetTypeDescription<PlaybackController>());
    lua_setglobal(L, "strong");
    EXPECT_EQ(RunChunk("return strong.mark"), "kept");  // the same table again

    Vector2 weakObject{1.0f, 2.0f};
    {
        WeakTypeScope weak(GetTypeDescription<Vector2>());
        Ptr<ScriptObject> object = ScriptManager::GetOrCreateScriptObject(&weakObject, GetTypeDescription<Vector2>());
        EXPECT_TRUE(object->IsWeak());
        object->PushTable(L);
        lua_setglobal(L, "weak");
    }
    Collect();
    EXPECT_NE(ScriptObject::Find(&weakObject), nullptr);  // a script still holds it
    RunChunk("weak = nil");
    Collect();
    EXPECT_EQ(ScriptObject::Find(&weakObject), nullptr);  // collected with its table
    EXPECT_EQ(RunChunk("strong = nil return 1"), "1");
}

TEST_F(ScriptObjectTest, AnObjectDestroyedFirstLeavesADeadTable) {
    Ptr<PlaybackController> controller(new PlaybackController());
    ScriptManager::PushValue(L, controller.Get(), GetTypeDescription<PlaybackController>());
    lua_setglobal(L, "c");
    const int32_t count = ScriptObject::GetCount();
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackScriptOwned));
    controller = nullptr;
    PlaybackController::ProcessPendingAll();  // nothing references it: deleted
    EXPECT_EQ(PlaybackController::GetLiveCount(), 0);
    EXPECT_EQ(ScriptObject::GetCount(), count);  // dead, waiting for Lua to collect its table
    EXPECT_EQ(RunChunk("return tostring(c)"), "\"unknown script object\"");
    EXPECT_EQ(RunChunk("return tostring(ControllerGetLength(c))"), "nil");
    RunChunk("c = nil");
    Collect();
    EXPECT_EQ(ScriptObject::GetCount(), count - 1);
}

TEST_F(ScriptObjectTest, RewrappingTellsBothTypesAndNamesTypes) {
    // Held: the controller sweep of the shutdown below deletes controllers nothing holds.
    Ptr<PlaybackController> firstHeld(new PlaybackController());
    Ptr<PlaybackController> secondHeld(new PlaybackController());
    PlaybackController& first = *firstHeld;
    PlaybackController& second = *secondHeld;
    Ptr<ScriptObject> object = ScriptManager::GetOrCreateScriptObject(&first, GetTypeDescription<PlaybackController>());
    EXPECT_TRUE(first.mFlags.Test(ePlaybackScriptOwned));
    object->SetObject(&second, GetTypeDescription<PlaybackController>());
    EXPECT_FALSE(first.mFlags.Test(ePlaybackScriptOwned));
    EXPECT_TRUE(second.mFlags.Test(ePlaybackScriptOwned));
    EXPECT_EQ(ScriptObject::Find(&first), nullptr);
    EXPECT_EQ(ScriptObject::Find(&second), object.Get());
    EXPECT_STREQ(object->GetTypeName().c_str(), "PlaybackController");
    object->SetObject(nullptr, nullptr);
    EXPECT_FALSE(second.mFlags.Test(ePlaybackScriptOwned));
    EXPECT_STREQ(object->GetTypeName().c_str(), "");
    object = nullptr;  // wraps nothing: the shutdown below deletes it

    ASSERT_TRUE(HandleObjectCache::Create());
    {
        PropertySet set;
        Ptr<ScriptObject> handleObject = ScriptManager::PushValue(L, &set, GetTypeDescription<PropertySet>());
        lua_pop(L, 1);
        ASSERT_TRUE(handleObject);
        EXPECT_STREQ(handleObject->GetTypeName().c_str(), "Handle<PropertySet>");
        handleObject = nullptr;
        ScriptManager::Shutdown();  // script objects let go of their records before the cache goes
    }
    HandleObjectCache::Destroy();
    firstHeld = nullptr;
    secondHeld = nullptr;
    PlaybackController::ProcessPendingAll();
}

TEST_F(ScriptObjectTest, ReleasingTheTableLetsGoOfItAndWithClearCutsItsWayBack) {
    PlaybackController held;
    Ptr<ScriptObject> object = ScriptManager::GetOrCreateScriptObject(&held, GetTypeDescription<PlaybackController>());
    object->ReleaseTable(true);  // no table yet: nothing
    EXPECT_FALSE(object->HasTable());
    const char* kEntries = "local n = 0 for _ in pairs(%s) do n = n + 1 end return n";
    char chunk[128];

    // Without clear the old table still leads to the object; the next push makes a new table.
    object->PushTable(L);
    lua_setglobal(L, "first");
    std::snprintf(chunk, sizeof(chunk), kEntries, "first");
    EXPECT_EQ(RunChunk(chunk), "1");  // the back-pointer
    object->ReleaseTable(false);
    EXPECT_FALSE(object->HasTable());
    EXPECT_EQ(RunChunk(chunk), "1");
    object->PushTable(L);
    lua_setglobal(L, "second");
    EXPECT_EQ(RunChunk("return first == second"), "false");
    EXPECT_EQ(RunChunk("return tostring(ControllerGetLength(first) ~= nil)"), "true");

    // With clear the table keeps nothing of the object.
    object->ReleaseTable(true);
    EXPECT_FALSE(object->HasTable());
    std::snprintf(chunk, sizeof(chunk), kEntries, "second");
    EXPECT_EQ(RunChunk(chunk), "0");
    EXPECT_EQ(RunChunk("return tostring(ControllerGetLength(second))"), "nil");
    EXPECT_EQ(ScriptObject::Find(&held), object.Get());  // the script object itself stays
    Collect();
    EXPECT_EQ(ScriptObject::Find(&held), object.Get());
    RunChunk("first = nil second = nil");
}

TEST_F(ScriptObjectTest, AWeakObjectFoundAfterLuaCollectedItsTableStartsAfresh) {
    // Lua clears a collected table from weak tables at once but runs its cell's finaliser a
    // few at a time afterwards: in between, the script object must not be found, and the old
    // cell's finaliser must not reach the script object wrapping the object anew.
    constexpr int kCount = 40;
    Vector2 objects[kCount];
    WeakTypeScope weak(GetTypeDescription<Vector2>());
    RunChunk("probe = setmetatable({}, {__mode = 'v'}) kept = {}");
    for (int i = 0; i < kCount; ++i) {
        lua_getglobal(L, "probe");
        ScriptManager::GetOrCreateScriptObject(&objects[i], GetTypeDescription<Vector2>())->PushTable(L);
        lua_rawseti(L, -2, i + 1);
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCSTOP, 0);
    int waiting = 0;  // collected tables whose finalisers had not run when the object was found
    for (int step = 0; step < 100000 && waiting == 0; ++step) {
        const int32_t before = ScriptObject::GetCount();
        lua_gc(L, LUA_GCSTEP, 0);
        const int32_t finalised = before - ScriptObject::GetCount();
        int cleared = 0;
        for (int i = 0; i < kCount; ++i) {
            lua_getglobal(L, "probe");
            lua_rawgeti(L, -1, i + 1);
            const bool gone = lua_isnil(L, -1);
            lua_pop(L, 2);
            if (!gone)
                continue;
            ++cleared;
            if (ScriptManager::GetScriptObject(&objects[i]))
                ADD_FAILURE() << "object " << i << " found after Lua collected its table";
            lua_getglobal(L, "kept");
            ScriptManager::GetOrCreateScriptObject(&objects[i], GetTypeDescription<Vector2>())->PushTable(L);
            lua_rawseti(L, -2, i + 1);
            lua_getglobal(L, "probe");
            lua_rawgeti(L, -2, i + 1);
            lua_rawseti(L, -2, i + 1);  // probed again: handled once
            lua_pop(L, 2);
        }
        waiting = cleared - finalised;
    }
    lua_gc(L, LUA_GCRESTART, 0);
    ASSERT_GT(waiting, 0);
    Collect();  // every pending finaliser runs
    for (int i = 0; i < kCount; ++i) {
        lua_getglobal(L, "kept");
        lua_rawgeti(L, -1, i + 1);
        if (lua_istable(L, -1)) {
            Ptr<ScriptObject> object = ScriptManager::ToScriptObject(L, -1, false);
            ASSERT_TRUE(object) << "object " << i;
            EXPECT_EQ(object->GetObject(), &objects[i]);
            EXPECT_EQ(ScriptManager::GetScriptObject(&objects[i]), object);
        }
        lua_pop(L, 2);
    }
    RunChunk("probe = nil kept = nil");
    Collect();
}

TEST_F(ScriptObjectTest, AWrappedHandleRecordCountsOneReferencePerScriptObject) {
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        PropertySet set;
        HandleObjectInfo* info = set.GetHandle().GetHandleObjectInfo();
        ASSERT_NE(info, nullptr);
        const int32_t before = info->GetRefCount();
        Ptr<ScriptObject> object = ScriptManager::PushValue(L, &set, GetTypeDescription<PropertySet>());
        lua_pop(L, 1);
        EXPECT_EQ(info->GetRefCount(), before + 1);
        EXPECT_EQ(info->mScriptRefCount, 1);
        object->SetObject(nullptr, nullptr);
        EXPECT_EQ(info->GetRefCount(), before);
        object = nullptr;
        ScriptManager::Shutdown();
    }
    HandleObjectCache::Destroy();
}
