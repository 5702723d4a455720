#pragma once
// Which GPU device the program draws on. The Vulkan device when a Vulkan driver is present,
// presenting to the game window when the window layer has a Vulkan host (a display) and
// offscreen otherwise (no display, SDL's dummy driver); else the headless device, with one
// console line naming what failed. PLAYHOST_GPU forces one: "vulkan" (no fallback: without
// a Vulkan device the program cannot start) or "headless" (the thread-sanitizer run,
// debugging). Every choice says on the console which device draws.
#include <memory>
#include <string>

class GpuDevice;

class GpuDeviceChoice {
public:
    enum class Request { eAutomatic, eVulkan, eHeadless };

    // PLAYHOST_GPU's request: unset or empty is automatic. False, with eAutomatic, for any
    // other value.
    static bool ReadRequest(const char* value, Request* pOut);
    // The device factory of the program (RenderDevice::SetDeviceFactory): makes the device
    // the environment asks for. Null only when "vulkan" is forced and none can be made.
    static std::unique_ptr<GpuDevice> MakeDevice();
    // The same for a given request; `pLine` receives the console line that says which device
    // draws (and, falling back, why).
    static std::unique_ptr<GpuDevice> MakeDevice(Request request, std::string* pLine);
};
