/*
 * Lets the sound back end read engine resources through four file callbacks. A file name is a pair
 * of hexadecimal CRCs, location and resource, which MakeName writes and Open parses to find the
 * stream. Open returns a handle that holds the stream and a read position; Read and Seek work on
 * that position and Close frees the handle. Voice data is decoded to a WAV file in memory during
 * Open, so later reads see ordinary PCM. Threads that arrive without an engine record get one,
 * kept in a locked list until Uninstall detaches them.
 */
#include "sound/SoundFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/threads/ThreadData.h"
#include "core/threads/ThreadRegistry.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/base/DataStream.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "voice/VoiceData.h"

namespace {

// What the back end holds for an open file.
struct SoundFileHandle {
    // Counted reference: the stream lives at least as long as the handle, even when the location
    // lets go of it.
    Ptr<DataStream> mpStream;
    // Offset of the next read in bytes. It is passed with each read, so the stream's own position
    // is never relied on.
    uint64_t mPosition = 0;
};

// Thread records made for the back end's own threads.
struct ForeignThreads {
    // Guards mRecords, which back end threads extend while others count or empty it.
    CriticalSection mLock;
    std::vector<ThreadData*> mRecords;
};

ForeignThreads gForeign;

// Reads `length` characters of `text` as an unsigned 64-bit hexadecimal number; false for an
// empty text, a character that is no hexadecimal digit, or a value over 64 bits.
bool ParseHex(const char* text, size_t length, uint64_t* pOut) {
    // The length cap turns away overlong text before any digit is read, leading zeros included.
    if (length == 0 || length > SoundFile::kMaxPartLength)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        // Tested before the shift, while the top four bits can still be seen. 0x0FFFFFFFFFFFFFFF
        // passes and takes one more digit; 0x1000000000000000 is refused, since the shift would
        // push its top digit out.
        if (value > (UINT64_MAX >> 4))
            return false;
        value = (value << 4) | digit;
    }
    *pOut = value;
    return true;
}

// The calling thread gets an engine thread record when it has none (a back end thread).
void EnsureThreadRecord() {
    // A thread that has a record, an engine thread or one seen before, leaves here, so it is not
    // listed twice and Uninstall never detaches a record made elsewhere.
    if (ThreadData::PeekCurrent() != nullptr)
        return;
    ThreadData* record = ThreadRegistry::AttachCallingThread();
    if (record == nullptr)
        return;
    record->SetName("SoundFileThread");
    CriticalSectionGuard guard(gForeign.mLock);
    gForeign.mRecords.push_back(record);
}

