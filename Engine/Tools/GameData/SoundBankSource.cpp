/*
 * Turns the text description of a sound bank into the bytes of a bank. Build reads the source
 * file, Parse hands its lines one by one to a SoundBankParser that fills a SoundBankData, and
 * SoundBankFormat::Write encodes the result. Sounds come from files or are sine tones that
 * libsndfile encodes into memory through the Tone callbacks. Events refer to sounds by index, so a
 * sound must be declared before the event that uses it. Indented lines belong to the event or
 * snapshot opened above them, and the first bad line ends the parse.
 */
#include "SoundBankSource.h"

#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

namespace {

// libsndfile writes the tone into this growing buffer.
struct ToneBuffer {
    // Not owned: it points at the caller's output vector, which must outlive the libsndfile
    // handle.
    std::vector<uint8_t>* mpBytes;
    // Shared by seek, read and write. It may lie past the end of the bytes, since ToneSeek refuses
    // only targets below 0.
    sf_count_t mPosition = 0;
};

sf_count_t ToneLength(void* user) { return static_cast<sf_count_t>(static_cast<ToneBuffer*>(user)->mpBytes->size()); }
// Works out an absolute target for the three whence modes: with 100 bytes, SEEK_END and -10 give
// 90. A negative target returns -1 and leaves the position where it was.
sf_count_t ToneSeek(sf_count_t offset, int whence, void* user) {
    ToneBuffer* buffer = static_cast<ToneBuffer*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target += buffer->mPosition;
    else if (whence == SEEK_END)
        target += static_cast<sf_count_t>(buffer->mpBytes->size());
    if (target < 0)
        return -1;
    buffer->mPosition = target;
    return target;
}
sf_count_t ToneRead(void* out, sf_count_t count, void* user) {
    ToneBuffer* buffer = static_cast<ToneBuffer*>(user);
    const sf_count_t size = static_cast<sf_count_t>(buffer->mpBytes->size());
    // A position at or past the end reads 0 bytes; without that case the subtraction would give a
    // negative count.
    const sf_count_t n = buffer->mPosition >= size ? 0 : std::min(count, size - buffer->mPosition);
    if (n > 0)
        std::memcpy(out, buffer->mpBytes->data() + buffer->mPosition, static_cast<size_t>(n));
    buffer->mPosition += n;
    return n;
}
sf_count_t ToneWrite(const void* data, sf_count_t count, void* user) {
    ToneBuffer* buffer = static_cast<ToneBuffer*>(user);
    const size_t end = static_cast<size_t>(buffer->mPosition + count);
    // The buffer grows but never shrinks here, because an encoder may seek back to complete its
    // header: 44 bytes written at position 0 of a 1000-byte buffer replace the old ones and the
    // size stays 1000.
    if (buffer->mpBytes->size() < end)
        buffer->mpBytes->resize(end);
    std::memcpy(buffer->mpBytes->data() + buffer->mPosition, data, static_cast<size_t>(count));
    buffer->mPosition += count;
    return count;
}
sf_count_t ToneTell(void* user) { return static_cast<ToneBuffer*>(user)->mPosition; }

bool ToneEncoding(const std::string& word, uint32_t* pOut) {
    static const std::map<std::string, uint32_t> kEncodings = {{"wav", SoundBankFormat::eWav},
                                                               {"flac", SoundBankFormat::eFlac},
                                                               {"ogg", SoundBankFormat::eOggVorbis},
                                                               {"opus", SoundBankFormat::eOpus}};
    auto found = kEncodings.find(word);
    if (found == kEncodings.end())
        return false;
    *pOut = found->second;
    return true;
}

// An encoded file's kind from its first bytes (the bank records it beside the data).
uint32_t SniffEncoding(const std::vector<uint8_t>& data) {
    if (data.size() >= 4 && std::memcmp(data.data(), "fLaC", 4) == 0)
        return SoundBankFormat::eFlac;
    // Both Ogg codecs start with "OggS", so the first packet decides. With a single segment the
    // page header takes 27 + 1 bytes, which puts the packet at 28, and its 8-byte mark needs 36
    // bytes in all.
    if (data.size() >= 36 && std::memcmp(data.data(), "OggS", 4) == 0)
        return std::memcmp(data.data() + 28, "OpusHead", 8) == 0 ? SoundBankFormat::eOpus : SoundBankFormat::eOggVorbis;
    return SoundBankFormat::eWav;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* pOut) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    pOut->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// The words of a line; "=" stands alone.
std::vector<std::string> SplitWords(const std::string& line) {
    // Blanks outside quotes separate the words, so parameter "Stop Trigger" 0 1 0 gives five. An
    // '=' counts as a word of its own only with blanks around it.
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    // A name with spaces is written in double quotes: parameter "Stop Trigger" 0 1 0.
    while (stream >> std::quoted(word))
        words.push_back(word);
    return words;
}

bool ParseFloat(const std::string& text, float* pOut) {
    char* end = nullptr;
    *pOut = std::strtof(text.c_str(), &end);
    // The three tests refuse text with no number at its start, text with something after the
    // number, and infinities or NaN, including a number too large for a float.
    return end != text.c_str() && *end == '\0' && std::isfinite(*pOut);
}

bool ParseUInt(const std::string& text, uint32_t* pOut) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the result, so "-1" has to be refused by its first
    // character. The last test keeps the cast to 32 bits from losing digits.
    if (end == text.c_str() || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFul)
        return false;
    *pOut = static_cast<uint32_t>(value);
    return true;
}

