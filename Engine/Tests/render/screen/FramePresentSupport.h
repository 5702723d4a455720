#pragma once
// The end of a drawn test frame: the graph prepared, the render frame processed, the graph
// executed on the platform context behind RenderDevice, the swap chain presented, and the back
// buffer read back and compared with a reference image.
#include <cstdint>
#include <string>

#include "render/screen/DrawTestSupport.h"
#include "support/images/PngFile.h"

namespace drawtest {

// Draws `frame` as frame `number` and compares the back buffer with the reference PNG
// `reference` (on a mismatch the actual and difference images are written and the test fails
// with `what` before the comparison's message). Returns the image read back: empty when the
// frame could not be drawn, which has failed the test already.
RgbaImage PresentAndCompare(DrawFrame& frame, const std::string& reference, uint32_t number = 1,
                            const std::string& what = std::string());

}  // namespace drawtest
