// Saving and loading a bundle of 200 members totalling 20 MB (each member a 100 KB string of
// noise, saved through the temporary file, flushed and renamed, then loaded and every member
// read back), beside writing the same bytes as one plain file the same safe way (write,
// fsync, rename, fsync of the folder so the new name is kept) and reading it back. Both start
// from bytes already in memory: making the bundle's member objects is not timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StreamServices.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace benchbundle {
struct Blob {
    String mData;
};
}  // namespace benchbundle

KV_META_STRUCT_NAME(benchbundle::Blob)

template <>
struct MetaTypeDescriptor<benchbundle::Blob> {
    static void Describe(MetaClassDescription* desc) {
        // Static, so the record outlives the call. It has room for one member; a second one in
        // Blob needs a larger array and another Add.
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<benchbundle::Blob>::kTable;
        desc->mpExt = "blob";
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mData", KV_META_OFFSET_OF(benchbundle::Blob, mData), GetTypeDescription<String>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<benchbundle::Blob>(&Describe); }
};

namespace {

constexpr int kMembers = 200;
// 200 members of 100,000 bytes make the 20 MB.
constexpr size_t kMemberSize = 100 * 1000;

std::string MemberText(int i) {
    std::string text(kMemberSize, ' ');
    // A different start for each member, so their texts differ. The sum stays below 2^32 and is
    // never 0, a state the shifts could not leave.
    uint32_t state = 2463534242u + uint32_t(i);
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Gives codes 33 to 122, printable and never 0. That matters because the text is later
        // handed over through c_str(), where a zero byte would cut the member short.
        c = char('!' + state % 90);
    }
    return text;
}

struct Fixture {
    Fixture() {
        EnsureStreamServices();
        Meta_RegisterIntrinsicSerialize();
        // An array rather than a pointer to a literal, as mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/playhost-bundle-bench-XXXXXX";
        mRoot = mkdtemp(pattern);
        mpLocation = ResourceConcreteLocation_Directory::Create(Symbol("<BenchSaves>/"), String(mRoot.c_str()), false);
        for (int i = 0; i < kMembers; ++i)
            mTexts.push_back(MemberText(i));
    }
    ~Fixture() {
        // The location is let go before the folder it was made for is deleted.
        mpLocation = nullptr;
        std::filesystem::remove_all(mRoot);
    }
    std::string mRoot;
    Ptr<ResourceConcreteLocation> mpLocation;
    std::vector<std::string> mTexts;
};

Fixture& GetFixture() {
    static Fixture sFixture;
    return sFixture;
}

void BM_BundleSaveAndLoad(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed at a chosen point, while the timer is
        // paused.
        auto bundle = std::make_unique<ResourceBundle>();
        for (int i = 0; i < kMembers; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "member_%03d.blob", i);
            bundle->CreateResource<benchbundle::Blob>(String(name))->mData = String(fixture.mTexts[size_t(i)].c_str());
        }
        state.ResumeTiming();
        if (!bundle->Save(*fixture.mpLocation, String("bench.bundle")))
            state.SkipWithError("save failed");
        ResourceBundle loaded;
        if (!loaded.Load(*fixture.mpLocation, String("bench.bundle")))
            state.SkipWithError("load failed");
        size_t total = 0;
        for (int i = 0; i < kMembers; ++i) {
            char name[32];
            // Must match the format used when the members were created; index 7 is
            // "member_007.blob" in both places.
            std::snprintf(name, sizeof(name), "member_%03d.blob", i);
            // A new object for each read, so one member's text is in memory at a time beside the
            // bundles.
            benchbundle::Blob blob;
            loaded.ReadResource(Symbol(name), &blob);
            total += blob.mData.size();
        }
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        bundle.reset();
        // Only the saved bundle is released untimed. The loaded one is destroyed at the end of the
        // pass with the timer running, as the peer's read buffer is.
        state.ResumeTiming();
    }
    // Counts the 20 MB once a pass, though it is both written and read; the peer counts alike.
    state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * int64_t(kMemberSize));
}
// Wall time, because waiting for the disk does not show up as processor time.
BENCHMARK(BM_BundleSaveAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileWriteAndRead(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    const std::string path = fixture.mRoot + "/plain.bin";
    // In the same folder as the final file, since rename replaces a file in one step only within a
    // file system.
    const std::string temp = path + ".saving";
    // Opened once, outside the timed loop, and used there to flush the folder's entries.
    const int folder = open(fixture.mRoot.c_str(), O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const std::string& text : fixture.mTexts)
            if (write(out, text.data(), text.size()) != ssize_t(text.size()))
                state.SkipWithError("write failed");
        // Must come before the rename; otherwise a crash could leave the final name on a file
        // whose bytes never reached the disk.
        fsync(out);
        close(out);
        rename(temp.c_str(), path.c_str());
        fsync(folder);
        // Allocating and zeroing this buffer is timed, as is the memory the bundle needs for
        // loading.
        std::vector<char> back(kMembers * kMemberSize);
        int in = open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(pread(in, back.data(), back.size(), 0));
        close(in);
    }
    close(folder);
    state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * int64_t(kMemberSize));
}
BENCHMARK(BM_PlainFileWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
