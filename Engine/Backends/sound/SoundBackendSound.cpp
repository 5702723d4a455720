/*
 * Decodes a sound to float samples through libsndfile, which reads its bytes by way of small
 * callbacks over either the engine's file functions or a block of memory. Decode reads a named
 * file and DecodeMemory an encoded block; both end in ReadAll, which collects the samples and then
 * the loop and cue markers. In stream mode Decode instead keeps the decoder and file open, and
 * ReadStream fetches frames on demand until CloseStream. The open state is stored last, with
 * release order, so that a thread which sees it with acquire order also sees the fields filled in
 * before it.
 */
#include "sound/SoundBackendSound.h"

#include <sndfile.h>

#include <cstring>

#include "sound/SoundBackendOutput.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SndfileLibrary.h"

namespace {

// libsndfile's functions where a decoder exists already: the library is loaded by then.
const SndfileLibrary& Sndfile() {
    return *SndfileLibrary::Get();
}

// libsndfile's virtual file over the engine's file bridge.
struct SoundDecodeFile {
    const SoundBackendFiles* mpFiles = nullptr;
    void* mpHandle = nullptr;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
    bool mbFailed = false;
    const uint8_t* mpMemory = nullptr;  // an encoded file held in memory (a bank's sound table)
};

sf_count_t SoundDecodeLength(void* user) { return static_cast<sf_count_t>(static_cast<SoundDecodeFile*>(user)->mSize); }

sf_count_t SoundDecodeSeek(sf_count_t offset, int whence, void* user) {
    SoundDecodeFile* file = static_cast<SoundDecodeFile*>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += static_cast<int64_t>(file->mPosition);
    else if (whence == SEEK_END)
        target += static_cast<int64_t>(file->mSize);
    // Before the start of the file is an error. Beyond its end is allowed for a block in memory,
    // where SoundDecodeRead then finds nothing to read.
    if (target < 0)
        return -1;
    if (file->mpMemory != nullptr) {
        file->mPosition = static_cast<uint64_t>(target);
        return target;
    }
    if (file->mpFiles->mpSeek(file->mpHandle, static_cast<uint64_t>(target)) != 0)
        return -1;
    // The position follows only after the engine's seek has succeeded, so the two do not drift
    // apart.
    file->mPosition = static_cast<uint64_t>(target);
    return target;
}

// Hands over at most what is left of the file. With a size of 1000, a position of 900 and a
// request for 400, it reads 100; at the end it gives 0.
sf_count_t SoundDecodeRead(void* buffer, sf_count_t count, void* user) {
    SoundDecodeFile* file = static_cast<SoundDecodeFile*>(user);
    if (count <= 0)
        return 0;
    if (file->mPosition >= file->mSize)
        return 0;
    uint64_t want = static_cast<uint64_t>(count);
    if (want > file->mSize - file->mPosition)
        want = file->mSize - file->mPosition;
    if (file->mpMemory != nullptr) {
        std::memcpy(buffer, file->mpMemory + file->mPosition, want);
        file->mPosition += want;
        return static_cast<sf_count_t>(want);
    }
    uint32_t got = 0;
    const int32_t result = file->mpFiles->mpRead(file->mpHandle, buffer, static_cast<uint32_t>(want), &got);
    // The bridge's own end-of-file result is no failure: the bytes it got still count. Other
    // results are noted in mbFailed, because to libsndfile a return of 0 looks just like the end
    // of the file.
    if (result != 0 && result != file->mpFiles->mEndOfFileResult) {
        file->mbFailed = true;
        return 0;
    }
    file->mPosition += got;
    return got;
}

// The decoder is opened for reading only, but libsndfile's table of callbacks has a place for a
// writer.
sf_count_t SoundDecodeWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SoundDecodeTell(void* user) { return static_cast<sf_count_t>(static_cast<SoundDecodeFile*>(user)->mPosition); }

}  // namespace

SoundBackendSound::SoundBackendSound(SoundBackendSystem* system, const char* name, uint32_t mode)
    : mpSystem(system), mName(name != nullptr ? name : ""), mMode(mode) {}

SoundBackendSound::~SoundBackendSound() {
    CloseStream();
    if (mpSamples != nullptr)
        mpSystem->FreeMemory(mpSamples);
}

uint32_t SoundBackendSound::GetLengthMs() const {
    // The rate is 0 or less while nothing has been decoded, so this also guards the division.
    // 66150 frames at 44100 Hz give 1500 ms.
    if (mSampleRate <= 0)
        return 0;
    return static_cast<uint32_t>(mFrames * 1000 / static_cast<uint64_t>(mSampleRate));
}

