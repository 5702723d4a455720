// Linked into every test runner. ctest runs the program's own tests with the user's folders
// under the build folder; a runner, run by ctest or by hand, would otherwise write the real
// user's preferences and saves, and the GPU layer's pipeline cache into the user's cache folder.
// Before main, the data and config folders (unless both are already named) and the cache
// folder (unless named) are pointed into a temporary folder that is removed when the runner
// exits.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class UserFoldersAway {
public:
    UserFoldersAway() {
        const bool named = std::getenv("XDG_DATA_HOME") != nullptr && std::getenv("XDG_CONFIG_HOME") != nullptr;
        const bool cacheNamed = std::getenv("XDG_CACHE_HOME") != nullptr;
        if (named && cacheNamed)
            return;
        char pattern[] = "/tmp/playhost-tests-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        mFolder = pattern;
        if (!named) {
            setenv("XDG_DATA_HOME", (mFolder + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (mFolder + "/config").c_str(), 1);
        }
        if (!cacheNamed)
            setenv("XDG_CACHE_HOME", (mFolder + "/cache").c_str(), 1);
    }
    ~UserFoldersAway() {
        if (mFolder.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }
    UserFoldersAway(const UserFoldersAway&) = delete;
    UserFoldersAway& operator=(const UserFoldersAway&) = delete;

private:
    std::string mFolder;
};

const UserFoldersAway gUserFoldersAway;

}  // namespace
