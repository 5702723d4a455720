/*
 * Implements the setters that compare a wanted value with the one in the block, store it if it
 * differs and mark a change bit. Most go through StoreFloat or StoreByte, while position, Symbols
 * and the stop request make their own test. The bits gather in the block's dirty mask until a
 * caller clears them, and GetParameterOfBit turns a single bit back into the index and value to
 * send.
 */
#include "sound/system/ChannelParameters.h"

#include <cmath>

#include "core/time/Timer.h"

namespace SoundSystemInternal::MainThread {

// The fields are written directly, not through the setters, so a new channel starts with no change
// bits. The time stamp makes the first sync measure elapsed time from construction.
ChannelParameters::ChannelParameters() {
    mBlock.mMainId = -1;
    mBlock.mDirtyMask = 0;
    mBlock.mRequestTime = Timer::ReadCycles();
    mBlock.mMinimumRemaining = 0.5f;  // the timeline tolerance
    mBlock.mSnapshotIntensity = 0.0f; // the second volume
}

void ChannelParameters::StoreByte(uint8_t& field, bool value, uint32_t bit) {
    // The flag is reduced to 0 or 1 before the comparison, so equal states compare equal as bytes.
    const uint8_t byte = value ? 1 : 0;
    if (field == byte)
        return;
    field = byte;
    SetChangeBits(bit);
}

// The shorter overloads only fill in the counter and its period; the inline one in the header does
// the work.
void ChannelParameters::SyncTimelinePosition(float seconds, bool force) {
    SyncTimelinePosition(seconds, force, Timer::ReadCycles());
}

// With tolerance 0.5 and an estimate of 2.0, a sync 0.1 seconds later moves the estimate to 2.1. A
// wanted time of 2.3 is then only stored, while 3.0 is 0.9 away and marks the timeline as changed.
void ChannelParameters::SyncTimelinePosition(float seconds, bool force, uint64_t now) {
    SyncTimelinePosition(seconds, force, now, Timer::GetSecondsPerCycle());
}

void ChannelParameters::RaiseTimelineTolerance(float seconds) {
    // From the initial 0.5, a request for 0.3 is ignored and 0.8 is stored. NaN fails the
    // comparison and is ignored too.
    if (seconds >= mBlock.mMinimumRemaining)
        StoreFloat(mBlock.mMinimumRemaining, seconds, eChange_Tolerance);
}

void ChannelParameters::RequestStop() {
    // The test is on the request flag, not the change bit, so a repeated call stays silent even
    // after the bit has been cleared.
    if (mBlock.mbStopRequest != 0)
        return;
    mBlock.mbStopRequest = 1;
    SetChangeBits(eChange_Stop);
}

void ChannelParameters::SetPaused(bool paused) { StoreByte(mBlock.mbPaused, paused, eChange_Paused); }
void ChannelParameters::SetLooped(bool looped) { StoreByte(mBlock.mbLooping, looped, eChange_Looped); }

void ChannelParameters::SetPosition(const Vector3& position) {
    const float dx = position.x - mBlock.mPosition.x;
    const float dy = position.y - mBlock.mPosition.y;
    const float dz = position.z - mBlock.mPosition.z;
    // The squared distance is compared, so the threshold is a move of 0.001 units: 0.0005 gives
    // 0.00000025 and is dropped, 0.002 gives 0.000004 and is stored. The comparison is with the
    // last stored position, so small steps in one direction add up until they pass.
    if (dx * dx + dy * dy + dz * dz <= kEpsilon)
        return;
    mBlock.mPosition = position;
    SetChangeBits(eChange_Position);
}

void ChannelParameters::SetPan(float pan) { StoreFloat(mBlock.mPan, pan, eChange_Pan); }

void ChannelParameters::SetSpatialEnabled(bool enabled) {
    // Flipping the switch also marks pan and the three spatial values, so they are sent again
    // although their own values have not changed.
    StoreByte(mBlock.mbSurroundPanner, enabled,
              eChange_Spatial | eChange_Pan | eChange_Spatial1 | eChange_Spatial2 | eChange_Spatial3);
}

void ChannelParameters::SetSpatialValues(float a, float b) {
    StoreFloat(mBlock.mSurroundDirection, a, eChange_Spatial1);
    StoreFloat(mBlock.mSurroundExtent, b, eChange_Spatial2);
}

void ChannelParameters::SetSpatialValue3(float value) { StoreFloat(mBlock.mLfeSend, value, eChange_Spatial3); }
void ChannelParameters::SetReverbWetLevel(float level) { StoreFloat(mBlock.mReverbWetLevel, level, eChange_ReverbWet); }
void ChannelParameters::SetLowPassEnabled(bool enabled) { StoreByte(mBlock.mbLowPass, enabled, eChange_LowPass); }
void ChannelParameters::SetHighPassEnabled(bool enabled) { StoreByte(mBlock.mbHighPass, enabled, eChange_HighPass); }
void ChannelParameters::SetLowPassCutoff(float hertz) {
    StoreFloat(mBlock.mLowPassCutoff, hertz, eChange_LowPassCutoff);
}
void ChannelParameters::SetHighPassCutoff(float hertz) {
    StoreFloat(mBlock.mHighPassCutoff, hertz, eChange_HighPassCutoff);
}

// Each distance has its own bit, so changing one does not mark the other.
void ChannelParameters::Set3dDistances(float minimum, float maximum) {
    StoreFloat(mBlock.mMinDistance, minimum, eChange_MinDistance);
    StoreFloat(mBlock.mMaxDistance, maximum, eChange_MaxDistance);
}

void ChannelParameters::SetBus(const Symbol& bus) {
    if (mBlock.mBusName == bus)
        return;
    mBlock.mBusName = bus;
    SetChangeBits(eChange_Bus);
}

void ChannelParameters::SetSnapshot(const Symbol& snapshot) {
    if (mBlock.mSnapshotName == snapshot)
        return;
    mBlock.mSnapshotName = snapshot;
    SetChangeBits(eChange_Snapshot);
}


// Expects exactly one bit, since rows are matched by equality: a mask of two bits finds nothing.
// eChange_Volume yields index 2 and the volume factor, whereas eChange_Position returns false and
// leaves both outputs untouched.
bool ChannelParameters::GetParameterOfBit(uint32_t bit, int32_t* pIndex, float* pValue) const {
    struct Row {
        uint32_t mBit;
        int32_t mIndex;
        float ChannelRequest::*mpField;
    };
    // Member pointers let one constant table serve every instance. The indices are written out, so
    // the order of the rows does not matter, but a new parameter bit needs a row here to be found.
    static constexpr Row kRows[] = {
        {eChange_Timeline, 1, &ChannelRequest::mPlayPosition},
        {eChange_Volume, 2, &ChannelRequest::mVolumeFactor},
        {eChange_Pitch, 3, &ChannelRequest::mPitch},
        {eChange_Tolerance, 4, &ChannelRequest::mMinimumRemaining},
        {eChange_Pan, 5, &ChannelRequest::mPan},
        {eChange_Spatial1, 6, &ChannelRequest::mSurroundDirection},
        {eChange_Spatial2, 7, &ChannelRequest::mSurroundExtent},
        {eChange_Spatial3, 8, &ChannelRequest::mLfeSend},
        {eChange_ReverbWet, 9, &ChannelRequest::mReverbWetLevel},
        {eChange_MinDistance, 10, &ChannelRequest::mMinDistance},
        {eChange_MaxDistance, 11, &ChannelRequest::mMaxDistance},
        {eChange_LowPassCutoff, 12, &ChannelRequest::mLowPassCutoff},
        {eChange_HighPassCutoff, 13, &ChannelRequest::mHighPassCutoff},
        {eChange_SecondVolume, 14, &ChannelRequest::mSnapshotIntensity},
    };
    for (const Row& row : kRows) {
        if (row.mBit == bit) {
            *pIndex = row.mIndex;
            *pValue = mBlock.*row.mpField;
            return true;
        }
    }
    return false;
}

}  // namespace SoundSystemInternal::MainThread