// Appends the low `bytes` bytes of the value, lowest first, as WAV fields need whatever the
// machine's byte order: 0x0102 in 2 bytes gives 02 then 01.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Voice data (Speex packets in a meta stream) decoded into a 16-bit mono WAV file in memory,
// which the back end's decoder reads like any other; null, with a line, when it cannot be.
Ptr<DataStream> VoiceDataAsWave(const Ptr<DataStream>& stream, const Symbol& resource) {
    MetaStream meta;
    VoiceData voice;
    if (!meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()) ||
        Meta_SerializeFull(&meta, &voice, GetTypeDescription<VoiceData>()) != eMetaOp_Succeed || voice.mSampleRate <= 0) {
        ConsolePrintf("Sound: voice data '%s' cannot be read\n", SymbolTable::NameOf(resource).c_str());
        return Ptr<DataStream>();
    }
    // Room for the widest codec frame (ultra-wideband, 640 samples); cut to the frames decoded.
    constexpr int32_t kWidestFrame = 640;
    // With 320 samples to a packet and 10 packets, 640 is used and the buffer holds 6400 samples.
    // A packet size above 640 is used as it is.
    const int32_t frame = voice.mPacketSamples > 0 ? std::max(voice.mPacketSamples, kWidestFrame) : kWidestFrame;
    std::vector<int16_t> pcm(size_t(voice.GetPacketCount()) * size_t(frame));
    if (!voice.DecodeAll(pcm.data(), uint32_t(pcm.size() * sizeof(int16_t)))) {
        ConsolePrintf("Sound: voice data '%s' cannot be decoded\n", SymbolTable::NameOf(resource).c_str());
        return Ptr<DataStream>();
    }
    meta.Close();
    // mPacketSamples is read again after decoding. In the example 10 * 320 = 3200 samples remain,
    // which is 6400 bytes of data. The min allows the buffer only to shrink, and the max turns a
    // negative size into an empty sound.
    pcm.resize(std::min(pcm.size(), size_t(voice.GetPacketCount()) * size_t(std::max(voice.mPacketSamples, 0))));
    const uint32_t dataBytes = uint32_t(pcm.size() * sizeof(int16_t));
    std::vector<uint8_t> wave;
    wave.reserve(44 + dataBytes);
    const auto text = [&](const char* four) { wave.insert(wave.end(), four, four + 4); };
    text("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    PutLE(wave, 36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    PutLE(wave, 16, 4);
    PutLE(wave, 1, 2);  // PCM
    PutLE(wave, 1, 2);  // one channel
    PutLE(wave, uint32_t(voice.mSampleRate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample. One channel of 16 bits
    // makes 2 bytes a frame, so 16000 Hz gives 32000. These must change together if the format
    // does.
    PutLE(wave, uint32_t(voice.mSampleRate) * 2, 4);
    PutLE(wave, 2, 2);
    PutLE(wave, 16, 2);
    text("data");
    PutLE(wave, dataBytes, 4);
    // The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE and is written FE FF.
    for (int16_t sample : pcm)
        PutLE(wave, uint16_t(sample), 2);
    Ptr<DataStream> out = DataStreamMemory::CreateNamed(resource);
    DataStreamOp op;
    op.mpBuffer = wave.data();
    op.mSize = wave.size();
    // A short write counts as a failure, so a truncated WAV never reaches the back end.
    if (!out || !out->Write(op) || op.mDone != wave.size())
        return Ptr<DataStream>();
    return out;
}

// Whether the stream starts as a meta stream does: the stored form of voice data, never a
// sound file that the back end decodes itself.
bool StartsAsMetaStream(const Ptr<DataStream>& stream) {
    uint8_t head[4] = {};
    DataStreamOp op;
    op.mpBuffer = head;
    op.mSize = sizeof(head);
    op.mOffset = 0;
    // A stream shorter than four bytes is not an error here; it just is no meta stream and goes to
    // the back end unchanged.
    if (!stream->Read(op) || op.mDone != sizeof(head))
        return false;
    const uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    return magic == MetaStream::kMagic;
}

}  // namespace

int SoundFile::MakeName(char* buffer, size_t capacity, const Symbol& location, const Symbol& resource) {
    // Writes lower-case digits without padding, so CRCs 0x1A and 0x2B give "1a/2b". As with
    // snprintf, the result is the length the full name needs; a value of capacity or more means
    // the name was cut.
    return std::snprintf(buffer, capacity, "%llx/%llx", static_cast<unsigned long long>(location.GetCRC()),
                         static_cast<unsigned long long>(resource.GetCRC()));
}

namespace {

// The resource that `name` (as MakeName writes it) stands for, named; false for any other text.
bool NameResource(const char* name, size_t length, String* pOut) {
    // The text is a slice of a longer line with no terminator of its own, so the search is bounded
    // by length. For "1a/2b" the slash is at 2 and both parts are 2 long.
    const char* slash = static_cast<const char*>(std::memchr(name, '/', length));
    uint64_t locationCrc = 0;
    uint64_t resourceCrc = 0;
    if (slash == nullptr || !ParseHex(name, size_t(slash - name), &locationCrc) ||
        !ParseHex(slash + 1, length - size_t(slash - name) - 1, &resourceCrc))
        return false;
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(locationCrc));
    *pOut = ResourceConcreteLocation::NameText(location.Get(), Symbol(resourceCrc));
    return true;
}

}  // namespace

// Rewrites a back end message for reading: in "open '1a/2b' failed" the quoted part becomes the
// resource's name and the rest stays. Quoted text that is no such name is kept as it was.
String SoundFile::NameResourcesIn(const char* line) {
    String out;
    if (line == nullptr)
        return out;
    for (const char* at = line; *at != '\0';) {
        const char* open = std::strchr(at, '\'');
        const char* close = open != nullptr ? std::strchr(open + 1, '\'') : nullptr;
        // No complete pair of quotes is left, so the remainder is copied whole and the loop ends.
        if (close == nullptr) {
            out += at;
            break;
        }
        // The + 1 takes the opening quote along; the closing one is added after the name, and the
        // scan resumes behind it.
        out += String(at, size_t(open - at) + 1);
        String name;
        if (!NameResource(open + 1, size_t(close - open - 1), &name))
            name = String(open + 1, size_t(close - open - 1));
        out += name;
        out += "'";
        at = close + 1;
    }
    return out;
}

// Starts with an empty thread list and returns the table of callbacks for the back end to use.
SoundFileCallbacks SoundFile::Install() {
    {
        CriticalSectionGuard guard(gForeign.mLock);
        gForeign.mRecords.clear();
    }
    SoundFileCallbacks callbacks;
    callbacks.mpOpen = &SoundFile::Open;
    callbacks.mpClose = &SoundFile::Close;
    callbacks.mpRead = &SoundFile::Read;
    callbacks.mpSeek = &SoundFile::Seek;
    callbacks.mBlockAlignment = -1;
    return callbacks;
}

