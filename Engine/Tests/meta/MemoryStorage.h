#pragma once
// A meta stream storage over plain memory for the meta tests: growable, with windows and
// chains, and with a read failure that can be switched on. It cannot compress or decipher
// (those answer null, as a storage kind without them does).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "meta/reflection/values/MetaStreamStorage.h"

namespace metatest {

using Bytes = std::vector<uint8_t>;

class MemoryStorage : public MetaStreamStorage {
public:
    explicit MemoryStorage(Bytes bytes = {}) : mBytes(std::move(bytes)) {}

    bool Read(uint64_t offset, void* pBuffer, uint32_t size, const MetaStreamReadSettings&,
              uint32_t* pOutDone) override {
        ++mReadCount;
        *pOutDone = 0;
        if (mFailReadsFrom >= 0 && static_cast<int64_t>(offset) + size > mFailReadsFrom)
            return false;
        if (offset >= mBytes.size())
            return true;
        const size_t count = std::min<size_t>(size, mBytes.size() - offset);
        std::memcpy(pBuffer, mBytes.data() + offset, count);
        *pOutDone = static_cast<uint32_t>(count);
        return true;
    }
    bool Write(uint64_t offset, const void* pBuffer, uint32_t size, uint32_t* pOutDone) override {
        if (offset + size > mBytes.size())
            mBytes.resize(offset + size);
        std::memcpy(mBytes.data() + offset, pBuffer, size);
        *pOutDone = size;
        return true;
    }
    uint64_t GetSize() override { return mBytes.size(); }
    Symbol GetName() override { return Symbol("memory.test"); }
    Ptr<MetaStreamStorage> CreateMemory() override { return Ptr<MetaStreamStorage>(new MemoryStorage()); }
    Ptr<MetaStreamStorage> GetRange(uint64_t offset, uint64_t size) override;
    Ptr<MetaStreamStorage> OpenDeciphered(int32_t, uint64_t) override { return nullptr; }
    Ptr<MetaStreamStorage> OpenContainer(uint64_t, uint64_t) override { return nullptr; }
    Ptr<MetaStreamStorage> WriteContainer(uint64_t, uint64_t, JobWorker*) override { return nullptr; }
    uint64_t CopyTo(MetaStreamStorage& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                    uint64_t size) override {
        // resize, not the (n) constructor: GCC 12 warns wrongly about the latter with -fcheck-new.
        Bytes part;
        part.resize(size);
        uint32_t done = 0;
        Read(sourceOffset, part.data(), static_cast<uint32_t>(size), MetaStreamReadSettings{}, &done);
        uint32_t written = 0;
        destination.Write(destinationOffset, part.data(), done, &written);
        return written;
    }
    Ptr<MetaStreamStorage> Append(const Ptr<MetaStreamStorage>& other) override;

    Bytes mBytes;
    int64_t mFailReadsFrom = -1;  // reads reaching this offset fail
    int mReadCount = 0;
};

// The bytes of any storage.
inline Bytes ReadAll(MetaStreamStorage& storage) {
    Bytes bytes;
    bytes.resize(storage.GetSize());
    uint32_t done = 0;
    if (!bytes.empty())
        storage.Read(0, bytes.data(), static_cast<uint32_t>(bytes.size()), MetaStreamReadSettings{}, &done);
    bytes.resize(done);
    return bytes;
}

// Windows and chains are copies here: the tests only read them.
inline Ptr<MetaStreamStorage> MemoryStorage::GetRange(uint64_t offset, uint64_t size) {
    offset = std::min<uint64_t>(offset, mBytes.size());
    size = std::min<uint64_t>(size, mBytes.size() - offset);
    return Ptr<MetaStreamStorage>(new MemoryStorage(Bytes(mBytes.begin() + offset, mBytes.begin() + offset + size)));
}

inline Ptr<MetaStreamStorage> MemoryStorage::Append(const Ptr<MetaStreamStorage>& other) {
    Bytes joined = mBytes;
    Bytes tail = ReadAll(*other);
    joined.insert(joined.end(), tail.begin(), tail.end());
    return Ptr<MetaStreamStorage>(new MemoryStorage(std::move(joined)));
}

// Little-endian byte builder for hand-written streams.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t v) { mBytes.push_back(v); return *this; }
    ByteWriter& U32(uint32_t v) { return Raw(&v, 4); }
    ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
    ByteWriter& U64(uint64_t v) { return Raw(&v, 8); }
    ByteWriter& F32(float v) { return Raw(&v, 4); }
    ByteWriter& Text(const char* text) { return Raw(text, std::strlen(text)); }
    ByteWriter& Str(const char* text) { return U32(static_cast<uint32_t>(std::strlen(text))).Text(text); }
    ByteWriter& Append(const Bytes& bytes) { mBytes.insert(mBytes.end(), bytes.begin(), bytes.end()); return *this; }
    ByteWriter& Raw(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + count);
        return *this;
    }
    const Bytes& Get() const { return mBytes; }
    size_t Size() const { return mBytes.size(); }

private:
    Bytes mBytes;
};

inline Ptr<MetaStreamStorage> MakeStorage(const Bytes& bytes) {
    return Ptr<MetaStreamStorage>(new MemoryStorage(bytes));
}

}  // namespace metatest
