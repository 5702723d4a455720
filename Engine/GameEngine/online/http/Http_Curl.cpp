#include "online/http/Http_Curl.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/console/ConsoleBase.h"
#include "core/digest/CryptoLibrary.h"
#include "core/digest/MD5.h"
#include "core/eventlog/EventLog.h"
#include "core/text/KeywordTables.h"
#include "online/http/CurlLibrary.h"
#include "online/http/HttpHeaderSink.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

namespace {

std::atomic<HttpClient*> sHttpClient{nullptr};
// A client Destroy left to the requests that outlived its wait: kept, never freed under them.
std::atomic<HttpClient*> sHttpAbandonedClient{nullptr};
std::atomic<bool> sbHttpShuttingDown{false};
// Requests bracketed by HttpPendingRequestBegin/End, and transfers inside an entry point.
std::atomic<int32_t> sHttpPendingRequests{0};
std::atomic<int32_t> sHttpRunningTransfers{0};
CriticalSection sHttpSettingsLock;
HttpClientSettings sHttpSettings;

constexpr uint32_t kHttpResumeBlockSize = 32768;
// The locks of the connection cache FetchString's handles share, one per kind of shared data.
CriticalSection sHttpShareLocks[CURL_LOCK_DATA_LAST];

// libcurl's functions where a handle exists already: the library is loaded by then.
const CurlLibrary& Curl() {
    return *CurlLibrary::Get();
}

// Holds a place among the running transfers while a client exists and shutdown has not
// begun: Destroy, which sets the flag before it waits, never frees the client under one.
class HttpTransferScope {
public:
    HttpTransferScope() {
        ++sHttpRunningTransfers;
        mpClient = sbHttpShuttingDown.load() ? nullptr : sHttpClient.load();
        if (mpClient == nullptr)
            --sHttpRunningTransfers;
    }
    ~HttpTransferScope() {
        if (mpClient != nullptr)
            --sHttpRunningTransfers;
    }
    HttpTransferScope(const HttpTransferScope&) = delete;
    HttpTransferScope& operator=(const HttpTransferScope&) = delete;
    HttpClient* GetClient() const { return mpClient; }

private:
    HttpClient* mpClient;
};

String HttpDigestText(MD5Context& context) {
    uint8_t digest[kMD5DigestSize];
    MD5Final(digest, context);
    return String::FromBytesAsHex(digest, kMD5DigestSize);
}

// A reply body kept in memory, up to a cap; the count and digest follow every block.
struct HttpMemorySink {
    uint64_t mCount = 0;
    uint64_t mCap = 0;
    MD5Context mDigest;
    String mText;

    explicit HttpMemorySink(uint64_t cap) : mCap(cap) { MD5Init(mDigest); }
    void Restart() {
        mCount = 0;
        mText.clear();
        MD5Init(mDigest);
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* sink = static_cast<HttpMemorySink*>(user);
        size_t bytes = size * count;
        if (sink->mCount + bytes > sink->mCap)
            return 0;  // too large: libcurl ends with a write error
        sink->mText.append(data, bytes);
        sink->mCount += bytes;
        MD5Update(sink->mDigest, reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(bytes));
        return bytes;
    }
};

struct HttpFileSink;
// Feeds the first `size` bytes of `stream` to `digest` in resume-sized blocks (and to the
// sink's preview when one is given); false when a read fails or comes back empty.
bool HttpDigestStream(DataStream& stream, uint64_t size, MD5Context& digest, HttpFileSink* previewSink);

// A download into the resource's ".part" file. A reply that is not 2xx never reaches the
// file; its first bytes go to the preview only.
struct HttpFileSink {
    ResourceConcreteLocation* mpLocation = nullptr;
    String mPartName;
    Ptr<DataStream> mpStream;
    uint64_t mPosition = 0;
    MD5Context mDigest;
    String* mpPreview = nullptr;
    CURL* mpHandle = nullptr;
    bool mbOpenFailed = false;
    bool mbStatusKnown = false;
    bool mbErrorReply = false;

