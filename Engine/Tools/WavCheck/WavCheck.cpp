// Checks a rendered WAV file against the tones a test played into it, in order: each tone is
// a stretch of sound between stretches of silence, with its pitch (from zero crossings), its
// length and its level within tolerances; the file starts and ends in silence.
//
//     playhost_wav_check <render.wav> <hertz>:<seconds>[:<option>...] [<hertz>:<seconds>... ...]
//
// Options of a tone:
//   <dB>    its level steps by that much within it (within 1.5 dB), a volume change while it
//           plays: wherever the step falls, the level after it is that many decibels from the
//           level before it, each side at least 0.1 s long;
//   L, R    it is louder in that channel, by 3 dB or more (a sound placed to that side);
//   whole   no 10 ms window inside it falls below the sound level (no gap, however short);
//   +       it lasts at least <seconds> (less the tolerance), however much longer.
//
// Prints one line per stretch found and exits 0 when they match, 1 (with the reason) when they
// do not, 2 when the file cannot be read.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kWindowSeconds = 0.01;      // the level is measured over 10 ms windows
constexpr double kSoundLevel = 0.02;         // RMS above this is sound
constexpr double kSilenceLevel = 0.002;      // RMS below this is silence
constexpr double kMinimumGapSeconds = 0.05;  // shorter quiet spells belong to the stretch
constexpr double kLengthTolerance = 0.25;    // seconds, either way
constexpr double kPitchTolerance = 0.05;     // a twentieth of the pitch, either way
constexpr double kLevelMinimum = 0.05;       // RMS inside a stretch
constexpr double kLevelMaximum = 0.8;
constexpr double kLevelChangeTolerance = 1.5;  // dB, either way
constexpr double kStepSideSeconds = 0.1;       // the least of a level step's either side
constexpr double kStepGuardSeconds = 0.05;     // left out after the step: the volume's ramp

struct Expected {
    double mHertz;
    double mSeconds;
    bool mbLevelChange = false;
    double mLevelChangedB = 0.0;
    int mLouderChannel = -1;  // 0 left, 1 right
    bool mbWhole = false;
    bool mbAtLeast = false;
};

// The render: the channels folded into one mono signal, and the first two channels apart.
struct Render {
    std::vector<float> mMono;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    int mRate = 0;
};

struct Stretch {
    size_t mFirst;  // frames
    size_t mEnd;
    double mRms = 0.0;
    double mHertz = 0.0;
};

// The reason goes after the stretch lines already printed: a log that merges both streams
// shows it beside them.
bool Fail(const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "wav-check: %s\n", reason.c_str());
    return false;
}

bool ReadRender(const char* path, Render* pOut) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr || info.channels < 1 || info.samplerate <= 0)
        return false;
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> frames(static_cast<size_t>(info.frames) * channels);
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    const size_t count = static_cast<size_t>(read);
    pOut->mMono.resize(count);
    pOut->mLeft.resize(count);
    pOut->mRight.resize(count);
    for (size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (size_t c = 0; c < channels; ++c)
            sum += frames[i * channels + c];
        pOut->mMono[i] = static_cast<float>(sum / static_cast<double>(channels));
        pOut->mLeft[i] = frames[i * channels];
        pOut->mRight[i] = frames[i * channels + (channels > 1 ? 1 : 0)];
    }
    pOut->mRate = info.samplerate;
    return true;
}

double Rms(const std::vector<float>& samples, size_t first, size_t end) {
    double sum = 0.0;
    for (size_t i = first; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return end > first ? std::sqrt(sum / static_cast<double>(end - first)) : 0.0;
}

// Whether [first, end) holds a silent spell of at least the minimum gap: consecutive windows
// below the silence level. The whole gap need not be silent: the end of a stopped tone may ramp
// down over a few windows, longer when the machine is busy.
bool HasSilentSpell(const std::vector<float>& samples, int rate, size_t first, size_t end) {
    const size_t window = static_cast<size_t>(kWindowSeconds * rate);
    const size_t needed = static_cast<size_t>(kMinimumGapSeconds / kWindowSeconds);
    size_t run = 0;
    for (size_t at = first; at + window <= end; at += window) {
        run = Rms(samples, at, at + window) < kSilenceLevel ? run + 1 : 0;
        if (run >= needed)
            return true;
    }
    return false;
}

// Stretches of sound: windows above the sound level, joined across quiet spells shorter than
// the minimum gap.
std::vector<Stretch> FindStretches(const std::vector<float>& samples, int rate) {
    const size_t window = static_cast<size_t>(kWindowSeconds * rate);
    const size_t gap = static_cast<size_t>(kMinimumGapSeconds * rate);
    std::vector<Stretch> stretches;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        if (Rms(samples, at, at + window) < kSoundLevel)
            continue;
        if (!stretches.empty() && at <= stretches.back().mEnd + gap)
            stretches.back().mEnd = at + window;
        else
            stretches.push_back({at, at + window});
    }
    for (Stretch& stretch : stretches) {
        stretch.mRms = Rms(samples, stretch.mFirst, stretch.mEnd);
        // The pitch from the inner part: the edge windows hold silence too.
        const size_t first = stretch.mFirst + window;
        const size_t end = stretch.mEnd > first + 2 * window ? stretch.mEnd - window : stretch.mEnd;
        size_t crossings = 0;
        for (size_t i = first + 1; i < end; ++i)
            if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
                ++crossings;
        stretch.mHertz = end > first ? crossings * 0.5 * rate / static_cast<double>(end - first) : 0.0;
    }
    return stretches;
}

