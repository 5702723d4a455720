/*
 * Makes a uniquely named folder with mkdtemp and deletes the whole tree on destruction; mPath
 * stays empty when creation fails, which turns the destructor into a no-op.
 */
#include "support/host/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

TempFolder::TempFolder(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/playhost-" + tag + "-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        mPath = buffer.data();
}

TempFolder::~TempFolder() {
    if (mPath.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(mPath, error);
}
