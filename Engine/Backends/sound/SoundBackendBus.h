#pragma once
// A bus of the event system ("bus:/" the master, "bus:/Music" and so on below it), over a
// channel group of the back end. Its volume is its fader times the pull of every snapshot
// playing on it (each moves it from 1 toward its target by its intensity); mute and pause
// are the group's.
#include <string>

class SoundBackendGroup;

class SoundBackendBus {
public:
    SoundBackendBus(const std::string& path, SoundBackendGroup* group) : mPath(path), mpGroup(group) {}
    SoundBackendBus(const SoundBackendBus&) = delete;
    SoundBackendBus& operator=(const SoundBackendBus&) = delete;

    const std::string& GetPath() const { return mPath; }
    SoundBackendGroup* GetGroup() const { return mpGroup; }

    void SetFaderLevel(float level);
    float GetFaderLevel() const { return mFader; }
    void SetMute(bool mute);
    bool GetMute() const;
    void SetPaused(bool paused);
    bool GetPaused() const;
    // The snapshots' combined factor, set by the system when a snapshot changes.
    void SetSnapshotFactor(float factor);
    float GetSnapshotFactor() const { return mSnapshotFactor; }

private:
    void Apply();

    std::string mPath;
    SoundBackendGroup* mpGroup;
    float mFader = 1.0f;
    float mSnapshotFactor = 1.0f;
};