// Takes over the block, which the destructor returns through the system's FreeMemory; it has to
// come from the matching AllocMemory.
void SoundBackendSound::AdoptSamples(float* samples, uint64_t frames, int32_t channels, int32_t rate) {
    mpSamples = samples;
    mFrames = frames;
    mChannels = channels;
    mSampleRate = rate;
}

void SoundBackendSound::GetLoopPoints(uint64_t* pOutStart, uint64_t* pOutEnd) const {
    // A negative mLoopEnd means that no end was set and the loop runs to the last frame. The end
    // is inclusive: 1000 frames give 0 and 999. A sound without frames gives 0 and 0.
    const uint64_t last = mFrames > 0 ? mFrames - 1 : 0;
    *pOutStart = mLoopStart;
    *pOutEnd = mLoopEnd < 0 ? last : static_cast<uint64_t>(mLoopEnd);
}

bool SoundBackendSound::SetLoopPoints(uint64_t start, uint64_t end) {
    // Both points are frames that belong to the loop, so the end must lie below mFrames, and an
    // equal start and end make a loop of one frame. A refused call changes nothing.
    if (IsStream() || end < start || end >= mFrames)
        return false;
    mLoopStart = start;
    mLoopEnd = static_cast<int64_t>(end);
    ApplyLoopPointsToBuffer();
    return true;
}

bool SoundBackendSound::HasInnerLoop() const {
    uint64_t start = 0;
    uint64_t end = 0;
    GetLoopPoints(&start, &end);
    // True when the loop leaves out some part of the sound: of 1000 frames, 0 to 999 is the whole
    // and no inner loop, while 0 to 499 is one.
    return mFrames > 0 && (start != 0 || end + 1 != mFrames);
}

void SoundBackendSound::AddSyncPoint(uint64_t frame, const char* name) {
    mSyncPoints.push_back({frame, name != nullptr ? name : ""});
}

void SoundBackendSound::ApplyLoopPointsToBuffer() {
    // Without a buffer there is nothing to tell OpenAL yet; the points stay in the fields.
    if (mBuffer == 0)
        return;
    uint64_t start = 0;
    uint64_t end = 0;
    GetLoopPoints(&start, &end);
    // OpenAL's loop end is exclusive. A buffer that a source holds refuses new points: the
    // channel's clock still loops there, so only the output of channels already playing differs.
    const ALint points[2] = {static_cast<ALint>(start), static_cast<ALint>(end + 1)};
    const OpenALLibrary& al = mpSystem->GetOpenAL();
    // Clears an error left by an earlier call, so that the check below speaks of the loop points
    // alone.
    al.alGetError();
    al.alBufferiv(mBuffer, AL_LOOP_POINTS_SOFT, points);
    if (al.alGetError() != AL_NO_ERROR)
        mpSystem->Log("Sound: the loop points of '%s' wait until no channel plays it", mName.c_str());
}

// Takes the first loop and the cue points from the file's own chunks. It checks them against
// mFrames, so the samples have to be adopted first.
void SoundBackendSound::ReadMarkers(sf_private_tag* decoder) {
    SF_INSTRUMENT instrument;
    std::memset(&instrument, 0, sizeof(instrument));
    // libsndfile gives the loop end one past the sample chunk's inclusive end.
    if (Sndfile().sf_command(decoder, SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) == SF_TRUE &&
        instrument.loop_count > 0 && instrument.loops[0].mode != SF_LOOP_NONE && instrument.loops[0].end > 0 &&
        instrument.loops[0].start < instrument.loops[0].end && instrument.loops[0].end <= mFrames) {
        // A loop given as 0 to 1000 is stored as 0 and 999, as mLoopEnd is inclusive.
        mLoopStart = instrument.loops[0].start;
        mLoopEnd = static_cast<int64_t>(instrument.loops[0].end) - 1;
    }
    uint32_t cueCount = 0;
    if (Sndfile().sf_command(decoder, SFC_GET_CUE_COUNT, &cueCount, sizeof(cueCount)) != SF_TRUE || cueCount == 0)
        return;
    // The structure has room for 100 cues with their names, some 28 KB, which is much for a
    // worker's stack.
    SF_CUES* cues = new SF_CUES();
    if (Sndfile().sf_command(decoder, SFC_GET_CUE, cues, sizeof(*cues)) == SF_TRUE) {
        // The file may state more cues than the structure holds, so the count is cut to its 100
        // places.
        const uint32_t count = cues->cue_count < 100 ? cues->cue_count : 100;
        for (uint32_t i = 0; i < count; ++i) {
            const SF_CUE_POINT& cue = cues->cue_points[i];
            // A cue at or after the end could not be reached in playback.
            if (cue.sample_offset >= mFrames)
                continue;
            char name[257];
            std::memcpy(name, cue.name, sizeof(cue.name));
            // A name that fills all 256 bytes may have no terminator, hence the extra byte.
            name[256] = '\0';
            AddSyncPoint(cue.sample_offset, name);
        }
    }
    delete cues;
}

