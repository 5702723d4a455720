#pragma once
// Path-level calls of the local file system: listing, creating and deleting folders and files,
// renaming, and reading or changing a file's attributes. Paths are UTF-8 with '/' separators.
// Every call answers false (and changes nothing it can avoid changing) when the system refuses.
#include <cstdint>

// What PlatformGetFileInfo reports of a file.
struct PlatformFileInfo {
    uint64_t mSize = 0;
    int64_t mCreationTime = 0;   // seconds since 1970 (status-change time where creation is unknown)
    int64_t mLastWriteTime = 0;  // seconds since 1970
    bool mbFolder = false;
    bool mbWritable = false;     // the owner may write it
};

struct stat;

// Fills `pOutInfo` from a file's status as the system reports it.
void PlatformFillFileInfo(const struct stat& status, PlatformFileInfo* pOutInfo);

// Called once per entry of a listed folder ("." and ".." left out); `isFolder` tells folders
// from files.
using PlatformFolderVisitor = void (*)(const char* name, bool isFolder, void* user);

// Calls `visit` for every entry of the folder `path`. False when the folder cannot be read.
bool PlatformListFolder(const char* path, PlatformFolderVisitor visit, void* user);
// Creates the folder `path` and any missing parents. True when it exists afterwards.
bool PlatformCreateFolder(const char* path);
// Deletes the empty folder `path`. False when it is missing, not empty or refused.
bool PlatformDeleteFolder(const char* path);
// Deletes the file `path` (never a folder).
bool PlatformDeleteFile(const char* path);
// Renames the file `from` to `to`, replacing a file of that name.
bool PlatformRenameFile(const char* from, const char* to);
// Fills `pOutInfo` for `path`; false when it does not exist.
bool PlatformGetFileInfo(const char* path, PlatformFileInfo* pOutInfo);
// Gives the owner write permission on the file, or takes it away.
bool PlatformSetFileWritable(const char* path, bool writable);
