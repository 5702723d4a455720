/*
 * Selects and creates the GPU device the program draws on, steered by the PLAYHOST_GPU environment
 * variable. The variable is parsed into a request, and the request decides whether Vulkan is
 * tried, whether its failure is final, or whether the headless device is made directly. The
 * overload without arguments reads the environment and prints the result; the other does the work
 * and hands the text back, so it can be called without touching the environment.
 */
#include "render/device/GpuDeviceChoice.h"

#include <cstdlib>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "folders/UserFolders.h"
#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "window/VulkanWindowHost.h"

namespace {

// The driver's pipelines are kept in the user's cache folder, under the maker's folder; none
// when that folder cannot be made.
std::string PipelineCachePath() {
    // An empty result means no cache file. The folder is created here, before the device is made,
    // so that the path handed over points into a folder that exists.
    std::string folder;
    if (!GetUserCacheHome(&folder))
        return {};
    folder += std::string(kMakerFolderName) + "/";
    return CreatePrivateFolder(folder) ? folder + "vulkan-pipelines.bin" : std::string();
}

}  // namespace

// The output is set first, so it holds a usable request even when the answer is false. The
// comparison is exact and case-sensitive: "Vulkan" is refused.
bool GpuDeviceChoice::ReadRequest(const char* value, Request* pOut) {
    *pOut = Request::eAutomatic;
    if (value == nullptr || value[0] == '\0')
        return true;
    if (std::strcmp(value, "vulkan") == 0)
        *pOut = Request::eVulkan;
    else if (std::strcmp(value, "headless") == 0)
        *pOut = Request::eHeadless;
    else
        return false;
    return true;
}

std::unique_ptr<GpuDevice> GpuDeviceChoice::MakeDevice() {
    const char* value = std::getenv("PLAYHOST_GPU");
    Request request = Request::eAutomatic;
    // Null is accepted as automatic, so value is a real string whenever this message prints it.
    if (!ReadRequest(value, &request))
        ConsolePrintf("GPU: PLAYHOST_GPU=%s is neither vulkan nor headless; choosing as without it\n", value);
    std::string line;
    std::unique_ptr<GpuDevice> device = MakeDevice(request, &line);
    // Printed before the device is returned, and also when it is null, so a forced Vulkan request
    // that fails still explains itself.
    ConsolePrintf("%s\n", line.c_str());
    return device;
}

std::unique_ptr<GpuDevice> GpuDeviceChoice::MakeDevice(Request request, std::string* pLine) {
    if (request != Request::eHeadless) {
        VulkanDeviceOptions options;
        options.mpWindowHost = VulkanWindowHost::Get();
        options.mPipelineCachePath = PipelineCachePath();
        std::string why;
        std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why, options);
        if (device != nullptr) {
            // The cast relies on CreateVulkanGpuDevice making a VulkanDevice. A note reports a
            // cache that was not used; it does not stop the device from being chosen.
            const std::string& note = static_cast<VulkanDevice*>(device.get())->GetPipelineCacheNote();
            if (!note.empty())
                ConsolePrintf("GPU: the pipeline cache %s is %s; starting without it\n", options.mPipelineCachePath.c_str(),
                              note.c_str());
            *pLine = "GPU: drawing on the Vulkan device (" + device->GetAdapterInfo().mDescription + ")" +
                     (options.mpWindowHost != nullptr ? ", presenting to the window" : ", offscreen");
            return device;
        }
        // Returning null instead of falling back makes a forced run fail visibly rather than draw
        // nothing on the headless device.
        if (request == Request::eVulkan) {
            *pLine = "GPU: no Vulkan device (" + why + "), and PLAYHOST_GPU=vulkan allows no other";
            return nullptr;
        }
        *pLine = "GPU: no Vulkan device (" + why + "); drawing on the headless device";
    } else {
        *pLine = "GPU: drawing on the headless device (PLAYHOST_GPU=headless)";
    }
    // Reached in two cases: headless was asked for, or an automatic request found no Vulkan
    // device. The line for the console is already set in both.
    HeadlessDeviceOptions options;
    options.mbRecordDraws = false;  // nothing in the program reads the draws back
    return CreateHeadlessGpuDevice(options);
}