// Decodes to the end into one growing block. On success the sound owns the block; on failure it is
// freed and the sound keeps no samples from it. The caller still closes the decoder.
SoundBackendResult SoundBackendSound::ReadAll(sf_private_tag* decoder, int32_t channels, int32_t rate, int64_t statedFrames,
                                              const bool* pReadFailed) {
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * sizeof(float);
    // The stated length is a promise the data may break (some streams give none, or a huge
    // one): it only sizes the first block, and decoding goes on in pieces until the end.
    uint64_t capacity = statedFrames > 0 ? static_cast<uint64_t>(statedFrames) : kDecodePieceFrames;
    // Compared by division, since multiplying a huge stated length by the frame size could
    // overflow. A length over the limit is not refused here, only distrusted as a first size.
    if (capacity > kMaxDecodedBytes / frameBytes)
        capacity = kDecodePieceFrames;
    float* block = static_cast<float*>(mpSystem->AllocMemory(capacity * frameBytes));
    uint64_t frames = 0;
    while (block != nullptr) {
        // Only a read that gives nothing ends the loop, so a full block is doubled before the next
        // read even when the stated length was exact.
        if (frames == capacity) {
            const uint64_t grown = capacity * 2;
            float* larger = grown <= kMaxDecodedBytes / frameBytes
                                ? static_cast<float*>(mpSystem->AllocMemory(grown * frameBytes))
                                : nullptr;
            if (larger == nullptr) {
                // The old block goes too: a sound that does not fit is given up, not cut short.
                mpSystem->FreeMemory(block);
                block = nullptr;
                break;
            }
            std::memcpy(larger, block, frames * frameBytes);
            mpSystem->FreeMemory(block);
            block = larger;
            capacity = grown;
        }
        // Samples are interleaved, so the write position is frames times channels: 100 stereo
        // frames in, it starts at float 200.
        const sf_count_t read = Sndfile().sf_readf_float(decoder, block + frames * static_cast<uint64_t>(channels),
                                               static_cast<sf_count_t>(capacity - frames));
        if (read <= 0)
            break;
        frames += static_cast<uint64_t>(read);
    }
    if (block == nullptr) {
        mpSystem->Log("Sound: no memory for the samples of '%s'", mName.c_str());
        return eSoundBackend_Memory;
    }
    // The bridge's failure flag is asked as well as libsndfile, which may have taken a failed read
    // for the end. A sound without a single frame counts as unreadable.
    if (*pReadFailed || Sndfile().sf_error(decoder) != SF_ERR_NO_ERROR || frames == 0) {
        mpSystem->Log("Sound: reading '%s' failed", mName.c_str());
        mpSystem->FreeMemory(block);
        return eSoundBackend_Format;
    }
    // The count is the frames really decoded, not the stated length, and ReadMarkers relies on it.
    AdoptSamples(block, frames, channels, rate);
    ReadMarkers(decoder);
    return eSoundBackend_Ok;
}

// Decodes at once on the calling thread. The data is read in place and not kept, so it has to last
// only for this call.
void SoundBackendSound::DecodeMemory(const uint8_t* data, uint64_t size) {
    SoundDecodeFile file;
    file.mpMemory = data;
    file.mSize = size;
    SF_VIRTUAL_IO io = {SoundDecodeLength, SoundDecodeSeek, SoundDecodeRead, SoundDecodeWrite, SoundDecodeTell};
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    const SndfileLibrary* sndfile = SndfileLibrary::Get();
    SNDFILE* decoder = size > 0 && sndfile != nullptr ? sndfile->sf_open_virtual(&io, SFM_READ, &info, &file) : nullptr;
    SoundBackendResult result = eSoundBackend_Format;
    if (sndfile == nullptr)
        mpSystem->Log("Sound: '%s' cannot be decoded: %s could not be loaded", mName.c_str(), SndfileLibrary::kName);
    else if (decoder == nullptr || info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 ||
             info.samplerate > kMaxSampleRate)
        mpSystem->Log("Sound: '%s' is not a sound the back end reads", mName.c_str());
    else
        result = ReadAll(decoder, info.channels, info.samplerate, info.frames, &file.mbFailed);
    // The decoder may be open although its format was refused, so it is closed on both ways.
    if (decoder != nullptr)
        Sndfile().sf_close(decoder);
    mOpenResult = result;
    mState.store(result == eSoundBackend_Ok ? SoundOpenState::eReady : SoundOpenState::eError,
                 std::memory_order_release);
}

// A plain function with a void pointer, so that it can be handed over as a job.
void SoundBackendSound::DecodeJob(void* sound) { static_cast<SoundBackendSound*>(sound)->Decode(); }