// The parser's state across lines.
class SoundBankParser {
public:
    // Keeps the pointer to out and fills it line by line, so the data must outlive the parser.
    SoundBankParser(const std::string& directory, SoundBankData* out) : mDirectory(directory), mpOut(out) {}

    // One line; false with the error set.
    bool Line(const std::string& line, bool inner) {
        const std::vector<std::string> words = SplitWords(line);
        // Blank lines and '#' comments return before the open event is dropped, so they may stand
        // between its indented lines.
        if (words.empty() || words[0][0] == '#')
            return true;
        if (inner)
            return Inner(words);
        // An unindented statement closes the open event or snapshot. An indented line after a bus
        // is therefore an error and does not slip into an earlier event.
        mpEvent = nullptr;
        mpSnapshot = nullptr;
        if (words[0] == "sound")
            return Sound(words);
        if (words[0] == "bus")
            return Bus(words);
        if (words[0] == "event" && words.size() == 3) {
            mpOut->mEvents.emplace_back();
            // The pointer aims into the vector and would dangle once another event made it grow.
            // That is why it is replaced whenever an event is added and cleared by the other
            // statements.
            mpEvent = &mpOut->mEvents.back();
            mpEvent->mPath = words[2];
            return Guid(words[1], &mpEvent->mGuid) && Prefix(words[2], "event:/");
        }
        if (words[0] == "snapshot" && words.size() == 3) {
            mpOut->mSnapshots.emplace_back();
            mpSnapshot = &mpOut->mSnapshots.back();
            mpSnapshot->mPath = words[2];
            return Guid(words[1], &mpSnapshot->mGuid) && Prefix(words[2], "snapshot:/");
        }
        return Fail("unknown statement \"" + words[0] + "\"");
    }

    const std::string& Error() const { return mError; }

private:
    // Returns false so that a check can be written as "test || Fail(text)" and passed straight up
    // to Parse, which adds the line number.
    bool Fail(const std::string& error) {
        mError = error;
        return false;
    }
    bool Guid(const std::string& text, SoundBankGuid* pOut) {
        return SoundBankSource::ParseGuid(text, pOut) || Fail("\"" + text + "\" is not a GUID");
    }
    bool Prefix(const std::string& path, const char* prefix) {
        return path.rfind(prefix, 0) == 0 || Fail("\"" + path + "\" does not start with " + prefix);
    }
    bool Number(const std::string& text, float* pOut) {
        return ParseFloat(text, pOut) || Fail("\"" + text + "\" is not a number");
    }
    bool Whole(const std::string& text, uint32_t* pOut) {
        return ParseUInt(text, pOut) || Fail("\"" + text + "\" is not a whole number");
    }

    // "automate <parameter> volume|pitch <value at its minimum> <value at its maximum>", after
    // the parameter's own line.
    bool Automation(const std::vector<std::string>& w, SoundBankEvent& e) {
        SoundBankAutomation automation;
        size_t index = 0;
        // The automation stores the parameter's position in this event's list: after parameters
        // "speed" and "depth", automating "depth" stores 1. Reaching the end of the list means
        // that the name is not there.
        while (index < e.mParameters.size() && e.mParameters[index].mName != w[1])
            ++index;
        if (index == e.mParameters.size())
            return Fail("automated parameter \"" + w[1] + "\" is not declared above");
        automation.mParameter = static_cast<uint16_t>(index);
        if (w[2] == "volume")
            automation.mTarget = SoundBankAutomation::eVolume;
        else if (w[2] == "pitch")
            automation.mTarget = SoundBankAutomation::ePitch;
        else
            return Fail("an automation drives \"volume\" or \"pitch\"");
        if (!Number(w[3], &automation.mAtMinimum) || !Number(w[4], &automation.mAtMaximum))
            return false;
        e.mAutomations.push_back(automation);
        return true;
    }