    void Restart() {
        mpStream = nullptr;
        mPosition = 0;
        mpPreview->clear();
        MD5Init(mDigest);
    }
    void AddPreview(const char* data, size_t size) {
        size_t room = mpPreview->capacity() - mpPreview->size();
        mpPreview->append(data, std::min(room, size));
    }
    // Reads the ".part" file from the start, so that the transfer continues after it with a
    // digest that covers the whole file. Leaves the stream open at its end; on any failure
    // the sink starts over from byte 0.
    void Prime() {
        mpStream = mpLocation->OpenStream(Symbol(mPartName), ResourceConcreteLocation::eStreamMode_ReadWrite, 0);
        if (mpStream == nullptr)
            return Restart();
        uint64_t size = mpStream->GetSize();
        if (!HttpDigestStream(*mpStream, size, mDigest, this))
            return Restart();
        mPosition = size;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* sink = static_cast<HttpFileSink*>(user);
        size_t bytes = size * count;
        if (!sink->mbStatusKnown) {
            long status = 0;
            Curl().curl_easy_getinfo(sink->mpHandle, CURLINFO_RESPONSE_CODE, &status);
            sink->mbErrorReply = status / 100 != 2;
            sink->mbStatusKnown = true;
        }
        sink->AddPreview(data, bytes);
        if (sink->mbErrorReply)
            return bytes;
        if (sink->mpStream == nullptr && !sink->mbOpenFailed) {
            sink->mpStream = sink->mpLocation->Create(sink->mPartName, ResourceConcreteLocation::eStreamMode_Write);
            sink->mbOpenFailed = sink->mpStream == nullptr;
        }
        if (sink->mbOpenFailed)
            return 0;
        DataStreamOp op;
        op.mpBuffer = data;
        op.mSize = bytes;
        op.mOffset = sink->mPosition;
        sink->mpStream->Write(op);
        sink->mPosition += op.mDone;
        MD5Update(sink->mDigest, reinterpret_cast<const uint8_t*>(data), op.mDone);
        return op.mDone;
    }
};

bool HttpDigestStream(DataStream& stream, uint64_t size, MD5Context& digest, HttpFileSink* previewSink) {
    char block[kHttpResumeBlockSize];
    for (uint64_t position = 0; position < size;) {
        DataStreamOp op;
        op.mpBuffer = block;
        op.mSize = std::min<uint64_t>(kHttpResumeBlockSize, size - position);
        op.mOffset = position;
        if (!stream.Read(op) || op.mDone == 0)
            return false;
        MD5Update(digest, reinterpret_cast<const uint8_t*>(block), op.mDone);
        if (previewSink != nullptr)
            previewSink->AddPreview(block, op.mDone);
        position += op.mDone;
    }
    return true;
}

// An upload from a resource, opened on the first read.
struct HttpFileSource {
    ResourceConcreteLocation* mpLocation = nullptr;
    String mName;
    Ptr<DataStream> mpStream;
    uint64_t mPosition = 0;
    MD5Context mDigest;
    bool mbOpenFailed = false;

    static size_t Read(char* data, size_t size, size_t count, void* user) {
        auto* source = static_cast<HttpFileSource*>(user);
        if (source->mpStream == nullptr && !source->mbOpenFailed) {
            source->mpStream = source->mpLocation->OpenStream(Symbol(source->mName), ResourceConcreteLocation::eStreamMode_Read, 0);
            source->mbOpenFailed = source->mpStream == nullptr;
        }
        if (source->mbOpenFailed)
            return 0;
        DataStreamOp op;
        op.mpBuffer = data;
        op.mSize = std::min<size_t>(size * count, 1u << 30);
        op.mOffset = source->mPosition;
        if (!source->mpStream->Read(op))
            return 0;
        source->mPosition += op.mDone;
        MD5Update(source->mDigest, reinterpret_cast<const uint8_t*>(data), op.mDone);
        return op.mDone;
    }
};

struct HttpProgressAdapter {
    HttpProgressFn mFunction = nullptr;
    void* mpUser = nullptr;
    bool mbAbortOnShutdown = false;

    static int Callback(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
        auto* adapter = static_cast<HttpProgressAdapter*>(user);
        if (adapter->mbAbortOnShutdown && sbHttpShuttingDown.load())
            return 1;
        if (adapter->mFunction != nullptr &&
            adapter->mFunction(adapter->mpUser, static_cast<uint64_t>(downloadNow), static_cast<uint64_t>(downloadTotal)))
            return 1;
        return 0;
    }
};

// libssl's look-up of a TLS context's certificate store, from the libssl that libcurl brought
// in: the program links neither it nor libcrypto. Null when it cannot be found.
using HttpGetCertStore = X509_STORE* (*)(const SSL_CTX*);
HttpGetCertStore HttpSslGetCertStore() {
    static const HttpGetCertStore sFunction = [] {
        void* library = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<HttpGetCertStore>(dlsym(library, "SSL_CTX_get_cert_store"))
                                  : nullptr;
    }();
    return sFunction;
}

// Trusts the CA file of the settings besides the system store libcurl already loaded.
CURLcode HttpAddCaFile(CURL*, void* context, void* user) {
    const HttpGetCertStore getStore = HttpSslGetCertStore();
    const CryptoLibrary* crypto = CryptoLibrary::Get();
    if (getStore == nullptr || crypto == nullptr)
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = getStore(static_cast<SSL_CTX*>(context));
    return crypto->X509_STORE_load_file(store, static_cast<const String*>(user)->c_str()) == 1 ? CURLE_OK
                                                                                            : CURLE_SSL_CACERT_BADFILE;
}

bool HttpIsSafeHeaderText(const String& text) {
    return text.find_first_of("\r\n") == String::npos && text.find('\0') == String::npos;
}

constexpr int32_t kHttpMaxRedirects = 10;

bool HttpIsSignedHeader(const String& name) {
    return name.size() >= 6 && String(name, 0, 6).EqualsNoCase(String("X-KVG-"));
}

bool HttpHasSignedHeaders(const Map<String, String>& headers) {
    for (const auto& entry : headers) {
        if (HttpIsSignedHeader(entry.first))
            return true;
    }
    return false;
}

// The address a 3xx reply points to; empty for any other outcome.
String HttpRedirectTarget(CURL* handle, CURLcode code) {
    long status = 0;
    char* location = nullptr;
    if (code != CURLE_OK || Curl().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status / 100 != 3 ||
        Curl().curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
        return String();
    String target(location);
    // Only http and https, as for followed redirects.
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ? target : String();
}

// File transfers with the player's identification follow no redirect: a 3xx fails them.
void HttpKeepSignedHeadersHome(CURL* handle, const Map<String, String>& headers) {
    if (HttpHasSignedHeaders(headers))
        Curl().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
}

// One line per entry in key order; entries whose name or value could split a line are left
// out, and the "X-KVG-" entries unless `signed`.
curl_slist* HttpBuildHeaderLines(const Map<String, String>& headers, bool withSigned = true) {
    curl_slist* lines = nullptr;
    for (const auto& [name, value] : headers) {
        if (name.empty() || name.find(':') != String::npos || !HttpIsSafeHeaderText(name) || !HttpIsSafeHeaderText(value))
            continue;
        if (!withSigned && HttpIsSignedHeader(name))
            continue;
        String line = name;
        line += value.empty() ? ";" : ": ";  // "Name;" sends a header with an empty value
        line += value;
        lines = Curl().curl_slist_append(lines, line.c_str());
    }
    return lines;
}

// Options every transfer shares; `settings` and `headerSink` must outlive the transfer.
void HttpSetCommonOptions(CURL* handle, const String& url, HttpHeaderSink& headerSink, curl_slist* lines,
                          const HttpClientSettings& settings) {
    Curl().curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    Curl().curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpHeaderSink::CurlCallback);
    Curl().curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headerSink);
    Curl().curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.mCaFile.empty()) {
        Curl().curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &HttpAddCaFile);
        Curl().curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &settings.mCaFile);
    }
    Curl().curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    Curl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
}

