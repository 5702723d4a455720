/*
 * Runs the sound back end: it owns the OpenAL output and the lists of sounds, channels, groups,
 * banks, buses and event instances, and moves playback on in time. Update drives it: with the
 * default device the channels are polled while the device plays by itself, otherwise AdvanceClock
 * renders loopback frames or only steps the channels. StepChannels just marks channels as stopped;
 * RemoveEndedChannels later deletes them, runs their callbacks and frees sounds whose release was
 * waiting. Sounds keep their samples and channels live on without an output, so CloseOutput and
 * OpenOutput can drop and rebuild everything OpenAL holds. Initialize comes first, and Shutdown
 * frees in order of dependency.
 */
#include "sound/SoundBackendSystem.h"

#include "sound/OpenALLibrary.h"
#include "sound/SoundOutputPreopen.h"
#include "sound/SndfileLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendFilter.h"
#include "sound/SoundBackendGroup.h"
#include "sound/SoundBackendOutput.h"
#include "sound/SoundBackendSound.h"

namespace {

// Rendering goes in slices, so streams are fed and sync points seen between them.
constexpr uint32_t kSoundSystemRenderSlice = 1024;
// The low-frequency effect's gain: the highest LFE level a panner takes, +20 dB.
constexpr float kSoundSystemLfeHeadroom = 10.0f;
// The device list is compared about once a second of updates (20 ms each).
constexpr uint32_t kSoundSystemDeviceScanUpdates = 50;

// Raw steady-clock ticks, whose unit is the clock's own period; only differences between two
// readings mean anything, and SoundSystemTicksToSeconds converts them.
uint64_t SoundSystemSteadyTicks() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The clock's period is a fraction of a second, num/den: with a nanosecond clock (1/1000000000),
// 20000000 ticks give 0.02 s.
double SoundSystemTicksToSeconds(uint64_t ticks) {
    return static_cast<double>(ticks) * std::chrono::steady_clock::period::num / std::chrono::steady_clock::period::den;
}

// Joins the device names into one string, each followed by a line break, so two scans compare with
// one test and GetNumDrivers can count the breaks. An absent list gives an empty string.
std::string SoundSystemDeviceList(const OpenALLibrary& al) {
    const char* list = nullptr;
    // With this extension the list names every output; without it the plain specifier is all there
    // is to ask for.
    if (al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
        list = al.alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else
        list = al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    std::string joined;
    // OpenAL returns the names back to back, each ended by a zero, with an empty name at the end:
    // "A\0B\0\0" becomes "A", break, "B", break. The step of length + 1 passes the terminator.
    for (const char* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1) {
        joined += name;
        joined += '\n';
    }
    return joined;
}

}  // namespace

// mDevice and mSampleRate are working copies, because opening the output may change them: the
// device falls back to none and the rate becomes the device's. The master group is made here, not
// in Initialize, so it outlives a Shutdown.
SoundBackendSystem::SoundBackendSystem(const SoundBackendSettings& settings)
    : mSettings(settings), mDevice(settings.mDevice),
      mSampleRate(settings.mSampleRate > 0 ? settings.mSampleRate : 48000) {
    // The two strings are copied and their pointers in mSettings cleared, so the system does not
    // depend on the caller's text after construction. Later code must read mWavPath and
    // mOpenALName, not the settings.
    if (settings.mpWavPath != nullptr)
        mWavPath = settings.mpWavPath;
    mSettings.mpWavPath = nullptr;
    if (settings.mpOpenALLibrary != nullptr)
        mOpenALName = settings.mpOpenALLibrary;
    mSettings.mpOpenALLibrary = nullptr;
    mpMaster = new SoundBackendGroup(this, "Master", nullptr);
}

// The master group is not in mGroups, so Shutdown leaves it; it goes last, after the channels and
// groups that point to it.
SoundBackendSystem::~SoundBackendSystem() {
    Shutdown();
    delete mpMaster;
}

// Case does not matter. On an unknown or null name pOut is left untouched, so a caller may fill in
// its default beforehand.
bool SoundBackendSystem::ParseDeviceKind(const char* name, SoundDeviceKind* pOut) {
    static const struct {
        const char* mpName;
        SoundDeviceKind mKind;
    } kinds[] = {{"default", SoundDeviceKind::eDefault},
                 {"loopback", SoundDeviceKind::eLoopback},
                 {"none", SoundDeviceKind::eNone}};
    for (const auto& kind : kinds) {
        if (name != nullptr && strcasecmp(name, kind.mpName) == 0) {
            *pOut = kind.mKind;
            return true;
        }
    }
    return false;
}

// The line is cut at 511 characters plus the terminator. Without a log function in the settings
// the text is dropped.
void SoundBackendSystem::Log(const char* format, ...) const {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (mSettings.mpLog != nullptr)
        mSettings.mpLog(line);
}

// Uses the settings' allocator or malloc. A failed request for more than 0 bytes is reported to
// the system callback if its mask asks for it; a null for size 0 is not counted as a failure. The
// block must go back through FreeMemory.
void* SoundBackendSystem::AllocMemory(uint64_t size) {
    void* block = mSettings.mMemory.mpAlloc != nullptr ? mSettings.mMemory.mpAlloc(size) : std::malloc(size);
    if (block == nullptr && size > 0 && mpCallback != nullptr && (mCallbackMask & eSoundCallback_MemoryAllocationFailed))
        mpCallback(this, eSoundCallback_MemoryAllocationFailed, mpCallbackUser);
    return block;
}

// Picks the settings' function or free() by itself, without looking at which allocator was used,
// so mpAlloc and mpFree have to be given as a pair.
void SoundBackendSystem::FreeMemory(void* block) {
    if (block == nullptr)
        return;
    if (mSettings.mMemory.mpFree != nullptr)
        mSettings.mMemory.mpFree(block);
    else
        std::free(block);
}

// A second call does nothing, and its channel count is ignored. A loopback device must open here
// or the call fails; a default device that does not open only turns the system to running without
// output.
SoundBackendResult SoundBackendSystem::Initialize(int32_t maxChannels) {
    if (mbInitialized)
        return eSoundBackend_Ok;
    // Set before any output opens, since OpenOutput asks the context for this many mono and stereo
    // sources.
    mMaxChannels = maxChannels > 0 ? maxChannels : kDefaultMaxChannels;
    if (mDevice == SoundDeviceKind::eLoopback && !OpenOutput())
        return eSoundBackend_Error;
    mbInitialized = true;
    mLastUpdateTicks = SoundSystemSteadyTicks();
    mbOutputPending = mDevice == SoundDeviceKind::eDefault;
    // With mbOpenDefaultOutputLater the opening waits for the first Update, which calls the same
    // method.
    if (!mSettings.mbOpenDefaultOutputLater)
        OpenPendingOutput();
    return eSoundBackend_Ok;
}

void SoundBackendSystem::OpenPendingOutput() {
    if (!mbOutputPending)
        return;
    // Cleared before the attempt, so a default output that fails to open is not tried again on
    // each Update.
    mbOutputPending = false;
    OpenDefaultOutput();
    mLastUpdateTicks = SoundSystemSteadyTicks();  // the time the opening took is not the channels'
}

// On failure the device kind becomes eNone: from then on Update steps the channels by the clock
// and no longer polls a device.
void SoundBackendSystem::OpenDefaultOutput() {
    if (!OpenOutput()) {
        Log("Sound: no output device; sound runs without output");
        mDevice = SoundDeviceKind::eNone;
        return;
    }
    // Remembered now, so the first scan in PollDevice compares with the list as it was at opening
    // and does not report a change that never happened.
    mDeviceList = SoundSystemDeviceList(GetOpenAL());
}

// 0 without an output. Loopback answers from the settings, as its layout was asked for at opening;
// a real device is asked for its layout, and 2 stands for a failed query or a layout not listed
// here.
int32_t SoundBackendSystem::GetSpeakerCount() const {
    if (mpOutput == nullptr)
        return 0;
    if (mpOutput->mbLoopback)
        return mSettings.mbLoopbackSurround ? kLoopbackSurroundChannels : kLoopbackChannels;
    const OpenALLibrary& al = GetOpenAL();
    // OpenAL keeps an error until it is read, so an old one is cleared first; the check after the
    // query then speaks of the query alone.
    al.alcGetError(mpOutput->mpDevice);
    ALCint layout = 0;
    al.alcGetIntegerv(mpOutput->mpDevice, ALC_FORMAT_CHANNELS_SOFT, 1, &layout);
    if (al.alcGetError(mpOutput->mpDevice) != ALC_NO_ERROR)
        return 2;
    switch (layout) {
    case ALC_MONO_SOFT: return 1;
    case ALC_QUAD_SOFT: return 4;
    case ALC_5POINT1_SOFT: return 6;
    case ALC_6POINT1_SOFT: return 7;
    case ALC_7POINT1_SOFT: return 8;
    default: return 2;
    }
}

// The library is loaded by the first output; without it no output opens, and the system says
// so once.
bool SoundBackendSystem::LoadOpenAL() {
    if (mpOpenAL != nullptr)
        return true;
    // Without a name the library shared by the process is used. A named one is loaded into an
    // object this system owns, and mpOpenAL points into it, so mpOwnOpenAL has to live as long as
    // mpOpenAL is used.
    if (mOpenALName.empty()) {
        mpOpenAL = OpenALLibrary::Get();
    } else {
        auto library = std::make_unique<OpenALLibrary>();
        if (OpenALLibrary::Load(mOpenALName.c_str(), library.get())) {
            mpOwnOpenAL = std::move(library);
            mpOpenAL = mpOwnOpenAL.get();
        }
    }
    if (mpOpenAL == nullptr && !mbOpenALMissingSaid) {
        Log("Sound: OpenAL Soft (%s) could not be loaded; sound has no output",
            mOpenALName.empty() ? OpenALLibrary::kName : mOpenALName.c_str());
        mbOpenALMissingSaid = true;
    }
    return mpOpenAL != nullptr;
}

// Must only be called once LoadOpenAL has succeeded, because the pointer is not checked. A
// non-null mpOutput guarantees that.
const OpenALLibrary& SoundBackendSystem::GetOpenAL() const {
    return *mpOpenAL;
}

// Builds device, context and effect slots in a local object and moves it to mpOutput only when the
// context stands, so a failure leaves mpOutput as it was. Then the existing sounds and channels
// are attached again. Callers close an old output first.
bool SoundBackendSystem::OpenOutput() {
    if (!LoadOpenAL())
        return false;
    const OpenALLibrary& al = GetOpenAL();
    auto output = std::make_unique<SoundBackendOutput>();
    // One send to the reverb, one to the low-frequency channel.
    const ALCint sends = 2;
    if (mDevice == SoundDeviceKind::eLoopback) {
        output->mbLoopback = true;
        output->mpDevice = al.alcLoopbackOpenDeviceSOFT(nullptr);
        if (output->mpDevice == nullptr) {
            Log("Sound: OpenAL Soft has no loopback device");
            return false;
        }
        const ALCint layout = mSettings.mbLoopbackSurround ? ALC_5POINT1_SOFT : ALC_STEREO_SOFT;
        // The list is pairs ended by a 0. Loopback fixes layout, sample type and rate because
        // alcRenderSamplesSOFT writes in exactly this format into the float buffer of
        // RenderFrames; HRTF is off, so the channels hold the plain mix.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, layout, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, mSampleRate, ALC_MONO_SOURCES, mMaxChannels,
                                     ALC_STEREO_SOURCES, mMaxChannels, ALC_MAX_AUXILIARY_SENDS, sends,
                                     ALC_HRTF_SOFT, ALC_FALSE, 0};
        output->mpContext = al.alcCreateContext(output->mpDevice, attributes);
    } else {
        // The process's library may have opened the default output beside the start-up.
        ALCdevice* opened = nullptr;
        // An output opened ahead is taken only when the shared library is in use, since a device
        // belongs to the library that opened it. If Take succeeds but hands over null, the opening
        // counts as failed and is not repeated here.
        output->mpDevice = mOpenALName.empty() && SoundOutputPreopen::Take(&opened) ? opened : al.alcOpenDevice(nullptr);
        if (output->mpDevice == nullptr)
            return false;
        const ALCint attributes[] = {ALC_MONO_SOURCES, mMaxChannels, ALC_STEREO_SOURCES, mMaxChannels,
                                     ALC_MAX_AUXILIARY_SENDS, sends, 0};
        output->mpContext = al.alcCreateContext(output->mpDevice, attributes);
        // The device may run at another rate than the settings ask for, so its real rate replaces
        // mSampleRate. A failed query leaves 0 and the old rate stays.
        ALCint frequency = 0;
        al.alcGetIntegerv(output->mpDevice, ALC_FREQUENCY, 1, &frequency);
        if (frequency > 0)
            mSampleRate = frequency;
    }
    // From here the device is open and nothing frees it automatically: on failure the context, if
    // there is one, must go before the device is closed.
    if (output->mpContext == nullptr || al.alcMakeContextCurrent(output->mpContext) != ALC_TRUE) {
        Log("Sound: OpenAL refused a context");
        if (output->mpContext != nullptr)
            al.alcDestroyContext(output->mpContext);
        al.alcCloseDevice(output->mpDevice);
        return false;
    }
    // Distances are our own roll-off; the listener's coordinates are right-handed as OpenAL's.
    al.alDistanceModel(AL_NONE);
    output->mbEfx = al.alcIsExtensionPresent(output->mpDevice, "ALC_EXT_EFX") == ALC_TRUE;
    if (output->mbEfx) {
        al.alGenAuxiliaryEffectSlots(1, &output->mReverbSlot);
        al.alGenEffects(1, &output->mReverbEffect);
        al.alEffecti(output->mReverbEffect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        // The first error is kept until it is read, so this one check covers the three calls
        // above. After a failure both ids are set to 0, which is how ApplyReverb and GetReverbSlot
        // know there is no reverb.
        if (al.alGetError() != AL_NO_ERROR) {
            Log("Sound: OpenAL has no EAX reverb; reverb is off");
            al.alDeleteEffects(1, &output->mReverbEffect);
            al.alDeleteAuxiliaryEffectSlots(1, &output->mReverbSlot);
            output->mReverbEffect = 0;
            output->mReverbSlot = 0;
        }
        // The low-frequency slot is an effect slot as well, so it is only tried when EFX is
        // present. It may be missing while reverb works; mLfeSlot is then 0.
        if (al.alcIsExtensionPresent(output->mpDevice, "ALC_EXT_DEDICATED") == ALC_TRUE) {
            al.alGenAuxiliaryEffectSlots(1, &output->mLfeSlot);
            al.alGenEffects(1, &output->mLfeEffect);
            al.alEffecti(output->mLfeEffect, AL_EFFECT_TYPE, AL_EFFECT_DEDICATED_LOW_FREQUENCY_EFFECT);
            // +20 dB, the panner's highest LFE level: each send's filter takes it down to its own.
            al.alEffectf(output->mLfeEffect, AL_DEDICATED_GAIN, kSoundSystemLfeHeadroom);
            al.alAuxiliaryEffectSloti(output->mLfeSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(output->mLfeEffect));
            if (al.alGetError() != AL_NO_ERROR) {
                al.alDeleteAuxiliaryEffectSlots(1, &output->mLfeSlot);
                al.alDeleteEffects(1, &output->mLfeEffect);
                output->mLfeSlot = 0;
                output->mLfeEffect = 0;
            }
        }
    } else {
        Log("Sound: OpenAL has no EFX; reverb and filters are off");
    }
    // Has to happen before the calls below: ApplyReverb and UploadSound return early while
    // mpOutput is null.
    mpOutput = std::move(output);
    ApplyReverb();
    // Looking along -Z with +Y up, OpenAL's own default; it holds until the next SetListener.
    const float forward[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    al.alListenerfv(AL_ORIENTATION, forward);
    // Sounds come before channels, so a channel that attaches finds its sound's buffer in place.
    // Sounds still loading are passed over and uploaded when they are first played.
    for (SoundBackendSound* sound : mSounds)
        UploadSound(sound);
    for (SoundBackendChannel* channel : mChannels)
        channel->AttachOutput();
    return true;
}

// Takes down everything OpenAL holds but keeps sounds, channels and their settings, so OpenOutput
// can build it again. Does nothing without an output.
void SoundBackendSystem::CloseOutput() {
    if (mpOutput == nullptr)
        return;
    const OpenALLibrary& al = GetOpenAL();
    // Channels let go first, because OpenAL refuses to delete a buffer that a source still uses or
    // an effect slot that a source still sends to.
    for (SoundBackendChannel* channel : mChannels)
        channel->DetachOutput();
    for (SoundBackendSound* sound : mSounds) {
        if (sound->mBuffer != 0)
            al.alDeleteBuffers(1, &sound->mBuffer);
        // A 0 here is what makes UploadSound create the buffer again on the next output; the old
        // id means nothing there.
        sound->mBuffer = 0;
    }
    if (mpOutput->mReverbSlot != 0) {
        // The slot is emptied before slot and effect are deleted.
        al.alAuxiliaryEffectSloti(mpOutput->mReverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        al.alDeleteAuxiliaryEffectSlots(1, &mpOutput->mReverbSlot);
        al.alDeleteEffects(1, &mpOutput->mReverbEffect);
    }
    if (mpOutput->mLfeSlot != 0) {
        al.alAuxiliaryEffectSloti(mpOutput->mLfeSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        al.alDeleteAuxiliaryEffectSlots(1, &mpOutput->mLfeSlot);
        al.alDeleteEffects(1, &mpOutput->mLfeEffect);
    }
    // A context must not be current when it is destroyed, and a device closes only after its
    // contexts are gone; hence the order of these three calls.
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(mpOutput->mpContext);
    al.alcCloseDevice(mpOutput->mpDevice);
    mpOutput.reset();
}

// Frees everything but the master group, after which Initialize may be called again. Channels are
// deleted directly, so no end callbacks run here, unlike in RemoveEndedChannels.
void SoundBackendSystem::Shutdown() {
    if (mpWav != nullptr) {
        SndfileLibrary::Get()->sf_close(mpWav);
        mpWav = nullptr;
    }
    // Instances refer to event descriptions that their bank holds, so they go before the banks.
    for (SoundBackendEventInstance* instance : mInstances)
        delete instance;
    mInstances.clear();
    for (SoundBackendBank* bank : mBanks)
        delete bank;
    mBanks.clear();
    for (SoundBackendBus* bus : mBuses)
        delete bus;
    mBuses.clear();
    // Channels point to sounds and groups and hang on the output, so they go before all three.
    for (SoundBackendChannel* channel : mChannels)
        delete channel;
    mChannels.clear();
    CloseOutput();
    for (SoundBackendSound* sound : mSounds)
        FreeSound(sound);
    mSounds.clear();
    for (SoundBackendGroup* group : mGroups)
        delete group;
    mGroups.clear();
    mbInitialized = false;
}

// The caller takes the sound out of mSounds, or clears the list afterwards; this only waits, drops
// the buffer and deletes. No channel may still play it.
void SoundBackendSystem::FreeSound(SoundBackendSound* sound) {
    // A sound still decoding on a worker is waited for; the decode does not take long. A file
    // stream too: its worker sets its reader before its state, and must be done with it.
    while (sound->GetOpenState() == SoundOpenState::eLoading && sound->mName.size() > 0)
        std::this_thread::yield();
    // After CloseOutput mBuffer is already 0, so in Shutdown this step is passed over.
    if (sound->mBuffer != 0 && mpOutput != nullptr)
        GetOpenAL().alDeleteBuffers(1, &sound->mBuffer);
    delete sound;
}

// Gives the device up for a while. Until RestoreOutput, Update and AdvanceClock return at once, so
// channels stand still where they are and do not run on unheard.
void SoundBackendSystem::ReleaseOutput() {
    if (!mbInitialized || mbOutputReleased)
        return;
    CloseOutput();
    mbOutputReleased = true;
}

SoundBackendResult SoundBackendSystem::RestoreOutput() {
    if (!mbOutputReleased)
        return eSoundBackend_Ok;
    mbOutputReleased = false;
    // The time spent without the output is not counted, or the next Update would move the channels
    // on by the whole gap.
    mLastUpdateTicks = SoundSystemSteadyTicks();
    if (mDevice == SoundDeviceKind::eNone || OpenOutput())
        return eSoundBackend_Ok;
    Log("Sound: the output device did not open again; sound runs without output");
    // Only the default device falls back to eNone. A loopback system keeps its kind, and
    // AdvanceClock steps its channels without rendering while mpOutput is null.
    if (mDevice == SoundDeviceKind::eDefault)
        mDevice = SoundDeviceKind::eNone;
    return eSoundBackend_Error;
}

// Expected regularly, about every 20 ms as the device scan counts it. Ended channels are removed
// last, after all stepping, so callbacks do not run in the middle of a step.
void SoundBackendSystem::Update() {
    if (!mbInitialized || mbOutputReleased)
        return;
    OpenPendingOutput();
    const uint64_t now = SoundSystemSteadyTicks();
    const double elapsed = SoundSystemTicksToSeconds(now - mLastUpdateTicks);
    mLastUpdateTicks = now;
    if (mDevice == SoundDeviceKind::eDefault) {
        PollDevice();
        // The device plays at its own pace; the elapsed time serves the fades, and moves the
        // positions only when there is no output.
        StepChannels(elapsed);
    } else if (!mSettings.mbManualClock && !mbClockByCaller) {
        AdvanceClock(elapsed);
    }
    RemoveEndedChannels();
}

// Lets the caller set the pace of a system without a real device. After the first accepted call
// Update no longer advances the clock, otherwise the same time would be counted twice.
void SoundBackendSystem::RenderAhead(double seconds) {
    if (!mbInitialized || mDevice == SoundDeviceKind::eDefault || mSettings.mbManualClock)
        return;
    mbClockByCaller = true;
    AdvanceClock(seconds);
}

void SoundBackendSystem::AdvanceClock(double seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!mbInitialized || mbSuspended || mbOutputReleased || !(seconds > 0.0))
        return;
    if (mDevice == SoundDeviceKind::eLoopback && mpOutput != nullptr) {
        // The part of a frame left over is carried to the next call, so rounding does not add up
        // to drift. At 48000 Hz, 0.0101 s is 484.8 frames: 484 are rendered and 0.8 is kept; the
        // next such call gives 485.6, so 485.
        const double exact = seconds * mSampleRate + mClockCarry;
        const double whole = std::floor(exact);
        mClockCarry = exact - whole;
        // Capped at the largest uint32_t, because converting a larger double would be undefined.
        RenderFrames(static_cast<uint32_t>(std::min(whole, 4294967295.0)));
    } else {
        StepChannels(seconds);
    }
    RemoveEndedChannels();
}

// Loopback only. 2500 frames go as slices of 1024, 1024 and 452; in each, streams are fed before
// the mix needs their data, and channels step afterwards by the time just rendered, 1024 / 48000 =
// 21.3 ms.
void SoundBackendSystem::RenderFrames(uint32_t frames) {
    if (mpOutput == nullptr || !mpOutput->mbLoopback || mbSuspended)
        return;
    // Sized for the surround layout; a stereo render fills only the front part of it.
    float slice[kSoundSystemRenderSlice * kLoopbackSurroundChannels];
    while (frames > 0) {
        const uint32_t count = std::min(frames, kSoundSystemRenderSlice);
        for (size_t i = 0; i < mChannels.size(); ++i)
            mChannels[i]->FeedStream();
        GetOpenAL().alcRenderSamplesSOFT(mpOutput->mpDevice, slice, static_cast<ALCsizei>(count));
        WriteRendered(slice, count);
        StepChannels(static_cast<double>(count) / mSampleRate);
        frames -= count;
    }
}

// count is in frames, and the samples are interleaved, so count times the speaker count floats are
// taken. Capture in memory and the WAV file are independent of each other.
void SoundBackendSystem::WriteRendered(const float* frames, uint32_t count) {
    if (mSettings.mbCapture)
        mCapture.insert(mCapture.end(), frames, frames + count * GetSpeakerCount());
    if (mWavPath.empty())
        return;
    // Opened at the first write, when rate and channel count of the output are settled.
    if (mpWav == nullptr) {
        SF_INFO info;
        std::memset(&info, 0, sizeof(info));
        info.samplerate = mSampleRate;
        info.channels = GetSpeakerCount();
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const SndfileLibrary* sndfile = SndfileLibrary::Get();
        mpWav = sndfile != nullptr ? sndfile->sf_open(mWavPath.c_str(), SFM_WRITE, &info) : nullptr;
        if (mpWav == nullptr) {
            Log("Sound: cannot write '%s'; the render is not written", mWavPath.c_str());
            // An empty path is the sign that no file is wanted, so the failure is logged once and
            // not tried again with every slice.
            mWavPath.clear();
            return;
        }
        // The header follows every write, so the file is whole whenever the program ends.
        SndfileLibrary::Get()->sf_command(mpWav, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    }
    // A short count, such as on a full disk, ends the writing for good; the render itself goes on.
    if (SndfileLibrary::Get()->sf_writef_float(mpWav, frames, count) != static_cast<sf_count_t>(count)) {
        Log("Sound: writing '%s' failed; the render is no longer written", mWavPath.c_str());
        SndfileLibrary::Get()->sf_close(mpWav);
        mpWav = nullptr;
        mWavPath.clear();
    }
}

// Moves each running channel on by the given seconds: position, then end frame, then fade. A
// channel that has finished is only marked, so mChannels keeps its order while the loop runs.
void SoundBackendSystem::StepChannels(double seconds) {
    // By index: a sync point's callback may play new channels, which step from the next time.
    const size_t count = mChannels.size();
    for (size_t i = 0; i < count; ++i) {
        SoundBackendChannel* channel = mChannels[i];
        if (channel->mbStopped)
            continue;
        // With an output OpenAL knows the position and the channel asks for it; without one the
        // channel counts the time itself, so sounds still end and report when nothing is heard.
        bool running = mpOutput != nullptr ? channel->Poll() : channel->Advance(seconds);
        // Ends a channel at its mEndFrame when it does not loop. The position is looked at once
        // per step, so the stop falls on the first step at or past that frame.
        if (running && !channel->mbLooped && channel->GetPositionFrames() >= channel->mEndFrame) {
            channel->Stop();  // silent from the next render slice on
            running = false;
        }
        if (running)
            running = channel->StepFade(seconds);
        // From here FindChannel and GetChannelsPlaying treat the channel as gone, though it exists
        // until RemoveEndedChannels.
        if (!running)
            channel->mbStopped = true;
    }
}

// Ended channels leave mChannels before any callback runs, so a callback sees only the others and
// may add to the list. For each, the order is: delete, its own callback, release of the sound, the
// system-wide channel callback.
void SoundBackendSystem::RemoveEndedChannels() {
    // Callbacks may play new channels: walk a copy of the ended ones.
    std::vector<SoundBackendChannel*> ended;
    auto kept = std::remove_if(mChannels.begin(), mChannels.end(), [&ended](SoundBackendChannel* channel) {
        if (!channel->mbStopped)
            return false;
        ended.push_back(channel);
        return true;
    });
    mChannels.erase(kept, mChannels.end());
    for (SoundBackendChannel* channel : ended) {
        // Copied out because the channel is deleted before its callbacks are called; they get the
        // id and a null pointer.
        const uint32_t id = channel->mId;
        SoundBackendSound* sound = channel->mpSound;
        const SoundChannelCallback own = channel->mpCallback;
        void* ownUser = channel->mpCallbackUser;
        delete channel;
        if (own != nullptr)
            own(id, nullptr, ownUser);
        // The count drops only after the channel's own callback, so the sound still exists while
        // that runs. The last channel of a sound whose release was asked for frees it here.
        if (--sound->mUsers == 0 && sound->mbReleaseWanted) {
            mSounds.erase(std::remove(mSounds.begin(), mSounds.end(), sound), mSounds.end());
            FreeSound(sound);
        }
        if (mpChannelCallback != nullptr)
            mpChannelCallback(id, nullptr, mpChannelCallbackUser);
    }
}

// Only reports; rebuilding the output is left to whoever handles the event, for example through
// SetDriver. A lost device is reported on each call for as long as it says it is disconnected.
void SoundBackendSystem::PollDevice() {
    if (mpOutput != nullptr && GetOpenAL().alcIsExtensionPresent(mpOutput->mpDevice, "ALC_EXT_disconnect") == ALC_TRUE) {
        ALCint connected = ALC_TRUE;
        GetOpenAL().alcGetIntegerv(mpOutput->mpDevice, ALC_CONNECTED, 1, &connected);
        if (connected == ALC_FALSE)
            RaiseSystemEvent(eSoundCallback_DeviceLost);
    }
    // Listing devices is kept to one update in 50, which at 20 ms each is 1 second.
    if (++mUpdatesSinceDeviceScan >= kSoundSystemDeviceScanUpdates) {
        mUpdatesSinceDeviceScan = 0;
        std::string list = SoundSystemDeviceList(GetOpenAL());
        if (list != mDeviceList) {
            // Stored before the event is raised, so one change is reported once.
            mDeviceList = std::move(list);
            RaiseSystemEvent(eSoundCallback_DeviceListChanged);
        }
    }
}

// The type is a bit of the mask: events whose bit the callback did not ask for are dropped.
void SoundBackendSystem::RaiseSystemEvent(uint32_t type) {
    if (mpCallback != nullptr && (mCallbackMask & type) != 0)
        mpCallback(this, type, mpCallbackUser);
}

// Loopback needs no pause call: nothing renders unless asked, and AdvanceClock and RenderFrames
// refuse while mbSuspended is set. A real device is paused where the extension exists.
void SoundBackendSystem::SuspendMixer() {
    if (mbSuspended)
        return;
    mbSuspended = true;
    if (mpOutput == nullptr || mpOutput->mbLoopback)
        return;
    const OpenALLibrary& al = GetOpenAL();
    if (al.alcIsExtensionPresent(mpOutput->mpDevice, "ALC_SOFT_pause_device"))
        al.alcDevicePauseSOFT(mpOutput->mpDevice);
}

void SoundBackendSystem::ResumeMixer() {
    if (!mbSuspended)
        return;
    mbSuspended = false;
    // Keeps the pause out of the time that the next Update hands to the channels.
    mLastUpdateTicks = SoundSystemSteadyTicks();
    if (mpOutput == nullptr || mpOutput->mbLoopback)
        return;
    const OpenALLibrary& al = GetOpenAL();
    if (al.alcIsExtensionPresent(mpOutput->mpDevice, "ALC_SOFT_pause_device"))
        al.alcDeviceResumeSOFT(mpOutput->mpDevice);
}

void SoundBackendSystem::SetCallback(SoundSystemCallback callback, uint32_t mask, void* user) {
    mpCallback = callback;
    mCallbackMask = mask;
    mpCallbackUser = user;
}

void SoundBackendSystem::SetChannelCallback(SoundChannelCallback callback, void* user) {
    mpChannelCallback = callback;
    mpChannelCallbackUser = user;
}

// A loopback counts as one driver and no device as none; for the default device each name in the
// joined list ends in one line break, so the breaks are counted.
int32_t SoundBackendSystem::GetNumDrivers() const {
    switch (mDevice) {
    case SoundDeviceKind::eNone:
        return 0;
    case SoundDeviceKind::eLoopback:
        return 1;
    case SoundDeviceKind::eDefault:
        break;
    }
    const std::string list = SoundSystemDeviceList(GetOpenAL());
    return static_cast<int32_t>(std::count(list.begin(), list.end(), '\n'));
}

SoundBackendResult SoundBackendSystem::SetDriver(int32_t driver) {
    // The upper bound is at least 1, so driver 0 is accepted even when no device is listed.
    if (driver < 0 || driver >= std::max(GetNumDrivers(), 1))
        return eSoundBackend_Error;
    mDriver = driver;
    if (mDevice != SoundDeviceKind::eDefault)
        return eSoundBackend_Ok;
    // OpenAL Soft 1.19 cannot move a device: the output is rebuilt on the default device.
    CloseOutput();
    // mDevice stays eDefault on failure, so PollDevice goes on watching the device list and a
    // later call can open the output again. Meanwhile the channels advance by elapsed time.
    if (!OpenOutput()) {
        Log("Sound: the output device is gone; sound runs without output until one returns");
        return eSoundBackend_Error;
    }
    return eSoundBackend_Ok;
}

void SoundBackendSystem::SetListener(const SoundVector& position, const SoundVector& velocity,
                                     const SoundVector& forward, const SoundVector& up) {
    // Kept even without an output. The distance roll-off is worked out by the back end and not by
    // OpenAL, so a moved listener means that every channel has to be applied again.
    mListenerPosition = position;
    if (mpOutput != nullptr) {
        const OpenALLibrary& al = GetOpenAL();
        al.alListener3f(AL_POSITION, position.x, position.y, position.z);
        al.alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
        al.alListenerfv(AL_ORIENTATION, orientation);
    }
    RefreshChannels(nullptr);
}

// 0 means no reverb to send to, either because there is no output or because the effect was
// refused.
uint32_t SoundBackendSystem::GetReverbSlot() const {
    return mpOutput != nullptr ? mpOutput->mReverbSlot : 0;
}

uint32_t SoundBackendSystem::GetLfeSlot() const {
    return mpOutput != nullptr ? mpOutput->mLfeSlot : 0;
}

// Of SetReverb and SetReverbMix the last one called decides. The values are kept, so OpenOutput
// can apply them to a new output.
void SoundBackendSystem::SetReverb(const SoundReverbProperties& properties) {
    mReverb = properties;
    mbReverbMixInUse = false;
    ApplyReverb();
}

void SoundBackendSystem::SetReverbMix(const SoundReverbMix& mix) {
    mReverbMix = mix;
    mbReverbMixInUse = true;
    ApplyReverb();
}

// Called through ApplyReverb only, which has made sure that there is an output with a reverb slot.
// Units are converted to those of the EAX effect and clamped to its ranges, since OpenAL refuses a
// value outside them and leaves the old one standing.
void SoundBackendSystem::ApplyReverbMix() {
    const OpenALLibrary& al = GetOpenAL();
    const ALuint slot = mpOutput->mReverbSlot;
    const ALuint effect = mpOutput->mReverbEffect;
    const SoundReverbMix& mix = mReverbMix;
    // A wet level of -80 dB or less, or NaN, empties the slot, so no reverb is computed.
    if (!(mix.mWetLevel > -80.0f)) {
        al.alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return;
    }
    auto clamp = [](float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); };
    // Decibels to a linear factor: 20 dB gives 10, 0 dB gives 1 and -80 dB gives 0.0001.
    auto gain = [](float db) { return std::pow(10.0f, db / 20.0f); };
    // The wet level is shared between early reflections and late reverb by the mix.
    const float wet = gain(clamp(mix.mWetLevel, -80.0f, 20.0f));
    // A share from 0 to 1. With a mix of 25 and a wet gain of 1, reflections get 0.75 and the late
    // reverb 0.25.
    const float late = clamp(mix.mEarlyLateMix, 0.0f, 100.0f) / 100.0f;
    // The high cut as the HF gain at the reference: a one-pole low-pass's power there.
    const float ratio = mix.mHFReference / clamp(mix.mHighCut, 20.0f, 20000.0f);
    const float gainHF = mix.mHighCut >= 20000.0f ? 1.0f : 1.0f / (1.0f + ratio * ratio);
    al.alEffectf(effect, AL_EAXREVERB_DENSITY, clamp(mix.mDensity / 100.0f, 0.0f, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_DIFFUSION, clamp(mix.mDiffusion / 100.0f, 0.0f, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_GAIN, 1.0f);
    al.alEffectf(effect, AL_EAXREVERB_GAINHF, clamp(gainHF, 0.0f, 1.0f));
    // The effect cannot raise the low band, so a positive shelf gain ends at 1.
    al.alEffectf(effect, AL_EAXREVERB_GAINLF, clamp(gain(mix.mLowShelfGain), 0.0f, 1.0f));
    // Times arrive in milliseconds and ratios in percent: a decay of 1500 becomes 1.5 s, an HF
    // ratio of 50 becomes 0.5.
    al.alEffectf(effect, AL_EAXREVERB_DECAY_TIME, clamp(mix.mDecayTime / 1000.0f, 0.1f, 20.0f));
    al.alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, clamp(mix.mHFDecayRatio / 100.0f, 0.1f, 2.0f));
    al.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, clamp(wet * (1.0f - late), 0.0f, 3.16f));
    al.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, clamp(mix.mEarlyDelay / 1000.0f, 0.0f, 0.3f));
    al.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, clamp(wet * late, 0.0f, 10.0f));
    al.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, clamp(mix.mLateDelay / 1000.0f, 0.0f, 0.1f));
    al.alEffectf(effect, AL_EAXREVERB_HFREFERENCE, clamp(mix.mHFReference, 1000.0f, 20000.0f));
    al.alEffectf(effect, AL_EAXREVERB_LFREFERENCE, clamp(mix.mLowShelfFrequency, 20.0f, 1000.0f));
    // A slot copies the effect's values when the effect is set on it, so the changes above are
    // heard only after this call.
    al.alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    if (al.alGetError() != AL_NO_ERROR)
        Log("Sound: OpenAL refused the reverb settings");
}

