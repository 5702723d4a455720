#pragma once
// The stream over a file of the local file system; every file a resource directory opens,
// creates or rewrites is read and written through it. A stream may be a window onto part of
// the file; windows share one open file through a counted FileHandle. All transfers are
// positional, and reads carry the file position as their job's position key so that queued
// reads of one disk run in file order.
#include <atomic>

#include "core/text/String.h"
#include "os/files/PlatformFile.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

// One open file shared by the streams over it; closed with the last of them.
class FileHandle {
    KV_SIZE_CLASS_POOLED(FileHandle, "FileHandle")
public:
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    PlatformFile mFile;
    uint64_t mPhysicalBase = 0;  // offset of the file's data on its device; 0 here
    String mPath;                // as the caller gave it
    // Written bytes up to here have been handed to the device (DataStreamFile::ExecuteWrite).
    std::atomic<uint64_t> mWriteBackEnd{0};

    void ModifyRefCount(int32_t delta);
    friend void PtrModifyRefCount(FileHandle* handle, int delta) { handle->ModifyRefCount(delta); }

private:
    std::atomic<int32_t> mRefCount{0};
};

class DataStreamFile final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStreamFile, "DataStreamFile")
public:
    // Access bits: ePlatformFile_Read, ePlatformFile_Write. Creation: ePlatformFile_CreateAlways
    // (0), ePlatformFile_OpenAlways (1), ePlatformFile_OpenExisting (2).
    //
    // Opens `path` (UTF-8, '\' taken as '/'); the stream is addressed by the path under the
    // "file" scheme. Null, silently, when the file cannot be opened or the mode is unknown.
    static Ptr<DataStream> Open(const String& path, uint32_t access, int32_t creation);
    // Opens the file `name` of the open folder `folder` as the stream `address`, whose whole
    // path is `path`. `name` must be one path component; a link is not followed.
    static Ptr<DataStream> OpenIn(const PlatformFolder& folder, const ResourceAddress& address, const String& path,
                                  const String& name, uint32_t access, int32_t creation);

    DataStreamFile(const Ptr<FileHandle>& file, const ResourceAddress& address, int32_t deviceKind, uint64_t start,
                   uint64_t size);

    // Set the op's position key to the file position, then run the read job.
    bool Read(DataStreamOp& op) override;
    JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op) override;
    // Positional transfers limited to the window; nothing at or past a sized window's end.
    // Reading at or past the end of the file succeeds with fewer or no bytes.
    bool ExecuteRead(DataStreamOp& op) override;
    bool ExecuteWrite(DataStreamOp& op) override;
    // Device kind and position base always; the size (file size less the window start, cut to
    // the window) only with eDataStreamInfo_Size.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // A new window on the same open file.
    Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) override;
    // Cuts or extends the whole file (the window start is not added).
    bool SetSize(uint64_t size) override;
    // fsync of the whole file.
    bool Flush() override;

    const Ptr<FileHandle>& GetFile() const { return mpFile; }

    // Closes the file under `stream` now when it is a file stream (nothing otherwise), however
    // many holders the stream still has: a temporary handed to a copy's jobs is closed once
    // the copy has ended, before it is renamed, rather than when the last job record goes.
    static void CloseFileOf(DataStream* stream);

private:
    static Ptr<DataStream> Wrap(const Ptr<FileHandle>& file, const ResourceAddress& address);
    void StartWriteBehind(uint64_t end);
    void SetPositionKey(DataStreamOp& op) const;

    Ptr<FileHandle> mpFile;
    int32_t mDeviceKind;
    uint64_t mStart;
    uint64_t mSize;
};
