#pragma once
// What the system tells about the machine, for the machine identity and the descriptions of
// the system and the processor: the DMI serial numbers, the machine id, the file-system id of
// the root volume, the distribution's name, the kernel and the processor's model name. A value
// that cannot be read is empty (or marked missing); reading never fails.
//
// The files are read under a root folder, "/" by default: tests point it at a folder of their
// own to simulate missing or unreadable files.
#include <cstdint>
#include <string>

struct MachineInfo {
    std::string mBoardSerial;     // /sys/class/dmi/id/board_serial (often root-only)
    std::string mProductSerial;   // /sys/class/dmi/id/product_serial
    std::string mMachineId;       // /etc/machine-id
    bool mbHasVolumeSerial = false;
    uint32_t mVolumeSerial = 0;   // low 32 bits of the root volume's file-system id
    std::string mOsName;          // PRETTY_NAME of /etc/os-release (else NAME and VERSION)
    std::string mKernelName;      // uname: system name and release, "Linux 6.1.0"
    std::string mArchitecture;    // uname: machine, "x86_64"
    std::string mProcessorName;   // the first "model name" of /proc/cpuinfo (or its like)
    std::string mTerritory;       // the user's locale territory, "US" from "en_US.UTF-8"
};

// The groups of values a query reads; the others are left empty. Each caller reads only what
// it uses: the processor's model alone has the kernel write out the whole /proc/cpuinfo.
enum MachineInfoPart : uint32_t {
    eMachineInfo_Identity = 1,   // the serials, the machine id and the volume's id
    eMachineInfo_System = 2,     // the distribution, the kernel and the architecture
    eMachineInfo_Processor = 4,  // the processor's model
    eMachineInfo_Territory = 8,  // the locale's territory
    eMachineInfo_All = 15,
};

// Reads the `parts` (every one by default) under the current root.
MachineInfo QueryMachineInfo(uint32_t parts = eMachineInfo_All);
// The root the files are read under; null or "" restores "/".
void SetMachineInfoRoot(const char* root);
// Whether the architecture name is a 64-bit one (true), a 32-bit one (false, *pKnown true)
// or unknown (*pKnown false).
bool IsArchitecture64Bit(const std::string& architecture, bool* pKnown);
// The system's message for an error number, cut to `size` - 1 bytes, in `buffer`.
void FormatErrorNumber(int number, char* buffer, size_t size);