// Brings the kept reverb settings to the output; without an output or slot it does nothing, and
// OpenOutput calls it again later. A mix, if it was set last, takes the other path.
void SoundBackendSystem::ApplyReverb() {
    if (mpOutput == nullptr || mpOutput->mReverbSlot == 0)
        return;
    if (mbReverbMixInUse) {
        ApplyReverbMix();
        return;
    }
    const OpenALLibrary& al = GetOpenAL();
    const ALuint slot = mpOutput->mReverbSlot;
    if (!mReverb.mbEnabled) {
        al.alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return;
    }
    const ALuint effect = mpOutput->mReverbEffect;
    auto clamp = [](float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); };
    al.alEffectf(effect, AL_EAXREVERB_DENSITY, clamp(mReverb.mDensity / 100.0f, 0.0f, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_DIFFUSION, clamp(mReverb.mDiffusion / 100.0f, 0.0f, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_GAIN, SoundBackendFilter::MillibelsToGain(mReverb.mRoom, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_GAINHF, SoundBackendFilter::MillibelsToGain(mReverb.mRoomHF, 1.0f));
    al.alEffectf(effect, AL_EAXREVERB_GAINLF, SoundBackendFilter::MillibelsToGain(mReverb.mRoomLF, 1.0f));
    // Unlike in the mix, decay and delays are already in seconds and the HF ratio is a plain
    // factor here, so they are only clamped.
    al.alEffectf(effect, AL_EAXREVERB_DECAY_TIME, clamp(mReverb.mDecayTime, 0.1f, 20.0f));
    al.alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, clamp(mReverb.mDecayHFRatio, 0.1f, 2.0f));
    al.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, SoundBackendFilter::MillibelsToGain(mReverb.mReflections, 3.16f));
    al.alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, clamp(mReverb.mReflectionsDelay, 0.0f, 0.3f));
    al.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, SoundBackendFilter::MillibelsToGain(mReverb.mReverb, 10.0f));
    al.alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, clamp(mReverb.mReverbDelay, 0.0f, 0.1f));
    al.alEffectf(effect, AL_EAXREVERB_HFREFERENCE, clamp(mReverb.mHFReference, 1000.0f, 20000.0f));
    al.alEffectf(effect, AL_EAXREVERB_LFREFERENCE, clamp(mReverb.mLFReference, 20.0f, 1000.0f));
    al.alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    if (al.alGetError() != AL_NO_ERROR)
        Log("Sound: OpenAL refused the reverb settings");
}

