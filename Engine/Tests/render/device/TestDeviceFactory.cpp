/*
 * Gives the caller ownership of each new device and keeps a raw, non-owning pointer to it.
 */
#include "TestDeviceFactory.h"

HeadlessDevice*& TestDevice() {
    static HeadlessDevice* spDevice = nullptr;
    return spDevice;
}

std::unique_ptr<GpuDevice> MakeTestDevice() {
    auto device = std::make_unique<HeadlessDevice>();
    TestDevice() = device.get();
    return device;
}
