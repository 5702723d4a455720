/*
 * Turns the scene's listener and player origin into at most one message a frame for the audio
 * thread. Step compares both parts with mTarget, decides whether the frame holds a small move, a
 * cut or a running blend, and fills the message from mCurrent. A cut changes mTarget alone and
 * lets AdvanceBlend carry mCurrent there from mStart; a small move writes the three snapshots
 * alike, so that nothing is left to blend. Both parts share one blend timer.
 */
#include "sound/system/SoundListenerState.h"

#include <algorithm>
#include <cmath>

#include "core/time/Timer.h"
#include "scene/world/Agent.h"

namespace {

// Compared with a squared length, so a move has to exceed 0.01 units: 0.02 gives 0.0004 and
// counts, 0.005 gives 0.000025 and does not.
constexpr float kListenerMoveSquared = 0.0001f;
constexpr float kListenerTurn = 0.001f;

uint64_t ListenerReadCounter() { return Timer::ReadCycles(); }

bool ListenerTurned(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x - b.x) > kListenerTurn || std::fabs(a.y - b.y) > kListenerTurn ||
           std::fabs(a.z - b.z) > kListenerTurn || std::fabs(a.w - b.w) > kListenerTurn;
}

Vector3 ListenerLerp(const Vector3& from, const Vector3& to, float m) { return from + (to - from) * m; }

}  // namespace

SoundListenerState::SoundListenerState()
    : mpClock(&ListenerReadCounter), mSecondsPerTick(Timer::GetSecondsPerCycle()) {
    mStamp = mpClock();
}

void SoundListenerState::SetClock(Clock clock, double secondsPerTick) {
    mpClock = clock;
    mSecondsPerTick = secondsPerTick;
    mStamp = mpClock();
}

void SoundListenerState::ReadPlayerOrigin(const Input& input, float squaredThreshold, bool* pChanged, bool* pJump) {
    if (input.mpPlayerOrigin != mpHeldPlayerOrigin.Get()) {
        mpHeldPlayerOrigin = input.mpPlayerOrigin;
        *pChanged = true;
    }
    const bool exists = input.mpPlayerOrigin != nullptr;
    if (exists != mTarget.mbHasPlayerOrigin) {
        mTarget.mbHasPlayerOrigin = exists;
        mCurrent.mbHasPlayerOrigin = exists;
        *pChanged = true;
    }
    if (!exists)
        return;
    const float moved = (input.mPlayerOrigin - mTarget.mPlayerOrigin).LengthSquared();
    if (!(moved > kListenerMoveSquared))
        return;
    mTarget.mPlayerOrigin = input.mPlayerOrigin;
    *pChanged = true;
    if (input.mThreshold > 0.0f && moved > squaredThreshold) {
        *pJump = true;
    } else {
        // Start and target are equal now, so a blend still running for the listener leaves the
        // origin where it is.
        mStart.mPlayerOrigin = input.mPlayerOrigin;
        mCurrent.mPlayerOrigin = input.mPlayerOrigin;
    }
}

void SoundListenerState::ReadListener(const Input& input, float squaredThreshold, bool* pChanged, bool* pJump) {
    if (!input.mbHasListener)
        return;
    const float moved = (input.mListener - mTarget.mListener).LengthSquared();
    if (!(moved > kListenerMoveSquared) && !ListenerTurned(input.mOrientation, mTarget.mOrientation))
        return;
    mTarget.mListener = input.mListener;
    mTarget.mOrientation = input.mOrientation;
    *pChanged = true;
    if (input.mThreshold > 0.0f && moved > squaredThreshold) {
        *pJump = true;
    } else {
        mStart.mListener = mCurrent.mListener = input.mListener;
        mStart.mOrientation = mCurrent.mOrientation = input.mOrientation;
    }
}

void SoundListenerState::AdvanceBlend() {
    const uint64_t now = mpClock();
    const double elapsed = static_cast<double>(now - mStamp) * mSecondsPerTick;
    mStamp = now;
    // A frame of 0.2 s counts as 0.05 s: from 0.25 s left the blend goes to 0.20 s, and m becomes
    // 1 - 0.20 / 0.25 = 0.2.
    const float step = std::min(static_cast<float>(elapsed), kMaxBlendStepSeconds);
    mBlendTimeLeft = std::max(mBlendTimeLeft - step, 0.0f);
    const float m = 1.0f - mBlendTimeLeft / kBlendSeconds;
    mCurrent.mListener = ListenerLerp(mStart.mListener, mTarget.mListener, m);
    mCurrent.mPlayerOrigin = ListenerLerp(mStart.mPlayerOrigin, mTarget.mPlayerOrigin, m);
    Quaternion::Slerp(mCurrent.mOrientation, mStart.mOrientation, mTarget.mOrientation, m);
}

bool SoundListenerState::Step(const Input* pInput, SoundSystemInternal::AudioThread::ListenerPayload* pOut) {
    bool changed = false;
    bool jump = false;
    if (pInput != nullptr) {
        const float squaredThreshold = pInput->mThreshold * pInput->mThreshold;
        ReadPlayerOrigin(*pInput, squaredThreshold, &changed, &jump);
        ReadListener(*pInput, squaredThreshold, &changed, &jump);
    }
    bool sendNow = false;
    if (jump) {
        // The new blend sets out from the current place, also when it interrupts another blend. A
        // settled part that did not jump has the same start and target and stays still.
        mStart = mCurrent;
        mBlendTimeLeft = kBlendSeconds;
        mStamp = mpClock();  // the blend's first step measures from the cut, not the last blend
    } else {
        sendNow = changed && mBlendTimeLeft <= 0.0f;
    }
    if (mBlendTimeLeft <= 0.0f && !sendNow)
        return false;
    // The frame of a cut sends the place before the cut; the movement begins with the next Step.
    // The step that brings the time left to 0 still passes here, so the final target is sent too.
    if (mBlendTimeLeft > 0.0f && !jump)
        AdvanceBlend();
    *pOut = SoundSystemInternal::AudioThread::ListenerPayload();
    pOut->mPosition = mCurrent.mListener;
    pOut->mOrientation = mCurrent.mOrientation;
    pOut->mbUseReferencePoint = mCurrent.mbHasPlayerOrigin ? 1 : 0;
    pOut->mReferencePoint = mCurrent.mPlayerOrigin;
    return true;
}
