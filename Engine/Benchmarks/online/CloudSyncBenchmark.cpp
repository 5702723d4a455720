// Cloud sync: a folder of 200 files of 64 KiB to 4 MiB scanned by the local-file refresh
// (digest, size and change state of every record), beside hashing the same files with
// OpenSSL's EVP MD5 in 64 KiB reads. The files are written once, before the timed loops.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StreamServices.h"
#include "online/EvpFileDigestPeer.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

constexpr int kCloudBenchFiles = 200;

struct CloudBenchFolder {
    std::string mRoot;
    std::vector<std::string> mPaths;
    uint64_t mBytes = 0;
    Ptr<ResourceConcreteLocation> mpLocation;
    CloudLocation mCloud{String("bench")};

    CloudBenchFolder() {
        EnsureStreamServicesAndTypes();
        mRoot = (std::filesystem::temp_directory_path() / "playhost-bench-cloudsync").string() + "/";
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        for (int i = 0; i < kCloudBenchFiles; ++i) {
            const std::string name = "save" + std::to_string(i) + ".bin";
            const std::string bytes(size_t(64 * 1024) << (i % 7), static_cast<char>('a' + i % 26));
            std::ofstream(mRoot + name, std::ios::binary) << bytes;
            mPaths.push_back(mRoot + name);
            mBytes += bytes.size();
            auto& file = mCloud.mFiles[String(name.c_str())];
            file.mFileName = String(name.c_str());
            file.mPrevHash = String();
        }
        mpLocation = ResourceConcreteLocation_Directory::Create(Symbol("<CloudBench>/"), String(mRoot.c_str()), false);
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
    for (auto _ : state)
        if (!NetworkCloudSync::RefreshLocalFiles(bench.mCloud, false))
            state.SkipWithError("refresh failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench.mBytes));
}
BENCHMARK(BM_CloudSyncRefreshLocalFiles)->Unit(benchmark::kMillisecond);

void BM_CloudEvpMd5Files64KiB(benchmark::State& state) {
    const std::vector<std::string>& paths = CloudBench().mPaths;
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

}  // namespace
