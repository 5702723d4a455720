// The replay program of the fuzz targets in builds without libFuzzer (GCC, the sanitizer test
// build): every harness is linked in under a name of its own, and the first argument picks one.
// It runs every seed input through the target's entry, then a fixed number of mutations of them
// from a fixed seed, so a test run is the same on every machine. With -max_total_time it mutates
// for that long instead (on demand; libFuzzer builds do this far better).
//
//   playhost_fuzz_replay <target> [-runs=N] [-seed=S] [-max_total_time=SECONDS] [-max_len=BYTES]
//                        <file or folder>...
//
// An input that crashes is written to "crash-input" in the current folder (through the
// sanitizers' death callback) and its size and first bytes are printed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargetTable.h"

// Present only when a sanitizer runtime is linked.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    uint64_t runs = 0;
    uint64_t seed = 1;
    double seconds = 0;
    size_t maxLength = 64 * 1024;
    std::vector<std::string> paths;
};

// The input being run, for the death callback, and the target it runs through.
const Bytes* gCurrentInput = nullptr;
int (*gEntry)(const uint8_t* data, size_t size) = nullptr;

void DumpCurrentInput() {
    if (gCurrentInput == nullptr)
        return;
    const Bytes& input = *gCurrentInput;
    std::ofstream("crash-input", std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                        static_cast<std::streamsize>(input.size()));
    std::fprintf(stderr, "fuzz: crashing input (%zu bytes) written to crash-input:", input.size());
    for (size_t i = 0; i < input.size() && i < 64; ++i)
        std::fprintf(stderr, " %02x", input[i]);
    std::fprintf(stderr, "\n");
}

const FuzzTarget* FindTarget(const char* name) {
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].mpName, name) == 0)
            return &kFuzzTargets[i];
    return nullptr;
}

void PrintTargets() {
    std::fprintf(stderr, "fuzz: targets:");
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        std::fprintf(stderr, " %s", kFuzzTargets[i].mpName);
    std::fprintf(stderr, "\n");
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* prefix) -> const char* {
            return arg.rfind(prefix, 0) == 0 ? arg.c_str() + std::strlen(prefix) : nullptr;
        };
        if (const char* v = value("-runs="))
            options.runs = std::strtoull(v, nullptr, 10);
        else if (const char* v = value("-seed="))
            options.seed = std::strtoull(v, nullptr, 10);
        else if (const char* v = value("-max_total_time="))
            options.seconds = std::strtod(v, nullptr);
        else if (const char* v = value("-max_len="))
            options.maxLength = std::strtoull(v, nullptr, 10);
        else if (arg.rfind('-', 0) == 0)
            std::fprintf(stderr, "fuzz: ignoring option %s\n", arg.c_str());
        else
            options.paths.push_back(arg);
    }
    if (options.paths.empty()) {
        std::fprintf(stderr,
                     "Usage: %s <target> [-runs=N] [-seed=S] [-max_total_time=SECONDS] [-max_len=BYTES] <file or folder>...\n",
                     argv[0]);
        return false;
    }
    return true;
}

bool ReadFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Every regular file named, or inside a named folder (sorted, so the order is stable).
std::vector<Bytes> LoadSeeds(const std::vector<std::string>& paths) {
    std::vector<std::filesystem::path> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    for (const auto& file : files) {
        Bytes bytes;
        if (ReadFile(file, bytes))
            seeds.push_back(std::move(bytes));
        else
            std::fprintf(stderr, "fuzz: cannot read %s\n", file.c_str());
    }
    return seeds;
}

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : mState(seed) {}
    uint64_t Next() {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t limit) { return limit == 0 ? 0 : static_cast<size_t>(Next() % limit); }

private:
    uint64_t mState;
};

// Values that sit on the edges parsers get wrong: counts, sizes, signs, lengths.
constexpr uint32_t kInterestingWords[] = {0,          1,          2,          4,          0x7F,       0x80,
                                          0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                          0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x40000000};

void Mutate(Bytes& input, const std::vector<Bytes>& seeds, Random& random, size_t maxLength) {
    const size_t edits = 1 + random.Below(4);
    for (size_t e = 0; e < edits; ++e) {
        const size_t at = random.Below(input.size() + 1);
        switch (random.Below(8)) {
        case 0:  // flip a bit
            if (!input.empty())
                input[at % input.size()] ^= static_cast<uint8_t>(1u << random.Below(8));
            break;
        case 1:  // random byte
            if (!input.empty())
                input[at % input.size()] = static_cast<uint8_t>(random.Next());
            break;
        case 2:  // an interesting little-endian word
            if (input.size() >= 4) {
                const uint32_t word = kInterestingWords[random.Below(std::size(kInterestingWords))];
                const size_t offset = at % (input.size() - 3);
                for (int b = 0; b < 4; ++b)
                    input[offset + b] = static_cast<uint8_t>(word >> (8 * b));
            }
            break;
        case 3:  // insert a byte
            if (input.size() < maxLength)
                input.insert(input.begin() + at, static_cast<uint8_t>(random.Next()));
            break;
        case 4:  // erase a run
            if (!input.empty()) {
                const size_t from = at % input.size();
                const size_t count = 1 + random.Below(std::min<size_t>(16, input.size() - from));
                input.erase(input.begin() + from, input.begin() + from + count);
            }
            break;
        case 5:  // truncate
            input.resize(at);
            break;
        case 6: {  // repeat a run of itself
            if (input.empty() || input.size() >= maxLength)
                break;
            const size_t from = random.Below(input.size());
            const size_t count = 1 + random.Below(std::min<size_t>(32, input.size() - from));
            Bytes run(input.begin() + from, input.begin() + from + count);
            input.insert(input.begin() + at, run.begin(), run.end());
            break;
        }
        default: {  // splice in part of another seed
            const Bytes& other = seeds[random.Below(seeds.size())];
            if (other.empty())
                break;
            const size_t from = random.Below(other.size());
            const size_t count = 1 + random.Below(other.size() - from);
            input.resize(std::min(input.size(), at));
            input.insert(input.end(), other.begin() + from, other.begin() + from + count);
            break;
        }
        }
    }
    if (input.size() > maxLength)
        input.resize(maxLength);
}

void RunOne(const Bytes& input) {
    gCurrentInput = &input;
    gEntry(input.data(), input.size());
    gCurrentInput = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const FuzzTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz: no target named '%s'\n", argc > 1 ? argv[1] : "");
        PrintTargets();
        return 2;
    }
    gEntry = target->mpEntry;
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(DumpCurrentInput);
    std::vector<Bytes> seeds = LoadSeeds(options.paths);
    if (seeds.empty())
        seeds.emplace_back();  // mutate from nothing
    for (const Bytes& seed : seeds)
        RunOne(seed);

    Random random(options.seed);
    const auto start = std::chrono::steady_clock::now();
    auto timeLeft = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < options.seconds;
    };
    uint64_t done = 0;
    for (; done < options.runs || timeLeft(); ++done) {
        Bytes input = seeds[random.Below(seeds.size())];
        Mutate(input, seeds, random, options.maxLength);
        RunOne(input);
    }
    std::printf("fuzz: %zu seeds and %llu mutated inputs ran clean\n", seeds.size(),
                static_cast<unsigned long long>(done));
    return 0;
}
