#pragma once
// A device factory for RenderDevice tests: each call makes a headless device and remembers
// it, so a test can drive the device the renderer made.
#include <memory>

#include "gpu/HeadlessDevice.h"

// The headless device MakeTestDevice made last (null before the first and after a reset).
HeadlessDevice*& TestDevice();
std::unique_ptr<GpuDevice> MakeTestDevice();