void SoundFile::Uninstall() {
    std::vector<ThreadData*> records;
    {
        CriticalSectionGuard guard(gForeign.mLock);
        // The swap empties the shared list under the lock, and the detaching runs after the lock
        // is released. A second call finds nothing left to detach.
        records.swap(gForeign.mRecords);
    }
    for (ThreadData* record : records)
        ThreadRegistry::DetachRecord(record);
}

int32_t SoundFile::CountForeignThreads() {
    CriticalSectionGuard guard(gForeign.mLock);
    return static_cast<int32_t>(gForeign.mRecords.size());
}

// Both outputs are cleared first, so a failed open leaves a null handle and size 0. The size is
// optional, the handle is not. An unusable name, an unknown location or a missing resource answers
// NotFound; voice data that cannot be turned into a WAV answers Bad.
SoundFileResult SoundFile::Open(const char* name, uint64_t* pOutSize, void** pOutHandle) {
    if (pOutHandle != nullptr)
        *pOutHandle = nullptr;
    if (pOutSize != nullptr)
        *pOutSize = 0;
    if (name == nullptr || pOutHandle == nullptr)
        return eSoundFile_NotFound;
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return eSoundFile_NotFound;
    uint64_t locationCrc = 0;
    uint64_t resourceCrc = 0;
    // The second part runs to the end of the name, so "1a/2b/3c" fails: a further slash is no
    // hexadecimal digit.
    if (!ParseHex(name, static_cast<size_t>(slash - name), &locationCrc) ||
        !ParseHex(slash + 1, std::strlen(slash + 1), &resourceCrc))
        return eSoundFile_NotFound;

    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(locationCrc));
    Ptr<DataStream> stream;
    if (location)
        stream = location->OpenStream(Symbol(resourceCrc), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!stream)
        return eSoundFile_NotFound;
    EnsureThreadRecord();
    DataStreamContainerCache::Create();
    // A voice line's Speex packets reach the back end as the PCM they decode to.
    if (StartsAsMetaStream(stream)) {
        stream = VoiceDataAsWave(stream, Symbol(resourceCrc));
        if (!stream)
            return eSoundFile_Bad;
    }

    auto* handle = new SoundFileHandle;
    handle->mpStream = stream;
    // Taken after the voice step, so for voice data this is the size of the decoded WAV and not of
    // the stored packets, matching what Read delivers.
    if (pOutSize != nullptr)
        *pOutSize = stream->GetSize();
    *pOutHandle = handle;
    return eSoundFile_Ok;
}

SoundFileResult SoundFile::Close(void* handle) {
    // Drops the handle's stream reference too. A null handle is harmless, as delete ignores it.
    delete static_cast<SoundFileHandle*>(handle);
    return eSoundFile_Ok;
}

SoundFileResult SoundFile::Read(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) {
    if (pOutRead != nullptr)
        *pOutRead = 0;
    auto* file = static_cast<SoundFileHandle*>(handle);
    if (file == nullptr || !file->mpStream || (buffer == nullptr && count != 0))
        return eSoundFile_Bad;
    // An empty request succeeds without touching the stream, even with a null buffer.
    if (count == 0)
        return eSoundFile_Ok;
    EnsureThreadRecord();
    DataStreamContainerCache::Create();

    DataStreamOp op;
    op.mpBuffer = buffer;
    op.mSize = count;
    op.mOffset = file->mPosition;
    if (!file->mpStream->Read(op))
        return eSoundFile_Bad;
    // Only the bytes that came move the position: the next read continues right after them.
    const uint32_t done = op.mDone < count ? op.mDone : count;
    file->mPosition += done;
    if (pOutRead != nullptr)
        *pOutRead = done;
    // Eof can come with data: at position 100 of a 250-byte stream, a request for 200 delivers 150
    // and answers Eof. A request filled exactly to the last byte answers Ok.
    return done < count ? eSoundFile_Eof : eSoundFile_Ok;
}

SoundFileResult SoundFile::Seek(void* handle, uint64_t position) {
    auto* file = static_cast<SoundFileHandle*>(handle);
    if (file == nullptr)
        return eSoundFile_Bad;
    // Only stored, not compared with the stream's size; a position past the end shows up at the
    // next Read.
    file->mPosition = position;
    return eSoundFile_Ok;
}

uint64_t SoundFile::GetPosition(const void* handle) {
    return handle != nullptr ? static_cast<const SoundFileHandle*>(handle)->mPosition : 0;
}
