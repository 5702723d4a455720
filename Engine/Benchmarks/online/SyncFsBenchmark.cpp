// File sync: a manifest of 20,000 entries read by the manifest parser (yajl events matched
// against the stack of open containers) beside RapidJSON's SAX reader picking the same four
// fields (a floor) and, as a fairer peer, the same with the entries checked and indexed by MD5
// as the manifest keeps them; and a folder of 2,000 small files verified by sizes and hashed as
// the content index does, beside hashing the same files with OpenSSL's EVP MD5 in 64 KiB reads.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/reader.h>

#include "StreamServices.h"
#include "online/EvpFileDigestPeer.h"
#include "online/syncfs/SyncFsFileSystem.h"
#include "online/syncfs/SyncFsManager.h"
#include "online/syncfs/SyncFsManifest.h"
#include "online/syncfs/SyncFsResources.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

constexpr int kSyncFsBenchEntries = 20000;
constexpr int kSyncFsBenchFiles = 2000;

std::string SyncFsBenchHex(unsigned value) {
    char text[33];
    std::snprintf(text, sizeof(text), "%032x", value);
    return text;
}

// The MD5 of `bytes` in lower-case hex, as a manifest lists it.
std::string SyncFsBenchMd5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string text;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}

const std::string& SyncFsBenchManifestText() {
    static const std::string sText = [] {
        std::string text = "{\"fsk\":\"bench\",\"objects\":[";
        for (int i = 0; i < kSyncFsBenchEntries; ++i) {
            const std::string md5 = SyncFsBenchHex(static_cast<unsigned>(i) * 2654435761u);
            text += (i != 0 ? "," : "");
            text += "{\"name\":\"file_" + std::to_string(i) + ".dat\",\"url\":\"https://files.example/c/" + md5 +
                    "\",\"md5\":\"" + md5 + "\",\"content-length\":" + std::to_string(1000 + i) + "}";
        }
        return text + "]}";
    }();
    return sText;
}