void HttpSetFileOptions(CURL* handle, const HttpClientSettings& settings, HttpProgressAdapter& progress) {
    Curl().curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
    Curl().curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.mFileConnectTimeout));
    Curl().curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.mLowSpeedLimit));
    Curl().curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.mLowSpeedTime));
    Curl().curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &HttpProgressAdapter::Callback);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
}

void HttpLockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    sHttpShareLocks[data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE].Enter();
}

void HttpUnlockShare(CURL*, curl_lock_data data, void*) {
    sHttpShareLocks[data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE].Leave();
}

// "scheme://host:port/path" of `url` for the console: its query, fragment and any user name
// or password are left out, since they may carry a player's tokens.
String HttpAddressForConsole(const char* url) {
    const CurlLibrary* curl = CurlLibrary::Get();
    CURLU* parsed = curl != nullptr && url != nullptr ? curl->curl_url() : nullptr;
    if (parsed == nullptr)
        return String("an address");
    String address("an address");
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    if (curl->curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK)
        address = String(scheme) + "://" + String(host) + ":" + String(port) + String(path);
    curl->curl_free(scheme);
    curl->curl_free(host);
    curl->curl_free(port);
    curl->curl_free(path);
    curl->curl_url_cleanup(parsed);
    return address;
}

// `url` as the event log keeps it: without user name, password, query and fragment. Replies
// hand out addresses whose query is a signature (cloud file transfers), and the logs are
// stored and uploaded.
String HttpAddressForLog(const String& url) {
    const CurlLibrary* curl = CurlLibrary::Get();
    CURLU* parsed = curl != nullptr ? curl->curl_url() : nullptr;
    if (parsed == nullptr)
        return String("an address");
    String address("an address");
    char* text = nullptr;
    if (curl->curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                               CURLUPART_FRAGMENT})
            curl->curl_url_set(parsed, part, nullptr, 0);
        if (curl->curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK)
            address = String(text);
    }
    curl->curl_free(text);
    curl->curl_url_cleanup(parsed);
    return address;
}

// Runs the transfer; the whole seconds it took. A transfer that shutdown broke off says so.
CURLcode HttpPerform(CURL* handle, int64_t& elapsedSeconds) {
    auto start = std::chrono::steady_clock::now();
    CURLcode code = Curl().curl_easy_perform(handle);
    elapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    if (code == CURLE_ABORTED_BY_CALLBACK && sbHttpShuttingDown.load()) {
        char* url = nullptr;
        Curl().curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        ConsolePrintf("HTTP: quitting abandoned the request to %s after %lld s\n", HttpAddressForConsole(url).c_str(),
                      static_cast<long long>(elapsedSeconds));
    }
    return code;
}

bool HttpIs2xx(int32_t status) {
    return status / 100 == 2;
}

// Opens the transfer's event with what every transfer reports first; the caller adds its own
// item (the resource or the method), then HttpEndEvent the rest.
void HttpBeginEvent(const String& url) {
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddSymbolData("event category", Symbol("HTTP"), 0, eDataAppend);
    EventLog_AddSymbolData("Http URL", Symbol(HttpAddressForLog(url)), 10, eDataAppend);
}