void SoundBackendSound::Decode() {
    const SoundBackendFiles& files = mpSystem->GetSettings().mFiles;
    SoundBackendResult result = eSoundBackend_Ok;
    // On the heap, as a stream keeps it beyond this call; the other ways out delete it.
    SoundDecodeFile* file = new SoundDecodeFile();
    file->mpFiles = &files;
    // A missing open function is treated like a missing file. Nothing has been opened at this
    // point, so there is no handle to close.
    if (files.mpOpen == nullptr || files.mpOpen(mName.c_str(), &file->mSize, &file->mpHandle) != 0) {
        delete file;
        mpSystem->Log("Sound: cannot open '%s'", mName.c_str());
        mOpenResult = eSoundBackend_FileNotFound;
        mState.store(SoundOpenState::eError, std::memory_order_release);
        return;
    }
    SF_VIRTUAL_IO io = {SoundDecodeLength, SoundDecodeSeek, SoundDecodeRead, SoundDecodeWrite, SoundDecodeTell};
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    const SndfileLibrary* sndfile = SndfileLibrary::Get();
    SNDFILE* decoder = sndfile != nullptr ? sndfile->sf_open_virtual(&io, SFM_READ, &info, file) : nullptr;
    const bool stream = (mMode & eSoundOpen_Stream) != 0;
    if (sndfile == nullptr) {
        mpSystem->Log("Sound: '%s' cannot be decoded: %s could not be loaded", mName.c_str(), SndfileLibrary::kName);
        result = eSoundBackend_Format;
    } else if (decoder == nullptr || info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 ||
               info.samplerate > kMaxSampleRate || (stream && info.channels > 2)) {
        mpSystem->Log("Sound: '%s' is not a sound the back end reads (%s)", mName.c_str(),
                      decoder == nullptr ? sndfile->sf_strerror(nullptr) : "bad format");
        result = eSoundBackend_Format;
    } else if (stream) {
        // A stream keeps its decoder and file and is read as it plays.
        mpDecoder = decoder;
        // Decoder and file now belong to the sound, which is why this branch returns before the
        // clean-up below. CloseStream releases them.
        mpStreamFile = file;
        mChannels = info.channels;
        mSampleRate = info.samplerate;
        // A missing or absurdly large length is stored as 0, and GetLengthMs then gives 0 as well;
        // the stream still plays until its data ends.
        mFrames = info.frames > 0 && static_cast<uint64_t>(info.frames) < kMaxDecodedBytes ? static_cast<uint64_t>(info.frames) : 0;
        mpRead = &SoundBackendSound::ReadStream;
        mpReadUser = this;
        mOpenResult = eSoundBackend_Ok;
        mState.store(SoundOpenState::eReady, std::memory_order_release);
        return;
    } else {
        result = ReadAll(decoder, info.channels, info.samplerate, info.frames, &file->mbFailed);
    }
    if (decoder != nullptr)
        Sndfile().sf_close(decoder);
    // The file is closed after the decoder that reads through it.
    files.mpClose(file->mpHandle);
    delete file;
    mOpenResult = result;
    mState.store(result == eSoundBackend_Ok ? SoundOpenState::eReady : SoundOpenState::eError,
                 std::memory_order_release);
}

// The read callback of a stream, called with the sound as its user. It returns the frames written,
// and 0 for the end as well as for an error.
uint32_t SoundBackendSound::ReadStream(float* buffer, uint32_t frames, void* user) {
    SoundBackendSound* self = static_cast<SoundBackendSound*>(user);
    const sf_count_t read = Sndfile().sf_readf_float(self->mpDecoder, buffer, frames);
    // The failure flag is not cleared again, so after a failed file read a stream gives no more
    // frames, not even after a rewind.
    if (read <= 0 || static_cast<SoundDecodeFile*>(self->mpStreamFile)->mbFailed)
        return 0;
    return static_cast<uint32_t>(read);
}

bool SoundBackendSound::RewindStream() { return SeekStream(0); }

bool SoundBackendSound::SeekStream(uint64_t frame) {
    // libsndfile returns the new position or -1, so only an exact match counts as success.
    return mpDecoder != nullptr && Sndfile().sf_seek(mpDecoder, static_cast<sf_count_t>(frame), SEEK_SET) ==
                                       static_cast<sf_count_t>(frame);
}

// Does nothing for a sound without an open stream and may be called twice, as both pointers are
// cleared at the end.
void SoundBackendSound::CloseStream() {
    if (mpDecoder == nullptr)
        return;
    // The decoder goes first, since it still refers to the file structure freed below.
    Sndfile().sf_close(mpDecoder);
    SoundDecodeFile* file = static_cast<SoundDecodeFile*>(mpStreamFile);
    file->mpFiles->mpClose(file->mpHandle);
    delete file;
    mpDecoder = nullptr;
    mpStreamFile = nullptr;
}
