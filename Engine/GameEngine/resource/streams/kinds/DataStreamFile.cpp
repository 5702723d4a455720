/*
 * Turns stream operations into positional transfers on an open file. Offsets in an op are relative
 * to the window, so mStart is added before the file is touched. Read and AsyncRead set the
 * position key and hand over to the base class, while ExecuteRead and ExecuteWrite do the
 * transfers. Windows made by GetSubStream hold the same FileHandle, so resizing, syncing or
 * closing through one of them affects the others.
 */
#include "resource/streams/kinds/DataStreamFile.h"

#include <algorithm>

#include "resource/streams/base/IOJobs.h"
#include "resource/streams/kinds/DataStreamNull.h"

void FileHandle::ModifyRefCount(int32_t delta) {
    // fetch_add returns the count before the change, so delta is added once more to get the new
    // one: 1 with delta -1 gives 0 and deletes. Acquire-release order lets the deleting thread see
    // what other holders wrote.
    if (mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        delete this;
}

Ptr<DataStream> DataStreamFile::Open(const String& path, uint32_t access, int32_t creation) {
    String systemPath(path);
    systemPath.ToForwardSlashes();
    Ptr<FileHandle> file(new FileHandle());
    if (!file || !file->mFile.Open(systemPath.c_str(), access, creation))
        return Ptr<DataStream>();
    file->mPath = path;
    return Wrap(file, ResourceAddress(systemPath, ResourceAddress::eScheme_File));
}

Ptr<DataStream> DataStreamFile::OpenIn(const PlatformFolder& folder, const ResourceAddress& address,
                                       const String& path, const String& name, uint32_t access, int32_t creation) {
    Ptr<FileHandle> file(new FileHandle());
    if (!file || !file->mFile.OpenIn(folder, name.c_str(), access, creation))
        return Ptr<DataStream>();
    file->mPath = path;
    return Wrap(file, address);
}

Ptr<DataStream> DataStreamFile::Wrap(const Ptr<FileHandle>& file, const ResourceAddress& address) {
    // Start 0 with size 0 is the whole file: a size of 0 sets no end.
    return Ptr<DataStream>(new DataStreamFile(file, address, eDataStreamDevice_File, 0, 0));
}

DataStreamFile::DataStreamFile(const Ptr<FileHandle>& file, const ResourceAddress& address, int32_t deviceKind,
                               uint64_t start, uint64_t size)
    : DataStream(address), mpFile(file), mDeviceKind(deviceKind), mStart(start), mSize(size) {}

void DataStreamFile::SetPositionKey(DataStreamOp& op) const {
    // A window starting at 4096 with op offset 100 gives key 4196 when the physical base is 0.
    op.mPositionKey = mpFile->mPhysicalBase + mStart + op.mOffset;
}

bool DataStreamFile::Read(DataStreamOp& op) {
    SetPositionKey(op);
    return DataStream::Read(op);
}

JobHandle<DataStreamOp> DataStreamFile::AsyncRead(const DataStreamOp& op) {
    DataStreamOp keyed = op;
    SetPositionKey(keyed);
    return DataStream::AsyncRead(keyed);
}

bool DataStreamFile::ExecuteRead(DataStreamOp& op) {
    const uint32_t count = LimitToWindow(op.GetCount(), op.mOffset, mSize);
    uint64_t done = 0;
    // A request cut to nothing by the window succeeds with a done count of 0 and makes no file
    // call.
    const bool ok = count == 0 || mpFile->mFile.ReadAt(mStart + op.mOffset, op.mpBuffer, count, &done);
    op.mDone = static_cast<uint32_t>(done);
    return ok;
}

bool DataStreamFile::ExecuteWrite(DataStreamOp& op) {
    const uint32_t count = LimitToWindow(op.GetCount(), op.mOffset, mSize);
    uint64_t done = 0;
    const bool ok = count == 0 || mpFile->mFile.WriteAt(mStart + op.mOffset, op.mpBuffer, count, &done);
    op.mDone = static_cast<uint32_t>(done);
    if (ok && done > 0)
        StartWriteBehind(mStart + op.mOffset + done);
    return ok;
}

namespace {

// A file written on past this many bytes since the last hand-over gives them to the device.
constexpr uint64_t kWriteBehindBytes = 1u << 20;

}  // namespace

// A large file written in order (a bundle or archive being saved) goes to the device while
// it is still being written, a mebibyte at a time, instead of all at the final fsync.
void DataStreamFile::StartWriteBehind(uint64_t end) {
    uint64_t from = mpFile->mWriteBackEnd.load(std::memory_order_relaxed);
    // Less than a mebibyte past the mark is left to gather; a write that ends below the mark also
    // stops here.
    if (end < from + kWriteBehindBytes)
        return;
    // Rounded down to a whole mebibyte: with the mark at 0, a write ending at 1500000 hands over
    // bytes 0 to 1048576, and the next hand-over waits for an end of at least 2097152.
    const uint64_t upTo = end & ~(kWriteBehindBytes - 1);
    // Of several writers that read the same mark, one wins the exchange and hands the range over;
    // the others do nothing, so no range is given twice.
    if (upTo > from && mpFile->mWriteBackEnd.compare_exchange_strong(from, upTo, std::memory_order_relaxed))
        mpFile->mFile.StartWriteBack(from, upTo - from);
}

void DataStreamFile::GetInfo(DataStreamInfo& info, int32_t flags) {
    info.mDeviceKind = mDeviceKind;
    info.mPositionBase = mpFile->mPhysicalBase + mStart;
    if (flags & eDataStreamInfo_Size) {
        uint64_t fileSize = 0;
        mpFile->mFile.GetSize(&fileSize);
        info.mSize = WindowedSize(fileSize, mStart, mSize);
    }
}

Ptr<DataStream> DataStreamFile::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    if (address == mAddress && offset == 0 && size == 0)
        return Ptr<DataStream>(this);
    uint64_t start = 0;
    uint64_t windowSize = 0;
    // A range that yields no window becomes an empty stream under the requested address, not a
    // null pointer.
    if (!ComputeWindow(mStart, mSize, offset, size, &start, &windowSize))
        return DataStreamNull::Create(address);
    return Ptr<DataStream>(new DataStreamFile(mpFile, address, mDeviceKind, start, windowSize));
}

bool DataStreamFile::SetSize(uint64_t size) {
    return mpFile->mFile.SetSize(size);
}

bool DataStreamFile::Flush() {
    return mpFile->mFile.Sync();
}

void DataStreamFile::CloseFileOf(DataStream* stream) {
    if (auto* file = dynamic_cast<DataStreamFile*>(stream); file != nullptr && file->mpFile)
        file->mpFile->mFile.Close();
}
