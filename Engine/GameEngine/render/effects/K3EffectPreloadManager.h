#pragma once
// The renderer's effect preload manager: the one global object that records which shader
// effects a scene uses into an effect preload pack and preloads them later. The engine's
// initialisation creates it and its shutdown destroys it. It carries three switches: whether
// recording starts on its own for each scene (off), whether recording may start at all (on),
// and whether a pack is being recorded (off; the renderer sets it while it records). Main
// thread.
class K3EffectPreloadManager {
public:
    // Makes the manager unless one exists.
    static void Create();
    // Destroys the manager; nothing when there is none.
    static void Destroy();
    // The manager, null outside the engine's lifetime.
    static K3EffectPreloadManager* Get();

    // The switches of the existing manager (setters do nothing and getters answer false
    // without one).
    static void SetAutoRecordingEnabled(bool enabled);
    static void SetRecordingEnabled(bool enabled);
    static bool GetAutoRecordingEnabled();
    static bool GetRecordingEnabled();
    static bool IsRecording();

    bool mbAutoRecordingEnabled = false;
    bool mbRecordingEnabled = true;
    bool mbRecordingActive = false;
};