// Running sums of the squared samples, so that any span's level is two look-ups.
std::vector<double> SquareSums(const std::vector<float>& samples, size_t first, size_t end) {
    std::vector<double> sums(end - first + 1, 0.0);
    for (size_t i = first; i < end; ++i)
        sums[i - first + 1] = sums[i - first] + static_cast<double>(samples[i]) * samples[i];
    return sums;
}

// The level step of a found tone, in dB, and where it falls (frames into the render). The
// script changes the volume at a moment that late frames move about, so the step is looked for
// at every window rather than at a fixed point: the stretch (less its edge windows) is split
// there into the part before and the part after (less the guard), and the split whose change
// goes furthest the expected way wins. Only steady parts count (each half of a part within the
// tolerance of its other half): a stop that fades out is no step. A tone without a step
// changes by about 0 dB wherever it is split.
struct LevelStep {
    bool mbFound = false;
    double mChangedB = -1000.0;
    size_t mAt = 0;
};
LevelStep FindLevelStep(const Render& render, const Stretch& found, double expecteddB) {
    const size_t window = static_cast<size_t>(kWindowSeconds * render.mRate);
    const size_t side = static_cast<size_t>(kStepSideSeconds * render.mRate);
    const size_t guard = static_cast<size_t>(kStepGuardSeconds * render.mRate);
    LevelStep best;
    if (found.mEnd < found.mFirst + 2 * window + 2 * side + guard)
        return best;
    const size_t first = found.mFirst + window;
    const size_t end = found.mEnd - window;
    const std::vector<double> sums = SquareSums(render.mMono, first, end);
    const auto level = [&](size_t from, size_t to) {
        return std::sqrt((sums[to - first] - sums[from - first]) / static_cast<double>(to - from));
    };
    const auto steady = [&](size_t from, size_t to) {
        const size_t middle = from + (to - from) / 2;
        const double a = level(from, middle);
        const double b = level(middle, to);
        return a > 0.0 && b > 0.0 && std::fabs(20.0 * std::log10(b / a)) <= kLevelChangeTolerance;
    };
    for (size_t at = first + side; at + guard + side <= end; at += window) {
        if (!steady(first, at) || !steady(at + guard, end))
            continue;
        const double before = level(first, at);
        const double after = level(at + guard, end);
        const double change = 20.0 * std::log10(after / before);
        const bool further = expecteddB < 0.0 ? change < best.mChangedB : change > best.mChangedB;
        if (!best.mbFound || further)
            best = {true, change, at};
    }
    return best;
}

// The side and gap options of a found tone; false (with the reason) when one fails.
bool CheckPlacement(const Render& render, const Stretch& found, const Expected& expected, const std::string& which) {
    const size_t window = static_cast<size_t>(kWindowSeconds * render.mRate);
    if (expected.mLouderChannel >= 0) {
        const double left = Rms(render.mLeft, found.mFirst, found.mEnd);
        const double right = Rms(render.mRight, found.mFirst, found.mEnd);
        const double louder = expected.mLouderChannel == 0 ? left : right;
        const double other = expected.mLouderChannel == 0 ? right : left;
        // A side the tone does not reach at all counts as 100 dB quieter.
        const double difference = louder <= 0.0 ? 0.0 : other <= 0.0 ? 100.0 : 20.0 * std::log10(louder / other);
        std::printf("wav-check: tone's %s channel is %.1f dB louder\n", expected.mLouderChannel == 0 ? "left" : "right",
                    difference);
        if (!(difference >= 3.0))
            return Fail(which + "not louder on its side (" + std::to_string(difference) + " dB)");
    }
    if (expected.mbWhole) {
        for (size_t at = found.mFirst; at + window <= found.mEnd; at += window)
            if (Rms(render.mMono, at, at + window) < kSoundLevel)
                return Fail(which + "a gap at " + std::to_string(at / static_cast<double>(render.mRate)) + " s");
    }
    return true;
}