void HttpEndEvent(HttpResponse& response, CURLcode code, HttpClient::Direction direction, CURL* handle,
                  int64_t elapsedSeconds) {
    EventLog_AddIntData("Http Elapsed Time", elapsedSeconds, 10, eDataAdd);
    if (code != CURLE_OK)
        EventLog_AddInt32Data("Http Curl Error", static_cast<int32_t>(code), 10, eDataAdd);
    else {
        HttpClient::FillStatistics(response, direction, handle);
        HttpClient::LogStatistics(response);
    }
    EventLog_EndEvent();
}

// Runs a file transfer and records its event, which names the resource under `item`.
CURLcode HttpPerformFileTransfer(CURL* handle, const String& url, const char* item, const String& name,
                                 HttpResponse& response, HttpClient::Direction direction) {
    int64_t elapsed = 0;
    CURLcode code = HttpPerform(handle, elapsed);
    HttpBeginEvent(url);
    EventLog_AddSymbolData(item, Symbol(name), 10, eDataAppend);
    HttpEndEvent(response, code, direction, handle, elapsed);
    return code;
}

int32_t HttpRoundedMs(CURL* handle, CURLINFO info) {
    curl_off_t microseconds = 0;
    if (Curl().curl_easy_getinfo(handle, info, &microseconds) != CURLE_OK)
        return -1;
    return static_cast<int32_t>((microseconds + 500) / 1000);
}

int32_t HttpInfoInt32(CURL* handle, CURLINFO info) {
    curl_off_t value = 0;
    if (Curl().curl_easy_getinfo(handle, info, &value) != CURLE_OK)
        return -1;
    return static_cast<int32_t>(std::min<curl_off_t>(value, INT32_MAX));
}

int32_t HttpInfoLong(CURL* handle, CURLINFO info) {
    long value = 0;
    return Curl().curl_easy_getinfo(handle, info, &value) == CURLE_OK ? static_cast<int32_t>(value) : -1;
}

// The resource's MD5 as hex, read in resume-sized blocks; empty when it cannot be read whole.
String HttpDigestOfResource(ResourceConcreteLocation& location, const Symbol& name, uint64_t size) {
    Ptr<DataStream> stream = location.OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (stream == nullptr)
        return String();
    MD5Context digest;
    MD5Init(digest);
    return HttpDigestStream(*stream, size, digest, nullptr) ? HttpDigestText(digest) : String();
}

String HttpCurlError(const char* prefix, CURLcode code) {
    return String(prefix) + String(static_cast<int>(code));
}

// What one FetchString sends and where its reply goes; set on every handle it performs with.
struct HttpFetchSetup {
    HttpMethod mMethod;
    const String* mpBody;
    int32_t mTimeout;  // seconds, more than 0
    HttpMemorySink* mpSink;
    HttpHeaderSink* mpHeaderSink;
    HttpProgressAdapter* mpAdapter;
    const HttpClientSettings* mpSettings;
};

void HttpSetFetchOptions(CURL* handle, const String& url, curl_slist* lines, const HttpFetchSetup& setup) {
    Curl().curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(setup.mTimeout));
    Curl().curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(HttpClient::GetConnectTimeout(setup.mTimeout)));
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpMemorySink::Write);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, setup.mpSink);
    HttpSetCommonOptions(handle, url, *setup.mpHeaderSink, lines, *setup.mpSettings);
    Curl().curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_DEFAULT));
    // Bodies go with their size, so a zero byte inside one is sent like any other.
    auto sendBody = [&] {
        Curl().curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup.mpBody->size()));
        Curl().curl_easy_setopt(handle, CURLOPT_POSTFIELDS, setup.mpBody->c_str());
    };
    switch (setup.mMethod) {
    case eHttpMethod_POST:
        Curl().curl_easy_setopt(handle, CURLOPT_POST, 1L);
        sendBody();
        break;
    case eHttpMethod_PUT:
    case eHttpMethod_DELETE:
        // A delete sent as a GET would answer with the resource, and the caller would take
        // that for a delete done. Its redirects are followed by hand (HttpFollowRedirectsByHand).
        Curl().curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, setup.mMethod == eHttpMethod_PUT ? "PUT" : "DELETE");
        if (!setup.mpBody->empty())
            sendBody();
        break;
    default:
        // NONE (and any unknown number) goes out as a GET without body.
        Curl().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    }
    Curl().curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &HttpProgressAdapter::Callback);
    Curl().curl_easy_setopt(handle, CURLOPT_XFERINFODATA, setup.mpAdapter);
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------------

// libcurl is loaded and set up by the first handle or address check (CurlLibrary::Get), and
// kept with its global state for the rest of the process.
HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    CriticalSectionGuard guard(mLock);
    for (auto& [handle, busy] : mHandles)
        Curl().curl_easy_cleanup(static_cast<CURL*>(handle));
    mHandles.clear();
    // Closes the shared connections; no handle uses the cache any more.
    if (mpShare != nullptr)
        Curl().curl_share_cleanup(static_cast<CURLSH*>(mpShare));
    mpShare = nullptr;
}

void HttpClient::Create() {
    // Only a new client starts the count again: a second Create while requests run must not
    // forget them, or Destroy would stop waiting before they end.
    if (sHttpClient.load() == nullptr) {
        sHttpPendingRequests = 0;
        sHttpClient = new HttpClient();
    }
    sbHttpShuttingDown = false;
}