    bool Sound(const std::vector<std::string>& w) {
        if (w.size() < 4 || w[2] != "=")
            return Fail("a sound is \"sound <name> = tone ...\" or \"sound <name> = file <path>\"");
        if (mSoundIndex.count(w[1]) != 0)
            return Fail("sound \"" + w[1] + "\" is declared twice");
        SoundBankSound sound;
        sound.mName = w[1];
        if (w[3] == "file" && w.size() == 5) {
            // A relative path is taken from the bank source's own directory: "surf.wav" beside
            // "bank/sea.txt" is read as "bank/surf.wav". A path with a leading '/' is used as
            // written.
            const std::string path = mDirectory.empty() || w[4][0] == '/' ? w[4] : mDirectory + "/" + w[4];
            if (!ReadWholeFile(path, &sound.mData))
                return Fail("cannot read \"" + path + "\"");
            sound.mEncoding = SniffEncoding(sound.mData);
        } else if (w[3] == "tone" && w.size() >= 6) {
            float hertz = 0.0f, seconds = 0.0f;
            uint32_t rate = 48000;
            int32_t channels = 1;
            sound.mEncoding = SoundBankFormat::eWav;
            if (!Number(w[4], &hertz) || !Number(w[5], &seconds))
                return false;
            for (size_t i = 6; i < w.size(); ++i) {
                // Options may come in any order, and rate also consumes the word after it. As the
                // last word it has no value, fails this test and is reported as an unknown option.
                if (w[i] == "rate" && i + 1 < w.size()) {
                    if (!Whole(w[++i], &rate))
                        return false;
                } else if (w[i] == "stereo") {
                    channels = 2;
                } else if (!ToneEncoding(w[i], &sound.mEncoding)) {
                    return Fail("unknown tone option \"" + w[i] + "\"");
                }
            }
            // Tested after the loop because the rate may be any of the options. The limits also
            // bound the sample buffer: 600 seconds at 192000 Hz in stereo are 230400000 floats.
            if (!(seconds > 0.0f) || seconds > 600.0f || rate < 8000 || rate > 192000)
                return Fail("a tone lasts more than 0 and at most 600 seconds at 8000 to 192000 Hz");
            if (!SoundBankSource::MakeTone(hertz, seconds, sound.mEncoding, static_cast<int32_t>(rate), channels,
                                           &sound.mData))
                return Fail("libsndfile cannot write the tone \"" + w[1] + "\" in that encoding");
        } else {
            return Fail("a sound is \"sound <name> = tone ...\" or \"sound <name> = file <path>\"");
        }
        // Taken before push_back, when the list's size is still the index the new sound will get.
        mSoundIndex[w[1]] = static_cast<uint32_t>(mpOut->mSounds.size());
        mpOut->mSounds.push_back(std::move(sound));
        return true;
    }

    bool Bus(const std::vector<std::string>& w) {
        SoundBankBus bus;
        if (w.size() != 3 && !(w.size() == 5 && w[3] == "parent"))
            return Fail("a bus is \"bus <guid> bus:/<path> [parent bus:/<path>]\"");
        bus.mPath = w[2];
        if (w.size() == 5)
            bus.mParent = w[4];
        // The parent is checked for its prefix alone; whether such a bus is declared is not looked
        // up here.
        if (!Guid(w[1], &bus.mGuid) || !Prefix(bus.mPath, "bus:/") || (!bus.mParent.empty() && !Prefix(bus.mParent, "bus:/")))
            return false;
        mpOut->mBuses.push_back(bus);
        return true;
    }

    bool Inner(const std::vector<std::string>& w) {
        // Line clears both pointers before it sets one, so an open snapshot means that no event is
        // open.
        if (mpSnapshot != nullptr) {
            float volume = 0.0f;
            if (w[0] != "level" || w.size() != 3)
                return Fail("a snapshot holds \"level bus:/<path> <volume>\" lines");
            if (!Prefix(w[1], "bus:/") || !Number(w[2], &volume))
                return false;
            mpSnapshot->mBusLevels.emplace_back(w[1], volume);
            return true;
        }
        if (mpEvent == nullptr)
            return Fail("an indented line belongs to no event or snapshot");
        return EventLine(w);
    }

