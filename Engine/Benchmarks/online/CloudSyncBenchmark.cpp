// Cloud sync: a folder of 200 files of 64 KiB to 4 MiB scanned by the local-file refresh
// (digest, size and change state of every record), beside hashing the same files with
// OpenSSL's EVP MD5 in 64 KiB reads. The files are written once, before the timed loops. And
// replies of 10,000 to 400,000 file elements read into a location's records, beside RapidJSON's
// document parser reading the same text and indexing its files by name: time linear in the
// count of files.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "StreamServices.h"
#include "online/EvpFileDigestPeer.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

// Two pairs of benchmarks, each pair working on input that both of its sides share. The folder
// pair takes its files from one fixture, built on the first call of its accessor and removed at
// program exit. The reply pair takes its text from a cache keyed by the count of files. Inputs are
// made ready before the timed loops, and throughput is counted over the same bytes on both sides,
// so the two figures of a pair can be set side by side.
constexpr int kCloudBenchFiles = 200;

struct CloudBenchFolder {
    std::string mRoot;
    std::vector<std::string> mPaths;
    uint64_t mBytes = 0;
    Ptr<ResourceConcreteLocation> mpLocation;
    CloudLocation mCloud{String("bench")};

    CloudBenchFolder() {
        EnsureStreamServicesAndTypes();
        // The trailing slash matters, because file names are appended to the root with no
        // separator of their own.
        mRoot = (std::filesystem::temp_directory_path() / "playhost-bench-cloudsync").string() + "/";
        // Clears what an interrupted run may have left, so that the folder holds just the files
        // written below.
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        for (int i = 0; i < kCloudBenchFiles; ++i) {
            const std::string name = "save" + std::to_string(i) + ".bin";
            // The shift cycles through 0 to 6, so save0 has 64 KiB, save1 128 KiB and save6 4 MiB,
            // and save7 starts again at 64 KiB. Each file is one letter repeated.
            const std::string bytes(size_t(64 * 1024) << (i % 7), static_cast<char>('a' + i % 26));
            // The stream is a temporary, closed at the end of this statement, so the bytes are
            // handed to the system before anything reads the file.
            std::ofstream(mRoot + name, std::ios::binary) << bytes;
            mPaths.push_back(mRoot + name);
            mBytes += bytes.size();
            auto& file = mCloud.mFiles[String(name.c_str())];
            file.mFileName = String(name.c_str());
            file.mPrevHash = String();
        }
        mpLocation = ResourceConcreteLocation_Directory::Create(Symbol("<CloudBench>/"), String(mRoot.c_str()), false);
        // The refresh is passed the cloud record alone, which carries the location's name and not
        // its pointer; the name must stay equal to the one given to Create.
        mCloud.mLocationName = Symbol("<CloudBench>/");
    }
    ~CloudBenchFolder() { std::filesystem::remove_all(mRoot); }
};

CloudBenchFolder& CloudBench() {
    static CloudBenchFolder sFolder;
    return sFolder;
}

void BM_CloudSyncRefreshLocalFiles(benchmark::State& state) {
    CloudBenchFolder& bench = CloudBench();
    if (bench.mpLocation == nullptr) {
        state.SkipWithError("no location");
        return;
    }
    // The records are not reset between iterations: each pass starts from whatever the pass before
    // left in them.
    for (auto _ : state)
        if (!NetworkCloudSync::RefreshLocalFiles(bench.mCloud, false))
            state.SkipWithError("refresh failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench.mBytes));
}
BENCHMARK(BM_CloudSyncRefreshLocalFiles)->Unit(benchmark::kMillisecond);

void BM_CloudEvpMd5Files64KiB(benchmark::State& state) {
    const std::vector<std::string>& paths = CloudBench().mPaths;
    // Kept outside the loop, so the 64 KiB are allocated once and not in every iteration.
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        if (!EvpMd5Files64KiB(paths, buffer)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(CloudBench().mBytes));
}
BENCHMARK(BM_CloudEvpMd5Files64KiB)->Unit(benchmark::kMillisecond);

// A reply that passes every check, with `count` small file elements.
const std::string& CloudReplyOfFiles(int64_t count) {
    // Map nodes do not move, so a returned reference stays valid when replies for other counts are
    // added later. An empty string marks a reply that is not built yet.
    static std::map<int64_t, std::string> sReplies;
    std::string& text = sReplies[count];
    if (!text.empty())
        return text;
    text = "{\"type\":\"contentdlc\",\"location\":\"L\",\"status\":\"success\",\"numfiles\":" + std::to_string(count) +
           ",\"conflicts\":0,\"errors\":0,\"files\":[";
    char element[256];
    for (int64_t i = 0; i < count; ++i) {
        // File 5 becomes f0000005.sav with size 5 and a hash of 31 zeros and a 5. Names are
        // distinct, so the records can be counted against the request. An element takes about 150
        // characters, within the buffer.
        std::snprintf(element, sizeof element,
                      "%s{\"filename\":\"f%07lld.sav\",\"action\":\"download\",\"downloadurl\":\"http://h/f%07lld\","
                      "\"serversize\":%lld,\"serverhash\":\"%032llx\"}",
                      i > 0 ? "," : "", static_cast<long long>(i), static_cast<long long>(i), static_cast<long long>(i),
                      static_cast<unsigned long long>(i));
        text += element;
    }
    text += "]}";
    return text;
}

void BM_CloudSyncParseReply(benchmark::State& state) {
    // This benchmark may be run alone by a filter, without the folder fixture that also starts the
    // services.
    EnsureStreamServicesAndTypes();
    const String text(CloudReplyOfFiles(state.range(0)).c_str());
    for (auto _ : state) {
        // A new location for each iteration, so that every pass inserts its records instead of
        // finding those of the pass before.
        CloudLocation location(String("L"));
        location.mKind = eCloudSyncKind_Sync;
        if (!NetworkCloudSync::ParseSyncReply(location, text, false) ||
            location.mFiles.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("the reply was refused");
        benchmark::DoNotOptimize(location.mFiles.size());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// The library fills the range with powers of the multiplier between the two ends, so the counts
// are 12500, 16384, 32768, 65536, 131072, 262144 and 400000, not doublings of 12500.
BENCHMARK(BM_CloudSyncParseReply)
    ->RangeMultiplier(2)
    ->Range(12500, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The peer: the same text through RapidJSON's document parser (default flags), each file's
// members read into a record kept by name.
void BM_CloudRapidJsonReply(benchmark::State& state) {
    const std::string& text = CloudReplyOfFiles(state.range(0));
    struct Record {
        std::string mAction, mUrl, mHash;
        int64_t mSize = 0;
    };
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        std::map<std::string, Record> records;
        // The checks come before the lookup because RapidJSON asserts on a missing member. A
        // failed parse leaves the records empty, and the count check below then reports it.
        if (!document.HasParseError() && document.IsObject() && document.HasMember("files")) {
            for (const auto& file : document["files"].GetArray()) {
                Record& record = records[file["filename"].GetString()];
                record.mAction = file["action"].GetString();
                record.mUrl = file["downloadurl"].GetString();
                record.mHash = file["serverhash"].GetString();
                record.mSize = file["serversize"].GetInt64();
            }
        }
        if (records.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("the peer read another count");
        benchmark::DoNotOptimize(records.size());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CloudRapidJsonReply)
    ->RangeMultiplier(2)
    ->Range(12500, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
