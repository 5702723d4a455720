#pragma once
// The scene test game of the resource binding tests, with text files written into the game
// folder and read back, and a second folder outside every location that no script may reach.
#include <fstream>
#include <sstream>
#include <string>

#include "scene/SceneTestGame.h"
#include "support/host/TempFolder.h"

class ScriptResourceTestGame : public SceneTestGame {
protected:
    void WriteText(const std::string& name, const std::string& text) {
        WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // A file outside the game folder holding "secret".
    void WriteSecret() { std::ofstream(mOutside.File("secret.txt")) << "secret"; }

    TempFolder mOutside{"outside"};
};