// True means the sound can be played, not that a buffer exists: without an output, for a stream or
// when already uploaded there is nothing to do. PlaySound and OpenOutput may therefore call it
// repeatedly.
bool SoundBackendSystem::UploadSound(SoundBackendSound* sound) {
    if (mpOutput == nullptr || sound->mBuffer != 0 || sound->IsStream())
        return true;
    const OpenALLibrary& al = GetOpenAL();
    // A sound not ready yet gives false. A ready one without samples, such as PCM of 0 frames,
    // gives true and gets no buffer.
    if (sound->GetOpenState() != SoundOpenState::eReady || sound->mpSamples == nullptr)
        return sound->GetOpenState() == SoundOpenState::eReady;
    ALenum format = 0;
    if (sound->mChannels == 1)
        format = AL_FORMAT_MONO_FLOAT32;
    else if (sound->mChannels == 2)
        format = AL_FORMAT_STEREO_FLOAT32;
    if (format == 0) {
        Log("Sound: '%s' has %d channels; only mono and stereo play", sound->mName.c_str(), sound->mChannels);
        return false;
    }
    // Clears an older error, so the check below judges only this upload.
    al.alGetError();
    al.alGenBuffers(1, &sound->mBuffer);
    // Frames times channels times 4 bytes: one second of stereo at 48000 Hz is 384000 bytes.
    const uint64_t bytes = sound->mFrames * static_cast<uint64_t>(sound->mChannels) * sizeof(float);
    al.alBufferData(sound->mBuffer, format, sound->mpSamples, static_cast<ALsizei>(bytes), sound->mSampleRate);
    if (al.alGetError() != AL_NO_ERROR) {
        Log("Sound: OpenAL refused the data of '%s'", sound->mName.c_str());
        al.alDeleteBuffers(1, &sound->mBuffer);
        sound->mBuffer = 0;
        return false;
    }
    // Loop points live in the sound, so they have to be set on each new buffer; a loop over the
    // whole sound needs none.
    if (sound->HasInnerLoop())
        sound->ApplyLoopPointsToBuffer();
    return true;
}

