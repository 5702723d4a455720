// Enciphers Lua scripts for game data: each input (source text, or a compiled chunk) becomes
// a script file in the engine's format under the build's data key.
//
//     playhost_encipher_script <input.lua> <output.lua> [<input> <output> ...]
//
// Answers 0 when every file was written, 1 otherwise (with a message on standard error).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource/streams/support/BlowfishCipher.h"
#include "script/base/ScriptFileFormat.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* pOut) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written to a temporary file first, so that a failed run never leaves half a script.
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = std::string(path) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.good())
            return false;
    }
    return std::rename(temporary.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: %s <input.lua> <output.lua> [<input> <output> ...]\n", argv[0]);
        return 1;
    }
    BlowfishCipher cipher;
    cipher.SetDefaultKey();
    int result = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::vector<uint8_t> script;
        if (!ReadFile(argv[i], &script)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            result = 1;
            continue;
        }
        const std::vector<uint8_t> file = ScriptFileFormat::Encipher(script.data(), script.size(), cipher);
        if (!WriteFile(argv[i + 1], file)) {
            std::fprintf(stderr, "%s: cannot write\n", argv[i + 1]);
            result = 1;
        }
    }
    return result;
}
