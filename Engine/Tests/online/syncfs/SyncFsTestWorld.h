#pragma once
// What the file-sync tests run against: a loopback server with the "synchfs" fake at the
// address the preference "Kelvane File Sync URL" gives, the "HTTP" pool, the HTTP client and
// the manager over a storage root. Directory locations stay registered for the whole process,
// so every test of a runner shares one root (emptied at Start) and names its file systems
// after itself. Header-only: the online and script-binding runners both use it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "engine/GameEngine.h"
#include "core/threads/ThreadPool.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/http/Http_Curl.h"
#include "online/syncfs/SyncFsFileSystem.h"
#include "online/syncfs/SyncFsManager.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/base/DataStream.h"
#include "support/host/TempFolder.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/loopback/LoopbackSyncFs.h"

class SyncFsTestWorld {
public:
    // The variable that tells a child run the root of its parent.
    static constexpr const char* kChildRootVariable = "PLAYHOST_SYNCFS_CHILD_ROOT";

    static const std::string& SharedRoot() {
        static TempFolder sFolder("syncfs");
        static const std::string sRoot = sFolder.GetPath() + "/SyncFs/";
        return sRoot;
    }
    static std::string Root() {
        const char* child = std::getenv(kChildRootVariable);
        return child != nullptr ? std::string(child) : SharedRoot();
    }

    void Start(bool empty = true) {
        ASSERT_TRUE(mServer.IsRunning());
        ASSERT_NE(HandleObjectCache::Get(), nullptr);
        SetBaseUrl(mServer.Url("/1/syncfs/"));
        ASSERT_TRUE(ThreadPool::Initialize());
        HttpClient::Create();
        if (empty && std::getenv(kChildRootVariable) == nullptr) {
            Empty("<SyncFs>/Meta/", Root() + "Meta/");
            Empty("<SyncFs>/Temp/", Root() + "Temp/");
        }
        Manager().InitialiseAt(String(Root().c_str()));
        ASSERT_NE(Manager().GetTempLocation(), nullptr);
    }
    void Stop() {
        Manager().Shutdown(5000);
        HttpClient::Destroy();
        ThreadPool::Shutdown();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        SyncFs::Manager::Get().QueueRefresh(String(), String(), String());  // clears the cancel flag
        while (SyncFs::Manager::Get().GetQueuedCount() != 0)
            SyncFs::Manager::Get().Update();
    }

    static SyncFs::Manager& Manager() { return SyncFs::Manager::Get(); }

    static void SetBaseUrl(const std::string& url) {
        const Symbol name("prefs.prop");
        auto* prefs = new PropertySet();
        prefs->SetKeyValue(Symbol(SyncFs::kBaseUrlPreference), String(url.c_str()));
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            prefs, GetTypeDescription<PropertySet>(), true, &name));
    }

    // Every resource of the registered location `name` (made over `path` when missing) deleted.
    static void Empty(const char* name, const std::string& path) {
        Ptr<ResourceConcreteLocation> location =
            ResourceConcreteLocation_Directory::Create(Symbol(name), String(path.c_str()), true);
        if (location == nullptr)
            return;
        static_cast<ResourceConcreteLocation_Directory*>(location.Get())->Rescan();
        Set<Symbol> names;
        location->GetResourceNames(&names, nullptr);
        for (const Symbol& file : names)
            location->DeleteResource(file);
    }
    // Reads the folders again after another process changed them.
    static void Rescan(const std::string& fileSystem) {
        for (const std::string& name : {std::string("<SyncFs>/Meta/"), std::string("<SyncFs>/Temp/"),
                                        "<SyncFs>/" + fileSystem + "/"}) {
            Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(name.c_str()));
            if (location != nullptr)
                static_cast<ResourceConcreteLocation_Directory*>(location.Get())->Rescan();
        }
    }

    // Calls `pump` until `done` holds (ten seconds at most); false when it never did.
    static bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump = nullptr) {
        for (int i = 0; i < 60000; ++i) {
            if (pump)
                pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The bytes of resource `name` in `location`; "<none>" when it does not open.
    static std::string Read(const Ptr<ResourceConcreteLocation>& location, const std::string& name) {
        if (location == nullptr)
            return "<none>";
        Ptr<DataStream> stream = location->OpenStream(Symbol(name.c_str()), ResourceConcreteLocation::eStreamMode_Read, 0);
        if (stream == nullptr)
            return "<none>";
        std::string bytes(stream->GetSize(), '\0');
        DataStreamOp op;
        op.mpBuffer = bytes.data();
        op.mSize = bytes.size();
        if (!bytes.empty() && !stream->Read(op))
            return "<unread>";
        return bytes;
    }
    static bool Write(const Ptr<ResourceConcreteLocation>& location, const std::string& name, const std::string& bytes) {
        Ptr<DataStream> stream = location->Create(String(name.c_str()), ResourceConcreteLocation::eStreamMode_Write);
        if (stream == nullptr)
            return false;
        DataStreamOp op;
        op.mpBuffer = const_cast<char*>(bytes.data());
        op.mSize = bytes.size();
        return bytes.empty() || stream->Write(op);
    }
    // The sorted names of the resources of `location`.
    static std::string Names(const Ptr<ResourceConcreteLocation>& location) {
        Set<String> names;
        if (location != nullptr)
            location->GetResourceNameStrings(&names, nullptr);
        std::string text;
        for (const String& name : names)
            text += (text.empty() ? "" : ",") + std::string(name.c_str());
        return text;
    }

    LoopbackHttpServer mServer;
    LoopbackSyncFs mSync{mServer, "/1/syncfs/"};
};
