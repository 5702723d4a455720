/*
 * Owns the single platform object and fills in its machine description on construction.
 */
#include "app/KVPlatform.h"

#include <unistd.h>

#include <climits>

#include "core/ConsoleBase.h"
#include "os/SystemInfo.h"

namespace {

KVPlatform* spPlatform = nullptr;

// The platform object of this system; it keeps every default.
class Platform_Linux final : public KVPlatform {};

}  // namespace

KVPlatform::KVPlatform() {
    mDeviceInfo.mProcessorCount = GetProcessorCount();
    mDeviceInfo.mDeviceType = String("PC");
    mDeviceInfo.mDeviceModel = String("PC");
    // The zeroed array has one byte that gethostname is not given, so even a cut-off name is
    // terminated. When the call fails the device name stays empty.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) == 0)
        mDeviceInfo.mDeviceName = String(host);
}

void KVPlatform::Create() {
    if (spPlatform == nullptr)
        spPlatform = new Platform_Linux();
}

void KVPlatform::Destroy() {
    delete spPlatform;
    // Lets a later Create make a new object.
    spPlatform = nullptr;
}

KVPlatform* KVPlatform::Get() {
    return spPlatform;
}

void KVPlatform::ShowFatalError(int32_t code) {
    ConsolePrintf("Playhost: fatal error %d: the graphics device could not be created\n", code);
    mbFatalError = true;
}
