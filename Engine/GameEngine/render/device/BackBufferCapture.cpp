/*
 * Keeps a list of wanted captures and turns each into a PNG file once its frame is drawn. A
 * request is matched in stages: a console line may first give it an engine frame, then the
 * building of that frame, or an overlay pass, gives it a render frame, and OnDrawn takes it off
 * the list and reads the back buffer. The threads involved share the list under one mutex, and
 * files and console lines are written after it is released. The list also decides whether the
 * frame timer takes fixed steps.
 */
#include "render/device/BackBufferCapture.h"

#include <dlfcn.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/callbacks/FunctionImpl.h"
#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "gpu/GpuDevice.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectCache.h"

namespace {

// libpng, loaded by the first capture rather than when the program starts: only a capture
// writes pictures. Null when it or its writer is missing.
constexpr const char* kPngLibraryName = "libpng16.so.16";
using PngWriteToFile = decltype(&png_image_write_to_file);
// The static is initialised once, even with several callers, so a failed load is remembered and
// not tried again. The library stays open because the returned pointer leads into it.
PngWriteToFile LoadPngWriter() {
    static const PngWriteToFile sWriter = [] {
        void* library = dlopen(kPngLibraryName, RTLD_NOW | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<PngWriteToFile>(dlsym(library, "png_image_write_to_file"))
                                  : nullptr;
    }();
    return sWriter;
}

// One wanted capture. Zero means "not assigned yet" in both frame numbers, and a zero overlay
// phase marks a request that follows engine frames.
struct Request {
    int32_t mEngineFrame = 0;   // 0 for an overlay pass, or while waiting for the console line
    uint32_t mRenderFrame = 0;  // 0: not built yet
    std::string mPath;
    int32_t mOverlayPhase = 0;
    int32_t mOverlayPass = 0;
    std::string mAfterLine;     // the console line a capture after a line waits for
    int32_t mFramesAfter = 0;
    bool mbBuiltWithoutEffects = false;  // its frame was built with no effect package read
};

std::mutex sLock;
std::vector<Request> sRequests;
bool sbCaptureListening = false;  // the console listener of the captures after a line is installed

void OnCaptureConsoleLine(const TextBuffer::Line& line) {
    BackBufferCapture::OnConsoleLine(line.GetText(), FrameTimer::Get().GetFrameCount());
}

// The console listener, once, for the captures after a line (the console's lock is taken
// before the capture lock there, never the other way round: nothing prints under sLock).
void StartCaptureConsoleListener() {
    if (sbCaptureListening)
        return;
    sbCaptureListening =
        ConsoleBase::Get().AddListener(new FunctionImpl<void (*)(const TextBuffer::Line&)>(&OnCaptureConsoleLine));
}

// The installed wrapper's pointer is not kept, so a second wrapper around the same function tells
// the console which listener to remove.
void StopCaptureConsoleListener() {
    if (!sbCaptureListening)
        return;
    const FunctionImpl<void (*)(const TextBuffer::Line&)> probe(&OnCaptureConsoleLine);
    ConsoleBase::Get().RemoveListener(&probe);
    sbCaptureListening = false;
}

// The fixed step while anything is pending, the measured one after.
void UpdateStep() {
    // Reads the list without locking, so the caller must already hold sLock.
    FrameTimer::Get().SetFixedStep(sRequests.empty() ? 0.0f : BackBufferCapture::kFixedStepSeconds);
}

}  // namespace

void BackBufferCapture::Request(int32_t frame, const std::string& path) {
    std::lock_guard<std::mutex> guard(sLock);
    sRequests.push_back({frame, 0, path, 0, 0, std::string(), 0, false});
    UpdateStep();
}

void BackBufferCapture::RequestOverlayPass(int32_t phase, int32_t pass, const std::string& path) {
    std::lock_guard<std::mutex> guard(sLock);
    sRequests.push_back({0, 0, path, phase, pass, std::string(), 0, false});
    UpdateStep();
}

// The test for render frame 0 keeps the first match: if the same phase and pass come round again,
// a request already assigned keeps its frame.
void BackBufferCapture::OnOverlayPass(int32_t phase, int32_t pass, uint32_t renderFrame) {
    std::lock_guard<std::mutex> guard(sLock);
    for (::Request& request : sRequests)
        if (request.mOverlayPhase == phase && request.mOverlayPass == pass && request.mRenderFrame == 0)
            request.mRenderFrame = renderFrame;
}

void BackBufferCapture::RequestAfterLine(const std::string& line, int32_t frames, const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(sLock);
        ::Request request;
        request.mPath = path;
        request.mAfterLine = line;
        request.mFramesAfter = frames;
        sRequests.push_back(request);
        UpdateStep();
    }
    // Runs after the block has released sLock, which keeps the lock order given above. The request
    // is already listed, so the first line the listener hears can match it.
    StartCaptureConsoleListener();
}

