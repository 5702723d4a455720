#pragma once
// Addresses and identification headers of the maker's web services. A service address is
// the configured API base, "/", the service's interface version, "/", its name and "/";
// signed requests carry the "X-KVG-" headers of one shared set per process, into which the
// account login puts the token and the customer cohort.
//
// The "X-KVG-" headers identify the player: they go only to requests whose scheme, host and
// port equal those of the configured API base, since scripts and replies choose URLs too.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"

class PropertySet;
struct HttpResponse;

enum NetworkAPIService : int32_t {
    eNetworkAPIService_Auth = 0,
    eNetworkAPIService_BulkResource = 1,
    eNetworkAPIService_Tool = 2,
    eNetworkAPIService_CloudSync = 3,
    eNetworkAPIService_SynchFS = 4,
};

// The shared header set: name -> value under its own lock, filled by the first signed request.
class NetworkAPIHeaderSet {
public:
    static NetworkAPIHeaderSet& Get();

    // Fills what is missing (game, platform, version, request time; the machine entries
    // while no token is held) from `preferences` (may be null), then copies every entry the
    // request lacks into `headers`.
    void AddTo(Map<String, String>& headers, PropertySet* preferences);
    // A non-empty value is stored under `name`, an empty one removes the entry.
    void SetOrRemove(const char* name, const String& value);
    bool Has(const char* name);
    void Clear();
    Map<String, String> GetEntries();

private:
    void FillMissing(PropertySet* preferences);

    CriticalSection mLock{4000};
    Map<String, String> mEntries;
    // The machine identity is asked of the platform once per process.
    bool mbMachineRead = false;
    String mMachineId;
    String mMachineUser;
};

namespace NetworkAPI {

// The built-in API base, used when the preferences have no "Kelvane API URL".
extern const char* const kDefaultApiUrl;

// The service's address (base, "/", version, "/", name, "/") into `result`, from the engine's
// preferences.
void BuildServiceUrl(NetworkAPIService service, String& result);
// The same from `preferences` (null: the built-in base and version 1).
void BuildServiceUrlFrom(PropertySet* preferences, NetworkAPIService service, String& result);
// The configured API base (no trailing slash).
String GetApiBaseUrl(PropertySet* preferences);
String GetServiceName(NetworkAPIService service);
// Adds the shared "X-KVG-" headers the request lacks, when `url` is on the API base's origin
// (scheme, host and port); a request to any other origin gets none. Headers the caller set
// are never replaced.
void AddRequestHeaders(Map<String, String>& headers, const String& url);
void AddRequestHeadersFrom(PropertySet* preferences, Map<String, String>& headers, const String& url);
void SetToken(const String& token);
bool HasToken();
void SetCustomerCohort(const String& cohort);
void ClearHeaders();
String GetApplicationVersion();
// The received "X-KVG-itemKey"; empty when absent.
String GetItemKey(const Map<String, String>& headers);

}  // namespace NetworkAPI
