#pragma once
// Replaces a small file in one step: the bytes go to a temporary file beside it, which is
// flushed to the disk and then renamed over the old file, so a reader sees the old file or
// the new one whole, never a part, even when the process or the machine stops half-way.
#include <cstddef>
#include <string>

// Writes `size` bytes to `path` with the permission bits `mode`. False (the old file left as
// it was, no temporary file left behind) when any step fails; *pOutError, when given, then
// says which step and why.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, unsigned mode,
                         std::string* pOutError);

// Flushes the file `path` (its bytes) to the disk. False when it cannot be opened or flushed.
bool SyncFileToDisk(const std::string& path);
// Flushes the folder `path` (its entries, such as a renamed file) to the disk.
bool SyncFolderToDisk(const std::string& path);

// Removes the temporary files that WriteFileAtomically left beside `path` when the process
// was killed half-way: regular files named `path` + "." + six letters or digits whose last
// change is at least `minAgeSeconds` old (a younger one may belong to a write that is still
// going on in another process). Returns how many it removed.
int RemoveStaleTemporaries(const std::string& path, int minAgeSeconds);
