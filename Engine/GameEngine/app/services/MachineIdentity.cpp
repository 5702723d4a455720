/*
 * Turns the raw facts from QueryMachineInfo into the identity number and the system, processor and
 * region texts; the adapter text comes from an installed callback instead. The Get functions ask
 * for just the group of facts they need, and the formatting mostly sits in separate functions that
 * take the facts as arguments and so give the same result for the same input. The state kept
 * between calls is the callback pointer and one error-text buffer per thread.
 */
#include "app/services/MachineIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/digest/CRC.h"
#include "os/system/MachineInfo.h"

namespace {

constexpr size_t kOSInfoCharacters = 255;
constexpr size_t kCPUInfoCharacters = 256;
// Counts the terminator, unlike the two limits above: the adapter text has at most 1022
// characters.
constexpr size_t kAdapterCapacity = 1023;

MachineIdentity::AdapterSource spAdapterSource = nullptr;

String Cut(const std::string& text, size_t characters) {
    return String(text.substr(0, characters).c_str());
}

uint64_t Continue(uint64_t crc, const std::string& part) {
    return part.empty() ? crc : CRC64_Buffer(crc, part.data(), part.size());
}

}  // namespace

namespace MachineIdentity {

// The parts are chained, so their order and their bytes are the identity: changing either gives
// existing machines a different number.
uint64_t ComputeMachineID(const MachineInfo& info) {
    uint64_t id = 0;
    id = Continue(id, info.mBoardSerial);
    id = Continue(id, info.mProductSerial);
    id = Continue(id, info.mMachineId);
    // The flag, not the value, tells whether there is a serial, so a serial of 0 still enters the
    // CRC.
    if (info.mbHasVolumeSerial) {
        const uint32_t serial = info.mVolumeSerial;
        // Split by shifts, lowest byte first, so the result does not depend on the host's byte
        // order: 0x12345678 is fed as 78 56 34 12.
        const unsigned char bytes[4] = {static_cast<unsigned char>(serial), static_cast<unsigned char>(serial >> 8),
                                        static_cast<unsigned char>(serial >> 16), static_cast<unsigned char>(serial >> 24)};
        id = CRC64_Buffer(id, bytes, sizeof(bytes));
    }
    return id;
}

String GetMachineID() {
    // The largest 64-bit number has 20 digits, so it fits with its terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(ComputeMachineID(QueryMachineInfo(eMachineInfo_Identity))));
    return String(text);
}

String DescribeOS(const MachineInfo& info) {
    std::string text = info.mOsName;
    if (!info.mKernelName.empty()) {
        if (!text.empty())
            text += ' ';
        text.append("(").append(info.mKernelName).append(")");
    }
    bool known = false;
    const bool is64 = IsArchitecture64Bit(info.mArchitecture, &known);
    // The word size is added only to an existing description. With neither name known the text
    // stays empty, which GetOSDisplayString reports as false; with just a kernel name "B" it is
    // "(B), 64-bit".
    if (known && !text.empty())
        text += is64 ? ", 64-bit" : ", 32-bit";
    return Cut(text, kOSInfoCharacters);
}

bool GetOSDisplayString(String* pOut) {
    String text = DescribeOS(QueryMachineInfo(eMachineInfo_System));
    if (pOut == nullptr || text.empty())
        return false;
    *pOut = text;
    return true;
}

String GetOSInfo() {
    String text;
    GetOSDisplayString(&text);
    return text;
}

String GetCPUInfo() {
    return Cut(QueryMachineInfo(eMachineInfo_Processor).mProcessorName, kCPUInfoCharacters);
}

void SetAdapterSource(AdapterSource source) {
    spAdapterSource = source;
}

String FormatAdapterDescription(const char* name, uint64_t videoMemory, uint64_t dedicatedMemory, size_t capacity) {
    if (capacity == 0)
        return String();
    const auto megabytes = [](uint64_t bytes) {
        // 1572864 bytes are 1.5 and give 1. The float rounds large sizes before the truncation:
        // 4294967295 bytes give 4096, not 4095.
        return static_cast<int>(static_cast<float>(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f));
    };
    std::string text(capacity, '\0');
    std::snprintf(text.data(), capacity, "%s %dMB (%dMB dedicated)", name != nullptr ? name : "",
                  megabytes(videoMemory), megabytes(dedicatedMemory));
    // Going through c_str drops the unused zeros behind the formatted text.
    return String(text.c_str());
}

String GetGPUInfo() {
    String name;
    uint64_t videoMemory = 0;
    uint64_t dedicatedMemory = 0;
    if (spAdapterSource == nullptr || !spAdapterSource(&name, &videoMemory, &dedicatedMemory))
        return String();
    return FormatAdapterDescription(name.c_str(), videoMemory, dedicatedMemory, kAdapterCapacity);
}

String RegionOf(const char* territory) {
    // The comparison is exact, so "us" in lower case counts as "OTHER", as do null and an empty
    // territory.
    const bool northAmerica = territory != nullptr && (std::strcmp(territory, "US") == 0 ||
                                                       std::strcmp(territory, "CA") == 0 ||
                                                       std::strcmp(territory, "MX") == 0);
    return String(northAmerica ? "NA" : "OTHER");
}

String GetRegion() {
    // The queried record is a temporary that lives until the whole expression ends, so the pointer
    // stays valid during the call.
    return RegionOf(QueryMachineInfo(eMachineInfo_Territory).mTerritory.c_str());
}

const char* FormatSystemError(int code) {
    static thread_local char sText[512];
    // With code 0, errno is read here, so call this before anything else that may change it.
    FormatErrorNumber(code != 0 ? code : errno, sText, sizeof(sText));
    return sText;
}

void ReportLastError() {
    (void)FormatSystemError(0);
}

}  // namespace MachineIdentity
