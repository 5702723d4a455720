// The game-data tool's reader of event bank descriptions ("*.bank.txt"): any text either builds a
// bank or is refused with a message, and a bank it builds is written and read back by the
// engine's bank reader. "file" sounds are looked for in a folder that does not exist.
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SoundBankSource.h"
#include "sound/SoundBankFormat.h"

namespace {

// Whether every tone of the text is short (a second of mono 48 kHz samples at most) and every
// file sound stays inside the missing folder: encoding a long tone takes seconds, which would
// time the fuzzer out on inputs that are not faults.
bool SoundBankSourceIsQuick(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream stream(line);
        std::vector<std::string> w;
        std::string word;
        while (stream >> std::quoted(word))
            w.push_back(word);
        // A file outside the missing folder could be a device that never ends ("/dev/zero").
        if (w.size() >= 5 && w[3] == "file" && (w[4].empty() || w[4][0] == '/' || w[4].find("..") != std::string::npos))
            return false;
        if (w.size() < 6 || w[3] != "tone")
            continue;
        double samples = std::strtod(w[5].c_str(), nullptr) * 48000.0;
        for (size_t i = 6; i < w.size(); ++i) {
            if (w[i] == "stereo")
                samples *= 2.0;
            else if (w[i] == "rate" && i + 1 < w.size())
                samples *= std::strtod(w[i + 1].c_str(), nullptr) / 48000.0;
        }
        if (!(samples <= 48000.0))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!SoundBankSourceIsQuick(text))
        return 0;
    SoundBankData bank;
    std::string error;
    if (!SoundBankSource::Parse(text, "/nonexistent-fuzz-folder", &bank, &error)) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    std::vector<uint8_t> bytes;
    error.clear();
    if (!SoundBankFormat::Write(bank, &bytes, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    SoundBankData again;
    if (!SoundBankFormat::Read(bytes.data(), bytes.size(), &again, &error))
        std::abort();  // what the tool writes, the engine reads
    return 0;
}