SoundBackendSound* SoundBackendSystem::CreateSound(const char* name, uint32_t mode, SoundBackendResult* pOutResult) {
    SoundBackendSound* sound = new SoundBackendSound(this, name, mode);
    if (sound == nullptr) {
        if (pOutResult != nullptr)
            *pOutResult = eSoundBackend_Memory;
        return nullptr;
    }
    // With a job runner the sound is listed and returned while still loading, and Ok means only
    // that the job was handed over; the caller watches the open state. Without a runner the flag
    // is ignored and decoding happens here.
    if ((mode & eSoundOpen_NonBlocking) != 0 && mSettings.mpRunJob != nullptr) {
        mSounds.push_back(sound);
        mSettings.mpRunJob(&SoundBackendSound::DecodeJob, sound);
        if (pOutResult != nullptr)
            *pOutResult = eSoundBackend_Ok;
        return sound;
    }
    sound->Decode();
    // Read before KeepDecoded, which deletes a sound that failed.
    if (pOutResult != nullptr)
        *pOutResult = sound->GetOpenResult();
    return KeepDecoded(sound);
}

// Takes over a sound not yet in mSounds: a failed one is deleted and null returned, a ready one is
// listed. A refused upload does not lose the sound, since PlaySound tries again and then reports
// the format error.
SoundBackendSound* SoundBackendSystem::KeepDecoded(SoundBackendSound* sound) {
    if (sound == nullptr)
        return nullptr;
    if (sound->GetOpenState() != SoundOpenState::eReady) {
        delete sound;
        return nullptr;
    }
    mSounds.push_back(sound);
    UploadSound(sound);
    return sound;
}