void HttpClient::Destroy() {
    if (sHttpClient.load() == nullptr)
        return;
    sbHttpShuttingDown = true;
    // Transfers abort on the flag within a second (libcurl calls their progress functions at
    // least that often); a request queued but not started is refused when it starts.
    const int32_t waitMs = std::max(0, GetSettings().mQuitWaitMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto inFlight = [] { return sHttpPendingRequests.load() > 0 || sHttpRunningTransfers.load() > 0; };
    while (inFlight() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (inFlight()) {
        // Whatever still runs may hold the client: it is left to them, and the process ends.
        ConsolePrintf("HTTP: quitting abandoned %d requests and %d transfers still running after %d ms\n",
                      sHttpPendingRequests.load(), sHttpRunningTransfers.load(), waitMs);
        sHttpAbandonedClient = sHttpClient.exchange(nullptr);
        return;
    }
    delete sHttpClient.exchange(nullptr);
}

HttpClient* HttpClient::Get() {
    return sHttpClient.load();
}

bool HttpClient::IsShuttingDown() {
    return sbHttpShuttingDown.load();
}

void HttpClient::SetSettings(const HttpClientSettings& settings) {
    CriticalSectionGuard guard(sHttpSettingsLock);
    sHttpSettings = settings;
}

HttpClientSettings HttpClient::GetSettings() {
    CriticalSectionGuard guard(sHttpSettingsLock);
    return sHttpSettings;
}

void HttpPendingRequestBegin() {
    ++sHttpPendingRequests;
}

void HttpPendingRequestEnd() {
    --sHttpPendingRequests;
}

// ---- Handle pool ---------------------------------------------------------------------------

void* HttpClient::GetConnectionShare() {
    if (mpShare == nullptr) {
        CURLSH* share = Curl().curl_share_init();
        if (share == nullptr)
            return nullptr;
        // Connections only: TLS sessions stay with their handle, so every transfer checks its
        // peer against the CA file of its own settings.
        Curl().curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpLockShare);
        Curl().curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpUnlockShare);
        Curl().curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        mpShare = share;
    }
    return mpShare;
}

void* HttpClient::AcquireHandle(bool sharedConnections) {
    CriticalSectionGuard guard(mLock);
    const CurlLibrary* curl = CurlLibrary::Get();
    CURL* handle = curl != nullptr ? curl->curl_easy_init() : nullptr;
    if (handle == nullptr)
        return nullptr;
    if (sharedConnections) {
        if (void* share = GetConnectionShare())
            curl->curl_easy_setopt(handle, CURLOPT_SHARE, share);
    }
    mHandles[handle] = true;
    return handle;
}

void HttpClient::ReleaseHandle(void* handle) {
    CriticalSectionGuard guard(mLock);
    auto found = mHandles.find(handle);
    if (found == mHandles.end())
        return;
    Curl().curl_easy_cleanup(static_cast<CURL*>(handle));
    mHandles.erase(found);
}

int32_t HttpClient::GetHandleCount() {
    CriticalSectionGuard guard(mLock);
    return static_cast<int32_t>(mHandles.size());
}

int32_t HttpClient::GetConnectTimeout(int32_t timeoutSeconds) {
    return timeoutSeconds <= 0 ? 0 : std::max(1, timeoutSeconds / 2);
}

int32_t HttpClient::GetEffectiveTimeout(int32_t timeoutSeconds) {
    return timeoutSeconds > 0 ? timeoutSeconds : std::max(1, GetSettings().mDefaultTimeout);
}

// ---- Statistics ----------------------------------------------------------------------------

void HttpClient::FillStatistics(HttpResponse& response, Direction direction, void* handle) {
    CURL* curl = static_cast<CURL*>(handle);
    response.mProxyConnectCode = HttpInfoLong(curl, CURLINFO_HTTP_CONNECTCODE);
    response.mStatusCode = HttpInfoLong(curl, CURLINFO_RESPONSE_CODE);
    response.mNameLookupMs = HttpRoundedMs(curl, CURLINFO_NAMELOOKUP_TIME_T);
    response.mConnectMs = HttpRoundedMs(curl, CURLINFO_CONNECT_TIME_T);
    response.mAppConnectMs = HttpRoundedMs(curl, CURLINFO_APPCONNECT_TIME_T);
    response.mPreTransferMs = HttpRoundedMs(curl, CURLINFO_PRETRANSFER_TIME_T);
    response.mStartTransferMs = HttpRoundedMs(curl, CURLINFO_STARTTRANSFER_TIME_T);
    response.mTotalMs = HttpRoundedMs(curl, CURLINFO_TOTAL_TIME_T);
    response.mRedirectMs = HttpRoundedMs(curl, CURLINFO_REDIRECT_TIME_T);
    bool download = direction == eDirection_Download;
    response.mPayloadBytes = HttpInfoInt32(curl, download ? CURLINFO_SIZE_DOWNLOAD_T : CURLINFO_SIZE_UPLOAD_T);
    response.mPayloadBytesPerSecond = HttpInfoInt32(curl, download ? CURLINFO_SPEED_DOWNLOAD_T : CURLINFO_SPEED_UPLOAD_T);
}