void BackBufferCapture::OnConsoleLine(const char* text, int32_t engineFrame) {
    if (text == nullptr)
        return;
    std::lock_guard<std::mutex> guard(sLock);
    // The whole line must be equal, not just a part of it. A line printed in engine frame 120 with
    // mFramesAfter 5 gives frame 125; the number is then no longer 0, so a repeat of the line
    // cannot move it.
    for (::Request& request : sRequests)
        if (!request.mAfterLine.empty() && request.mEngineFrame == 0 && request.mAfterLine == text)
            request.mEngineFrame = engineFrame + request.mFramesAfter;
}

bool BackBufferCapture::IsPending() {
    std::lock_guard<std::mutex> guard(sLock);
    return !sRequests.empty();
}

bool BackBufferCapture::IsPendingOnceDrawn() {
    {
        std::lock_guard<std::mutex> guard(sLock);
        if (sRequests.empty())
            return false;
        for (const ::Request& request : sRequests)
            if (request.mOverlayPhase == 0 && request.mRenderFrame == 0)
                return true;  // its frame is still to be built
    }
    // sLock must be free here: the render thread takes it in OnDrawn, so flushing while holding it
    // would leave both threads waiting for each other.
    RenderThread::Flush();
    return IsPending();
}

void BackBufferCapture::OnBuildFrame(int32_t engineFrame, uint32_t renderFrame) {
    // Without effects the scenes' frames are built but never drawn: the report names that cause.
    const bool withoutEffects = !K3EffectCache::HasLoadedPackages();
    std::lock_guard<std::mutex> guard(sLock);
    // A request still waiting for its console line has engine frame 0 and is passed over, since
    // engine frames count from 1.
    for (::Request& request : sRequests)
        if (request.mOverlayPhase == 0 && request.mEngineFrame == engineFrame && request.mRenderFrame == 0) {
            request.mRenderFrame = renderFrame;
            request.mbBuiltWithoutEffects = withoutEffects;
        }
}

// Matching requests leave the list before their files are written, so a failed write is reported
// but not tried again. Also true when no request wanted this frame.
bool BackBufferCapture::OnDrawn(uint32_t renderFrame) {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> guard(sLock);
        for (auto it = sRequests.begin(); it != sRequests.end();) {
            // The test against 0 keeps requests without a render frame from matching a frame
            // numbered 0.
            if (it->mRenderFrame != 0 && it->mRenderFrame == renderFrame) {
                paths.push_back(it->mPath);
                it = sRequests.erase(it);
            } else {
                ++it;
            }
        }
        if (paths.empty())
            return true;
        UpdateStep();
    }
    bool written = true;
    // Outside the lock because ConsolePrintf can reach OnConsoleLine through the listener, and
    // that takes sLock again. Each path gets its own readback, even when several ask for the same
    // frame.
    for (const std::string& path : paths) {
        std::string why;
        if (WriteBackBuffer(path, &why)) {
            ConsolePrintf("Playhost: frame captured to '%s'\n", path.c_str());
        } else {
            ConsolePrintf("Playhost: frame capture failed: %s\n", why.c_str());
            written = false;
        }
    }
    return written;
}

int32_t BackBufferCapture::ReportUnreached() {
    std::vector<::Request> unreached;
    {
        std::lock_guard<std::mutex> guard(sLock);
        // Swapping empties the shared list in one step, so the timer returns to measured steps and
        // the messages can be printed without the lock.
        unreached.swap(sRequests);
        UpdateStep();
    }
    StopCaptureConsoleListener();
    for (const ::Request& request : unreached) {
        // A request whose line did come has a non-zero engine frame by now, so it falls through to
        // the messages about frames.
        if (!request.mAfterLine.empty() && request.mEngineFrame == 0)
            ConsolePrintf("Playhost: the line '%s' was not printed; nothing captured\n", request.mAfterLine.c_str());
        else if (request.mbBuiltWithoutEffects)
            ConsolePrintf("Playhost: frame %d was not reached; nothing captured (no effects were loaded, so nothing is "
                          "drawn: the game's data holds no effect package, \"*.k3fxpack\")\n",
                          request.mEngineFrame);
        else
            ConsolePrintf("Playhost: frame %d was not reached; nothing captured\n", request.mEngineFrame);
    }
    return static_cast<int32_t>(unreached.size());
}

