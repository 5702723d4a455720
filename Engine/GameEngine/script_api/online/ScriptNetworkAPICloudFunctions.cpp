// The cloud side of the web-service script functions: cloud locations of user data and of
// content registered and synchronised in the background, conflicts settled, local files
// measured, erased and mounted, and JSON documents uploaded. Completions reach the script as
// queued calls of the function it named; a content sync's progress reaches it through a
// script thread that reads the latest figures once per frame.
#include "script_api/online/ScriptNetworkAPICloudFunctions.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <lua.hpp>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/webapi/NetworkResourceManager.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "script/framer/ResourceFramer.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"
#include "script/sleep/ScriptSleepHandler.h"
#include "script_api/online/ScriptOnlineText.h"

namespace {

constexpr const char kScriptCloudErrorChannel[] = "ScriptError";

// Set by NetworkAPICloudCancelAll, cleared by every start of a sync; a transfer's progress
// check hands it to the file worker as its request to stop.
std::atomic<bool> gScriptCloudCancel{false};

// Records shared with the services, by number: a completion or progress report that comes
// after its record ended (or twice) finds nothing instead of freed memory.
template <typename Record>
class ScriptCloudRegistry {
public:
    void* Add(std::shared_ptr<Record> record) {
        std::lock_guard<std::mutex> guard(mLock);
        const uintptr_t id = ++mNext;
        mRecords[id] = std::move(record);
        return reinterpret_cast<void*>(id);
    }
    std::shared_ptr<Record> Find(void* key) {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mRecords.find(reinterpret_cast<uintptr_t>(key));
        return found != mRecords.end() ? found->second : nullptr;
    }
    std::shared_ptr<Record> Take(void* key) {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mRecords.find(reinterpret_cast<uintptr_t>(key));
        if (found == mRecords.end())
            return nullptr;
        std::shared_ptr<Record> record = std::move(found->second);
        mRecords.erase(found);
        return record;
    }

private:
    std::mutex mLock;
    uintptr_t mNext = 0;
    std::map<uintptr_t, std::shared_ptr<Record>> mRecords;
};

struct ScriptCloudCompletion {
    String mCallback;
};

// The figures of one content sync for its progress thread.
struct CloudSyncProgress {
    std::mutex mLock;
    String mFunction;
    uint64_t mDone = 0;
    uint64_t mTotal = 0;
    bool mbFinished = false;
};

ScriptCloudRegistry<ScriptCloudCompletion>& ScriptCloudCompletions() {
    static ScriptCloudRegistry<ScriptCloudCompletion> sRegistry;
    return sRegistry;
}
ScriptCloudRegistry<CloudSyncProgress>& ScriptCloudProgresses() {
    static ScriptCloudRegistry<CloudSyncProgress> sRegistry;
    return sRegistry;
}

bool ScriptCloudIsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Argument `index` as text; false (a script error reported) when missing or not a text.
bool ScriptCloudReadText(lua_State* L, int index, const char* function, const char* what, String& text) {
    if (lua_gettop(L) < index || !ScriptCloudIsText(L, index)) {
        ScriptManager::Report(kScriptCloudErrorChannel, "%s: argument %d must be %s\n", function, index, what);
        return false;
    }
    text = ScriptOnline_ArgText(L, index);
    return true;
}

// An optional function name at `index`: absent or nil gives the empty name; another value that
// is no text is reported and gives the empty name too, so the call still goes ahead (without
// that function).
bool ScriptCloudReadCallback(lua_State* L, int index, const char* function, String& text) {
    text.clear();
    if (lua_gettop(L) >= index && !lua_isnil(L, index))
        ScriptCloudReadText(L, index, function, "the name of a global function", text);
    return true;
}

bool ScriptCloudFlag(lua_State* L, int index) { return lua_gettop(L) >= index && lua_toboolean(L, index) != 0; }

// The completion of a sync or resolution: the named function with (local change, error text,
// error, conflict, session requested, locked out, false).
void ScriptCloudSyncDone(const String&, bool syncSession, bool lockedOut, bool, bool localFilesChanged, bool conflict,
                         bool error, const String& message, void* user) {
    std::shared_ptr<ScriptCloudCompletion> completion = ScriptCloudCompletions().Take(user);
    if (completion == nullptr || completion->mCallback.empty())
        return;
    auto* call = new QueuedScriptCall(completion->mCallback);
    const bool reserved = false;
    call->AddArgument(&localFilesChanged, GetTypeDescription<bool>());
    call->AddArgument(&message, GetTypeDescription<String>());
    call->AddArgument(&error, GetTypeDescription<bool>());
    call->AddArgument(&conflict, GetTypeDescription<bool>());
    call->AddArgument(&syncSession, GetTypeDescription<bool>());
    call->AddArgument(&lockedOut, GetTypeDescription<bool>());
    call->AddArgument(&reserved, GetTypeDescription<bool>());
    ScriptManager::QueueCall(call);
}

bool ScriptCloudSyncProgress(const String&, bool finished, uint64_t done, uint64_t total, void* user) {
    if (std::shared_ptr<CloudSyncProgress> progress = ScriptCloudProgresses().Find(user)) {
        std::lock_guard<std::mutex> guard(progress->mLock);
        progress->mDone = done;
        progress->mTotal = total;
        progress->mbFinished = progress->mbFinished || finished;
    }
    return gScriptCloudCancel.load();
}

// One step of the progress thread; true once the sync finished (its record then ended).
bool ScriptCloudProgressOnce(lua_State* L, void* key) {
    std::shared_ptr<CloudSyncProgress> progress = ScriptCloudProgresses().Find(key);
    if (progress == nullptr)
        return true;
    uint64_t done = 0;
    uint64_t total = 0;
    bool finished = false;
    String function;
    {
        std::lock_guard<std::mutex> guard(progress->mLock);
        done = progress->mDone;
        total = progress->mTotal;
        finished = progress->mbFinished;
        function = progress->mFunction;
    }
    int index = 0;
    if (total != 0 && ScriptManager::PushGlobalFunction(L, function, &index)) {
        lua_pushnumber(L, static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
        lua_pushnumber(L, static_cast<float>(done));
        lua_pushnumber(L, static_cast<float>(total));
        ScriptManager::StartThread(L, index, 0);
        lua_settop(L, 0);
    }
    if (finished)
        ScriptCloudProgresses().Take(key);
    return finished;
}

// The progress thread, one step per frame: the named function gets (fraction, done, total)
// while a total is known; the thread ends (and its record with it) once the sync finished.
// No object with a destructor may live across the yield, which does not return.
int ScriptCloudProgressStep(lua_State* L) {
    lua_settop(L, 0);
    if (ScriptCloudProgressOnce(L, lua_touserdata(L, lua_upvalueindex(1))))
        return 0;
    // The thread update resumes a plain yield once per frame.
    return lua_yieldk(L, 0, 0, &ScriptCloudProgressStep);
}

// Starts the progress thread of a content sync; the record's key for the service.
void* ScriptCloudStartProgress(lua_State* L, const String& function) {
    auto progress = std::make_shared<CloudSyncProgress>();
    progress->mFunction = function;
    void* key = ScriptCloudProgresses().Add(progress);
    lua_pushlightuserdata(L, key);
    lua_pushcclosure(L, &ScriptCloudProgressStep, 1);
    ScriptManager::StartThread(L, lua_gettop(L), 0);
    lua_settop(L, 0);
    return key;
}

void ScriptCloudEndProgress(void* key) {
    if (std::shared_ptr<CloudSyncProgress> progress = ScriptCloudProgresses().Find(key)) {
        std::lock_guard<std::mutex> guard(progress->mLock);
        progress->mbFinished = true;
    }
}

// Starts the sync of a registered location with the script's completion function.
bool ScriptCloudStartSync(const String& location, bool startSession, const String& callback, void* progressKey) {
    gScriptCloudCancel.store(false);
    auto completion = std::make_shared<ScriptCloudCompletion>();
    completion->mCallback = callback;
    void* key = ScriptCloudCompletions().Add(completion);
    const bool started = NetworkCloudSync::StartSync(location, startSession, true, &ScriptCloudSyncDone, key,
                                                     progressKey != nullptr ? &ScriptCloudSyncProgress : nullptr,
                                                     progressKey);
    if (!started)
        ScriptCloudCompletions().Take(key);
    return started;
}

}  // namespace

// NetworkAPICloudSyncUserData(location, names [, callback [, kind flag [, session flag]]]) -> started
int ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncUserData(lua_State* L) {
    const char* function = "NetworkAPICloudSyncUserData";
    String location;
    String callback;
    bool ok = ScriptCloudReadText(L, 1, function, "a location name", location);
    if (ok && !lua_istable(L, 2)) {
        ScriptManager::Report(kScriptCloudErrorChannel, "%s: argument 2 must be a table of file names\n", function);
        ok = false;
    }
    ok = ok && ScriptCloudReadCallback(L, 3, function, callback);
    const bool kind = ScriptCloudFlag(L, 4);
    const bool startSession = ScriptCloudFlag(L, 5);
    Set<String> names;
    if (ok) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            names.insert(ScriptOnline_ArgText(L, -1));
            lua_pop(L, 1);
        }
        names.erase(String());
    }
    lua_settop(L, 0);
    const int32_t type = kind ? eCloudLocationType_UserDataSync : eCloudLocationType_UserDataStore;
    bool started = false;
    if (ok && NetworkCloudSync::Exists() && NetworkCloudSync::AddLocation(location, type, names))
        started = ScriptCloudStartSync(location, startSession, callback, nullptr);
    lua_pushboolean(L, started ? 1 : 0);
    return 1;
}

