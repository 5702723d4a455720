#include "sound/SoundFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/threads/ThreadData.h"
#include "core/threads/ThreadRegistry.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/base/DataStream.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

// What the back end holds for an open file.
struct SoundFileHandle {
    Ptr<DataStream> mpStream;
    uint64_t mPosition = 0;
};

// Thread records made for the back end's own threads.
struct ForeignThreads {
    CriticalSection mLock;
    std::vector<ThreadData*> mRecords;
};

ForeignThreads gForeign;

// Reads `length` characters of `text` as an unsigned 64-bit hexadecimal number; false for an
// empty text, a character that is no hexadecimal digit, or a value over 64 bits.
bool ParseHex(const char* text, size_t length, uint64_t* pOut) {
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
        if (value > (UINT64_MAX >> 4))
            return false;
        value = (value << 4) | digit;
    }
    *pOut = value;
    return true;
}

// The calling thread gets an engine thread record when it has none (a back end thread).
void EnsureThreadRecord() {
    if (ThreadData::PeekCurrent() != nullptr)
        return;
    ThreadData* record = ThreadRegistry::AttachCallingThread();
    if (record == nullptr)
        return;
    record->SetName("SoundFileThread");
    CriticalSectionGuard guard(gForeign.mLock);
    gForeign.mRecords.push_back(record);
}

}  // namespace

int SoundFile::MakeName(char* buffer, size_t capacity, const Symbol& location, const Symbol& resource) {
    return std::snprintf(buffer, capacity, "%llx/%llx", static_cast<unsigned long long>(location.GetCRC()),
                         static_cast<unsigned long long>(resource.GetCRC()));
}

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
        records.swap(gForeign.mRecords);
    }
    for (ThreadData* record : records)
        ThreadRegistry::DetachRecord(record);
}

int32_t SoundFile::CountForeignThreads() {
    CriticalSectionGuard guard(gForeign.mLock);
    return static_cast<int32_t>(gForeign.mRecords.size());
}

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
    if (!ParseHex(name, static_cast<size_t>(slash - name), &locationCrc) ||
        !ParseHex(slash + 1, std::strlen(slash + 1), &resourceCrc))
        return eSoundFile_NotFound;

    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(locationCrc));
    Ptr<DataStream> stream;
    if (location)
        stream = location->OpenStream(Symbol(resourceCrc), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!stream)
        return eSoundFile_NotFound;

    auto* handle = new SoundFileHandle;
    handle->mpStream = stream;
    if (pOutSize != nullptr)
        *pOutSize = stream->GetSize();
    *pOutHandle = handle;
    return eSoundFile_Ok;
}

SoundFileResult SoundFile::Close(void* handle) {
    delete static_cast<SoundFileHandle*>(handle);
    return eSoundFile_Ok;
}

SoundFileResult SoundFile::Read(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) {
    if (pOutRead != nullptr)
        *pOutRead = 0;
    auto* file = static_cast<SoundFileHandle*>(handle);
    if (file == nullptr || !file->mpStream || (buffer == nullptr && count != 0))
        return eSoundFile_Bad;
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
    return done < count ? eSoundFile_Eof : eSoundFile_Ok;
}

SoundFileResult SoundFile::Seek(void* handle, uint64_t position) {
    auto* file = static_cast<SoundFileHandle*>(handle);
    if (file == nullptr)
        return eSoundFile_Bad;
    file->mPosition = position;
    return eSoundFile_Ok;
}

uint64_t SoundFile::GetPosition(const void* handle) {
    return handle != nullptr ? static_cast<const SoundFileHandle*>(handle)->mPosition : 0;
}
