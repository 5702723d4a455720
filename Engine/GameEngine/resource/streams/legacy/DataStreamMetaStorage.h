#pragma once
// The storage of meta streams over data streams: reads and writes go to a DataStream as
// requests with the meta stream's priority, deadline and calling worker; memory sections are
// DataStreamMemory streams (256 KiB pages), compressed sections container streams, legacy
// enciphered files are read through DataStreamLegacyEncrypted with the storage's cipher.
#include "meta/reflection/values/MetaStreamStorage.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/base/DataStream.h"

class DataStreamMetaStorage final : public MetaStreamStorage {
public:
    static constexpr uint64_t kMemoryPageSize = 0x40000;
    static constexpr uint32_t kContainerPageSize = 0x10000;

    // A storage over `stream` deciphering with `cipher` (null takes the shared default
    // schedule). Null for a null stream.
    static Ptr<MetaStreamStorage> Wrap(const Ptr<DataStream>& stream, const Ptr<BlowfishCipher>& cipher);
    // The data stream under a storage of this kind; null for null or another kind.
    static Ptr<DataStream> Unwrap(MetaStreamStorage* storage);

    DataStreamMetaStorage(const Ptr<DataStream>& stream, const Ptr<BlowfishCipher>& cipher);
    ~DataStreamMetaStorage() override;

    const Ptr<DataStream>& GetDataStream() const { return mpStream; }

    bool Read(uint64_t offset, void* pBuffer, uint32_t size, const MetaStreamReadSettings& settings,
              uint32_t* pOutDone) override;
    bool Write(uint64_t offset, const void* pBuffer, uint32_t size, uint32_t* pOutDone) override;
    uint64_t GetSize() override;
    Symbol GetName() override;
    Ptr<MetaStreamStorage> CreateMemory() override;
    // A window of the stream; an empty stream for size 0.
    Ptr<MetaStreamStorage> GetRange(uint64_t offset, uint64_t size) override;
    Ptr<MetaStreamStorage> OpenDeciphered(int32_t version, uint64_t startOffset) override;
    Ptr<MetaStreamStorage> OpenContainer(uint64_t offset, uint64_t size) override;
    // Pages of 64 KiB, raw deflate, not enciphered, into a new memory stream.
    Ptr<MetaStreamStorage> WriteContainer(uint64_t offset, uint64_t size, JobWorker* callingWorker) override;
    uint64_t WriteContainerInto(MetaStreamStorage& target, uint64_t targetOffset, uint64_t offset, uint64_t size,
                                JobWorker* callingWorker) override;
    uint64_t CopyTo(MetaStreamStorage& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                    uint64_t size) override;
    // Null when `other` is not a data-stream storage.
    Ptr<MetaStreamStorage> Append(const Ptr<MetaStreamStorage>& other) override;

private:
    Ptr<MetaStreamStorage> WrapSame(const Ptr<DataStream>& stream) const;

    Ptr<DataStream> mpStream;
    Ptr<BlowfishCipher> mpCipher;
};
