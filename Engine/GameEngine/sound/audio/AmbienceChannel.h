#pragma once
// The channel of an ambience: it plays nothing itself but rolls dice for each event of its
// definition on the audio thread's seeded generator, in the order roll, volume, fade time,
// parameter values, next timer. An event that plays is an ordinary event channel (no main id,
// no notices), faded to its drawn volume; one that loses its roll is soft-stopped and the
// ambience waits out a silent time. An ambience never ends by itself: a "StopChannel" stops it
// at once and cuts its events.
#include <memory>
#include <vector>

#include "sound/SoundTypes.h"
#include "sound/audio/AudioThread.h"

namespace SoundSystemInternal {

class AmbienceChannel : public AudioThread::Channel {
public:
    struct State {
        const SoundAmbience::EventContext* mpContext = nullptr;
        int32_t mChild = -1;  // the audio number of the event playing for it
        float mTimer = 0.0f;
        float mVolume = 0.0f;  // dB
        int32_t mFadeKey = -1;
    };

    // Takes ownership of `definition` (the "PlayAmbience" message hands over a copy).
    AmbienceChannel(AudioThread::Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& name,
                    SoundAmbience::AmbienceDefinition* definition);

    void Stop(bool immediate) override;
    float GetAudibility() const override;
    bool IsLooping() const override;
    bool SupportsStartPosition() const override;
    bool HasFailed() const override;
    bool Start(float startPosition) override;
    void ReleasePlayback() override;
    void Update(float dt) override;
    void ApplyVolume(float gain) override;
    void ApplyPaused(bool paused) override;
    bool IsPlaying() const override;

    const std::vector<State>& GetStates() const { return mStates; }
    // min + u x (max - min), u the generator's next value x 2^-32.
    static float RandomInRange(const TRange<float>& range, RandomGenerator& random);

private:
    void UpdateState(State& state);
    // Every child that is still there.
    template <typename F>
    void ForEachChild(F&& action) const;

    std::unique_ptr<SoundAmbience::AmbienceDefinition> mpDefinition;
    std::vector<State> mStates;
};

}  // namespace SoundSystemInternal
