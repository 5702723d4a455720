/*
 * Adapts a data stream and a cipher to the storage interface of meta streams. Reads and writes
 * become one request each on the wrapped stream, while the methods that yield another storage make
 * a new data stream and wrap it with the same cipher, so the cipher follows nested sections down.
 * Methods that take a second storage unwrap it first and give null or 0 when it is of another
 * kind. Wrap turns away null streams, and the other methods rely on that by using mpStream
 * unchecked.
 */
#include "resource/streams/legacy/DataStreamMetaStorage.h"

#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/legacy/DataStreamLegacyEncrypted.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/kinds/DataStreamNull.h"
#include "resource/container/DataStream_Container.h"

Ptr<MetaStreamStorage> DataStreamMetaStorage::Wrap(const Ptr<DataStream>& stream, const Ptr<BlowfishCipher>& cipher) {
    if (!stream)
        return nullptr;
    return Ptr<MetaStreamStorage>(new DataStreamMetaStorage(stream, cipher));
}

Ptr<DataStream> DataStreamMetaStorage::Unwrap(MetaStreamStorage* storage) {
    // A dynamic_cast of null yields null, so a null storage and one of another kind take the same
    // path.
    auto* own = dynamic_cast<DataStreamMetaStorage*>(storage);
    return own != nullptr ? own->mpStream : nullptr;
}

// The default schedule is shared, not copied: keying it later through InitDefault also changes
// what this storage deciphers.
DataStreamMetaStorage::DataStreamMetaStorage(const Ptr<DataStream>& stream, const Ptr<BlowfishCipher>& cipher)
    : mpStream(stream), mpCipher(cipher ? cipher : BlowfishCipher::GetDefault()) {}

DataStreamMetaStorage::~DataStreamMetaStorage() = default;

Ptr<MetaStreamStorage> DataStreamMetaStorage::WrapSame(const Ptr<DataStream>& stream) const {
    return Wrap(stream, mpCipher);
}

bool DataStreamMetaStorage::Read(uint64_t offset, void* pBuffer, uint32_t size, const MetaStreamReadSettings& settings,
                                 uint32_t* pOutDone) {
    DataStreamOp op;
    op.mpBuffer = pBuffer;
    op.mSize = size;
    op.mOffset = offset;
    op.mPriority = settings.mPriority;
    op.mDeadline = settings.mDeadline;
    op.mpCallingWorker = settings.mpCallingWorker;
    // Size 0 succeeds without a request to the stream. The done count is stored on failure too, so
    // pOutDone must not be null.
    const bool ok = size == 0 || mpStream->Read(op);
    *pOutDone = op.mDone;
    return ok;
}

bool DataStreamMetaStorage::Write(uint64_t offset, const void* pBuffer, uint32_t size, uint32_t* pOutDone) {
    DataStreamOp op;
    // DataStreamOp has one non-const buffer pointer for both directions, so the const is cast away
    // for the request.
    op.mpBuffer = const_cast<void*>(pBuffer);
    op.mSize = size;
    op.mOffset = offset;
    const bool ok = size == 0 || mpStream->Write(op);
    *pOutDone = op.mDone;
    return ok;
}

uint64_t DataStreamMetaStorage::GetSize() {
    return mpStream->GetSize();
}

Symbol DataStreamMetaStorage::GetName() {
    return mpStream->GetAddress().mName;
}

Ptr<MetaStreamStorage> DataStreamMetaStorage::CreateMemory() {
    return WrapSame(DataStreamMemory::Create(mpStream->GetAddress(), kMemoryPageSize));
}

Ptr<MetaStreamStorage> DataStreamMetaStorage::GetRange(uint64_t offset, uint64_t size) {
    // A data stream window of size 0 would reach to the end.
    if (size == 0)
        return WrapSame(DataStreamNull::Create(mpStream->GetAddress()));
    // A null window passes through Wrap and comes back as a null storage.
    return WrapSame(mpStream->GetSubStreamRange(offset, size));
}

Ptr<MetaStreamStorage> DataStreamMetaStorage::OpenDeciphered(int32_t version, uint64_t startOffset) {
    // The cipher is used twice: by the deciphering stream, and by the returned storage for
    // whatever is opened from it later.
    auto* stream = new DataStreamLegacyEncrypted(mpStream, mpStream->GetAddress(), mpCipher, version, startOffset);
    return WrapSame(Ptr<DataStream>(stream));
}

Ptr<MetaStreamStorage> DataStreamMetaStorage::OpenContainer(uint64_t offset, uint64_t size) {
    // Size 0 is passed on here, unlike in GetRange, so the window then reaches to the end of the
    // stream.
    Ptr<DataStream> window = mpStream->GetSubStreamRange(offset, size);
    if (!window)
        return nullptr;
    return WrapSame(DataStream_Container::Create(window, 0));
}

namespace {

// The container form of a meta stream's compressed sections: 64 KiB pages of raw deflate.
uint64_t WriteDeflateContainer(const Ptr<DataStream>& source, const Ptr<DataStream>& destination,
                               uint64_t destinationOffset, JobWorker* callingWorker) {
    ContainerStreamParams params;
    params.mpDestination = destination;
    params.mStartOffset = destinationOffset;
    params.mpSource = source;
    params.mPageSize = DataStreamMetaStorage::kContainerPageSize;
    params.mbCompress = true;
    params.mbEncipher = false;
    params.mMethod = 0;
    // A null window or destination gives 0 without starting a write, so both callers need to test
    // just one failure value.
    return source && destination ? DataStream_Container::Write(params, callingWorker) : 0;
}

}  // namespace

Ptr<MetaStreamStorage> DataStreamMetaStorage::WriteContainer(uint64_t offset, uint64_t size,
                                                             JobWorker* callingWorker) {
    Ptr<DataStream> memory = DataStreamMemory::Create(mpStream->GetAddress(), kMemoryPageSize);
    // Size 0 must stop here: the window taken below would otherwise cover the rest of the stream
    // and all of it would be compressed.
    if (!memory || size == 0)
        return nullptr;
    if (WriteDeflateContainer(mpStream->GetSubStreamRange(offset, size), memory, 0, callingWorker) == 0)
        return nullptr;
    return WrapSame(memory);
}

uint64_t DataStreamMetaStorage::WriteContainerInto(MetaStreamStorage& target, uint64_t targetOffset, uint64_t offset,
                                                   uint64_t size, JobWorker* callingWorker) {
    // The container goes straight into the target's own stream at targetOffset, with no memory
    // stream in between.
    Ptr<DataStream> destination = Unwrap(&target);
    if (!destination || size == 0)
        return 0;
    return WriteDeflateContainer(mpStream->GetSubStreamRange(offset, size), destination, targetOffset, callingWorker);
}

uint64_t DataStreamMetaStorage::CopyTo(MetaStreamStorage& destination, uint64_t destinationOffset,
                                       uint64_t sourceOffset, uint64_t size) {
    Ptr<DataStream> target = Unwrap(&destination);
    // A size of 0 would copy the whole stream.
    if (!target || size == 0)
        return 0;
    return mpStream->CopyTo(target, destinationOffset, sourceOffset, size);
}

Ptr<MetaStreamStorage> DataStreamMetaStorage::Append(const Ptr<MetaStreamStorage>& other) {
    Ptr<DataStream> tail = Unwrap(other.Get());
    if (!tail)
        return nullptr;
    // The joined stream keeps this storage's cipher; the cipher of `other` is not carried over.
    return WrapSame(mpStream->Append(tail));
}
