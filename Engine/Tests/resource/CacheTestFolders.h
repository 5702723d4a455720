#pragma once
// The layout the cache, resource-set and resource-operation tests share: two folders mounted
// as directory locations "<A>/" and "<B>/" (not yet under the root), the root "<>", the
// default resource operations and the handle object cache. Notes are written straight into
// either folder.
#include <gtest/gtest.h>

#include "resource/NoteResource.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/handles/ResourceOperations.h"
#include "support/host/TempFolder.h"

class CacheTestFolders : public ::testing::Test {
protected:
    using Note = resourcetest::Note;

    void SetUp() override {
        ASSERT_TRUE(mFolderA.IsValid() && mFolderB.IsValid());
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        mpRoot = new ResourceLogicalLocation(Symbol("<>"));
        mpA = new ResourceConcreteLocation_Directory(Symbol("<A>/"), String(mFolderA.GetPath().c_str()));
        mpB = new ResourceConcreteLocation_Directory(Symbol("<B>/"), String(mFolderB.GetPath().c_str()));
        mpRoot->Activate();
    }
    void TearDown() override {
        HandleObjectCache::InstallHooks(nullptr);
        HandleObjectCache::Destroy();
        EXPECT_EQ(Note::sLive.load(), 0);
        mpRoot->ClearChildren();
        mpA->ClearChildren();
        mpB->ClearChildren();
        delete mpB;
        delete mpA;
        delete mpRoot;
    }

    static MetaClassDescription* NoteType() { return GetTypeDescription<Note>(); }

    // Writes a note into `location` (a folder of this fixture) through a meta stream.
    static void WriteNote(ResourceConcreteLocation_Directory* location, const char* name, int32_t value) {
        ASSERT_TRUE(resourcetest::WriteNote(*location, name, value, name));
    }
    // A handle to `name` found by the resource search.
    static Handle<Note> Open(const char* name) {
        Handle<Note> handle;
        handle.SetObject(ResourceAddress(name), NoteType());
        return handle;
    }
    static HandleObjectCache& Cache() { return *HandleObjectCache::Get(); }

    TempFolder mFolderA{"cache-a"};
    TempFolder mFolderB{"cache-b"};
    ResourceLogicalLocation* mpRoot = nullptr;
    ResourceConcreteLocation_Directory* mpA = nullptr;
    ResourceConcreteLocation_Directory* mpB = nullptr;
};