// Copies the samples into the back end's memory, so the caller's array is free again on return.
// Zero frames are allowed and make a ready, empty sound; null samples are refused only when frames
// are stated.
SoundBackendSound* SoundBackendSystem::CreateSoundFromPcm(const float* samples, uint64_t frames, int32_t channels,
                                                          int32_t rate, uint32_t mode) {
    if (channels <= 0 || rate <= 0 || (frames > 0 && samples == nullptr))
        return nullptr;
    const uint64_t bytes = frames * static_cast<uint64_t>(channels) * sizeof(float);
    float* block = bytes > 0 ? static_cast<float*>(AllocMemory(bytes)) : nullptr;
    if (bytes > 0 && block == nullptr)
        return nullptr;
    if (bytes > 0)
        std::memcpy(block, samples, bytes);
    SoundBackendSound* sound = new SoundBackendSound(this, "", mode);
    if (sound == nullptr) {
        FreeMemory(block);
        return nullptr;
    }
    sound->AdoptSamples(block, frames, channels, rate);
    sound->mOpenResult = eSoundBackend_Ok;
    // The state is stored last with release order; a thread that reads eReady through GetOpenState
    // also sees the fields written before it.
    sound->mState.store(SoundOpenState::eReady, std::memory_order_release);
    mSounds.push_back(sound);
    UploadSound(sound);
    return sound;
}

