#pragma once
// Decodes the video of a movie (a local file or a streamed address) into RGBA frames, backed by
// FFmpeg (libavformat, libavcodec, libswscale, loaded by the first Open). One decoder reads one source; frames come out
// in presentation order, each converted to tightly packed 8-bit RGBA of the video's size.
// A source that cannot be opened or decoded fails with a short reason, never a crash.
// Audio is not decoded. Not thread-safe: one thread uses a decoder at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct FfmpegLibrary;

enum class MovieDecodeResult : int32_t {
    eFrame = 0,  // a new frame is in GetPixels()
    eEnd,        // the video has no more frames
    eError,      // the data cannot be decoded (GetError() says why)
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens `source` and its first video stream. Addresses may use the file, http, https and
    // HLS protocols only. False, with GetError() set, when it cannot be opened.
    bool Open(const std::string& source);
    // Opens a movie held whole in memory (a resource of the game's archives); `name` only
    // names it. The decoder keeps the bytes until it is closed.
    bool OpenBytes(const std::string& name, std::vector<uint8_t> bytes);
    void Close();
    bool IsOpen() const { return mpFormat != nullptr; }

    // Decodes the next frame of the video.
    MovieDecodeResult DecodeNextFrame();
    // Jumps to the key frame at or before `seconds`; the next decode continues from there.
    bool Seek(double seconds);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    // The movie's length in seconds, 0 when unknown (live streams).
    double GetDuration() const { return mDuration; }
    // The presentation time of the latest frame, in seconds.
    double GetFrameTime() const { return mFrameTime; }
    // The latest frame, width * height * 4 bytes of RGBA.
    const std::vector<uint8_t>& GetPixels() const { return mPixels; }
    const std::string& GetError() const { return mError; }

private:
    bool Fail(const char* what, int code);
    bool OpenFormat(const std::string& source);
    bool OpenVideo();
    static int ReadBytes(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekBytes(void* opaque, int64_t offset, int whence);
    bool ConvertFrame();
    MovieDecodeResult ReceiveFrame(bool* pNeedInput);
    void AllocateScaledFrame();

    // The scaler's own target: rows aligned to 64 bytes, 64 bytes of padding after the last
    // (FFmpeg's frame alignment and its input padding).
    static constexpr size_t kScaledAlign = 64;
    static constexpr size_t kScaledPadding = 64;
    struct AlignedDelete {
        void operator()(uint8_t* p) const;
    };

    const FfmpegLibrary* mpLib = nullptr;  // loaded by the first Open
    AVFormatContext* mpFormat = nullptr;
    AVIOContext* mpMemoryIo = nullptr;  // reads mBytes for OpenBytes
    std::vector<uint8_t> mBytes;
    size_t mBytePosition = 0;
    AVCodecContext* mpCodec = nullptr;
    AVFrame* mpFrame = nullptr;
    AVPacket* mpPacket = nullptr;
    SwsContext* mpScaler = nullptr;
    int32_t mStreamIndex = -1;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    double mTimeBase = 0.0;
    double mDuration = 0.0;
    double mFrameTime = 0.0;
    bool mbFlushing = false;
    std::vector<uint8_t> mPixels;
    std::unique_ptr<uint8_t, AlignedDelete> mpScaled;
    size_t mScaledStride = 0;
    std::string mError;
};
