// Captures after a console line: they wait for the first line equal to their text, then take
// the frame that many frames later; a line that never comes is reported at the end.
#include <gtest/gtest.h>

#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "render/device/BackBufferCapture.h"
#include "render/effects/K3EffectCache.h"
#include "support/engine/ConsoleCapture.h"

namespace back_buffer_capture_test {

namespace {

// The capture's file lies in a folder that does not exist: a capture that is taken fails with
// a console line (also where a back buffer exists), which is how the tests see it taken.
constexpr const char* kNowhere = "/nonexistent-capture-folder/frame.png";

class BackBufferCaptureAfterLine : public ::testing::Test {
protected:
    void SetUp() override { BackBufferCapture::Clear(); }
    void TearDown() override { BackBufferCapture::Clear(); }
};

}  // namespace

TEST_F(BackBufferCaptureAfterLine, WaitsForItsLineThenCountsFramesFromIt) {
    ConsoleCapture console;
    BackBufferCapture::RequestAfterLine("Demo: harbour drawn", 3, kNowhere);
    EXPECT_TRUE(BackBufferCapture::IsPending());
    // Lines that only resemble it leave it waiting.
    for (const char* other : {"Demo: harbour drawn ", "Demo: harbour", "demo: harbour drawn", ""})
        BackBufferCapture::OnConsoleLine(other, 10);
    BackBufferCapture::OnBuildFrame(13, 113);
    EXPECT_TRUE(BackBufferCapture::OnDrawn(113));  // nothing was due
    EXPECT_FALSE(console.Contains("frame capture failed"));

    BackBufferCapture::OnConsoleLine("Demo: harbour drawn", 20);
    BackBufferCapture::OnConsoleLine("Demo: harbour drawn", 21);  // the first line counts
    BackBufferCapture::OnBuildFrame(22, 122);
    EXPECT_TRUE(BackBufferCapture::OnDrawn(122));
    EXPECT_TRUE(BackBufferCapture::IsPending());
    BackBufferCapture::OnBuildFrame(23, 123);
    EXPECT_FALSE(BackBufferCapture::OnDrawn(123));  // taken, and failed in its folder
    EXPECT_TRUE(console.Contains("frame capture failed"));
    EXPECT_FALSE(BackBufferCapture::IsPending());
}

TEST_F(BackBufferCaptureAfterLine, ThePrintedLineStartsTheCountInItsFrame) {
    ConsoleCapture console;
    BackBufferCapture::RequestAfterLine("Capture: go", 2, kNowhere);
    const int32_t frame = FrameTimer::Get().GetFrameCount();
    ConsolePrintf("Capture: go\n");
    BackBufferCapture::OnBuildFrame(frame + 1, 501);
    EXPECT_TRUE(BackBufferCapture::OnDrawn(501));
    BackBufferCapture::OnBuildFrame(frame + 2, 502);
    EXPECT_FALSE(BackBufferCapture::OnDrawn(502));
    EXPECT_FALSE(BackBufferCapture::IsPending());
}

TEST_F(BackBufferCaptureAfterLine, ALineThatNeverComesIsReportedAtTheEnd) {
    ConsoleCapture console;
    BackBufferCapture::RequestAfterLine("Demo: never", 2, kNowhere);
    BackBufferCapture::RequestAfterLine("Demo: early", 5, kNowhere);
    BackBufferCapture::OnConsoleLine("Demo: early", 7);
    EXPECT_EQ(BackBufferCapture::ReportUnreached(), 2);
    EXPECT_TRUE(console.Contains("the line 'Demo: never' was not printed; nothing captured"));
    EXPECT_TRUE(console.Contains("frame 12 was not reached; nothing captured"));
    EXPECT_FALSE(BackBufferCapture::IsPending());
    // The listener went with the requests: later lines find nothing to start.
    ConsolePrintf("Demo: never\n");
    EXPECT_FALSE(BackBufferCapture::IsPending());
}

// A game without an effect package builds its frames but draws none of them: the report says so.
TEST_F(BackBufferCaptureAfterLine, AFrameBuiltWithoutEffectsIsReportedWithTheCause) {
    ConsoleCapture console;
    ASSERT_FALSE(K3EffectCache::HasLoadedPackages());
    BackBufferCapture::Request(25, kNowhere);
    BackBufferCapture::OnBuildFrame(25, 225);
    EXPECT_EQ(BackBufferCapture::ReportUnreached(), 1);
    EXPECT_TRUE(
        console.Contains("frame 25 was not reached; nothing captured (no effects were loaded, so nothing is drawn"));
}

}  // namespace back_buffer_capture_test
