#include "os/system/MachineInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

// The whole file, empty when it cannot be read (missing, refused, a folder).
std::string ReadSmallFile(const char* path) {
    std::ifstream in(UnderRoot(path), std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return in.bad() ? std::string() : text.str();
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

// The "key<separator>value" lines of `path`, trimmed, in order; false from `visit` stops.
template <class Visit>
void ForEachKeyValue(const char* path, char separator, Visit visit) {
    // Read as it goes: the kernel writes /proc/cpuinfo for every processor as it is read, and
    // the processor's name stands in its first lines.
    std::ifstream lines(UnderRoot(path), std::ios::binary);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(separator);
        if (at != std::string::npos && !visit(Trim(line.substr(0, at)), Trim(line.substr(at + 1))))
            return;
    }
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
