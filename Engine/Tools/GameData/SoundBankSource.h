#pragma once
// Event bank descriptions ("<name>.bank.txt") as the game-data tool reads them, and the test
// tones it makes with libsndfile. A description builds one bank of the engine's own format
// (sound/SoundBankFormat.h): "Master Bank.bank.txt" gives "Master Bank.bank", and so on.
//
// One statement a line; '#' starts a comment line; lines that start with white space belong to
// the record above them; a word with spaces is written in double quotes.
// GUIDs are written in their text form, {01234567-89ab-cdef-0123-456789abcdef}.
//
//     sound <name> = tone <hertz> <seconds> [wav|flac|ogg|opus] [rate <hertz>] [stereo]
//     sound <name> = file <path>            an encoded file, relative to the description
//     bus <guid> bus:/<path> [parent bus:/<path>]
//     event <guid> event:/<path>
//         sound <name>                      the sound it plays (its index in the sound table)
//         loop | 3d
//         distance <minimum> <maximum>
//         length <milliseconds>             (default: the sound's)
//         sustain <milliseconds>
//         bus bus:/<path>
//         stop fade | immediate
//         property <name> = <value>        a number, or true / false
//         parameter <name> <minimum> <maximum> <default> [game | builtin]
//         marker <name> <milliseconds>
//         automate <parameter> volume | pitch <value at its minimum> <value at its maximum>
//     snapshot <guid> snapshot:/<path>
//         level bus:/<path> <volume at intensity 1>
//
// Sounds are numbered in the order they are declared; dialog banks address them by that number,
// and a dialog line finds its sound by the wave name the sound is declared under ("17.wav").
#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundBankFormat.h"

class SoundBankSource {
public:
    // Parses description text; `directory` resolves "file" sounds. False with `pOutError`
    // ("line N: ...") on the first fault.
    static bool Parse(const std::string& text, const std::string& directory, SoundBankData* pOut,
                      std::string* pOutError);
    // Reads and parses a description file and writes its bank bytes.
    static bool Build(const std::string& path, std::vector<uint8_t>* pOutBytes, std::string* pOutError);
    // A sine tone of `hertz` at half amplitude, `seconds` long, encoded by libsndfile as
    // `encoding` (SoundBankFormat::Encoding) at `rate`, mono or stereo. False when libsndfile
    // cannot write that encoding. Alike byte for byte on every run (Ogg streams get a fixed
    // serial number).
    static bool MakeTone(float hertz, float seconds, uint32_t encoding, int32_t rate, int32_t channels,
                         std::vector<uint8_t>* pOut);
    // "{01234567-89ab-...}" into the 16 bytes of the format; false for other text.
    static bool ParseGuid(const std::string& text, SoundBankGuid* pOut);
};