// NetworkAPICloudSyncContent(location, kind flag, callback [, progress function]) -> started
int ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncContent(lua_State* L) {
    const char* function = "NetworkAPICloudSyncContent";
    String location;
    String callback;
    String progressFunction;
    bool ok = ScriptCloudReadText(L, 1, function, "a location name", location) &&
              ScriptCloudReadCallback(L, 3, function, callback) &&
              ScriptCloudReadCallback(L, 4, function, progressFunction);
    const bool kind = ScriptCloudFlag(L, 2);
    lua_settop(L, 0);
    bool started = false;
    if (ok && NetworkCloudSync::Exists()) {
        void* progressKey = progressFunction.empty() ? nullptr : ScriptCloudStartProgress(L, progressFunction);
        const int32_t type = kind ? eCloudLocationType_ContentPatch : eCloudLocationType_ContentDlc;
        if (NetworkCloudSync::AddLocation(location, type, Set<String>()))
            started = ScriptCloudStartSync(location, false, callback, progressKey);
        if (!started && progressKey != nullptr)
            ScriptCloudEndProgress(progressKey);
    }
    lua_settop(L, 0);
    lua_pushboolean(L, started ? 1 : 0);
    return 1;
}

// NetworkAPICloudSyncResolveLocationConflict(location, keep local, callback) -> settled
int ScriptNetworkAPICloudFunctions::NetworkAPICloudSyncResolveLocationConflict(lua_State* L) {
    const char* function = "NetworkAPICloudSyncResolveLocationConflict";
    String location;
    String callback;
    const bool ok = ScriptCloudReadText(L, 1, function, "a location name", location) &&
                    ScriptCloudReadCallback(L, 3, function, callback);
    const bool keepLocal = ScriptCloudFlag(L, 2);
    lua_settop(L, 0);
    bool settled = false;
    if (ok && NetworkCloudSync::Exists()) {
        auto completion = std::make_shared<ScriptCloudCompletion>();
        completion->mCallback = callback;
        void* key = ScriptCloudCompletions().Add(completion);
        settled = NetworkCloudSync::ResolveLocationConflict(location, keepLocal, &ScriptCloudSyncDone, key);
        if (!settled)
            ScriptCloudCompletions().Take(key);
    }
    lua_pushboolean(L, settled ? 1 : 0);
    return 1;
}