SoundBackendSound* SoundBackendSystem::CreateSoundFromMemory(const uint8_t* data, uint64_t size, const char* name,
                                                             uint32_t mode) {
    // The data is decoded whole before this returns, so the stream and non-blocking bits are taken
    // out of the mode.
    SoundBackendSound* sound = new SoundBackendSound(this, name, mode & ~(eSoundOpen_Stream | eSoundOpen_NonBlocking));
    if (sound == nullptr)
        return nullptr;
    sound->DecodeMemory(data, size);
    return KeepDecoded(sound);
}

// A stream is ready at once and holds no samples: its channel pulls frames from the callback as it
// plays. More than two channels are refused, as for uploaded sounds.
SoundBackendSound* SoundBackendSystem::CreateStream(int32_t channels, int32_t rate, SoundPcmReadCallback read,
                                                    void* user, uint32_t mode) {
    if (channels <= 0 || channels > 2 || rate <= 0 || read == nullptr)
        return nullptr;
    SoundBackendSound* sound = new SoundBackendSound(this, "", mode | eSoundOpen_Stream);
    if (sound == nullptr)
        return nullptr;
    sound->mChannels = channels;
    sound->mSampleRate = rate;
    sound->mpRead = read;
    sound->mpReadUser = user;
    sound->mOpenResult = eSoundBackend_Ok;
    sound->mState.store(SoundOpenState::eReady, std::memory_order_release);
    mSounds.push_back(sound);
    return sound;
}

