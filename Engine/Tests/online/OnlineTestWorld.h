#pragma once
// What the online tests run against: a loopback HTTP server with the "bulkresource" fake at
// the address the preferences give the web services, the "HTTP" thread pool, the HTTP client,
// "<Temp>/" over a fresh folder and the network resource manager. Header-only: the online
// and script-binding runners both use it.
//
//     OnlineTestWorld world;
//     world.Start();                          // in SetUp, after the handle object cache exists
//     ...
//     world.Stop();                           // in TearDown
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/GameEngine.h"
#include "core/threads/ThreadPool.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/http/Http_Curl.h"
#include "online/webapi/NetworkAPI.h"
#include "online/webapi/NetworkResourceManager.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/propertyset/PropertySet.h"
#include "support/loopback/LoopbackBulkResource.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/host/TempFolder.h"

class OnlineTestWorld {
public:
    void Start() {
        ASSERT_TRUE(mFolder.IsValid());
        ASSERT_TRUE(mServer.IsRunning());
        ASSERT_NE(HandleObjectCache::Get(), nullptr);
        const Symbol name("prefs.prop");
        auto* prefs = new PropertySet();
        prefs->SetKeyValue(Symbol("Kelvane API URL"), String(mServer.Url("").c_str()));
        *GameEngine::GetPreferences() = Handle<PropertySet>(
            HandleObjectCache::Get()->GetTable().AddGeneratedObject(prefs, GetTypeDescription<PropertySet>(), true, &name));
        NetworkAPI::ClearHeaders();
        mpTemp = new ResourceConcreteLocation_Directory(Symbol("<Temp>/"), String(mFolder.GetPath().c_str()));
        ASSERT_TRUE(ThreadPool::Initialize());
        HttpClient::Create();
        NetworkResourceManager::Initialize();
    }
    // The engine's shutdown order: the HTTP client waits for every request, then the manager.
    void Stop() {
        HttpClient::Destroy();
        NetworkResourceManager::Shutdown();
        ThreadPool::Shutdown();
        NetworkAPI::ClearHeaders();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        mpTemp = nullptr;
    }

    // Calls `pump` until `done` holds (a few seconds at most); false when it never did.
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

    std::string Url(const std::string& path) const { return mServer.Url(path); }
    bool TempFileExists(const std::string& name) const { return std::filesystem::exists(mFolder.File(name)); }
    size_t TempFileCount() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(mFolder.GetPath()),
                                                 std::filesystem::directory_iterator()));
    }
    void RescanTemp() { static_cast<ResourceConcreteLocation_Directory*>(mpTemp.Get())->Rescan(); }

    TempFolder mFolder{"online"};
    LoopbackHttpServer mServer;
    LoopbackBulkResource mBulk{mServer, "/1/bulkresource/"};
    Ptr<ResourceConcreteLocation> mpTemp;
};
