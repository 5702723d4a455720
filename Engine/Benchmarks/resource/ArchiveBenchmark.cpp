// Finding and reading 1,000 small resources (every tenth of 10,000, 100 to 4,000 bytes each)
// from a game-data archive, plain and with compressed pages, and from a folder of the same
// files through the directory location, beside opening and reading the same files with plain
// pread. Each lookup starts from the resource name's Symbol.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "StreamServices.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/archive/KVArchiveWriter.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/archive/ResourceLocation_KVArchive.h"

namespace {

constexpr int kFileCount = 10000;
constexpr int kReadStride = 10;  // 1,000 of them are read

std::vector<uint8_t> FileBytes(int i) {
    std::vector<uint8_t> bytes(100 + (size_t(i) * 7919) % 3900);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = uint8_t((k * 31 + size_t(i)) ^ (k >> 3));
    return bytes;
}

std::string FileName(int i) {
    char name[32];
    std::snprintf(name, sizeof(name), "Resource_%05d.prop", i);
    return name;
}

// The engine's services, the folder of files and the two archives, made once for the run and
// removed at its end.
struct Fixture {
    Fixture() {
        EnsureStreamServices();

        char pattern[] = "/tmp/playhost-archive-bench-XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot + "/files");
        std::filesystem::create_directories(mRoot + "/archives");
        KVArchiveWriter writer;
        for (int i = 0; i < kFileCount; ++i) {
            const std::vector<uint8_t> bytes = FileBytes(i);
            FILE* out = std::fopen((mRoot + "/files/" + FileName(i)).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            Ptr<DataStream> data = DataStreamMemory::CreateNamed(Symbol(FileName(i).c_str()));
            DataStreamOp op;
            op.mpBuffer = const_cast<uint8_t*>(bytes.data());
            op.mSize = bytes.size();
            data->Write(op);
            writer.AddResource(String(FileName(i).c_str()), data);
        }
        mpFiles = ResourceConcreteLocation_Directory::Create(Symbol("<Files>/"), String((mRoot + "/files").c_str()), false);
        mpArchives =
            ResourceConcreteLocation_Directory::Create(Symbol("<Archives>/"), String((mRoot + "/archives").c_str()), false);
        writer.Write(mpArchives->Create(String("plain.kvarch"), ResourceConcreteLocation::eStreamMode_Write));
        writer.Write(mpArchives->Create(String("packed.kvarch"), ResourceConcreteLocation::eStreamMode_Write), true);
        mpPlain = Mount("<Plain>", "plain.kvarch");
        mpPacked = Mount("<Packed>", "packed.kvarch");
        for (int i = 0; i < kFileCount; i += kReadStride) {
            mNames.push_back(Symbol(FileName(i).c_str()));
            mPaths.push_back(mRoot + "/files/" + FileName(i));
        }
        mBuffer.resize(4096);
    }
    ~Fixture() { std::filesystem::remove_all(mRoot); }

    Ptr<ResourceConcreteLocation> Mount(const char* name, const char* file) {
        Ptr<DataStream> stream =
            mpArchives->OpenStream(Symbol(file), ResourceConcreteLocation::eStreamMode_Read, 0);
        Ptr<ResourceConcreteLocation> location = ResourceLocation_KVArchive::Create(Symbol(name), stream, -1);
        location->Activate();
        return location;
    }

    // Finds and reads every chosen resource; the bytes read.
    uint64_t ReadAllFrom(ResourceConcreteLocation* location) {
        uint64_t total = 0;
        for (const Symbol& name : mNames) {
            Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
            DataStreamOp op;
            op.mpBuffer = mBuffer.data();
            op.mSize = mBuffer.size();
            stream->Read(op);
            total += op.mDone;
        }
        return total;
    }

    std::string mRoot;
    Ptr<ResourceConcreteLocation> mpFiles;
    Ptr<ResourceConcreteLocation> mpArchives;
    Ptr<ResourceConcreteLocation> mpPlain;
    Ptr<ResourceConcreteLocation> mpPacked;
    std::vector<Symbol> mNames;
    std::vector<std::string> mPaths;
    std::vector<uint8_t> mBuffer;
};

Fixture& Get() {
    static Fixture sFixture;
    return sFixture;
}

void Report(benchmark::State& state, uint64_t bytes) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Get().mNames.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Finds and reads the resources through one of the fixture's locations.
void BM_Location(benchmark::State& state, Ptr<ResourceConcreteLocation> Fixture::*location) {
    Fixture& fixture = Get();
    uint64_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = fixture.ReadAllFrom((fixture.*location).Get()));
    Report(state, bytes);
}
BENCHMARK_CAPTURE(BM_Location, ArchivePlain, &Fixture::mpPlain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Location, ArchiveCompressed, &Fixture::mpPacked)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Location, Folder, &Fixture::mpFiles)->Unit(benchmark::kMillisecond);

// The peer: open, pread and close each file by its path.
void BM_PlainPread(benchmark::State& state) {
    Fixture& fixture = Get();
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& path : fixture.mPaths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = ::pread(fd, fixture.mBuffer.data(), fixture.mBuffer.size(), 0);
            ::close(fd);
            bytes += n > 0 ? uint64_t(n) : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond);

}  // namespace
