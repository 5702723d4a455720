#pragma once
// An open file read and written at explicit offsets (no shared file position), so that several
// streams and threads may use one file at once. Stands in for the system's file handles.
#include <cstdint>

class PlatformFolder;

// How Open treats a file that exists or not.
enum PlatformFileCreation : int32_t {
    ePlatformFile_CreateAlways = 0,  // create, or empty an existing file
    ePlatformFile_OpenAlways = 1,    // open, or create when missing
    ePlatformFile_OpenExisting = 2,  // open; fail when missing
};

// Access bits of Open.
enum PlatformFileAccess : uint32_t {
    ePlatformFile_Read = 1,
    ePlatformFile_Write = 2,
};

class PlatformFile {
public:
    PlatformFile() = default;
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // Opens `path` (UTF-8) with the access bits and creation mode. False when the path is
    // empty, the access names neither read nor write, the mode is unknown or the system
    // refuses; the object then stays closed.
    bool Open(const char* path, uint32_t access, int32_t creation);
    // The same for the file `name` of the open folder `folder`: `name` must be one path
    // component, and a link in its place is refused rather than followed.
    bool OpenIn(const PlatformFolder& folder, const char* name, uint32_t access, int32_t creation);
    void Close();
    bool IsOpen() const { return mDescriptor >= 0; }

    // Reads up to `size` bytes at `offset`; *pOutDone receives the bytes read, fewer at the
    // end of the file and 0 past it. False on a system error (bytes read before it are counted).
    bool ReadAt(uint64_t offset, void* buffer, uint64_t size, uint64_t* pOutDone) const;
    // Writes `size` bytes at `offset`; *pOutDone receives the bytes written. False on error.
    bool WriteAt(uint64_t offset, const void* buffer, uint64_t size, uint64_t* pOutDone) const;
    // The file's size in bytes; false when it cannot be read.
    bool GetSize(uint64_t* pOutSize) const;
    // Cuts or extends the file to `size` bytes.
    bool SetSize(uint64_t size) const;
    // Waits until every byte written so far is on the device (fsync). False when it failed.
    bool Sync() const;
    // Starts writing [offset, offset + size) to the device without waiting for it, so that a
    // later Sync has less left to wait for. Only a hint: false when the system does not take it.
    bool StartWriteBack(uint64_t offset, uint64_t size) const;

private:
    // Opens relative to `folder` (AT_FDCWD for a path), close-on-exec, with the random-access hint.
    bool OpenRelative(int folder, const char* path, uint32_t access, int32_t creation, int extraFlags);

    int mDescriptor = -1;
};