// A pointer that is not in mSounds is ignored, so it is only compared and not followed.
void SoundBackendSystem::ReleaseSound(SoundBackendSound* sound) {
    if (sound == nullptr || std::find(mSounds.begin(), mSounds.end(), sound) == mSounds.end())
        return;
    if (sound->mUsers > 0) {
        // A sound in use is not freed here: its channels are stopped, and RemoveEndedChannels
        // frees it when the last one goes. The mark keeps PlaySound from starting it again
        // meanwhile.
        sound->mbReleaseWanted = true;
        for (SoundBackendChannel* channel : mChannels) {
            if (channel->mpSound == sound)
                channel->Stop();
        }
        RemoveEndedChannels();
        return;
    }
    mSounds.erase(std::remove(mSounds.begin(), mSounds.end(), sound), mSounds.end());
    FreeSound(sound);
}

uint32_t SoundBackendSystem::PlaySound(SoundBackendSound* sound, SoundBackendGroup* group, bool paused,
                                       SoundBackendResult* pOutResult) {
    // The first failing test decides the result. The open state is tested before IsStream, since a
    // worker may still be setting the reader, and UploadSound comes last because it alone does
    // work.
    SoundBackendResult result = eSoundBackend_Ok;
    if (!mbInitialized || sound == nullptr || sound->mbReleaseWanted)
        result = eSoundBackend_InvalidHandle;
    else if (sound->GetOpenState() == SoundOpenState::eLoading)
        result = eSoundBackend_NotReady;
    else if (sound->GetOpenState() == SoundOpenState::eError)
        result = sound->GetOpenResult();
    else if (sound->IsStream() && sound->mUsers > 0)
        result = eSoundBackend_Error;
    else if (GetChannelsPlaying() >= mMaxChannels)
        result = eSoundBackend_Error;
    else if (!UploadSound(sound))
        result = eSoundBackend_Format;
    if (pOutResult != nullptr)
        *pOutResult = result;
    if (result != eSoundBackend_Ok)
        return 0;
    // 0 is the answer for a failed play, so the counter skips it when it wraps around after
    // 4294967295.
    const uint32_t id = mNextChannelId++;
    if (mNextChannelId == 0)
        mNextChannelId = 1;
    // A file stream played again starts from its beginning, not where its last channel left it.
    if (sound->IsStream())
        sound->RewindStream();
    SoundBackendChannel* channel = new SoundBackendChannel(this, id, sound, group != nullptr ? group : mpMaster, paused);
    // Taken back in RemoveEndedChannels; while it is above 0 the sound is not freed by
    // ReleaseSound.
    ++sound->mUsers;
    mChannels.push_back(channel);
    channel->AttachOutput();
    return id;
}

// A stopped channel waiting for removal is reported as null, just like an unknown id.
SoundBackendChannel* SoundBackendSystem::FindChannel(uint32_t channelId) const {
    for (SoundBackendChannel* channel : mChannels) {
        if (channel->mId == channelId)
            return channel->mbStopped ? nullptr : channel;
    }
    return nullptr;
}

// Stopped channels do not count, so their places can be taken before they are removed.
int32_t SoundBackendSystem::GetChannelsPlaying() const {
    int32_t playing = 0;
    for (const SoundBackendChannel* channel : mChannels)
        playing += channel->mbStopped ? 0 : 1;
    return playing;
}