// NetworkAPICloudGetPatchPath() -> the "Net/" folder, or nil
int ScriptNetworkAPICloudFunctions::NetworkAPICloudGetPatchPath(lua_State* L) {
    lua_settop(L, 0);
    const String path = NetworkCloudSync::Exists() ? NetworkCloudSync::GetPatchPath() : String();
    if (path.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, path.c_str(), path.size());
    return 1;
}

// NetworkAPICloudCancelAll(): running transfers stop at their next progress check.
int ScriptNetworkAPICloudFunctions::NetworkAPICloudCancelAll(lua_State* L) {
    lua_settop(L, 0);
    gScriptCloudCancel.store(true);
    return 0;
}

// NetworkAPICloudCheckLocalSize(location) -> bytes
int ScriptNetworkAPICloudFunctions::NetworkAPICloudCheckLocalSize(lua_State* L) {
    String location;
    const bool ok = ScriptCloudReadText(L, 1, "NetworkAPICloudCheckLocalSize", "a location name", location);
    lua_settop(L, 0);
    const uint64_t size = ok && NetworkCloudSync::Exists() ? NetworkCloudSync::GetLocalSize(location) : 0;
    lua_pushnumber(L, static_cast<float>(size));
    return 1;
}

// NetworkCloudErase(location)
int ScriptNetworkAPICloudFunctions::NetworkCloudErase(lua_State* L) {
    String location;
    const bool ok = ScriptCloudReadText(L, 1, "NetworkCloudErase", "a location name", location);
    lua_settop(L, 0);
    if (ok && NetworkCloudSync::Exists())
        NetworkCloudSync::EraseLocation(location);
    return 0;
}

namespace {

// The framer processes its folders (the mounted ones among them): resource descriptions in
// the mounted files take effect and their files load by name; master sound banks they bring
// are loaded by the assembly itself.
void ScriptCloudAfterMount() {
    if (ResourceFramer* framer = ResourceFramer::Get())
        framer->AssembleResources();
}

}  // namespace

