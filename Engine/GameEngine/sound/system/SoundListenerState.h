#pragma once
// Where the listener and the player's origin are, as the audio thread was last told. Small
// moves of the scene are sent at once; a move longer than the listener module's threshold (a
// camera cut) is blended over 0.25 s of wall-clock time, each frame advancing the blend by at
// most 0.05 s, so that a long frame does not jump the sound. A still scene sends nothing.
// Main thread only.
#include <cstdint>

#include "core/base/WeakPtr.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "sound/audio/AudioThread.h"

class Agent;

class SoundListenerState {
public:
    static constexpr float kBlendSeconds = 0.25f;
    static constexpr float kMaxBlendStepSeconds = 0.05f;

    struct Snapshot {
        Vector3 mListener;
        Quaternion mOrientation;
        bool mbHasPlayerOrigin = false;
        Vector3 mPlayerOrigin;
    };

    // What the scene shows this frame; a missing part leaves the last value standing.
    struct Input {
        float mThreshold = 0.0f;  // "Sound Listener - Max Move Distance Before Lerp"; 0: never blend
        bool mbHasListener = false;
        Vector3 mListener;
        Quaternion mOrientation;
        Agent* mpPlayerOrigin = nullptr;
        Vector3 mPlayerOrigin;
    };

    // The clock the blend reads (counter ticks and seconds per tick); tests put their own.
    using Clock = uint64_t (*)();

    SoundListenerState();

    // One frame: true with the message to send in `pOut`, false when nothing is to be sent.
    // `pInput` null: no scene this frame (a running blend still completes).
    bool Step(const Input* pInput, SoundSystemInternal::AudioThread::ListenerPayload* pOut);

    void SetClock(Clock clock, double secondsPerTick);
    const Snapshot& GetCurrent() const { return mCurrent; }
    float GetBlendTimeLeft() const { return mBlendTimeLeft; }

private:
    void ReadPlayerOrigin(const Input& input, float squaredThreshold, bool* pChanged, bool* pJump);
    void ReadListener(const Input& input, float squaredThreshold, bool* pChanged, bool* pJump);
    void AdvanceBlend();

    Snapshot mStart;
    Snapshot mTarget;
    Snapshot mCurrent;
    float mBlendTimeLeft = 0.0f;
    uint64_t mStamp = 0;
    WeakPtr<Agent> mpHeldPlayerOrigin;
    Clock mpClock;
    double mSecondsPerTick;
};
