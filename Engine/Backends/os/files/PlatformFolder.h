#pragma once
// One open folder of the local file system through which its files are reached by name, so
// that a name can never lead out of the folder: every name is one path component, and links
// are neither followed nor listed. Stands in for the system's per-folder file calls.
#include <cstdint>

#include "os/files/PlatformFileSystem.h"

class PlatformFolder {
public:
    PlatformFolder() = default;
    ~PlatformFolder();
    PlatformFolder(const PlatformFolder&) = delete;
    PlatformFolder& operator=(const PlatformFolder&) = delete;

    // Opens the folder `path` (UTF-8, '/' separators). False when it is missing or no folder;
    // the object then stays closed.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return mDescriptor >= 0; }
    int GetDescriptor() const { return mDescriptor; }

    // Calls `visit` for every regular file and every folder of the folder ("." and ".." and
    // links left out). False when the folder is not open or cannot be read.
    bool List(PlatformFolderVisitor visit, void* user) const;
    // Fills `pOutInfo` for the entry `name` (a link is reported as what it is, not followed).
    // False when it is missing or the name is no single path component.
    bool GetFileInfo(const char* name, PlatformFileInfo* pOutInfo) const;
    // Gives the owner write permission on the regular file `name`, or takes all away.
    bool SetFileWritable(const char* name, bool writable) const;
    // Deletes the file `name` (never a folder).
    bool DeleteFile(const char* name) const;
    // Renames the file `from` to `to` inside the folder, replacing a file named `to`. The
    // bytes of `from` reach the disk before the rename and the folder's entries after it, so
    // a file replaced this way is the old one or the new one whole after a power cut too.
    bool RenameFile(const char* from, const char* to) const;

    // Whether `name` is one path component: not empty, not "." or "..", no '/' or NUL.
    static bool IsSingleComponent(const char* name);

private:
    int mDescriptor = -1;
};
