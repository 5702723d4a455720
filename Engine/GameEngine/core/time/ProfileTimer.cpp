/*
 * Measures named spans on the millisecond clock and gathers them in one shared store. Stop, which
 * the destructor also calls, freezes the elapsed time and, on a recording timer, files it both as
 * a sample under a joined key and in its category's total. Dump walks the totals and finds each
 * category's samples by the end of their keys.
 */
#include "core/time/ProfileTimer.h"

#include <cstdio>
#include <ostream>

#include "core/time/FrameTimer.h"
#include "core/memory/NeverDestroyed.h"

namespace {
constexpr double kProfileSecondsPerMillisecond = 0.001;

String SampleKey(const String& name, const String& category) {
    String key(name);
    key += ':';
    key += category;
    return key;
}
}  // namespace

ProfileTimer::ProfileTimer(const String& name, const String& category, bool record, FrameClock* clock)
    : mbRecord(record), mName(name), mCategory(category), mpClock(clock != nullptr ? clock : &FrameClock::System()) {}

ProfileTimer::~ProfileTimer() {
    Stop();
}

void ProfileTimer::Start() {
    mbRunning = true;
    mElapsed = 0.0;
    mStartMilliseconds = mpClock->ReadMilliseconds();
}

void ProfileTimer::Stop() {
    if (!mbRunning)
        return;
    // Cleared before recording, so a second Stop, or the destructor after an explicit Stop, does
    // not file the same span twice.
    mbRunning = false;
    mElapsed = GetTimeSinceStart();
    if (!mbRecord)
        return;
    ProfileStats& stats = ProfileStats::Get();
    if (!mName.empty())
        stats.AddSample(mName, mCategory, mElapsed);
    if (!mCategory.empty())
        stats.AddToCategoryTotal(mCategory, mElapsed);
}

double ProfileTimer::GetElapsed() const {
    return mbRunning ? GetTimeSinceStart() : mElapsed;
}

double ProfileTimer::GetTimeSinceStart() const {
    // The difference is cut to 32 bits, which keeps it right across one wrap of the clock: a start
    // of 4294967290 and a reading of 10 give 16 ms, or 0.016 s.
    return double(uint32_t(mpClock->ReadMilliseconds() - mStartMilliseconds)) * kProfileSecondsPerMillisecond;
}

std::ostream& operator<<(std::ostream& out, const ProfileTimer& timer) {
    return out << timer.GetName().c_str() << " -  Elapsed: " << timer.GetElapsed() << "\n";
}

ProfileStats& ProfileStats::Get() {
    static NeverDestroyed<ProfileStats> sStats;  // lives until the process ends
    return sStats.Get();
}

void ProfileStats::AddSample(const String& name, const String& category, double seconds) {
    String key = SampleKey(name, category);
    // Only the sample is refused; Stop still adds the time to the category. Two runs of 0.2 s and
    // 0.3 s under one key leave a sample of 0.2 and a total of 0.5.
    if (mSamples.find(key) != mSamples.end()) {
        std::fprintf(stderr, "Warning: Duplicate profile found! %s \n", key.c_str());
        return;
    }
    mSamples.emplace(std::move(key), seconds);
}

void ProfileStats::AddToCategoryTotal(const String& category, double seconds) {
    auto found = mTotals.find(category);
    if (found == mTotals.end())
        mTotals.emplace(category, seconds);
    else
        found->second += seconds;
}

double ProfileStats::GetSample(const String& name, const String& category) const {
    auto found = mSamples.find(SampleKey(name, category));
    // Measured times are not negative, so -1.0 cannot be mistaken for one.
    return found == mSamples.end() ? -1.0 : found->second;
}

double ProfileStats::GetCategoryTotal(const String& category) const {
    auto found = mTotals.find(category);
    return found == mTotals.end() ? -1.0 : found->second;
}

void ProfileStats::Dump(std::ostream& out) const {
    for (const auto& [category, total] : mTotals) {
        out << category.c_str() << " : " << total << "\n";
        // A sample belongs to the category whose name ends its key; the key without that
        // suffix is the sample's name.
        const String suffix = SampleKey(String(), category);
        for (const auto& [key, seconds] : mSamples) {
            if (!key.EndsWith(suffix))
                continue;
            // For category "Mesh" the suffix is ":Mesh", so the 9-character key "Load:Mesh" keeps
            // its first 4 characters, "Load".
            const String name(key, 0, key.size() - suffix.size());
            out << "\t" << name.c_str() << " : " << seconds << "\n";
        }
    }
}

void ProfileStats::Clear() {
    mSamples.clear();
    mTotals.clear();
}
