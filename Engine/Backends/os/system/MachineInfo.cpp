#include "os/system/MachineInfo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string sRoot;

std::string UnderRoot(const char* path) {
    return sRoot.empty() ? std::string(path) : sRoot + path;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reads `path` in plain reads of 1 KiB, handing each piece to `take` until it answers false;
// false when the file cannot be opened or a read fails. (The kernel writes /proc/cpuinfo one
// processor's record at a time as bytes are asked for, reading each processor's clock as it
// goes; a C++ file stream asked for 8 KiB at once, some five records, and set up its locale
// first: a tenth of a millisecond of every start.)
template <class Take>
bool ReadInPieces(const char* path, Take take) {
    const int file = ::open(UnderRoot(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char piece[1024];
    bool read = true;
    for (;;) {
        const ssize_t got = ::read(file, piece, sizeof(piece));
        if (got < 0 && errno == EINTR)
            continue;
        read = got >= 0;
        if (got <= 0 || !take(piece, static_cast<size_t>(got)))
            break;
    }
    ::close(file);
    return read;
}

// The whole file, empty when it cannot be read (missing, refused, a folder).
std::string ReadSmallFile(const char* path) {
    std::string text;
    const bool read = ReadInPieces(path, [&](const char* piece, size_t size) {
        text.append(piece, size);
        return true;
    });
    return read ? text : std::string();
}

// A serial number as the firmware gives it; placeholders some firmware fills in count as none.
std::string ReadSerial(const char* path) {
    std::string serial = Trim(ReadSmallFile(path));
    if (serial == "None" || serial == "To be filled by O.E.M." || serial == "Default string")
        serial.clear();
    return serial;
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Hands each line of `path` (without its end) to `visit` until it answers false, reading no
// further than the line that stops it (the processor's name stands in /proc/cpuinfo's first lines).
template <class Visit>
void ForEachLine(const char* path, Visit visit) {
    std::string pending;
    bool stopped = false;
    ReadInPieces(path, [&](const char* piece, size_t size) {
        pending.append(piece, size);
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (!visit(pending.substr(start, end - start))) {
                stopped = true;
                return false;
            }
        }
        pending.erase(0, start);
        return true;
    });
    if (!stopped && !pending.empty())
        visit(pending);  // the last line, without an end
}

// The "key<separator>value" lines of `path`, trimmed, in order; false from `visit` stops.
template <class Visit>
void ForEachKeyValue(const char* path, char separator, Visit visit) {
    ForEachLine(path, [&](const std::string& line) {
        const size_t at = line.find(separator);
        return at == std::string::npos || visit(Trim(line.substr(0, at)), Trim(line.substr(at + 1)));
    });
}

// PRETTY_NAME of os-release, else NAME and VERSION.
std::string OsName() {
    std::string pretty;
    std::string name;
    std::string version;
    ForEachKeyValue("/etc/os-release", '=', [&](const std::string& key, const std::string& value) {
        if (key == "PRETTY_NAME")
            pretty = Unquote(value);
        else if (key == "NAME")
            name = Unquote(value);
        else if (key == "VERSION")
            version = Unquote(value);
        return true;
    });
    if (!pretty.empty())
        return pretty;
    return version.empty() ? name : name + " " + version;
}

// The first processor's model: "model name" on x86, "Processor", "cpu model" or "cpu" elsewhere.
std::string ProcessorName() {
    std::string model;
    std::string fallback;
    ForEachKeyValue("/proc/cpuinfo", ':', [&](const std::string& key, const std::string& value) {
        if (value.empty())
            return true;
        if (key == "model name")
            model = value;
        else if (fallback.empty() && (key == "Processor" || key == "cpu model" || key == "cpu"))
            fallback = value;
        return model.empty();
    });
    return model.empty() ? fallback : model;
}

// The territory of the first locale variable set: "en_US.UTF-8" gives "US".
std::string Territory() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0')
            continue;
        const std::string locale(value);
        const size_t underscore = locale.find('_');
        if (underscore == std::string::npos)
            return std::string();
        const size_t end = locale.find_first_of(".@", underscore);
        return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
    }
    return std::string();
}

}  // namespace

MachineInfo QueryMachineInfo(uint32_t parts) {
    MachineInfo info;
    if (parts & eMachineInfo_Identity) {
        info.mBoardSerial = ReadSerial("/sys/class/dmi/id/board_serial");
        info.mProductSerial = ReadSerial("/sys/class/dmi/id/product_serial");
        info.mMachineId = Trim(ReadSmallFile("/etc/machine-id"));
        struct statvfs volume = {};
        if (statvfs(sRoot.empty() ? "/" : sRoot.c_str(), &volume) == 0) {
            info.mbHasVolumeSerial = true;
            info.mVolumeSerial = static_cast<uint32_t>(volume.f_fsid);
        }
    }
    if (parts & eMachineInfo_System) {
        info.mOsName = OsName();
        struct utsname system = {};
        if (uname(&system) == 0) {
            info.mKernelName = std::string(system.sysname) + " " + system.release;
            info.mArchitecture = system.machine;
        }
    }
    if (parts & eMachineInfo_Processor)
        info.mProcessorName = ProcessorName();
    if (parts & eMachineInfo_Territory)
        info.mTerritory = Territory();
    return info;
}

void SetMachineInfoRoot(const char* root) {
    sRoot = root != nullptr && std::strcmp(root, "/") != 0 ? root : "";
}

bool IsArchitecture64Bit(const std::string& architecture, bool* pKnown) {
    static const char* const k64[] = {"x86_64", "aarch64", "ppc64le", "ppc64", "s390x", "riscv64", "loongarch64", "mips64", "sparc64"};
    static const char* const k32[] = {"i386", "i486", "i586", "i686", "armv7l", "armv6l", "arm", "mips", "ppc"};
    *pKnown = true;
    for (const char* name : k64)
        if (architecture == name)
            return true;
    for (const char* name : k32)
        if (architecture == name)
            return false;
    *pKnown = false;
    return false;
}

void FormatErrorNumber(int number, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return;
    char text[512];
    // The GNU strerror_r answers a text that may or may not be `text`.
    const char* message = strerror_r(number, text, sizeof(text));
    std::strncpy(buffer, message != nullptr ? message : "", size - 1);
    buffer[size - 1] = '\0';
}