void HttpClient::LogStatistics(const HttpResponse& response) {
    EventLog_AddInt32Data("ms name lookup", response.mNameLookupMs, 0, eDataAdd);
    EventLog_AddInt32Data("ms connect", response.mConnectMs, 0, eDataAdd);
    EventLog_AddInt32Data("ms start transfer", response.mStartTransferMs, 0, eDataAdd);
    EventLog_AddInt32Data("ms total elapsed", response.mTotalMs, 0, eDataAdd);
    EventLog_AddInt32Data("payload bytes", response.mPayloadBytes, 0, eDataAdd);
    EventLog_AddInt32Data("payload bytes/second", response.mPayloadBytesPerSecond, 0, eDataAdd);
    if (response.mRedirectMs > 0)
        EventLog_AddInt32Data("ms redirect", response.mRedirectMs, 0, eDataAdd);
    if (response.mProxyConnectCode > 0)
        EventLog_AddInt32Data("proxy connect code", response.mProxyConnectCode,
                              HttpIs2xx(response.mProxyConnectCode) ? 10 : 20, eDataAdd);
    if (response.mStatusCode > 0)
        EventLog_AddInt32Data("Http Response Code", response.mStatusCode, HttpIs2xx(response.mStatusCode) ? 10 : 20,
                              eDataAdd);
}

// ---- Transfers -----------------------------------------------------------------------------

namespace {

// Performs a signed request or a DELETE and follows its redirects hop by hop, each on a
// handle of its own: the player's identification never follows one to another origin, and a
// DELETE never leaves its own scheme, host and port (such a redirect is not followed and sets
// `leftRedirect`, its 3xx reply being the outcome). All hops share the request's time-out, and
// a 303 reply (or a 301/302 to a POST) is followed with GET, as browsers and libcurl's own
// following do. `handle` ends as the last hop's handle (null when none could be had).
CURLcode HttpFollowRedirectsByHand(HttpClient& client, CURL*& handle, const String& url,
                                   const Map<String, String>& headers, curl_slist*& lines, const HttpFetchSetup& setup,
                                   HttpMemorySink& sink, int64_t& elapsed, bool& leftRedirect) {
    HttpFetchSetup hopSetup = setup;
    const auto started = std::chrono::steady_clock::now();
    CURLcode code = CURLE_FAILED_INIT;
    for (int32_t hop = 0;; ++hop) {
        code = HttpPerform(handle, elapsed);
        const String next = HttpRedirectTarget(handle, code);
        if (next.empty() || hop == kHttpMaxRedirects)
            break;
        if (setup.mMethod == eHttpMethod_DELETE && !HttpSameOrigin(next, url)) {
            leftRedirect = true;
            break;
        }
        const int64_t spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started).count();
        const int64_t leftMs = int64_t(setup.mTimeout) * 1000 - spentMs;
        if (leftMs <= 0) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        long status = 0;
        Curl().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 303 || ((status == 301 || status == 302) && hopSetup.mMethod == eHttpMethod_POST))
            hopSetup.mMethod = eHttpMethod_GET;
        client.ReleaseHandle(handle);
        if (!HttpSameOrigin(next, url)) {
            Curl().curl_slist_free_all(lines);
            lines = HttpBuildHeaderLines(headers, false);
        }
        sink.Restart();
        handle = static_cast<CURL*>(client.AcquireHandle(true));
        if (handle == nullptr) {
            code = CURLE_FAILED_INIT;
            break;
        }
        HttpSetFetchOptions(handle, next, lines, hopSetup);
        Curl().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        Curl().curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(leftMs));
    }
    return code;
}

}  // namespace

bool HttpClient::FetchString(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                             const Map<String, String>& headers, HttpResponse& response) {
    const HttpClientSettings settings = GetSettings();
    HttpMemorySink sink(settings.mMaxReplyBytes);
    HttpHeaderSink headerSink(response.mHeaders);
    // No progress function of the caller: the adapter only aborts the transfer at shutdown.
    HttpProgressAdapter adapter{nullptr, nullptr, true};
    const HttpFetchSetup setup{method, &body, GetEffectiveTimeout(timeoutSeconds), &sink, &headerSink, &adapter,
                               &settings};
    curl_slist* lines = HttpBuildHeaderLines(headers);
    CURL* handle = static_cast<CURL*>(AcquireHandle(true));
    int64_t elapsed = 0;
    CURLcode code = CURLE_FAILED_INIT;
    bool leftRedirect = false;
    if (handle != nullptr) {
        HttpSetFetchOptions(handle, url, lines, setup);
        if (!HttpHasSignedHeaders(headers) && method != eHttpMethod_DELETE)
            code = HttpPerform(handle, elapsed);
        else {
            Curl().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
            code = HttpFollowRedirectsByHand(*this, handle, url, headers, lines, setup, sink, elapsed, leftRedirect);
        }
    }
    if (handle == nullptr) {
        Curl().curl_slist_free_all(lines);
        response.mError = HttpCurlError("FetchString Curl Error Code: ", CURLE_FAILED_INIT);
        return false;
    }
    HttpBeginEvent(url);
    EventLog_AddSymbolData("Http Method", HttpMethodKey(method), 10, eDataAppend);
    HttpEndEvent(response, code, method == eHttpMethod_GET ? eDirection_Download : eDirection_Upload, handle,
                 elapsed);

    bool ok = false;
    if (code != CURLE_OK)
        response.mError = HttpCurlError("FetchString Curl Error Code: ", code);
    else if (leftRedirect)  // a 3xx usually has no body; its status is what the caller needs
        response.mError = String("Http Status: ") + String(response.mStatusCode) + "; " + sink.mText;
    else if (sink.mCount == 0)
        response.mError = "FetchString Empty Result";
    else if (response.mStatusCode != 0 && !HttpIs2xx(response.mStatusCode))
        response.mError = String("Http Status: ") + String(response.mStatusCode) + "; " + sink.mText;
    else {
        response.mBody = std::move(sink.mText);
        response.mError.clear();
        ok = true;
    }
    // The connection stays in the shared cache unless libcurl found it broken and closed it.
    ReleaseHandle(handle);
    Curl().curl_slist_free_all(lines);
    return ok;
}

