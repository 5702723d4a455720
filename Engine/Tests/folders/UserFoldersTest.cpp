/*
 * Runs the user folder lookups, private folder creation, the path component check and the atomic
 * file write against the real file system and environment. Each test first makes a ScopedUserHome
 * and builds its absolute paths from that home's GetPath(). The functions report success as a bool
 * and hand results or error text back through a string pointer, so calls whose result is needed
 * later are asserted before it is used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folders/AtomicFileWrite.h"
#include "folders/UserFolders.h"
#include "support/host/ScopedEnvironment.h"

TEST(UserFolders, FollowTheBaseDirectoryRules) {
    ScopedUserHome home;
    const std::string h = home.GetPath() + "/";
    // One string serves all the lookups, so the exact comparisons also show that a lookup replaces
    // the old content instead of appending to it.
    std::string folder;
    { // Unset variables: the defaults below the home folder.
        ASSERT_TRUE(GetUserDataHome(&folder));
        EXPECT_EQ(folder, h + ".local/share/");
        ASSERT_TRUE(GetUserConfigHome(&folder));
        EXPECT_EQ(folder, h + ".config/");
        ASSERT_TRUE(GetUserCacheHome(&folder));
        EXPECT_EQ(folder, h + ".cache/");
        ASSERT_TRUE(GetUserDocumentsFolder(&folder));
        EXPECT_EQ(folder, h + "Documents/");
    }
    struct Case {
        const char* mpVariable;
        const char* mpValue;
        // A function pointer lets one loop drive the three lookups, which share a signature.
        bool (*mGet)(std::string*);
        std::string mExpected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", "/data/here", &GetUserDataHome, "/data/here/"},          // absolute: taken, '/' added
        {"XDG_CONFIG_HOME", "/config/", &GetUserConfigHome, "/config/"},
        {"XDG_DOCUMENTS_DIR", "/docs", &GetUserDocumentsFolder, "/docs/"},
        {"XDG_DATA_HOME", "relative/data", &GetUserDataHome, h + ".local/share/"},  // relative: ignored
        {"XDG_CONFIG_HOME", "", &GetUserConfigHome, h + ".config/"},                // empty: ignored
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.Set(c.mpVariable, c.mpValue);
        ASSERT_TRUE(c.mGet(&folder)) << c.mpVariable << "=" << c.mpValue;
        EXPECT_EQ(folder, c.mExpected) << c.mpVariable << "=" << c.mpValue;
    }
    { // A relative HOME is no home: the password database names one.
        ScopedEnvironment environment;
        environment.Set("HOME", "not/absolute");
        ASSERT_TRUE(GetHomeFolder(&folder));
        // The folder named by the password database differs between machines, so just its form is
        // checked: absolute, with a closing slash.
        EXPECT_EQ(folder.front(), '/');
        EXPECT_EQ(folder.back(), '/');
    }
    EXPECT_FALSE(GetUserDataHome(nullptr));
}

TEST(UserFolders, CreatesPrivateFoldersAndChecksComponents) {
    ScopedUserHome home;
    // Three levels are missing below the home folder, and the last has a space in its name.
    const std::string path = home.GetPath() + "/a/b/Kelvane Games/";
    ASSERT_TRUE(CreatePrivateFolder(path));
    struct stat status{};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries; 0700 gives access to the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(CreatePrivateFolder(path));  // an existing folder is fine
    EXPECT_FALSE(CreatePrivateFolder("relative/folder"));

    for (const char* good : {"Game", "My Game 2", "caf\xc3\xa9", ".hidden"})
        EXPECT_TRUE(IsSinglePathComponent(good)) << good;
    // A backslash is refused although POSIX allows it in a file name, and so are control
    // characters such as tab and newline.
    for (const char* bad : {"", ".", "..", "a/b", "..\\up", "/abs", "tab\tname", "line\n"})
        EXPECT_FALSE(IsSinglePathComponent(bad)) << bad;
}

TEST(AtomicFileWrite, ReplacesWholeWithItsModeAndLeavesNoTemporary) {
    ScopedUserHome home;
    const std::string path = home.GetPath() + "/file";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "first", 5, 0600, &error)) << error;
    // The second text is one byte longer than the first, so the size of 6 below proves that the
    // new content is in place.
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6, 0600, &error)) << error;
    struct stat status{};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 6);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    { // The folder is missing: the step and the reason are reported.
        EXPECT_FALSE(WriteFileAtomically(home.GetPath() + "/missing/file", "x", 1, 0600, &error));
        EXPECT_NE(error.find("temporary file"), std::string::npos) << error;
    }
    { // The target is a folder: the rename fails, the folder stays, no temporary is left.
        const std::string folder = home.GetPath() + "/taken";
        ASSERT_TRUE(CreatePrivateFolder(folder));
        // The inner folder makes the target a directory with content, which rename() cannot
        // replace with a file.
        ASSERT_EQ(mkdir((folder + "/inside").c_str(), 0700), 0);
        EXPECT_FALSE(WriteFileAtomically(folder, "x", 1, 0600, &error));
        EXPECT_NE(error.find("rename"), std::string::npos) << error;
    }
    // A temporary left in the home folder by one of the writes above would show up here as an
    // extra name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.GetPath()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no particular order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file", "taken"}));
}
