#include "online/OnlineEngineSteps.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "online/KVFacebook.h"
#include "online/KVGMail.h"
#include "online/cloudsync/CloudSyncTypes.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/eventlog/EventLogFileManager.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "online/http/Http_Curl.h"
#include "online/kelnet/KelNetCore.h"
#include "online/shared/SharedContainers.h"
#include "online/syncfs/SyncFsManager.h"
#include "online/webapi/CredentialContainers.h"
#include "online/webapi/NetworkCredentials.h"
#include "online/webapi/NetworkResourceManager.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "script/runtime/ScriptManager.h"

namespace {

void ReleaseMail() {
    if (KVGMail* mail = KVGMail::Get())
        mail->Release();
}

void RegisterOnlineContainers() {
    SharedContainers_Register();
    CredentialContainers_Register();
    CloudSyncTypes_Register();
}

void TakeSessionBootTime() {
    (void)SessionEventLog::GetBootTime();
}

// Sign-in replies take effect on the main thread, once per frame.
void UpdateCredentials() {
    if (NetworkCredentials* credentials = NetworkCredentials::Get())
        credentials->Update();
}

// Before the script runtime runs a queued script file (the boot script of each pass, a file
// queued by "LoadScript"), one upload pass of the session logs starts its transfers.
void UploadLogsBeforeQueuedScript() {
    EventLogUploader* uploader = EventLogUploader::Get();
    if (uploader != nullptr && !ScriptManager::GetQueuedScriptFile().empty())
        uploader->ProcessLogs(false);
}

// The file sync service: its storage once the user folder and the preferences exist, its
// request pump every frame, and at shutdown, once the HTTP client stopped every transfer, the
// end of its running request (a bounded wait).
void InitialiseFileSync() {
    SyncFs::Manager::Get().Initialise();
}

void UpdateFileSync() {
    SyncFs::Manager::Get().Update();
}

void ShutdownFileSync() {
    SyncFs::Manager::Get().Shutdown();
}

// Cloud sync: the manager (its folders, the file worker and the locations of its manifests)
// as soon as the user's location is set up (the later row finds it made) and before any
// script runs; finished transfers and session
// replies take effect on the main thread, once per frame. At shutdown, once the HTTP client
// stopped every transfer, the file worker goes, replies never applied are dropped and the
// locations are forgotten.
void StartUserLocationSync() {
    Ptr<ResourceConcreteLocation> userFiles;
    NetworkCloudSync::StartUserLocationSync(userFiles);
}

void UpdateCloudSync() {
    NetworkCloudSyncFileManager::Update();
    NetworkCloudSync::Update();
}

void UpdateEventLogFiles() {
    if (EventLogFileManager* manager = EventLogFileManager::Get())
        manager->Update();
}

}  // namespace

void OnlineEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("KVFacebook_Browser::Create", &KVFacebook_Browser::Create);
    GameEngine::GetShutdownSteps().Add("NoteCategory::ClearAll", &ReleaseMail);
    GameEngine::GetInitializeSteps().Add("Meta_RegisterAllTypes", &RegisterOnlineContainers);
    // The HTTP client: created before anything can send, destroyed once every transfer ended.
    GameEngine::GetInitializeSteps().Add("HttpClient::Initialize", &HttpClient::Create);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &HttpClient::Destroy);
    // The credentials go first once no reply can come: before the stores and the manager.
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &NetworkCredentials::Destroy);
    // The event-log file manager, the uploader and the store registry: created after the
    // asynchronous loader, then the run's session store is opened. At shutdown the stores are
    // saved and destroyed once the HTTP client stopped, before the file manager and uploader.
    GameEngine::GetInitializeSteps().Add("GameEngine::TakeEngineStartTime", &TakeSessionBootTime);
    GameEngine::GetInitializeSteps().Add("SessionEventLog::Create", &EventLogFileManager::Create);
    GameEngine::GetInitializeSteps().Add("SessionEventLog::Create", &EventLogUploader::Create);
    GameEngine::GetInitializeSteps().Add("SessionEventLog::Create", &EventLogStores::Create);
    GameEngine::GetInitializeSteps().Add("SessionEventLog::Create", &SessionEventLog::Start);
    GameEngine::GetFrameSteps().Add("EventLogFileList::Update", &UpdateEventLogFiles);
    GameEngine::GetFrameSteps().Add("SaveLoadManager::Update", &UploadLogsBeforeQueuedScript);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &EventLogStores::Destroy);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &EventLogFileManager::Destroy);
    // The network resource manager: created once the preferences and "<Temp>/" exist;
    // destroyed after the HTTP client, so that no reply reaches a destroyed manager.
    // The account credentials: created before the network resource manager, destroyed before it.
    GameEngine::GetInitializeSteps().Add("NetworkResourceManager::Create", &NetworkCredentials::Create);
    GameEngine::GetInitializeSteps().Add("NetworkResourceManager::Create", &NetworkResourceManager::Initialize);
    GameEngine::GetFrameSteps().Add("EventLogFileList::Update", &UpdateCredentials);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &NetworkResourceManager::Shutdown);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &EventLogUploader::Destroy);
    GameEngine::GetInitializeSteps().Add("NetworkResourceManager::Create", &InitialiseFileSync);
    GameEngine::GetFrameSteps().Add("EventLogFileList::Update", &UpdateFileSync);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &ShutdownFileSync);
    GameEngine::GetInitializeSteps().Add("GameEngine::CreateLocationsAndLoadProps", &StartUserLocationSync);
    GameEngine::GetInitializeSteps().Add("NetworkResourceManager::Create", &NetworkCloudSync::Create);
    GameEngine::GetFrameSteps().Add("CloudUserSpace::Update", &UpdateCloudSync);
    GameEngine::GetShutdownSteps().Add("HttpClient::Shutdown", &NetworkCloudSync::Destroy);
    // The audience-voting client: made after the preferences, updated each frame, destroyed
    // after the script runtime (its threads joined).
    GameEngine::GetInitializeSteps().Add("CKelNetCore::Create", &KelNetEngineCreate);
    GameEngine::GetFrameSteps().Add("CKelNetCore::Update", &KelNetEngineUpdate);
    GameEngine::GetShutdownSteps().Add("CKelNetCore::Destroy", &KelNetEngineDestroy);
}