void BackBufferCapture::Clear() {
    {
        std::lock_guard<std::mutex> guard(sLock);
        sRequests.clear();
        UpdateStep();
    }
    StopCaptureConsoleListener();
}

bool BackBufferCapture::WriteBackBuffer(const std::string& path, std::string* pWhy) {
    GpuDevice* device = RenderDevice::GetDevice();
    const GpuTexture back = RenderDevice::GetBackBufferTexture();
    GpuTextureDesc desc;
    if (device == nullptr || !back || !device->GetTextureDesc(back, &desc)) {
        *pWhy = "no back buffer";
        return false;
    }
    // Both groups hold four bytes a pixel, which the size and row arithmetic below relies on; they
    // differ only in whether red and blue must be swapped.
    const bool bgra = desc.mFormat == GpuFormat::eBGRA8_UNorm || desc.mFormat == GpuFormat::eBGRA8_UNorm_sRGB ||
                      desc.mFormat == GpuFormat::eBGRX8_UNorm || desc.mFormat == GpuFormat::eBGRX8_UNorm_sRGB;
    const bool rgba = desc.mFormat == GpuFormat::eRGBA8_UNorm || desc.mFormat == GpuFormat::eRGBA8_UNorm_sRGB;
    if (!bgra && !rgba) {
        *pWhy = "the back buffer's format is not 8-bit RGBA or BGRA";
        return false;
    }
    // Starting from the back buffer's own description keeps size and format equal, as CopyResource
    // needs; only the usage, binding and access change, so that the CPU can read the copy.
    GpuTextureDesc staging = desc;
    staging.mUsage = GpuUsage::eStaging;
    staging.mBindFlags = eGpuBind_None;
    staging.mCpuAccess = eGpuCpu_Read;
    staging.mFlags = eGpuResource_None;
    const GpuTexture copy = device->CreateTexture(staging, nullptr);
    if (!copy) {
        *pWhy = "no staging texture for the back buffer";
        return false;
    }
    GpuContext& context = *device->GetImmediateContext();
    context.CopyResource(copy, back);
    // Widened to size_t before multiplying, so the product is not formed in 32 bits. A 1920 x 1080
    // buffer takes 8,294,400 bytes.
    std::vector<uint8_t> pixels(size_t(desc.mWidth) * desc.mHeight * 4);
    GpuMapped mapped;
    const bool read = context.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk;
    if (read) {
        // Copied row by row because the mapped rows may be padded: at width 1366 a packed row is
        // 5464 bytes, while the pitch could be 5632.
        for (uint32_t y = 0; y < desc.mHeight; ++y) {
            uint8_t* row = &pixels[size_t(y) * desc.mWidth * 4];
            std::memcpy(row, static_cast<const uint8_t*>(mapped.mpData) + size_t(y) * mapped.mRowPitch,
                        size_t(desc.mWidth) * 4);
            for (uint32_t x = 0; x < desc.mWidth; ++x) {
                if (bgra)
                    std::swap(row[x * 4], row[x * 4 + 2]);
                row[x * 4 + 3] = 255;  // the picture as shown: opaque
            }
        }
        context.Unmap(copy, 0);
    }
    // Released before the result is tested, so the failed read gives the staging texture back too.
    device->Release(copy);
    if (!read) {
        *pWhy = "the back buffer could not be read";
        return false;
    }
    const PngWriteToFile writeToFile = LoadPngWriter();
    if (writeToFile == nullptr) {
        // Formatted, not concatenated: GCC's bounds check misreads a concatenation of constants.
        char text[64];
        std::snprintf(text, sizeof(text), "%s could not be loaded", kPngLibraryName);
        *pWhy = text;
        return false;
    }
    // Zeroed first, as libpng's simplified interface expects, with the version set before the
    // write call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = desc.mWidth;
    image.height = desc.mHeight;
    image.format = PNG_FORMAT_RGBA;
    // Captures are read back by the image tools, never shipped: written for speed (the same
    // pixels, a larger file), they no longer hold up the frame that follows nor the exit.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // Placed beside the target so that the rename stays within one file system; a reader of `path`
    // does not meet a half-written picture.
    const std::string temporary = path + ".tmp";
    // The zeros mean no conversion to 8 bits and a row stride worked out from the width, which
    // fits the tightly packed `pixels`. On failure libpng leaves the reason in image.message.
    if (!writeToFile(&image, temporary.c_str(), 0, pixels.data(), 0, nullptr)) {
        *pWhy = "cannot write " + temporary + ": " + image.message;
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *pWhy = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