    bool EventLine(const std::vector<std::string>& w) {
        // The tests below match a key together with its word count, so a known key with too few or
        // too many words falls through to the final error.
        SoundBankEvent& e = *mpEvent;
        const std::string& key = w[0];
        if (key == "sound" && w.size() == 2) {
            auto found = mSoundIndex.find(w[1]);
            if (found == mSoundIndex.end())
                return Fail("sound \"" + w[1] + "\" is not declared above");
            e.mSound = found->second;
            return true;
        }
        // The assignment sets the flag and its value, true, is also the result.
        if (key == "loop" && w.size() == 1)
            return (e.mbLooping = true);
        if (key == "3d" && w.size() == 1)
            return (e.mb3D = true);
        if (key == "distance" && w.size() == 3)
            return Number(w[1], &e.mMinDistance) && Number(w[2], &e.mMaxDistance);
        if (key == "length" && w.size() == 2)
            return Whole(w[1], &e.mLengthMs);
        if (key == "sustain" && w.size() == 2)
            return Whole(w[1], &e.mSustainMs);
        if (key == "bus" && w.size() == 2) {
            e.mBus = w[1];
            return Prefix(w[1], "bus:/");
        }
        if (key == "stop" && w.size() == 2 && (w[1] == "fade" || w[1] == "immediate")) {
            e.mStopBehaviour = w[1] == "immediate" ? 1 : 0;
            return true;
        }
        if (key == "property" && w.size() == 4 && w[2] == "=") {
            // Properties are numbers; "true" and "false" (in any case) stand for 1 and 0.
            float value = 0.0f;
            // Only this copy is put in lower case; the number is parsed from the word as written,
            // and so is the text in an error.
            std::string lower = w[3];
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (lower == "true" || lower == "false")
                value = lower == "true" ? 1.0f : 0.0f;
            else if (!Number(w[3], &value))
                return false;
            e.mUserProperties.emplace_back(w[1], value);
            return true;
        }
        if (key == "parameter" && (w.size() == 5 || w.size() == 6)) {
            SoundBankParameter p;
            p.mName = w[1];
            if (!Number(w[2], &p.mMinimum) || !Number(w[3], &p.mMaximum) || !Number(w[4], &p.mDefault))
                return false;
            if (w.size() == 6 && w[5] != "game" && w[5] != "builtin")
                return Fail("a parameter is \"game\" or \"builtin\"");
            // Without a sixth word the parameter counts as game-controlled; "builtin" is the one
            // word that turns it off.
            p.mbGameControlled = w.size() == 5 || w[5] == "game";
            e.mParameters.push_back(p);
            return true;
        }
        if (key == "marker" && w.size() == 3) {
            SoundBankMarker marker;
            marker.mName = w[1];
            if (!Whole(w[2], &marker.mPositionMs))
                return false;
            e.mMarkers.push_back(marker);
            return true;
        }
        if (key == "automate" && w.size() == 5)
            return Automation(w, e);
        return Fail("unknown event line \"" + key + "\"");
    }

    std::string mDirectory;
    SoundBankData* mpOut;
    SoundBankEvent* mpEvent = nullptr;
    SoundBankSnapshot* mpSnapshot = nullptr;
    // Maps a sound's name to its index in mpOut->mSounds; it finds repeated names and resolves an
    // event's sound line.
    std::map<std::string, uint32_t> mSoundIndex;
    std::string mError;
};

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection, start and end 0), over the
// page with its CRC field zeroed.
uint32_t ToneOggPageCrc(const uint8_t* page, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // Bytes 22 to 25 hold the page's own CRC and count as 0, so the old value need not be
        // cleared first.
        const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
        // The byte enters at the top and is shifted out bit by bit. From crc 0, a byte of 1
        // becomes 0x01000000, reaches the top bit after seven shifts, and the eighth leaves
        // 0x04C11DB7.
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// libsndfile gives each Ogg stream a random serial number, so the same tone came out
// different on every build. Each page gets `serial` instead, and its CRC again. False when
// the bytes are not whole Ogg pages.
bool ToneStampOggSerial(std::vector<uint8_t>& bytes, uint32_t serial) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 27 || std::memcmp(&bytes[at], "OggS", 4) != 0)
            return false;
        // Byte 26 counts the segments, and one length byte for each follows the 27-byte header. A
        // page with a single 19-byte segment is 27 + 1 + 19 = 47 bytes long, which is where the
        // next page must start.
        const size_t segments = bytes[at + 26];
        if (bytes.size() - at < 27 + segments)
            return false;
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += bytes[at + 27 + i];
        if (bytes.size() - at < size)
            return false;
        for (int i = 0; i < 4; ++i)
            bytes[at + 14 + i] = static_cast<uint8_t>(serial >> (8 * i));
        // The CRC covers the serial number, so it has to be computed after that is written. Both
        // fields are stored low byte first.
        const uint32_t crc = ToneOggPageCrc(&bytes[at], size);
        for (int i = 0; i < 4; ++i)
            bytes[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += size;
    }
    return true;
}

}  // namespace

