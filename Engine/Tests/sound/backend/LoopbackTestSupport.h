#pragma once
// Helpers of the loopback render tests: tones, levels of windows of a stereo capture, the
// onset of sound, and a file bridge over bytes held in memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sound/SoundBackendSystem.h"
#include "sound/SoundBackendTypes.h"

namespace LoopbackTest {

constexpr int32_t kRate = 48000;

// A mono sine of `seconds` at `hertz`, peak `amplitude`.
inline std::vector<float> Tone(float hertz, double seconds, float amplitude = 0.5f, int32_t rate = kRate) {
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate));
    return samples;
}

// A 16-bit mono 48 kHz WAV file of `frames` frames of a `hertz` sine at half scale, written
// field by field.
inline std::vector<uint8_t> SineWav(uint32_t frames, double hertz) {
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto u16 = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    auto tag = [&bytes](const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); };
    tag("RIFF");
    u32(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * hertz * i / kRate)))));
    return bytes;
}

// A 16-bit mono 48 kHz WAV file written field by field: a 480 Hz sine whose `headFrames` and
// `loopFrames` have peak 0.5 and whose `tailFrames` have peak 0.15, a "cue " chunk with one cue
// point per entry of `cues`, and (when loopFrames > 0) a "smpl" chunk whose one forward loop
// covers the loop frames (its end inclusive, as the chunk stores it).
inline std::vector<uint8_t> LoopedWav(uint32_t headFrames, uint32_t loopFrames, uint32_t tailFrames,
                                      const std::vector<uint32_t>& cues) {
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto u16 = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    auto tag = [&bytes](const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); };
    const uint32_t frames = headFrames + loopFrames + tailFrames;
    tag("RIFF");
    u32(0);  // patched below
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    if (!cues.empty()) {
        tag("cue ");
        u32(4 + 24 * static_cast<uint32_t>(cues.size()));
        u32(static_cast<uint32_t>(cues.size()));
        for (size_t i = 0; i < cues.size(); ++i) {
            u32(static_cast<uint32_t>(i + 1));  // cue id
            u32(cues[i]);                       // play-order position
            tag("data");
            u32(0);  // chunk start
            u32(0);  // block start
            u32(cues[i]);  // sample offset
        }
    }
    if (loopFrames > 0) {
        tag("smpl");
        u32(36 + 24);
        u32(0);  // manufacturer
        u32(0);  // product
        u32(1000000000u / kRate);  // sample period, ns
        u32(60);  // unity note
        u32(0);  // pitch fraction
        u32(0);  // SMPTE format
        u32(0);  // SMPTE offset
        u32(1);  // loops
        u32(0);  // sampler data
        u32(0);  // cue id
        u32(0);  // forward
        u32(headFrames);
        u32(headFrames + loopFrames - 1);
        u32(0);  // fraction
        u32(0);  // play count: for ever
    }
    tag("data");
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double peak = i < headFrames + loopFrames ? 0.5 : 0.15;
        const double value = peak * std::sin(2.0 * M_PI * 480.0 * static_cast<double>(i) / kRate);
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0))));
    }
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    return bytes;
}

// RMS of one side (0 left, 1 right, -1 both) of frames [first, first + count) of a capture.
inline double Rms(const std::vector<float>& capture, size_t first, size_t count, int side = -1) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t frame = first; frame < first + count && frame * 2 + 1 < capture.size(); ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            if (side >= 0 && channel != side)
                continue;
            const double value = capture[frame * 2 + channel];
            sum += value * value;
            ++n;
        }
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The first frame whose sample on either side is above `threshold`; SIZE_MAX when none.
inline size_t Onset(const std::vector<float>& capture, float threshold = 0.01f) {
    for (size_t i = 0; i < capture.size(); ++i) {
        if (std::fabs(capture[i]) > threshold)
            return i / 2;
    }
    return SIZE_MAX;
}

// The file bridge of the tests: files by name, held in memory.
class MemoryFiles {
public:
    static std::map<std::string, std::vector<uint8_t>>& Files() {
        static std::map<std::string, std::vector<uint8_t>> files;
        return files;
    }
    static SoundBackendFiles Callbacks() {
        SoundBackendFiles files;
        files.mpOpen = &Open;
        files.mpClose = &Close;
        files.mpRead = &Read;
        files.mpSeek = &Seek;
        return files;
    }

private:
    struct Handle {
        const std::vector<uint8_t>* mpBytes;
        uint64_t mPosition;
    };
    static int32_t Open(const char* name, uint64_t* pOutSize, void** pOutHandle) {
        auto found = Files().find(name);
        if (found == Files().end())
            return 18;
        *pOutSize = found->second.size();
        *pOutHandle = new Handle{&found->second, 0};
        return 0;
    }
    static int32_t Close(void* handle) {
        delete static_cast<Handle*>(handle);
        return 0;
    }
    static int32_t Read(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) {
        Handle* h = static_cast<Handle*>(handle);
        const uint64_t left = h->mPosition < h->mpBytes->size() ? h->mpBytes->size() - h->mPosition : 0;
        const uint32_t n = static_cast<uint32_t>(left < count ? left : count);
        if (n > 0)
            std::memcpy(buffer, h->mpBytes->data() + h->mPosition, n);
        h->mPosition += n;
        *pOutRead = n;
        return n < count ? 16 : 0;
    }
    static int32_t Seek(void* handle, uint64_t position) {
        static_cast<Handle*>(handle)->mPosition = position;
        return 0;
    }
};

// A large hall's reverb with a long tail.
inline SoundReverbProperties HallReverb() {
    SoundReverbProperties hall;
    hall.mbEnabled = true;
    hall.mRoom = 0.0f;
    hall.mRoomHF = -300.0f;
    hall.mDecayTime = 2.0f;
    hall.mReflections = -1000.0f;
    hall.mReverb = 200.0f;
    return hall;
}

// Renders `seconds` afresh and answers the RMS of both sides over the last half of it.
inline double RenderedLevel(SoundBackendSystem& system, double seconds) {
    system.ClearCapture();
    system.AdvanceClock(seconds);
    const size_t frames = system.GetCapture().size() / 2;
    return Rms(system.GetCapture(), frames / 2, frames / 2);
}

// The back end's console lines, kept while the collector lives (one at a time).
class LogLines {
public:
    LogLines() { Current() = this; }
    ~LogLines() { Current() = nullptr; }
    static void Receive(const char* line) {
        if (Current() != nullptr)
            Current()->mLines.push_back(line);
    }
    std::vector<std::string> mLines;

private:
    static LogLines*& Current() {
        static LogLines* current = nullptr;
        return current;
    }
};

// Settings of a loopback system with a manual clock and the memory file bridge.
inline SoundBackendSettings LoopbackSettings(SoundDeviceKind device = SoundDeviceKind::eLoopback) {
    SoundBackendSettings settings;
    settings.mDevice = device;
    settings.mbManualClock = true;
    settings.mFiles = MemoryFiles::Callbacks();
    return settings;
}

}  // namespace LoopbackTest
