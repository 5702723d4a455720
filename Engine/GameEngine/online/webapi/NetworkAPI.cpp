/*
 * Builds web service addresses and supplies the identification headers for requests to them.
 * Addresses come from the preferences, with a built-in base and version 1 as fallbacks. The
 * headers live in one process-wide set guarded by its own lock; generated entries are filled in
 * when a request is signed, while the token and cohort are put there by setters.
 * AddRequestHeadersFrom decides by URL whether a request gets the set at all, and only then calls
 * AddTo, which fills the gaps and copies.
 */
#include "online/webapi/NetworkAPI.h"

#include <ctime>

#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/http/Http_Curl.h"
#include "resource/propertyset/PropertySet.h"

namespace {

constexpr const char* kNetworkApiVersion = "1.0.0.2";
// Indexed by NetworkAPIService, so the order must follow the enum: value 3 gives "cloudsync".
constexpr const char* kNetworkApiServiceNames[] = {"auth", "bulkresource", "tool", "cloudsync", "synchfs"};

// Only A-Z change; bytes of 128 and above stay as they are.
String NetworkApiLowerAscii(String text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Returns a copy; a null set and an absent key both give an empty string, which callers treat as
// not configured.
String NetworkApiPreferenceString(PropertySet* preferences, const char* key) {
    if (preferences == nullptr)
        return String();
    String* value = preferences->GetKeyValue<String>(Symbol(key));
    return value != nullptr ? *value : String();
}

}  // namespace

const char* const NetworkAPI::kDefaultApiUrl = "https://api.kelvane.invalid";

NetworkAPIHeaderSet& NetworkAPIHeaderSet::Get() {
    static NetworkAPIHeaderSet sSet;
    return sSet;
}

// Touches mEntries without locking, so the caller must hold mLock, as AddTo does.
void NetworkAPIHeaderSet::FillMissing(PropertySet* preferences) {
    // Never overwrites, so an entry put in by SetOrRemove wins over a generated one.
    auto enter = [this](const char* name, const String& value) {
        if (mEntries.find(name) == mEntries.end())
            mEntries[name] = value;
    };
    if (mEntries.find("X-KVG-game") == mEntries.end())
        enter("X-KVG-game", NetworkApiLowerAscii(NetworkApiPreferenceString(preferences, "Project Name")));
    if (mEntries.find("X-KVG-platform") == mEntries.end()) {
        String platform;
        // Without a platform object the name of the PC platform type is used.
        if (KVPlatform* kvPlatform = KVPlatform::Get())
            kvPlatform->GetPlatformName(platform);
        else
            platform = KVPlatform::GetPlatformTypeName(KVPlatform::kPlatformType_PC);
        enter("X-KVG-platform", NetworkApiLowerAscii(platform));
    }
    enter("X-KVG-applicationVersion", String(kNetworkApiVersion));
    // One request time per process: every signed request carries the first one.
    if (mEntries.find("X-KVG-requestTime") == mEntries.end())
        enter("X-KVG-requestTime", String(static_cast<int64_t>(std::time(nullptr))));
    // With a token present, the machine entries below are not added.
    if (mEntries.find("X-KVG-token") != mEntries.end())
        return;
    // The flag records the attempt, not its success, so the platform is asked at most once. The
    // answers outlive Clear.
    if (!mbMachineRead) {
        mbMachineRead = true;
        if (KVPlatform* kvPlatform = KVPlatform::Get()) {
            kvPlatform->GetMachineID(mMachineId);
            kvPlatform->GetUserID(mMachineUser);
        }
    }
    if (!mMachineId.empty())
        enter("X-KVG-machineId", mMachineId);
    if (!mMachineUser.empty())
        enter("X-KVG-machineUser", mMachineUser);
}

// The lock is held over filling and copying, so one request sees a consistent set. Headers already
// in the request keep their values.
void NetworkAPIHeaderSet::AddTo(Map<String, String>& headers, PropertySet* preferences) {
    CriticalSectionGuard guard(mLock);
    FillMissing(preferences);
    for (const auto& [name, value] : mEntries) {
        if (headers.find(name) == headers.end())
            headers[name] = value;
    }
}

void NetworkAPIHeaderSet::SetOrRemove(const char* name, const String& value) {
    CriticalSectionGuard guard(mLock);
    if (value.empty())
        mEntries.erase(String(name));
    else
        mEntries[name] = value;
}

bool NetworkAPIHeaderSet::Has(const char* name) {
    CriticalSectionGuard guard(mLock);
    return mEntries.find(name) != mEntries.end();
}

// Drops the token and cohort as well as the generated entries. The next AddTo generates the latter
// again, with a new request time, while the machine identity is reused from its members.
void NetworkAPIHeaderSet::Clear() {
    CriticalSectionGuard guard(mLock);
    mEntries.clear();
}

// Returns a copy, so the caller can walk it without the lock.
Map<String, String> NetworkAPIHeaderSet::GetEntries() {
    CriticalSectionGuard guard(mLock);
    return mEntries;
}

namespace NetworkAPI {

String GetApiBaseUrl(PropertySet* preferences) {
    String configured = NetworkApiPreferenceString(preferences, "Kelvane API URL");
    return configured.empty() ? String(kDefaultApiUrl) : configured;
}

String GetServiceName(NetworkAPIService service) {
    // Values outside the table give "unknown" instead of indexing past its end.
    if (service < 0 || service >= static_cast<int32_t>(std::size(kNetworkApiServiceNames)))
        return String("unknown");
    return String(kNetworkApiServiceNames[service]);
}

// With base B and version 2 configured for the auth service, the result is "B/2/auth/".
void BuildServiceUrlFrom(PropertySet* preferences, NetworkAPIService service, String& result) {
    result.clear();
    result = GetApiBaseUrl(preferences);
    int version = 1;
    if (preferences != nullptr) {
        auto* versions = preferences->GetKeyValue<Map<String, int>>(Symbol("Kelvane Resource API Version"));
        if (versions != nullptr) {
            // Versions are keyed by service name; a service missing from the map keeps version 1.
            auto found = versions->find(GetServiceName(service));
            if (found != versions->end())
                version = found->second;
        }
    }
    result += "/";
    result += String(version);
    result += "/";
    result += GetServiceName(service);
    result += "/";
}

void BuildServiceUrl(NetworkAPIService service, String& result) {
    BuildServiceUrlFrom(GameEngine::GetPreferenceSet(), service, result);
}

// Both tests must pass: the URL shares the configured base's origin, and its channel is private.
// Otherwise `headers` is left unchanged and the request goes out unsigned, without an error.
void AddRequestHeadersFrom(PropertySet* preferences, Map<String, String>& headers, const String& url) {
    // The player's token goes only to the configured service, and never in the clear to
    // another machine (an http base in the preferences gets no "X-KVG-" header).
    if (!HttpSameOrigin(url, GetApiBaseUrl(preferences)) || !HttpIsPrivateChannel(url))
        return;
    NetworkAPIHeaderSet::Get().AddTo(headers, preferences);
}

void AddRequestHeaders(Map<String, String>& headers, const String& url) {
    AddRequestHeadersFrom(GameEngine::GetPreferenceSet(), headers, url);
}

// An empty token removes the entry, after which FillMissing may add the machine entries again.
void SetToken(const String& token) {
    NetworkAPIHeaderSet::Get().SetOrRemove("X-KVG-token", token);
}

bool HasToken() {
    return NetworkAPIHeaderSet::Get().Has("X-KVG-token");
}

void SetCustomerCohort(const String& cohort) {
    NetworkAPIHeaderSet::Get().SetOrRemove("X-KVG-customercohort", cohort);
}

void ClearHeaders() {
    NetworkAPIHeaderSet::Get().Clear();
}

String GetApplicationVersion() {
    return String(kNetworkApiVersion);
}

String GetItemKey(const Map<String, String>& headers) {
    return HttpFindHeader(headers, "X-KVG-itemKey");
}

}  // namespace NetworkAPI
