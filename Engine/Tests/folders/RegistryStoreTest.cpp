#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "folders/RegistryStore.h"
#include "support/host/ScopedEnvironment.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    struct stat status{};
    return stat(path.c_str(), &status) == 0;
}

struct RegistryStoreTest : ::testing::Test {
    ScopedUserHome mHome;
    std::string mPath = mHome.GetPath() + "/.config/Kelvane Games/registry";
    RegistryStore mStore{mPath};
};

}  // namespace

TEST_F(RegistryStoreTest, WritesTheFileAndReadsItBack) {
    std::string value = "untouched";
    { // No file yet: nothing found, nothing reported, the output unchanged.
        EXPECT_FALSE(mStore.GetString("Playhost", "SaveGameFolderName", &value));
        EXPECT_EQ(value, "untouched");
        EXPECT_TRUE(mStore.GetProblem().empty());
    }
    ASSERT_TRUE(mStore.SetString("Playhost", "SaveGameFolderName", "My Saves"));
    ASSERT_TRUE(mStore.SetString("Game\\Settings", "Line", "a\tb\nc\\d\re"));
    ASSERT_TRUE(mStore.SetString("Playhost", "Count", "-5"));
    // The file's form, written by hand: header, then the values sorted by folded key and name.
    EXPECT_EQ(ReadAll(mPath),
              "Playhost registry 1\n"
              "Game\\\\Settings\tLine\ta\\tb\\nc\\\\d\\re\n"
              "Playhost\tCount\t-5\n"
              "Playhost\tSaveGameFolderName\tMy Saves\n");
    struct stat status{};
    ASSERT_EQ(stat(mPath.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    ASSERT_TRUE(mStore.GetString("Game\\Settings", "Line", &value));
    EXPECT_EQ(value, "a\tb\nc\\d\re");
    // Key paths and value names ignore ASCII case; a write keeps one value per pair.
    ASSERT_TRUE(mStore.GetString("PLAYHOST", "savegamefoldername", &value));
    EXPECT_EQ(value, "My Saves");
    ASSERT_TRUE(mStore.SetString("playhost", "SAVEGAMEFOLDERNAME", ""));
    ASSERT_TRUE(mStore.GetString("Playhost", "SaveGameFolderName", &value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(mStore.GetString("Playhost", "Missing", &value));
}

TEST_F(RegistryStoreTest, CapsValuesAtTheirCharacterCount) {
    std::string value;
    // 263 characters are kept, more are cut there; a character of two bytes is never split.
    ASSERT_TRUE(mStore.SetString("K", "exact", std::string(263, 'x')));
    ASSERT_TRUE(mStore.SetString("K", "long", std::string(300, 'y')));
    std::string wide;
    for (int i = 0; i < 270; ++i)
        wide += "\xc3\xa9";
    ASSERT_TRUE(mStore.SetString("K", "wide", wide));
    ASSERT_TRUE(mStore.GetString("K", "exact", &value));
    EXPECT_EQ(value, std::string(263, 'x'));
    ASSERT_TRUE(mStore.GetString("K", "long", &value));
    EXPECT_EQ(value, std::string(263, 'y'));
    ASSERT_TRUE(mStore.GetString("K", "wide", &value));
    EXPECT_EQ(value.size(), 526u);
    EXPECT_EQ(RegistryStore::CountCharacters(value), 263u);
    { // A stored value longer than a read takes fails the read.
        WriteAll(mPath, "Playhost registry 1\nK\thuge\t" + std::string(512, 'z') + "\nK\tfits\t" +
                            std::string(511, 'z') + "\n");
        EXPECT_FALSE(mStore.GetString("K", "huge", &value));
        ASSERT_TRUE(mStore.GetString("K", "fits", &value));
        EXPECT_EQ(value.size(), 511u);
    }
}

TEST_F(RegistryStoreTest, ReadsADamagedFileAsEmptyAndKeepsIt) {
    ASSERT_TRUE(mStore.SetString("Playhost", "Name", "kept"));
    const std::string damagedPath = mPath + ".damaged";
    const std::string damagedFiles[] = {
        "Playhost registry 1\nPlayhost\tName\tkept",        // cut: no final line feed
        "Playhost registry 9\nPlayhost\tName\tkept\n",      // unknown header
        "Playhost registry 1\nPlayhost\tName\n",            // a line without its value
        "Playhost registry 1\nPlayhost\tName\ta\\qb\n",     // an escape this form does not write
        "Playhost registry 1\nPlayhost\tName\tx\ty\n",      // a tab too many
        std::string("Playhost registry 1\n\0\0\0", 23),    // zeros after a crash
        "",
    };
    for (const std::string& bytes : damagedFiles) {
        WriteAll(mPath, bytes);
        std::string value = "untouched";
        EXPECT_FALSE(mStore.GetString("Playhost", "Name", &value));
        EXPECT_EQ(value, "untouched");
        EXPECT_NE(mStore.GetProblem().find("damaged"), std::string::npos) << mStore.GetProblem();
        // The damaged copy lies beside the store, whole; the store itself is gone.
        EXPECT_EQ(ReadAll(damagedPath), bytes);
        EXPECT_FALSE(Exists(mPath));
    }
    { // A write after damage starts a sound file with only the new value.
        WriteAll(mPath, "garbage");
        ASSERT_TRUE(mStore.SetString("Playhost", "Other", "new"));
        EXPECT_NE(mStore.GetProblem().find("damaged"), std::string::npos);
        EXPECT_EQ(ReadAll(mPath), "Playhost registry 1\nPlayhost\tOther\tnew\n");
        EXPECT_EQ(ReadAll(damagedPath), "garbage");
    }
}

TEST_F(RegistryStoreTest, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(mStore.SetString("Playhost", "Name", "old"));
    const std::string before = ReadAll(mPath);
    // A store whose file is a folder cannot be replaced: the write fails and says why.
    RegistryStore blocked(mHome.GetPath());
    EXPECT_FALSE(blocked.SetString("Playhost", "Name", "new"));
    EXPECT_FALSE(blocked.GetProblem().empty());
    EXPECT_EQ(ReadAll(mPath), before);
}

// A write killed between making its temporary file and renaming it leaves the temporary file
// behind; the next use of the store removes the ones old enough to be left over, and only those.
TEST_F(RegistryStoreTest, RemovesTemporaryFilesLeftByKilledWrites) {
    ASSERT_TRUE(mStore.SetString("Playhost", "Name", "kept"));
    auto makeFile = [](const std::string& path, int ageSeconds) {
        WriteAll(path, "half-written");
        const timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::string stale = mPath + ".aZ09xy";
    const std::string fresh = mPath + ".Q1w2E3";           // a write still going on elsewhere
    const std::string shortName = mPath + ".aZ09x";        // not a temporary name
    const std::string otherFile = mPath + ".damaged";
    const std::string otherStore = mPath + "2.aZ09xy";     // another file's temporary
    makeFile(stale, 3600);
    makeFile(fresh, 0);
    makeFile(shortName, 3600);
    makeFile(otherFile, 3600);
    makeFile(otherStore, 3600);
    std::string value;
    ASSERT_TRUE(mStore.GetString("Playhost", "Name", &value));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(fresh));
    EXPECT_TRUE(Exists(shortName));
    EXPECT_TRUE(Exists(otherFile));
    EXPECT_TRUE(Exists(otherStore));
}
