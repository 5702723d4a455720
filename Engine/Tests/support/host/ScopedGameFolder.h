#pragma once
// Moves the working folder into a game folder under a temporary home (ScopedUserHome) while it
// lives, as the program runs a game from its folder: the user's folders fall under that home.
//
//     ScopedGameFolder game;                // <home>/TestGame
//     ASSERT_TRUE(game.IsEntered());
//     ... GameEngine::Initialize(nullptr) ...
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/host/ScopedEnvironment.h"

class ScopedGameFolder {
public:
    explicit ScopedGameFolder(const char* name = "TestGame") {
        char old[4096] = {};
        if (getcwd(old, sizeof(old)) != nullptr)
            mOldFolder = old;
        mGameFolder = mHome.GetPath() + "/" + name;
        std::filesystem::create_directory(mGameFolder);
        mbEntered = !mOldFolder.empty() && chdir(mGameFolder.c_str()) == 0;
    }
    ~ScopedGameFolder() {
        if (mbEntered && chdir(mOldFolder.c_str()) != 0)
            mbEntered = false;  // nothing better to do in a destructor
    }
    ScopedGameFolder(const ScopedGameFolder&) = delete;
    ScopedGameFolder& operator=(const ScopedGameFolder&) = delete;

    bool IsEntered() const { return mbEntered; }
    ScopedUserHome& GetHome() { return mHome; }
    // The user's folder of the game, with its trailing slash.
    std::string GetUserFolder() const {
        return mHome.GetPath() + "/.local/share/Kelvane Games/" +
               std::filesystem::path(mGameFolder).filename().string() + "/";
    }

private:
    ScopedUserHome mHome;
    std::string mOldFolder;
    std::string mGameFolder;
    bool mbEntered = false;
};