// A null parent means the master, so each group made here has a parent; ReleaseGroup counts on
// that.
SoundBackendGroup* SoundBackendSystem::CreateGroup(const char* name, SoundBackendGroup* parent) {
    SoundBackendGroup* group = new SoundBackendGroup(this, name, parent != nullptr ? parent : mpMaster);
    mGroups.push_back(group);
    return group;
}

// Child groups and channels move up to the group's parent, so no pointer to it remains. The master
// is not in mGroups and so cannot be released this way.
void SoundBackendSystem::ReleaseGroup(SoundBackendGroup* group) {
    auto found = std::find(mGroups.begin(), mGroups.end(), group);
    if (found == mGroups.end())
        return;
    for (SoundBackendGroup* other : mGroups) {
        if (other->mpParent == group)
            other->mpParent = group->mpParent;
    }
    for (SoundBackendChannel* channel : mChannels) {
        if (channel->mpGroup == group)
            channel->mpGroup = group->mpParent;
    }
    mGroups.erase(found);
    // Read before the delete. Everything inside the parent is applied again, because the channels
    // that moved no longer pass through the released group.
    SoundBackendGroup* parent = group->mpParent;
    delete group;
    RefreshChannels(parent);
}

// Null means all channels; otherwise only those whose group lies inside the changed one.
void SoundBackendSystem::RefreshChannels(const SoundBackendGroup* changed) {
    for (SoundBackendChannel* channel : mChannels) {
        if (changed == nullptr || channel->mpGroup->IsInside(changed))
            channel->Apply();
    }
}

SoundBackendBank* SoundBackendSystem::CreateBank(const char* name) {
    SoundBackendBank* bank = new SoundBackendBank(name);
    mBanks.push_back(bank);
    return bank;
}

// Releases what depends on the bank before the bank itself: first the instances of its events,
// then its sounds. A bank that is not listed is ignored.
void SoundBackendSystem::UnloadBank(SoundBackendBank* bank) {
    auto found = std::find(mBanks.begin(), mBanks.end(), bank);
    if (found == mBanks.end())
        return;
    // Gathered first and released afterwards, because ReleaseEventInstance erases from mInstances,
    // which would upset the loop over it.
    std::vector<SoundBackendEventInstance*> dropped;
    for (SoundBackendEventInstance* instance : mInstances) {
        for (size_t i = 0; i < bank->GetEventCount(); ++i) {
            if (instance->GetDescription() == bank->GetEvent(i))
                dropped.push_back(instance);
        }
    }
    for (SoundBackendEventInstance* instance : dropped)
        ReleaseEventInstance(instance);
    // A sound still playing has its channels stopped by ReleaseSound.
    for (SoundBackendSound* sound : bank->mSounds)
        ReleaseSound(sound);
    mBanks.erase(found);
    delete bank;
}

// Banks are searched in the order they were created, so with the same path in two banks the
// earlier one answers.
const SoundBackendEventDescription* SoundBackendSystem::FindEvent(const char* path) const {
    for (const SoundBackendBank* bank : mBanks) {
        if (const SoundBackendEventDescription* description = bank->FindEvent(path))
            return description;
    }
    return nullptr;
}

bool SoundBackendSystem::HasBank(const SoundBackendBank* bank) const {
    return std::find(mBanks.begin(), mBanks.end(), bank) != mBanks.end();
}

// Looks in each bank for an event first and a bus second. The output is cleared at the start, so
// it is empty when false is returned.
bool SoundBackendSystem::LookupPath(const SoundBackendGuid& guid, std::string* pOutPath) const {
    pOutPath->clear();
    for (const SoundBackendBank* bank : mBanks) {
        if (const SoundBackendEventDescription* description = bank->FindEvent(guid)) {
            *pOutPath = description->mPath;
            return true;
        }
        if (const SoundBackendBankBus* bus = bank->FindBus(guid)) {
            *pOutPath = bus->mPath;
            return true;
        }
    }
    return false;
}

// The system owns the instance until ReleaseEventInstance, UnloadBank or Shutdown. It keeps to its
// description, which is why the bank may not go before it.
SoundBackendEventInstance* SoundBackendSystem::CreateEventInstance(const SoundBackendEventDescription* description) {
    if (description == nullptr)
        return nullptr;
    SoundBackendEventInstance* instance = new SoundBackendEventInstance(this, description);
    mInstances.push_back(instance);
    return instance;
}

// Compares addresses without following the pointer, so it can be asked about an instance that is
// already released.
bool SoundBackendSystem::HasEventInstance(const SoundBackendEventInstance* instance) const {
    return instance != nullptr && std::find(mInstances.begin(), mInstances.end(), instance) != mInstances.end();
}

void SoundBackendSystem::ReleaseEventInstance(SoundBackendEventInstance* instance) {
    auto found = std::find(mInstances.begin(), mInstances.end(), instance);
    if (found == mInstances.end())
        return;
    // Out of the list before the refresh, so the instance's factor no longer takes part in the
    // product.
    mInstances.erase(found);
    delete instance;
    RefreshSnapshots();
}

SoundBackendBus* SoundBackendSystem::GetMasterBus() { return GetBus("bus:/"); }

// Finds a bus or makes it, along with any missing parents. Paths have to begin with "bus:/",
// anything else gives null; one trailing slash is dropped, so "bus:/sfx/" and "bus:/sfx" are the
// same bus, while the root keeps its slash.
SoundBackendBus* SoundBackendSystem::GetBus(const char* path) {
    std::string wanted = path != nullptr ? path : "";
    if (wanted.rfind("bus:/", 0) != 0)
        return nullptr;
    if (wanted.size() > 5 && wanted.back() == '/')
        wanted.pop_back();
    for (SoundBackendBus* bus : mBuses) {
        if (bus->GetPath() == wanted)
            return bus;
    }
    // The root bus stands for the master group itself; each other bus gets a group of its own.
    SoundBackendGroup* group = mpMaster;
    if (wanted != "bus:/") {
        const size_t slash = wanted.rfind('/');
        // For "bus:/sfx/weapons" the last slash is at 8, so the parent is "bus:/sfx"; there it is
        // at 4, which is the root's own, and the recursion ends at "bus:/". The prefix always
        // survives the cut, so the parent is not null. The temporary string lives until the call
        // returns.
        SoundBackendBus* parent = GetBus(slash <= 4 ? "bus:/" : wanted.substr(0, slash).c_str());
        group = CreateGroup(wanted.c_str(), parent->GetGroup());
    }
    SoundBackendBus* bus = new SoundBackendBus(wanted, group);
    mBuses.push_back(bus);
    return bus;
}

// A bus's factor is the product over all instances: 0.5 and 0.8 give 0.4, and no instances give 1.
// Working it out anew each time means a released snapshot leaves no trace.
void SoundBackendSystem::RefreshSnapshots() {
    for (SoundBackendBus* bus : mBuses) {
        float factor = 1.0f;
        for (const SoundBackendEventInstance* instance : mInstances)
            factor *= instance->GetSnapshotFactor(bus);
        // The same factors in the same order give exactly the same product, so the plain
        // comparison is enough to pass over buses that did not change.
        if (factor != bus->GetSnapshotFactor())
            bus->SetSnapshotFactor(factor);
    }
}
