#pragma once
// A small profiler: named timers measured on the millisecond clock, whose recorded results
// are summed per category in ProfileStats and can be printed. Not synchronised: profile from
// one thread at a time.
#include <iosfwd>
#include <map>

#include "core/text/String.h"

class FrameClock;

class ProfileTimer {
public:
    // A stopped timer. With `record` set, each Stop adds the result to ProfileStats: a sample
    // under name + ":" + category when the name is not empty, and the category's total when
    // the category is not empty. `clock` (the system's when null) must outlive the timer.
    ProfileTimer(const String& name, const String& category, bool record, FrameClock* clock = nullptr);
    // Stops the timer (recording as Stop does).
    ~ProfileTimer();
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;

    // Starts measuring from now; the elapsed time restarts at 0.
    void Start();
    // Stops a running timer, keeps the elapsed time and records it (see the constructor).
    // Does nothing when the timer is not running.
    void Stop();
    // Seconds measured: the running time while running, else the time kept by the last Stop.
    double GetElapsed() const;
    // Seconds since the last Start, running or not.
    double GetTimeSinceStart() const;

    bool IsRunning() const { return mbRunning; }
    const String& GetName() const { return mName; }
    const String& GetCategory() const { return mCategory; }

private:
    bool mbRunning = false;
    bool mbRecord;
    String mName;
    String mCategory;
    double mElapsed = 0.0;
    uint32_t mStartMilliseconds = 0;
    FrameClock* mpClock;
};

// Writes the timer's name, " -  Elapsed: ", its elapsed seconds and a newline.
std::ostream& operator<<(std::ostream& out, const ProfileTimer& timer);

// The recorded results of profile timers: samples keyed by name + ":" + category, and one
// total per category.
class ProfileStats {
public:
    ProfileStats() = default;
    ProfileStats(const ProfileStats&) = delete;
    ProfileStats& operator=(const ProfileStats&) = delete;

    // The instance the timers record into, created empty on first use.
    static ProfileStats& Get();

    // Stores `seconds` under name + ":" + category. A key already present keeps its first
    // value, and "Warning: Duplicate profile found! <key> " goes to the standard error stream.
    void AddSample(const String& name, const String& category, double seconds);
    // Adds `seconds` to the category's total (a new category starts at `seconds`).
    void AddToCategoryTotal(const String& category, double seconds);
    // The seconds stored under name + ":" + category, or -1.0 when absent.
    double GetSample(const String& name, const String& category) const;
    // The category's total, or -1.0 when absent.
    double GetCategoryTotal(const String& category) const;
    // For each category in key order: the category, " : ", its total and a newline; then,
    // for each sample of that category, a tab, the sample's name, " : ", its seconds and a
    // newline.
    void Dump(std::ostream& out) const;
    // Forgets every sample and total.
    void Clear();

private:
    // Ordered maps of the standard library: the engine's Map is built on this library and
    // cannot be used from it. Neither map is described to reflection.
    std::map<String, double> mSamples;
    std::map<String, double> mTotals;
};
