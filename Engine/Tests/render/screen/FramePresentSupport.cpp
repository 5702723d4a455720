/*
 * Turns a DrawFrame's recorded draws into a checked image; the frame must be built with
 * `withFrame` true, since its render frame is dereferenced here.
 */
#include "render/screen/FramePresentSupport.h"

#include <gtest/gtest.h>

#include "gpu/GpuTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "support/images/ImageComparison.h"

namespace drawtest {

RgbaImage PresentAndCompare(DrawFrame& frame, const std::string& reference, uint32_t number, const std::string& what) {
    RgbaImage image;
    // A fatal ASSERT does a plain `return`, which only a void function allows; in this lambda it
    // ends the drawing steps and leaves `image` empty.
    [&] {
        ASSERT_TRUE(frame.mGraph.Prepare(frame.mUses));
        ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        {
            // Scoped so the device context is destroyed before the graph is reset and the frame
            // presented.
            RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), number);
            EXPECT_TRUE(frame.mGraph.Execute(device, nullptr, number));
        }
        frame.mGraph.Reset();
        ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
    }();
    if (image.mPixels.empty())
        return image;
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, reference, PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << what << result.mMessage;
    return image;
}

}  // namespace drawtest
