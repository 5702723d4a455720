#pragma once
// The machine identity and the descriptions of the system, the processor and the graphics
// adapter, as the platform object answers them (the web services send them with each login).
// Every answer is computed on each call; a value the system does not give is left out or
// empty, never an error.
//
// The identity is a CRC-64 continued, from 0, over the board's and the product's serial
// numbers, the machine id and the root volume's 32-bit serial (little-endian), each where it
// can be read; its text is the decimal number ("0" when nothing could be read).
#include <cstddef>
#include <cstdint>

#include "core/text/String.h"

struct MachineInfo;

namespace MachineIdentity {

String GetMachineID();
uint64_t ComputeMachineID(const MachineInfo& info);

// The system's description, "<distribution> (<kernel>), 64-bit" (at most 255 characters),
// into *pOut. False, with *pOut unchanged, when the system gives no description at all.
bool GetOSDisplayString(String* pOut);
// GetOSDisplayString's text; empty when there is none.
String GetOSInfo();
String DescribeOS(const MachineInfo& info);

// The processor's model name, at most 256 characters.
String GetCPUInfo();

// The graphics adapter as the GPU layer reports it: its name and video memory in bytes.
// False when there is no adapter to describe.
using AdapterSource = bool (*)(String* pOutName, uint64_t* pOutVideoMemory, uint64_t* pOutDedicatedMemory);
// Installs the GPU layer's answer (null: no adapter is known, the description is empty).
void SetAdapterSource(AdapterSource source);
// "<name> <video>MB (<dedicated>MB dedicated)", empty when no adapter is known.
String GetGPUInfo();
// The formatting above, cut to `capacity` - 1 characters. Memory sizes are whole megabytes
// (bytes as a float, times 1/1024 twice, truncated).
String FormatAdapterDescription(const char* name, uint64_t videoMemory, uint64_t dedicatedMemory, size_t capacity);

// "NA" for the user's territory Canada, Mexico or the United States, else "OTHER".
String GetRegion();
String RegionOf(const char* territory);

// The system's message for an error number (the calling thread's errno when 0), at most 511
// characters, in a buffer of the calling thread that the next call overwrites.
const char* FormatSystemError(int code);
// Fetches the message of the calling thread's last error; nothing is written with it.
void ReportLastError();

}  // namespace MachineIdentity