bool HttpClient::RequestFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& name,
                             int32_t expectedSize, const Map<String, String>& headers, HttpResponse& response,
                             HttpProgressFn progress, void* user) {
    if (location == nullptr || name.empty() || !ResourceConcreteLocation::IsSafeResourceName(name)) {
        response.mError = "ErrorFile";
        return false;
    }
    // A file already complete is not fetched again.
    ResourceFileInfo info;
    if (expectedSize > 0 && location->GetResourceInfo(Symbol(name), &info) &&
        info.mSize == static_cast<uint64_t>(expectedSize)) {
        String digest = HttpDigestOfResource(*location, Symbol(name), info.mSize);
        if (!digest.empty()) {
            response.mBody = digest;
            response.mError.clear();
            return true;
        }
    }
    HttpFileSink sink;
    sink.mpLocation = location.Get();
    sink.mPartName = name + ".part";
    sink.mpPreview = &response.mBody;
    response.mBody.clear();
    MD5Init(sink.mDigest);
    if (expectedSize > 0 && location->HasResource(Symbol(sink.mPartName)))
        sink.Prime();
    if (sink.mPosition > static_cast<uint64_t>(std::max(expectedSize, 0)))
        sink.Restart();  // longer than the file: not a prefix of it
    bool renamed = false;
    if (expectedSize > 0 && sink.mPosition == static_cast<uint64_t>(expectedSize)) {
        sink.mpStream = nullptr;
        renamed = location->RenameResource(Symbol(sink.mPartName), name);
        if (renamed) {
            response.mBody = HttpDigestText(sink.mDigest);
            response.mError.clear();
            return true;
        }
        sink.Restart();
    }

    CURL* handle = static_cast<CURL*>(AcquireHandle(false));
    if (handle == nullptr) {
        response.mError = HttpCurlError("Curl Error Code: ", CURLE_FAILED_INIT);
        return false;
    }
    sink.mpHandle = handle;
    const HttpClientSettings settings = GetSettings();
    HttpHeaderSink headerSink(response.mHeaders);
    HttpProgressAdapter adapter{progress, user, true};
    curl_slist* lines = HttpBuildHeaderLines(headers);
    HttpSetFileOptions(handle, settings, adapter);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpFileSink::Write);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    HttpSetCommonOptions(handle, url, headerSink, lines, settings);
    HttpKeepSignedHeadersHome(handle, headers);
    Curl().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(sink.mPosition));
    uint64_t resumedFrom = sink.mPosition;

    CURLcode code = HttpPerformFileTransfer(handle, url, "Http File Request", name, response, eDirection_Download);

    bool ok = false;
    if (code == CURLE_OK && HttpIs2xx(response.mStatusCode) && sink.mPosition > 0 && !sink.mbErrorReply) {
        sink.mpStream = nullptr;
        if (location->RenameResource(Symbol(sink.mPartName), name)) {
            response.mBody = HttpDigestText(sink.mDigest);
            response.mError.clear();
            ok = true;
        } else
            response.mError = "ErrorFile";
    } else if (code != CURLE_OK)
        response.mError = HttpCurlError("Curl Error Code: ", code);
    else
        response.mError = String("Http Status: ") + String(response.mStatusCode);
    // A server that cannot continue the ".part" file (no ranges, or a range past its end)
    // gets a whole download next time.
    if (!ok && resumedFrom > 0 && (code == CURLE_RANGE_ERROR || response.mStatusCode == 416)) {
        sink.mpStream = nullptr;
        location->DeleteResource(Symbol(sink.mPartName));
    }
    Curl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    Curl().curl_slist_free_all(lines);
    ReleaseHandle(handle);
    return ok;
}

