#pragma once
// How one play plays: the request as the play routine or the chore element made it, with the
// values the channel operations set, the chore's animated parameter tracks and the event
// parameter values read from properties. Shared, counted, by the play's scheduler and every
// channel it starts; each frame a channel's state is computed from it. Main thread only.
#include <atomic>
#include <cstdint>
#include <vector>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundParamTrack.h"
#include "sound/system/SoundSystem.h"

namespace SoundSystemInternal::MainThread {

struct SoundInstanceParams : SoundPlayRequest {
    // The ten tracks every play has, by the chore curve's name (kTrackKeys).
    enum Track : int32_t {
        eTrack_Volume,
        eTrack_LangResVolume,
        eTrack_Pan,
        eTrack_SurroundDirection,
        eTrack_SurroundExtent,
        eTrack_LfeSend,
        eTrack_Pitch,
        eTrack_ReverbWetLevel,
        eTrack_LowPassCutoff,
        eTrack_HighPassCutoff,
        eTrack_Count
    };
    static const char* const kTrackKeys[eTrack_Count];

    SoundInstanceParams() { NameTracks(); }
    explicit SoundInstanceParams(const SoundSource& source) {
        mSource = source;
        NameTracks();
        LockSource();
    }
    explicit SoundInstanceParams(const SoundPlayRequest& request) : SoundPlayRequest(request) {
        NameTracks();
        LockSource();
    }
    ~SoundInstanceParams();

    SoundParamTrack& GetTrack(Track track) { return mTracks[track]; }
    const SoundParamTrack& GetTrack(Track track) const { return mTracks[track]; }
    // Empties every track and its contributions (the play's curves are let go).
    void ClearTracks();

    // Set through the channel operations (SoundSystem::SetChannelPitch and its neighbours).
    float mPitch = 1.0f;
    float mMinDistance = -1.0f;  // -1: none, the properties' "Sound3d: ..." distances apply
    float mMaxDistance = -1.0f;
    float mRawTime = -1.0f;  // a start position to jump to once; negative: none
    // The element's "voice contribution" (else "contribution") curve, at the chore's time.
    SoundParamTrack mContribution{Symbol("contribution")};
    SoundParamTrack mTracks[eTrack_Count];
    // Studio event parameters the chore animates, in the element's order.
    std::vector<SoundParamTrack> mExtraTracks;
    // Event parameters read from properties ("Audio Logic Properties", "Audio Agent Properties").
    Map<Symbol, float> mEventParameterValues;

    friend void PtrModifyRefCount(SoundInstanceParams* data, int delta) {
        if (data->mRefCount.fetch_add(delta) + delta == 0)
            delete data;
    }

private:
    void NameTracks();
    // A resource a play plays stays loaded while the play lives: a cache reclaim between two
    // frames would otherwise take it from under its channels, which stop once it is gone.
    void LockSource();
    HandleBase mLockedSource;
    std::atomic<int32_t> mRefCount{0};
};

}  // namespace SoundSystemInternal::MainThread