bool SoundBankSource::ParseGuid(const std::string& text, SoundBankGuid* pOut) {
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    int consumed = 0;
    // The braces, 4 hyphens and 32 digits make 38 characters. sscanf reports 11 fields even when
    // the closing brace is missing; consumed then stays 0, so its test is what requires the brace.
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &consumed) != 11 ||
        consumed != 38)
        return false;
    // %x skips leading blanks and accepts a plus sign, so a text of the right length could
    // otherwise pass with fewer digits.
    for (char c : text) {
        if (c == ' ' || c == '+')
            return false;
    }
    // The first three fields are stored low byte first and the last eight bytes as written:
    // {01234567-89ab-cdef-0123-456789abcdef} becomes 67 45 23 01 ab 89 ef cd 01 23 45 67 89 ab cd
    // ef.
    const uint8_t bytes[16] = {uint8_t(d1), uint8_t(d1 >> 8), uint8_t(d1 >> 16), uint8_t(d1 >> 24),
                               uint8_t(d2), uint8_t(d2 >> 8), uint8_t(d3), uint8_t(d3 >> 8),
                               uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2]), uint8_t(b[3]),
                               uint8_t(b[4]), uint8_t(b[5]), uint8_t(b[6]), uint8_t(b[7])};
    std::memcpy(pOut->mBytes, bytes, 16);
    return true;
}

bool SoundBankSource::MakeTone(float hertz, float seconds, uint32_t encoding, int32_t rate, int32_t channels,
                               std::vector<uint8_t>* pOut) {
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = rate;
    info.channels = channels;
    switch (encoding) {
    case SoundBankFormat::eWav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case SoundBankFormat::eFlac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case SoundBankFormat::eOggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case SoundBankFormat::eOpus: info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS; break;
    default: return false;
    }
    pOut->clear();
    ToneBuffer buffer{pOut};
    SF_VIRTUAL_IO io = {ToneLength, ToneSeek, ToneRead, ToneWrite, ToneTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    // libsndfile refuses combinations it cannot encode, such as Opus at a sample rate that codec
    // does not support.
    if (file == nullptr)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(std::lround(double(seconds) * rate));
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        // The phase is computed from the frame number in double, so no rounding error builds up
        // over a long tone. The factor keeps the peak at half of full scale.
        const float value = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hertz * double(i) / rate));
        // Channels are interleaved and carry the same value: frame 3 of a stereo tone fills
        // samples 6 and 7.
        for (int32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] = value;
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // sf_close stands first so that it runs even after a short write: it frees the handle and
    // finishes the output. The bytes are complete only after it, so the Ogg pages are restamped
    // below and not earlier.
    if (sf_close(file) != 0 || !written)
        return false;
    // One stream per file: any fixed serial number will do.
    constexpr uint32_t kToneOggSerial = 0x656E6F74;  // "tone"
    const bool ogg = encoding == SoundBankFormat::eOggVorbis || encoding == SoundBankFormat::eOpus;
    return !ogg || ToneStampOggSerial(*pOut, kToneOggSerial);
}

bool SoundBankSource::Parse(const std::string& text, const std::string& directory, SoundBankData* pOut,
                            std::string* pOutError) {
    *pOut = SoundBankData();
    SoundBankParser parser(directory, pOut);
    std::istringstream lines(text);
    std::string line;
    // The number counts blank and comment lines too, so it matches the line in the source.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Decided from the raw line, since SplitWords drops the leading blanks that mark an inner
        // line.
        const bool inner = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!parser.Line(line, inner)) {
            if (pOutError != nullptr)
                *pOutError = "line " + std::to_string(number) + ": " + parser.Error();
            return false;
        }
    }
    return true;
}

// Unlike Parse, this needs a non-null pOutError, as a failed read writes through it. Relative
// sound paths follow the source's directory: "bank/sea.txt" gives "bank", and a path without a
// slash gives an empty one.
bool SoundBankSource::Build(const std::string& path, std::vector<uint8_t>* pOutBytes, std::string* pOutError) {
    std::vector<uint8_t> raw;
    if (!ReadWholeFile(path, &raw)) {
        *pOutError = "cannot read";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    SoundBankData bank;
    if (!Parse(std::string(raw.begin(), raw.end()), directory, &bank, pOutError))
        return false;
    return SoundBankFormat::Write(bank, pOutBytes, pOutError);
}
