#pragma once
// The HTTP client: blocking HTTP and HTTPS transfers through libcurl on the calling thread.
// Three forms: FetchString (a request with a text body and a text reply), RequestFile (a
// download into a resource, resumed from its ".part" file, with the MD5 of the whole file)
// and PushFile (an upload of a resource, with the MD5 of what was sent). Every transfer is
// one event of the event log, and its outcome and figures land in an HttpResponse.
//
// One client exists per process, between HttpClient::Create and HttpClient::Destroy. Other
// code calls the guarded entry points (HttpFetchString, HttpRequestFile, HttpPushFile),
// which refuse at once without a client or once shutdown began. Destroy sets the
// shutting-down flag, which every running transfer sees within a second and aborts on (one
// console line each), and waits a few seconds at most for them.
//
// A libcurl easy handle performs one transfer only: libcurl 7.88 keeps a pointer to the last
// header of the handle's previous reply, frees that header when the next transfer starts and
// reads it again when the new reply's first header line is a continuation (" :"), which a
// peer can send. FetchString keeps its connections instead in a connection cache the client
// shares between its handles, so consecutive requests still reuse them.
//
// Safety: TLS peer and host verification is always on (the system store plus the CA file
// of HttpClientSettings); only http and https are spoken, for requests and redirects; a
// reply body larger than the setting's cap fails the transfer.
#include <atomic>
#include <cstdint>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"

class ResourceConcreteLocation;

enum HttpMethod : int32_t {
    eHttpMethod_NONE = 0,
    eHttpMethod_GET = 1,
    eHttpMethod_POST = 2,
    eHttpMethod_PUT = 3,
    eHttpMethod_DELETE = 4,
};

// The outcome of one transfer; owned by the caller. The numeric fields are -1 until a
// transfer completes without a libcurl error.
struct HttpResponse {
    String mBody;
    String mError;  // empty on success
    int32_t mProxyConnectCode = -1;
    int32_t mStatusCode = -1;
    int32_t mNameLookupMs = -1;
    int32_t mConnectMs = -1;
    int32_t mAppConnectMs = -1;
    int32_t mPreTransferMs = -1;
    int32_t mStartTransferMs = -1;
    int32_t mTotalMs = -1;
    int32_t mRedirectMs = -1;
    int32_t mPayloadBytes = -1;
    int32_t mPayloadBytesPerSecond = -1;
    Map<String, String> mHeaders;  // received headers of the final reply
};

// (user, bytes received so far, bytes expected) -> true aborts the transfer.
using HttpProgressFn = bool (*)(void* user, uint64_t done, uint64_t total);

struct HttpClientSettings {
    // PEM file of certificate authorities trusted besides the system store; empty for none.
    String mCaFile;
    // Largest reply body FetchString and PushFile keep in memory.
    uint64_t mMaxReplyBytes = 64u << 20;
    // Total time-out of a FetchString given none (0 or less), seconds: no request is unbounded.
    int32_t mDefaultTimeout = 30;
    // How long Destroy waits for the requests in flight before it abandons them, milliseconds.
    int32_t mQuitWaitMs = 5000;
    // Connect time-out of file transfers, seconds.
    int32_t mFileConnectTimeout = 5;
    // File transfers abort when slower than this many bytes per second for that many seconds.
    int32_t mLowSpeedLimit = 5;
    int32_t mLowSpeedTime = 10;
};

class HttpClient {
public:
    // Creates the process's client unless it exists and clears the shutting-down flag.
    static void Create();
    // Sets the shutting-down flag (running transfers abort on it), waits until no transfer runs
    // and no bracketed request is in flight, then destroys the client. Past the settings' quit
    // wait it says how many requests it abandons and leaves the client to them.
    static void Destroy();
    static HttpClient* Get();
    static bool IsShuttingDown();

    // Settings of the transfers started after the call.
    static void SetSettings(const HttpClientSettings& settings);
    static HttpClientSettings GetSettings();

    bool FetchString(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                     const Map<String, String>& headers, HttpResponse& response);
    bool RequestFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& name,
                     int32_t expectedSize, const Map<String, String>& headers, HttpResponse& response,
                     HttpProgressFn progress, void* user);
    bool PushFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& name,
                  int32_t size, const Map<String, String>& headers, HttpResponse& response, HttpProgressFn progress,
                  void* user);

    // The handles of the running transfers: each a new one, cleaned up when released (see
    // the top of this file). With `sharedConnections` it keeps its connections in the
    // client's connection cache, else in its own, closed with it.
    void* AcquireHandle(bool sharedConnections);
    void ReleaseHandle(void* handle);
    int32_t GetHandleCount();

    // The connect time-out of a FetchString with `timeoutSeconds`: none for none, else half of
    // it and at least a second.
    static int32_t GetConnectTimeout(int32_t timeoutSeconds);
    // The total time-out a FetchString given `timeoutSeconds` runs with: that, or the settings'
    // default when it is 0 or less.
    static int32_t GetEffectiveTimeout(int32_t timeoutSeconds);

    enum Direction : int32_t { eDirection_Download = 0, eDirection_Upload = 1 };
    static void FillStatistics(HttpResponse& response, Direction direction, void* handle);
    static void LogStatistics(const HttpResponse& response);

private:
    HttpClient();
    ~HttpClient();

    // The connection cache of FetchString's handles, made with the first of them.
    void* GetConnectionShare();

    CriticalSection mLock{4000};
    Map<void*, bool> mHandles;  // handle of a running transfer -> true
    void* mpShare = nullptr;
};

// Brackets of requests that shutdown waits for (script requests, see the request jobs).
void HttpPendingRequestBegin();
void HttpPendingRequestEnd();

// The guarded entry points: false at once, response untouched, without a client or while
// shutting down.
bool HttpFetchString(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                     Map<String, String>& headers, HttpResponse& response);
bool HttpRequestFile(const String& url, Ptr<ResourceConcreteLocation> location, const String& name,
                     int32_t expectedSize, Map<String, String>& headers, HttpResponse& response,
                     HttpProgressFn progress, void* user);
bool HttpPushFile(const String& url, Ptr<ResourceConcreteLocation> location, const String& name, int32_t size,
                  Map<String, String>& headers, HttpResponse& response, HttpProgressFn progress, void* user);

// "Content-Type" and "Accept" become "application/json" where the map has none.
void HttpSetJsonDefaults(Map<String, String>& headers);
// The received "ETag" without its enclosing double quotes; empty when missing or unquoted.
String HttpGetETag(const HttpResponse& response);
void HttpSetHeader(Map<String, String>& headers, const String& name, const String& value);
void HttpClearHeaders(Map<String, String>& headers);
// The value of the received header `name` (compared without case); empty when absent.
String HttpFindHeader(const Map<String, String>& headers, const char* name);
// Whether two URLs have the same scheme, host and port (default ports made explicit);
// false when either does not parse.
bool HttpSameOrigin(const String& first, const String& second);
// Whether a secret may travel to `url`: https, or plain http to this machine (127.0.0.1,
// localhost, ::1), where the tests and the demo's services listen. False when it does not parse.
bool HttpIsPrivateChannel(const String& url);
