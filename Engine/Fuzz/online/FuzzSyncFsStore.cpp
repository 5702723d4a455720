// The file-sync folder rebuilt from its store, as a start after a killed switch or a refresh
// finds it: the installed and the updated manifest in Meta, contents in the shared Temp store
// and files in the folder come from the input; the manager scans them (each file system
// verifies its folder and finishes a switch left behind), then the updated manifest is
// committed and the folder checked. A folder that ends valid holds every file its manifest
// lists.
//
// The input is parts separated by lines "--": the installed manifest, the updated manifest,
// then files, each "T name" (Temp) or "F name" (the folder) on its first line, its bytes after.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "online/syncfs/SyncFsFileSystem.h"
#include "online/syncfs/SyncFsManager.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

const std::string& SyncFsStoreRoot() {
    static const std::string sRoot = [] {
        static char sPattern[] = "/tmp/playhost-fuzz-syncfs-XXXXXX";
        if (mkdtemp(sPattern) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(sPattern, ignored);
        });
        return std::string(sPattern) + "/";
    }();
    return sRoot;
}

std::vector<std::string> SyncFsStoreParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find("\n--\n", start);
        parts.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            return parts;
        start = cut + 4;
    }
}

// One plain file name: the fuzzer writes nowhere else.
bool IsSyncFsStoreName(const std::string& name) {
    return !name.empty() && name.size() < 96 && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void WriteSyncFsStoreFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void RescanSyncFsStore() {
    for (const char* name : {"<SyncFs>/Meta/", "<SyncFs>/Temp/", "<SyncFs>/Data/", "<SyncFs>/fuzz/"}) {
        Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(name));
        if (location != nullptr)
            static_cast<ResourceConcreteLocation_Directory*>(location.Get())->Rescan();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    namespace fs = std::filesystem;
    const std::string& root = SyncFsStoreRoot();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    for (const char* folder : {"Meta", "Temp", "Data/fuzz"})
        fs::create_directories(root + folder, ignored);
    const std::vector<std::string> parts = SyncFsStoreParts(std::string(reinterpret_cast<const char*>(data), size));
    if (!parts[0].empty())
        WriteSyncFsStoreFile(root + "Meta/fuzz.json", parts[0]);
    if (parts.size() > 1 && !parts[1].empty())
        WriteSyncFsStoreFile(root + "Meta/fuzz.updated.json", parts[1]);
    for (size_t i = 2; i < parts.size() && i < 34; ++i) {
        const std::string& part = parts[i];
        const size_t line = part.find('\n');
        const std::string head = part.substr(0, line);
        const std::string name = head.size() > 2 ? head.substr(2) : std::string();
        if (head.size() < 2 || (head[0] != 'T' && head[0] != 'F') || head[1] != ' ' || !IsSyncFsStoreName(name))
            continue;
        WriteSyncFsStoreFile(root + (head[0] == 'T' ? "Temp/" : "Data/fuzz/") + name,
                             line == std::string::npos ? std::string() : part.substr(line + 1));
    }
    RescanSyncFsStore();

    SyncFs::Manager& manager = SyncFs::Manager::Get();
    manager.InitialiseAt(String(root.c_str()));
    RescanSyncFsStore();
    if (SyncFs::FileSystem* fileSystem = manager.GetFileSystem(String("fuzz"))) {
        // As a refresh that chose the updated manifest commits it (and installs its Meta file).
        auto* updated = const_cast<SyncFs::Manifest*>(&fileSystem->GetUpdatedManifest());
        if (updated->IsValid())
            fileSystem->Commit(updated);
        fileSystem->Check();
        if (fileSystem->IsValid()) {
            for (const auto& entry : fileSystem->GetManifest().GetFiles())
                if (!fs::is_regular_file(root + "Data/fuzz/" + entry->mName.c_str()))
                    std::abort();  // a valid folder holds every file its manifest lists
        }
        (void)fileSystem->GetSize();
    }
    manager.Reset();
    return 0;
}
