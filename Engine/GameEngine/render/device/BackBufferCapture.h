#pragma once
// Frame captures, a test hook of ours (the program option --capture-frame N <file.png>): the
// back buffer of engine frame N is written as a PNG file when that frame is presented; with
// --capture-frame-after "<line>" N <file.png>, of the Nth frame after the console's line. While a
// capture is pending, game time advances by a fixed 1/30 s a frame, so that what a capture
// shows (fades, sprite cells) does not depend on the machine's speed.
#include <cstdint>
#include <string>

class BackBufferCapture {
public:
    static constexpr float kFixedStepSeconds = 1.0f / 30.0f;

    // Asks for engine frame `frame` (1 is the first) to be written to `path`; from now until
    // the last capture is written the frame timer takes fixed steps.
    static void Request(int32_t frame, const std::string& path);
    // Asks for the frame of pass `pass` (1 is the first) of the exclusive overlay's fade in
    // (`phase` 1) or back to the game (`phase` 2) to be written to `path`: captures that
    // follow the overlay's own timing, whichever engine frame it falls on.
    static void RequestOverlayPass(int32_t phase, int32_t pass, const std::string& path);
    // Asks for the `frames`-th engine frame after the one in which the console first prints a
    // line equal to `line` to be written to `path` (a frame whose number depends on what ran
    // before it). Until the line comes the request waits; later lines equal to it change
    // nothing.
    static void RequestAfterLine(const std::string& line, int32_t frames, const std::string& path);
    // A finished console line printed during engine frame `engineFrame`: the requests waiting
    // for it get their frame. The console listener the first such request installs calls it.
    static void OnConsoleLine(const char* text, int32_t engineFrame);
    static bool IsPending();
    // The idle check of --quit-after-captures: whether a capture is still pending once the
    // frames that can hold the pending ones are drawn. When every pending capture's frame is
    // already with the render thread, or waits for an overlay pass (which only the render
    // thread assigns, as it draws), waits first until the render thread has drawn the frames
    // handed to it; so the run ends on the captured frame, instead of building and drawing the
    // frames queued behind it.
    static bool IsPendingOnceDrawn();
    // Main thread, before the frame is built: engine frame `engineFrame` becomes the render
    // thread's frame `renderFrame`.
    static void OnBuildFrame(int32_t engineFrame, uint32_t renderFrame);
    // Render thread, in the overlay pass of `renderFrame`: it is pass `pass` of fade `phase`.
    static void OnOverlayPass(int32_t phase, int32_t pass, uint32_t renderFrame);
    // Render thread, after a new frame was drawn and before it is presented: writes the
    // captures of `renderFrame`. False when one could not be written (with a console line).
    static bool OnDrawn(uint32_t renderFrame);
    // Forgets every request and gives the frame timer back its measured steps.
    static void Clear();
    // At the program's end: one line for each capture whose frame the run never presented
    // ("frame N was not reached; nothing captured", naming the cause when its frame was built
    // with no effect package read, or for a capture whose console line never came, "the line
    // '<text>' was not printed; nothing captured"), then Clear. Answers how many there were,
    // so that a run that relied on a capture cannot end as if it had it.
    static int32_t ReportUnreached();

    // Reads the back buffer back and writes it as an RGBA PNG file (through a temporary file
    // renamed into place). False, with `pWhy`, when there is no back buffer or the file fails.
    static bool WriteBackBuffer(const std::string& path, std::string* pWhy);
};