bool Check(const Render& render, const std::vector<Expected>& expected) {
    const std::vector<float>& samples = render.mMono;
    const int rate = render.mRate;
    const std::vector<Stretch> stretches = FindStretches(samples, rate);
    for (size_t i = 0; i < stretches.size(); ++i)
        std::printf("wav-check: stretch %zu at %.2f s: %.0f Hz, %.2f s, rms %.3f\n", i + 1,
                    stretches[i].mFirst / static_cast<double>(rate), stretches[i].mHertz,
                    (stretches[i].mEnd - stretches[i].mFirst) / static_cast<double>(rate), stretches[i].mRms);
    if (stretches.size() != expected.size())
        return Fail("found " + std::to_string(stretches.size()) + " stretches of sound, expected " +
                    std::to_string(expected.size()));
    if (stretches.empty())
        return true;
    const size_t window = static_cast<size_t>(kWindowSeconds * rate);
    if (stretches.front().mFirst < window || Rms(samples, 0, stretches.front().mFirst) > kSilenceLevel)
        return Fail("no silence before the first tone");
    const size_t tail = stretches.back().mEnd;
    if (samples.size() < tail + window || Rms(samples, tail, samples.size()) > kSilenceLevel)
        return Fail("no silence after the last tone");
    for (size_t i = 0; i < expected.size(); ++i) {
        const Stretch& found = stretches[i];
        const double seconds = (found.mEnd - found.mFirst) / static_cast<double>(rate);
        const std::string which = "tone " + std::to_string(i + 1) + ": ";
        if (std::fabs(found.mHertz - expected[i].mHertz) > kPitchTolerance * expected[i].mHertz)
            return Fail(which + "pitch " + std::to_string(found.mHertz) + " Hz");
        const bool shortOrLong = expected[i].mbAtLeast ? seconds < expected[i].mSeconds - kLengthTolerance
                                                       : std::fabs(seconds - expected[i].mSeconds) > kLengthTolerance;
        if (shortOrLong)
            return Fail(which + "length " + std::to_string(seconds) + " s");
        if (found.mRms < kLevelMinimum || found.mRms > kLevelMaximum)
            return Fail(which + "level " + std::to_string(found.mRms));
        if (i > 0 && !HasSilentSpell(samples, rate, stretches[i - 1].mEnd, found.mFirst))
            return Fail(which + "no silence before it");
        if (expected[i].mbLevelChange) {
            const LevelStep step = FindLevelStep(render, found, expected[i].mLevelChangedB);
            if (!step.mbFound)
                return Fail(which + "no level change between two steady parts");
            std::printf("wav-check: tone %zu changes its level by %.1f dB, %.2f s into it\n", i + 1, step.mChangedB,
                        (step.mAt - found.mFirst) / static_cast<double>(rate));
            if (std::fabs(step.mChangedB - expected[i].mLevelChangedB) > kLevelChangeTolerance)
                return Fail(which + "level change " + std::to_string(step.mChangedB) + " dB");
        }
        if (!CheckPlacement(render, found, expected[i], which))
            return false;
    }
    return true;
}

// "<hertz>:<seconds>[:<option>...]"; false when it does not read.
bool ParseTone(const std::string& text, Expected* pTone) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        fields.push_back(text.substr(start, colon - start));
    fields.push_back(text.substr(start));
    if (fields.size() < 2)
        return false;
    char* end = nullptr;
    pTone->mHertz = std::strtod(fields[0].c_str(), &end);
    if (*end != 0 || !(pTone->mHertz > 0.0))
        return false;
    pTone->mSeconds = std::strtod(fields[1].c_str(), &end);
    if (*end != 0 || !(pTone->mSeconds > 0.0))
        return false;
    for (size_t i = 2; i < fields.size(); ++i) {
        if (fields[i] == "L" || fields[i] == "R") {
            pTone->mLouderChannel = fields[i] == "L" ? 0 : 1;
        } else if (fields[i] == "whole") {
            pTone->mbWhole = true;
        } else if (fields[i] == "+") {
            pTone->mbAtLeast = true;
        } else {
            pTone->mLevelChangedB = std::strtod(fields[i].c_str(), &end);
            if (fields[i].empty() || *end != 0)
                return false;
            pTone->mbLevelChange = true;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <render.wav> <hertz>:<seconds>[:<dB>|L|R|whole|+]...\n", argv[0]);
        return 2;
    }
    std::vector<Expected> expected;
    for (int i = 2; i < argc; ++i) {
        Expected tone{};
        if (!ParseTone(argv[i], &tone)) {
            std::fprintf(stderr, "wav-check: \"%s\" is not <hertz>:<seconds>[:<dB>|L|R|whole|+]...\n", argv[i]);
            return 2;
        }
        expected.push_back(tone);
    }
    Render render;
    if (!ReadRender(argv[1], &render)) {
        std::fprintf(stderr, "wav-check: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!Check(render, expected))
        return 1;
    std::printf("wav-check: passed\n");
    return 0;
}