// NetworkAPICloudMountContent(location)
int ScriptNetworkAPICloudFunctions::NetworkAPICloudMountContent(lua_State* L) {
    String location;
    const bool ok = ScriptCloudReadText(L, 1, "NetworkAPICloudMountContent", "a location name", location);
    lua_settop(L, 0);
    if (ok && NetworkCloudSync::Exists())
        NetworkCloudSync::MountLocation(location);
    if (ok)
        ScriptCloudAfterMount();
    return 0;
}

// NetworkAPICloudMountAllContent()
int ScriptNetworkAPICloudFunctions::NetworkAPICloudMountAllContent(lua_State* L) {
    lua_settop(L, 0);
    if (NetworkCloudSync::Exists())
        NetworkCloudSync::MountAllLocations();
    ScriptCloudAfterMount();
    return 0;
}

namespace {

// The wait of a script thread on one document upload.
struct ScriptCloudUpload {
    std::atomic<bool> mbDone{false};
    std::mutex mLock;
    String mError;
};

ScriptCloudRegistry<ScriptCloudUpload>& ScriptCloudUploads() {
    static ScriptCloudRegistry<ScriptCloudUpload> sRegistry;
    return sRegistry;
}

void ScriptCloudUploadDone(NetworkResourceInfo*, const String& status, void* user) {
    if (std::shared_ptr<ScriptCloudUpload> upload = ScriptCloudUploads().Take(user)) {
        {
            std::lock_guard<std::mutex> guard(upload->mLock);
            upload->mError = status;
        }
        upload->mbDone.store(true, std::memory_order_release);
    }
}

class ScriptCloudUploadHandler : public ScriptSleepHandler {
public:
    explicit ScriptCloudUploadHandler(std::shared_ptr<ScriptCloudUpload> upload) : mUpload(std::move(upload)) {}
    void Poll() override { mbFinished = mUpload->mbDone.load(std::memory_order_acquire); }
    // The upload's report then finds only the shared record.
    void Abandon() override { mbFinished = true; }
    // (true, nil) or (false, the error text).
    void PushResults(lua_State* L) override {
        String error;
        {
            std::lock_guard<std::mutex> guard(mUpload->mLock);
            error = mUpload->mError;
        }
        lua_pushboolean(L, error.empty() ? 1 : 0);
        if (error.empty())
            lua_pushnil(L);
        else
            lua_pushlstring(L, error.c_str(), error.size());
    }

private:
    std::shared_ptr<ScriptCloudUpload> mUpload;
};

// The upload of NetworkResourceUploadJSON; with a wait, the handler the thread sleeps on
// (null when the call returns at once with `results` values pushed).
ScriptSleepHandler* ScriptCloudUploadJson(lua_State* L, int& results) {
    results = 0;
    const char* function = "NetworkResourceUploadJSON";
    String name;
    String text;
    const bool ok = ScriptCloudReadText(L, 1, function, "a document name", name) &&
                    ScriptCloudReadText(L, 2, function, "a JSON text", text);
    const bool wait = ScriptCloudFlag(L, 3);
    lua_settop(L, 0);
    NetworkResourceManager* manager = NetworkResourceManager::Get();
    if (!ok || text.empty() || manager == nullptr)
        return nullptr;
    Ptr<DataStream> stream = DataStreamMemory::CreateNamed(Symbol(name));
    DataStreamOp op;
    op.mpBuffer = const_cast<char*>(text.c_str());
    op.mSize = text.size();
    if (stream == nullptr || !stream->Write(op))
        return nullptr;
    if (!wait || ScriptManager::GetCurrentThread(L) == nullptr) {
        // Without a thread to wait in, the document goes with the next batch like the plain form.
        manager->UploadJSON(stream, name, true, nullptr, nullptr);
        return nullptr;
    }
    auto upload = std::make_shared<ScriptCloudUpload>();
    void* key = ScriptCloudUploads().Add(upload);
    if (!manager->UploadJSON(stream, name, false, &ScriptCloudUploadDone, key)) {
        ScriptCloudUploads().Take(key);
        lua_pushboolean(L, 0);
        lua_pushstring(L, "not uploaded");
        results = 2;
        return nullptr;
    }
    return new ScriptCloudUploadHandler(upload);
}

}  // namespace

// NetworkResourceUploadJSON(name, text [, wait]) -> with wait: true, nil or false, the error.
// The work is in a function of its own: nothing with a destructor lives across the yield.
int ScriptNetworkAPICloudFunctions::NetworkResourceUploadJSON(lua_State* L) {
    int results = 0;
    ScriptSleepHandler* handler = ScriptCloudUploadJson(L, results);
    if (handler == nullptr)
        return results;
    ScriptManager::SleepOnHandler(L, handler);
    return lua_yield(L, 0);
}

