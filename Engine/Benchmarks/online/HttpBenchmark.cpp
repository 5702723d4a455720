// The HTTP client against the loopback server: small JSON-sized fetches over a reused
// connection, and a large download into a resource with its digest; each beside bare libcurl
// doing the same work (an easy handle in a loop; a file write plus OpenSSL's MD5).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "online/http/Http_Curl.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/loopback/LoopbackHttpServer.h"
#include "support/host/TempFolder.h"

namespace {

// One server per program, with a 1 KiB reply and a 64 MiB file.
LoopbackHttpServer& BenchServer() {
    // Built on the first call and never deleted, so the server outlives every benchmark and no
    // destructor of it runs at exit. The two contents are static as well, which lets the route
    // handlers use them without a capture.
    static LoopbackHttpServer* sServer = [] {
        auto* server = new LoopbackHttpServer();
        server->SetRequestLimit(size_t(1) << 30);
        static const std::string kSmall(1024, 'j');
        static const std::string kLarge = [] {
            std::string content(64u << 20, '\0');
            // Each byte is bits 24 to 31 of the product, so the content varies and is the same on
            // every run: index 1 gives 0x9E, index 2 gives 0x3C.
            for (size_t i = 0; i < content.size(); ++i)
                content[i] = static_cast<char>(i * 2654435761u >> 24);
            return content;
        }();
        server->Route("/small", [](const LoopbackRequest&) { return LoopbackReply::Text(200, kSmall); });
        server->Route("/large", [](const LoopbackRequest& request) { return LoopbackReply::Serve(request, kLarge); });
        return server;
    }();
    return *sServer;
}

// libcurl takes any return value other than the bytes offered as a write error and ends the
// transfer, so the full size is returned although the string is only emptied.
size_t BenchDiscard(char*, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->assign(static_cast<size_t>(0), '\0');
    return size * count;
}

void BM_HttpFetchString1KiB(benchmark::State& state) {
    String url(BenchServer().Url("/small").c_str());
    // The client is created before the loop and destroyed after it, so its setup is not timed and
    // it lives across all iterations.
    HttpClient::Create();
    for (auto _ : state) {
        Map<String, String> headers;
        HttpResponse response;
        if (!HttpFetchString(url, eHttpMethod_GET, String(), 10, headers, response))
            state.SkipWithError(response.mError.c_str());
        benchmark::DoNotOptimize(response.mBody);
    }
    HttpClient::Destroy();
    // A rate counter is divided by the elapsed time: 1000 iterations in half a second show as 2000
    // requests/s. Real time is used because CPU time would leave out the waits on the socket.
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpFetchString1KiB)->UseRealTime();

void BM_CurlEasyLoop1KiB(benchmark::State& state) {
    std::string url = BenchServer().Url("/small");
    // One handle serves all iterations, since libcurl keeps the open connection with the handle
    // and reuses it for the next transfer.
    CURL* handle = curl_easy_init();
    std::string body;
    for (auto _ : state) {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BenchDiscard);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(handle) != CURLE_OK)
            state.SkipWithError("curl failed");
    }
    curl_easy_cleanup(handle);
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlEasyLoop1KiB)->UseRealTime();

void BM_HttpRequestFile64MiB(benchmark::State& state) {
    String url(BenchServer().Url("/large").c_str());
    // Declared before the location, so the location's pointer is released first and the folder
    // goes last.
    TempFolder folder("httpbench");
    Ptr<ResourceConcreteLocation> location =
        new ResourceConcreteLocation_Directory(Symbol("<HttpBench>/"), String(folder.GetPath().c_str()));
    HttpClient::Create();
    for (auto _ : state) {
        Map<String, String> headers;
        HttpResponse response;
        if (!HttpRequestFile(url, location, String("large.bin"), 0, headers, response, nullptr, nullptr))
            state.SkipWithError(response.mError.c_str());
    }
    HttpClient::Destroy();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_HttpRequestFile64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// Holds both targets of a download but owns neither: there is no destructor, and the loop that
// fills it must free the digest and close the file.
struct BenchFileAndDigest {
    FILE* mpFile;
    EVP_MD_CTX* mpDigest;
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<BenchFileAndDigest*>(user);
        EVP_DigestUpdate(self->mpDigest, data, size * count);
        // fwrite counts items, so the product gives bytes. With size 1 and 16384 items of which
        // 10000 are written, 10000 is returned and libcurl stops with a write error.
        return std::fwrite(data, size, count, self->mpFile) * size;
    }
};

void BM_CurlToFileWithEvpMd5_64MiB(benchmark::State& state) {
    std::string url = BenchServer().Url("/large");
    TempFolder folder("curlbench");
    for (auto _ : state) {
        // Handle, file and digest are all made anew in each iteration, so opening a connection is
        // part of the time here. Mode "wb" truncates the file, which therefore does not grow from
        // pass to pass.
        CURL* handle = curl_easy_init();
        BenchFileAndDigest sink{std::fopen(folder.File("large.bin").c_str(), "wb"), EVP_MD_CTX_new()};
        EVP_DigestInit_ex(sink.mpDigest, EVP_md5(), nullptr);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BenchFileAndDigest::Write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
        if (curl_easy_perform(handle) != CURLE_OK)
            state.SkipWithError("curl failed");
        unsigned char digest[16];
        unsigned int length = 0;
        EVP_DigestFinal_ex(sink.mpDigest, digest, &length);
        benchmark::DoNotOptimize(digest);
        EVP_MD_CTX_free(sink.mpDigest);
        // Closing flushes what stdio still buffers, and it happens inside the timed loop, so those
        // last writes are counted.
        std::fclose(sink.mpFile);
        curl_easy_cleanup(handle);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_CurlToFileWithEvpMd5_64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