bool HttpClient::PushFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& name,
                          int32_t size, const Map<String, String>& headers, HttpResponse& response,
                          HttpProgressFn progress, void* user) {
    if (location == nullptr || name.empty() || size == 0 || !location->HasResource(Symbol(name))) {
        response.mError = "ErrorFile";
        return false;
    }
    CURL* handle = static_cast<CURL*>(AcquireHandle(false));
    if (handle == nullptr) {
        response.mError = HttpCurlError("Curl Error Code: ", CURLE_FAILED_INIT);
        return false;
    }
    const HttpClientSettings settings = GetSettings();
    HttpFileSource source;
    source.mpLocation = location.Get();
    source.mName = name;
    MD5Init(source.mDigest);
    HttpMemorySink sink(settings.mMaxReplyBytes);
    HttpHeaderSink headerSink(response.mHeaders);
    HttpProgressAdapter adapter{progress, user, true};
    curl_slist* lines = HttpBuildHeaderLines(headers);
    HttpSetFileOptions(handle, settings, adapter);
    Curl().curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    Curl().curl_easy_setopt(handle, CURLOPT_READFUNCTION, &HttpFileSource::Read);
    Curl().curl_easy_setopt(handle, CURLOPT_READDATA, &source);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpMemorySink::Write);
    Curl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    HttpSetCommonOptions(handle, url, headerSink, lines, settings);
    HttpKeepSignedHeadersHome(handle, headers);

    CURLcode code = HttpPerformFileTransfer(handle, url, "Http File Push", name, response, eDirection_Upload);

    bool ok = false;
    if (code == CURLE_OK && HttpIs2xx(response.mStatusCode) && source.mPosition > 0) {
        response.mBody = HttpDigestText(source.mDigest);
        response.mError.clear();
        ok = true;
    } else if (code != CURLE_OK)
        response.mError = HttpCurlError("Curl Error Code: ", code);
    else {
        response.mError = String("Http Status: ") + String(response.mStatusCode);
        response.mBody = std::move(sink.mText);
    }
    Curl().curl_slist_free_all(lines);
    ReleaseHandle(handle);
    return ok;
}

// ---- Guarded entry points ------------------------------------------------------------------

bool HttpFetchString(const String& url, HttpMethod method, const String& body, int32_t timeoutSeconds,
                     Map<String, String>& headers, HttpResponse& response) {
    HttpTransferScope scope;
    if (scope.GetClient() == nullptr)
        return false;
    HttpSetJsonDefaults(headers);
    return scope.GetClient()->FetchString(url, method, body, timeoutSeconds, headers, response);
}

bool HttpRequestFile(const String& url, Ptr<ResourceConcreteLocation> location, const String& name,
                     int32_t expectedSize, Map<String, String>& headers, HttpResponse& response,
                     HttpProgressFn progress, void* user) {
    HttpTransferScope scope;
    if (scope.GetClient() == nullptr)
        return false;
    headers["Content-Type"] = "application/octet-stream";
    headers["Accept"] = "application/octet-stream";
    HttpSetJsonDefaults(headers);
    return scope.GetClient()->RequestFile(url, location, name, expectedSize, headers, response, progress, user);
}

bool HttpPushFile(const String& url, Ptr<ResourceConcreteLocation> location, const String& name, int32_t size,
                  Map<String, String>& headers, HttpResponse& response, HttpProgressFn progress, void* user) {
    HttpTransferScope scope;
    if (scope.GetClient() == nullptr)
        return false;
    headers["Content-Type"] = "application/octet-stream";
    HttpSetJsonDefaults(headers);
    return scope.GetClient()->PushFile(url, location, name, size, headers, response, progress, user);
}

// ---- Header helpers ------------------------------------------------------------------------

void HttpSetJsonDefaults(Map<String, String>& headers) {
    if (headers.find("Content-Type") == headers.end())
        headers["Content-Type"] = "application/json";
    if (headers.find("Accept") == headers.end())
        headers["Accept"] = "application/json";
}

String HttpFindHeader(const Map<String, String>& headers, const char* name) {
    auto found = headers.find(name);
    if (found != headers.end())
        return found->second;
    String wanted(name);
    for (const auto& [key, value] : headers) {
        if (key.EqualsNoCase(wanted))
            return value;
    }
    return String();
}

String HttpGetETag(const HttpResponse& response) {
    String value = HttpFindHeader(response.mHeaders, "ETag");
    value.Trim();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return String();
    return value.substr(1, value.size() - 2);
}

void HttpSetHeader(Map<String, String>& headers, const String& name, const String& value) {
    headers[name] = value;
}

void HttpClearHeaders(Map<String, String>& headers) {
    headers.clear();
}

namespace {

// "scheme://host:port" of `url` (lower-case scheme and host); empty when it does not parse.
String HttpOriginOf(const String& url) {
    const CurlLibrary* curl = CurlLibrary::Get();
    CURLU* parsed = curl != nullptr ? curl->curl_url() : nullptr;
    if (parsed == nullptr)
        return String();
    String origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl->curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl->curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = String(scheme) + "://" + String(host) + ":" + String(port);
        origin.ToLower();
    }
    curl->curl_free(scheme);
    curl->curl_free(host);
    curl->curl_free(port);
    curl->curl_url_cleanup(parsed);
    return origin;
}

}  // namespace

bool HttpSameOrigin(const String& first, const String& second) {
    String origin = HttpOriginOf(first);
    return !origin.empty() && origin == HttpOriginOf(second);
}

bool HttpIsPrivateChannel(const String& url) {
    const String origin = HttpOriginOf(url);
    if (origin.rfind("https://", 0) == 0)
        return true;
    for (const char* local : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
        if (origin.rfind(local, 0) == 0)
            return true;
    }
    return false;
}