void BM_SyncFsManifestParse(benchmark::State& state) {
    const std::string& text = SyncFsBenchManifestText();
    for (auto _ : state) {
        SyncFs::Manifest manifest;
        if (!manifest.ParseText(text.data(), text.size()) || manifest.GetCount() != kSyncFsBenchEntries)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(manifest.GetTotalSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SyncFsManifestParse)->Unit(benchmark::kMillisecond);

// The peer: the same fields into plain records, by key of the element objects.
struct SyncFsBenchRecord {
    std::string mName, mUrl, mMd5;
    int64_t mSize = 0;
};

struct SyncFsBenchSax : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SyncFsBenchSax> {
    std::vector<SyncFsBenchRecord> mRecords;
    int mDepth = 0;
    std::string mKey;
    bool StartObject() {
        if (++mDepth == 2)
            mRecords.emplace_back();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --mDepth;
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        mKey.assign(text, length);
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (mDepth == 2 && !mRecords.empty()) {
            if (mKey == "name")
                mRecords.back().mName.assign(text, length);
            else if (mKey == "url")
                mRecords.back().mUrl.assign(text, length);
            else if (mKey == "md5")
                mRecords.back().mMd5.assign(text, length);
        }
        return true;
    }
    bool Int(int value) {
        if (mDepth == 2 && !mRecords.empty() && mKey == "content-length")
            mRecords.back().mSize = value;
        return true;
    }
    bool Default() { return true; }
};

void BM_RapidJsonSaxManifest(benchmark::State& state) {
    const std::string& text = SyncFsBenchManifestText();
    for (auto _ : state) {
        SyncFsBenchSax handler;
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.c_str());
        if (reader.Parse(stream, handler).IsError() || handler.mRecords.size() != kSyncFsBenchEntries)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(handler.mRecords.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonSaxManifest)->Unit(benchmark::kMillisecond);

// The same, plus what the manifest keeps beside its entries: each entry checked as fit (name,
// 32 lower-case hex digits, an http or https address) and indexed in an ordered map by MD5,
// the newest entry of a content first.
void BM_RapidJsonSaxManifestIndexed(benchmark::State& state) {
    const std::string& text = SyncFsBenchManifestText();
    for (auto _ : state) {
        SyncFsBenchSax handler;
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.c_str());
        bool fit = !reader.Parse(stream, handler).IsError() && handler.mRecords.size() == kSyncFsBenchEntries;
        std::map<std::string, SyncFsBenchRecord*> byHash;
        for (SyncFsBenchRecord& record : handler.mRecords) {
            fit = fit && !record.mName.empty() && record.mName.find_first_of("/\\:") == std::string::npos &&
                  record.mMd5.size() == 32 &&
                  record.mMd5.find_first_not_of("0123456789abcdef") == std::string::npos &&
                  (record.mUrl.rfind("http://", 0) == 0 || record.mUrl.rfind("https://", 0) == 0) &&
                  record.mSize >= 0;
            byHash.insert_or_assign(record.mMd5, &record);
        }
        if (!fit)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(byHash.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonSaxManifestIndexed)->Unit(benchmark::kMillisecond);

// A storage root with the file system "bench": 2,000 files of 1 to 3 KiB and its manifest, which
// lists their real digests: the file system's start-up check deletes a file whose digest is not
// the manifest's, and the benchmarks below would then time an empty folder.
struct SyncFsBenchFolder {
    std::string mRoot;
    std::vector<std::string> mPaths;
    uint64_t mBytes = 0;
    SyncFs::FileSystem* mpFileSystem = nullptr;

    SyncFsBenchFolder() {
        EnsureStreamServicesAndTypes();
        mRoot = (std::filesystem::temp_directory_path() / "playhost-bench-syncfs").string() + "/";
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot + "Data/bench");
        std::filesystem::create_directories(mRoot + "Meta");
        std::string manifest = "{\"objects\":[";
        for (int i = 0; i < kSyncFsBenchFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            const std::string bytes(1024 + (i * 37) % 2048, static_cast<char>('a' + i % 26));
            const std::string path = mRoot + "Data/bench/" + name;
            std::ofstream(path, std::ios::binary) << bytes;
            mPaths.push_back(path);
            mBytes += bytes.size();
            const std::string md5 = SyncFsBenchMd5(bytes);
            manifest += (i != 0 ? "," : "");
            manifest += "{\"name\":\"" + name + "\",\"url\":\"https://h/" + md5 + "\",\"md5\":\"" + md5 +
                        "\",\"content-length\":" + std::to_string(bytes.size()) + "}";
        }
        std::ofstream(mRoot + "Meta/bench.json", std::ios::binary) << manifest << "]}";
        SyncFs::Manager::Get().InitialiseAt(String(mRoot.c_str()));
        mpFileSystem = SyncFs::Manager::Get().GetFileSystem(String("bench"));
    }
    ~SyncFsBenchFolder() {
        SyncFs::Manager::Get().Shutdown(0);
        std::filesystem::remove_all(mRoot);
    }
};

SyncFsBenchFolder& SyncFsBench() {
    static SyncFsBenchFolder sFolder;
    return sFolder;
}

// False, with the benchmark failed, when the file system or any of its files is missing: a
// benchmark of an empty folder measures nothing.
bool SyncFsBenchFolderIsWhole(benchmark::State& state) {
    SyncFs::FileSystem* fs = SyncFsBench().mpFileSystem;
    if (fs == nullptr) {
        state.SkipWithError("no file system");
        return false;
    }
    Set<Symbol> names;
    fs->GetLocation()->GetResourceNames(&names, nullptr);
    if (static_cast<int>(names.size()) != kSyncFsBenchFiles) {
        state.SkipWithError("the fixture folder lost files at start-up");
        return false;
    }
    for (const std::string& path : SyncFsBench().mPaths) {
        if (!std::filesystem::exists(path)) {
            state.SkipWithError("the fixture folder lost files at start-up");
            return false;
        }
    }
    return true;
}

void BM_SyncFsVerify(benchmark::State& state) {
    SyncFs::FileSystem* fs = SyncFsBench().mpFileSystem;
    if (!SyncFsBenchFolderIsWhole(state))
        return;
    for (auto _ : state)
        if (!fs->Verify())
            state.SkipWithError("verify failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSyncFsBenchFiles);
}
BENCHMARK(BM_SyncFsVerify)->Unit(benchmark::kMillisecond);

void BM_SyncFsHashFolder(benchmark::State& state) {
    if (!SyncFsBenchFolderIsWhole(state))
        return;
    SyncFs::FileSystem* fs = SyncFsBench().mpFileSystem;
    Set<Symbol> names;
    fs->GetLocation()->GetResourceNames(&names, nullptr);
    for (auto _ : state)
        for (const Symbol& name : names)
            benchmark::DoNotOptimize(SyncFs::ComputeResourceMD5(fs->GetLocation(), name).size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSyncFsBenchFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SyncFsBench().mBytes));
}
BENCHMARK(BM_SyncFsHashFolder)->Unit(benchmark::kMillisecond);

void BM_EvpMd5Files64KiB(benchmark::State& state) {
    if (!SyncFsBenchFolderIsWhole(state))
        return;
    const std::vector<std::string>& paths = SyncFsBench().mPaths;
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        if (!EvpMd5Files64KiB(paths, buffer)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSyncFsBenchFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SyncFsBench().mBytes));
}
BENCHMARK(BM_EvpMd5Files64KiB)->Unit(benchmark::kMillisecond);

}  // namespace
