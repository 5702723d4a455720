#pragma once
// The peers' plain file work: reading a whole file, and the crash-safe save the program makes of
// its preferences at every exit (a temporary file written and flushed to the disk, renamed over
// "prefs.prop", the folder flushed after the rename: the old file or the new one survives a
// crash, never a torn one).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline bool PlainReadFile(const char* path, std::string& out) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

inline bool PlainSaveCrashSafe(const char* folderPath, const std::string& bytes) {
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const int file = openat(folder, "prefs.prop.saving-1", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = file >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    ok = ok && fsync(file) == 0;
    if (file >= 0)
        close(file);
    ok = ok && renameat(folder, "prefs.prop.saving-1", folder, "prefs.prop") == 0 && fsync(folder) == 0;
    close(folder);
    return ok;
}
