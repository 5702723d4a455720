/*
 * Turns the video stream of a movie into RGBA frames by way of FFmpeg's demuxer, decoder and
 * scaler. Open and OpenBytes both end in OpenVideo, which picks the stream and sets up the
 * buffers; DecodeNextFrame then alternates between taking frames from the decoder and feeding it
 * packets. Once the libraries are loaded, a failure to open goes through Fail, which closes
 * everything, whereas a failure to decode sets mError and leaves the movie open. FFmpeg is called
 * through mpLib, so OpenFormat has to run before the other steps.
 */
#include "movie/MovieDecoder.h"

#include "movie/FfmpegLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Protocols a movie source may use: local files and HTTP(S) live streams with what they need.
constexpr const char* kAllowedProtocols = "file,http,https,tls,tcp,hls,crypto";

std::string ErrorText(const FfmpegLibrary& lib, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lib.av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

MovieDecoder::MovieDecoder() = default;

MovieDecoder::~MovieDecoder() {
    Close();
}

// The message is built before Close, which leaves mError alone, so the reason survives the
// cleanup. A code of 0 means there is no FFmpeg error to add.
bool MovieDecoder::Fail(const char* what, int code) {
    mError = what;
    if (code != 0)
        mError += ": " + ErrorText(*mpLib, code);
    Close();
    return false;
}

bool MovieDecoder::Open(const std::string& source) {
    Close();
    return OpenFormat(source) && OpenVideo();
}

bool MovieDecoder::OpenBytes(const std::string& name, std::vector<uint8_t> bytes) {
    Close();
    // Without a source this only clears the error and loads the libraries; mpFormat is built
    // below.
    if (!OpenFormat(std::string()))
        return false;
    // The bytes must be in place before avformat_open_input, which already reads through
    // ReadBytes.
    mBytes = std::move(bytes);
    mBytePosition = 0;
    // FFmpeg owns the read buffer (it may replace it); the context frees it on close.
    constexpr int kBufferSize = 32 * 1024;
    auto* buffer = static_cast<unsigned char*>(mpLib->av_malloc(kBufferSize));
    if (buffer != nullptr)
        mpMemoryIo = mpLib->avio_alloc_context(buffer, kBufferSize, 0, this, &MovieDecoder::ReadBytes, nullptr,
                                               &MovieDecoder::SeekBytes);
    // Covers a missing buffer as well as a missing context. Until a context exists the buffer is
    // still ours to free, and av_freep accepts null.
    if (mpMemoryIo == nullptr) {
        mpLib->av_freep(&buffer);
        return Fail("out of memory", 0);
    }
    mpFormat = mpLib->avformat_alloc_context();
    if (mpFormat == nullptr)
        return Fail("out of memory", 0);
    mpFormat->pb = mpMemoryIo;
    // Marks the I/O context as the caller's, so closing the format leaves mpMemoryIo for Close to
    // free.
    mpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int code = mpLib->avformat_open_input(&mpFormat, name.c_str(), nullptr, nullptr);
    if (code < 0) {
        mpFormat = nullptr;  // freed by the failed open
        return Fail("cannot open the movie", code);
    }
    return OpenVideo();
}

int MovieDecoder::ReadBytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MovieDecoder*>(opaque);
    const size_t left = self->mBytes.size() - self->mBytePosition;
    if (left == 0 || size <= 0)
        return AVERROR_EOF;
    // With 100 bytes left and 32768 asked for, 100 are copied and the next call reports the end.
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, self->mBytes.data() + self->mBytePosition, count);
    self->mBytePosition += count;
    return static_cast<int>(count);
}

int64_t MovieDecoder::SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MovieDecoder*>(opaque);
    const int64_t size = static_cast<int64_t>(self->mBytes.size());
    int64_t target = offset;
    // AVSEEK_FORCE is a flag that can be combined with whence, so it is masked off before
    // comparing. AVSEEK_SIZE asks for the length and does not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: target += static_cast<int64_t>(self->mBytePosition); break;
    case SEEK_END: target += size; break;
    default: return -1;
    }
    // A target equal to the size is allowed and makes the next read report the end. Staying within
    // 0 to size also keeps the subtraction in ReadBytes from wrapping around.
    if (target < 0 || target > size)
        return -1;
    self->mBytePosition = static_cast<size_t>(target);
    return target;
}

// Loads the libraries and, for a source address, opens it.
bool MovieDecoder::OpenFormat(const std::string& source) {
    mError.clear();
    mpLib = FfmpegLibrary::Get();
    if (mpLib == nullptr) {
        mError = "FFmpeg's libraries cannot be loaded";
        return false;
    }
    // Problems are reported through GetError; FFmpeg's own log stays quiet.
    static const bool sbQuiet = (mpLib->av_log_set_level(AV_LOG_QUIET), true);
    // The static is there to run its initializer once per process; its value is not used.
    static_cast<void>(sbQuiet);
    if (source.empty())
        return true;
    AVDictionary* options = nullptr;
    mpLib->av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
    const int code = mpLib->avformat_open_input(&mpFormat, source.c_str(), nullptr, &options);
    // FFmpeg leaves options it did not use in the dictionary, so it is freed whether the open
    // worked or not.
    mpLib->av_dict_free(&options);
    if (code < 0) {
        mpFormat = nullptr;
        return Fail("cannot open the movie", code);
    }
    return true;
}

bool MovieDecoder::OpenVideo() {
    int code = 0;
    // Some formats describe their streams only in the packets, so FFmpeg reads ahead here before a
    // stream is chosen.
    code = mpLib->avformat_find_stream_info(mpFormat, nullptr);
    if (code < 0)
        return Fail("cannot read the movie's streams", code);
    const AVCodec* codec = nullptr;
    mStreamIndex = mpLib->av_find_best_stream(mpFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // A negative index is itself an FFmpeg error code and is passed on; a valid index without a
    // codec has no code to report.
    if (mStreamIndex < 0 || codec == nullptr)
        return Fail("the movie has no video that can be decoded", mStreamIndex < 0 ? mStreamIndex : 0);
    const AVStream* stream = mpFormat->streams[mStreamIndex];
    mpCodec = mpLib->avcodec_alloc_context3(codec);
    if (mpCodec == nullptr)
        return Fail("out of memory", 0);
    code = mpLib->avcodec_parameters_to_context(mpCodec, stream->codecpar);
    if (code >= 0)
        code = mpLib->avcodec_open2(mpCodec, codec, nullptr);
    if (code < 0)
        return Fail("cannot start the video decoder", code);
    if (mpCodec->width <= 0 || mpCodec->height <= 0)
        return Fail("the video has no size", 0);
    mpFrame = mpLib->av_frame_alloc();
    mpPacket = mpLib->av_packet_alloc();
    if (mpFrame == nullptr || mpPacket == nullptr)
        return Fail("out of memory", 0);
    mWidth = mpCodec->width;
    mHeight = mpCodec->height;
    mTimeBase = av_q2d(stream->time_base);
    // The stream counts its length in its own time base, the container in microseconds: 900000 at
    // 1/90000 and 10000000 both mean 10 seconds. With neither known, mDuration keeps the 0 set by
    // Close.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        mDuration = static_cast<double>(stream->duration) * mTimeBase;
    else if (mpFormat->duration != AV_NOPTS_VALUE && mpFormat->duration > 0)
        mDuration = static_cast<double>(mpFormat->duration) / AV_TIME_BASE;
    mPixels.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4, 0);
    AllocateScaledFrame();
    return true;
}

// Rounds the row size up to a multiple of 64: a width of 101 needs 404 bytes and gets a stride of
// 448. ConvertFrame leaves the 44 spare bytes behind.
void MovieDecoder::AllocateScaledFrame() {
    // The scaler writes whole SIMD blocks: past the end of a row of odd width and past the
    // last row. It gets rows aligned as FFmpeg aligns its own frames, and padding after them.
    mScaledStride = (static_cast<size_t>(mWidth) * 4 + kScaledAlign - 1) & ~(kScaledAlign - 1);
    const size_t bytes = mScaledStride * static_cast<size_t>(mHeight) + kScaledPadding;
    mpScaled.reset(static_cast<uint8_t*>(::operator new(bytes, std::align_val_t(kScaledAlign))));
}

// Memory from the aligned operator new has to go back through the matching aligned delete, which
// unique_ptr's default deleter would not call for uint8_t.
void MovieDecoder::AlignedDelete::operator()(uint8_t* p) const {
    ::operator delete(p, std::align_val_t(kScaledAlign));
}

// Also runs on a decoder that is half open or already closed, since the free functions used here
// accept null. mpLib and mError are kept: the first for the next open, the second for GetError
// after Fail.
void MovieDecoder::Close() {
    // Nothing of FFmpeg's exists before the libraries are loaded.
    if (mpLib != nullptr) {
        mpLib->sws_freeContext(mpScaler);
        mpLib->av_packet_free(&mpPacket);
        mpLib->av_frame_free(&mpFrame);
        mpLib->avcodec_free_context(&mpCodec);
        if (mpFormat != nullptr)
            mpLib->avformat_close_input(&mpFormat);
        // Freed after the format, which refers to this context through pb. The buffer goes first
        // because freeing the context does not free it.
        if (mpMemoryIo != nullptr) {
            mpLib->av_freep(&mpMemoryIo->buffer);
            mpLib->avio_context_free(&mpMemoryIo);
        }
    }
    mpFormat = nullptr;
    mpMemoryIo = nullptr;
    mBytes.clear();
    mBytePosition = 0;
    mpScaler = nullptr;
    mStreamIndex = -1;
    mWidth = mHeight = 0;
    mTimeBase = mDuration = mFrameTime = 0.0;
    mbFlushing = false;
    mPixels.clear();
    mpScaled.reset();
    mScaledStride = 0;
}

bool MovieDecoder::ConvertFrame() {
    // A stream may change size midway; such frames are refused rather than scaled wrongly.
    if (mpFrame->width != mWidth || mpFrame->height != mHeight)
        return false;
    // Keeps the same scaler while the parameters match and replaces it when a frame arrives in
    // another pixel format.
    mpScaler = mpLib->sws_getCachedContext(mpScaler, mWidth, mHeight, static_cast<AVPixelFormat>(mpFrame->format),
                                           mWidth, mHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (mpScaler == nullptr)
        return false;
    uint8_t* planes[4] = {mpScaled.get(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(mScaledStride), 0, 0, 0};
    // The result is the number of rows written, so less than the full height counts as a failure.
    if (mpLib->sws_scale(mpScaler, mpFrame->data, mpFrame->linesize, 0, mHeight, planes, strides) != mHeight)
        return false;
    const size_t rowBytes = static_cast<size_t>(mWidth) * 4;
    for (size_t y = 0; y < static_cast<size_t>(mHeight); ++y)
        std::memcpy(mPixels.data() + rowBytes * y, mpScaled.get() + mScaledStride * y, rowBytes);
    return true;
}

// Takes one frame from the decoder and converts it. When the decoder wants more data, *pNeedInput
// is set and the eError returned with it carries no message; DecodeNextFrame checks the flag first
// and ignores that result.
MovieDecodeResult MovieDecoder::ReceiveFrame(bool* pNeedInput) {
    *pNeedInput = false;
    const int code = mpLib->avcodec_receive_frame(mpCodec, mpFrame);
    if (code == AVERROR(EAGAIN)) {
        *pNeedInput = true;
        return MovieDecodeResult::eError;
    }
    if (code == AVERROR_EOF)
        return MovieDecodeResult::eEnd;
    if (code < 0) {
        mError = "cannot decode a frame: " + ErrorText(*mpLib, code);
        return MovieDecodeResult::eError;
    }
    const int64_t pts = mpFrame->best_effort_timestamp;
    // A frame without a timestamp keeps the time of the one before it.
    if (pts != AV_NOPTS_VALUE)
        mFrameTime = static_cast<double>(pts) * mTimeBase;
    const bool converted = ConvertFrame();
    // Must follow the conversion, which reads the frame's planes, and is done even when that
    // failed.
    mpLib->av_frame_unref(mpFrame);
    if (!converted) {
        mError = "cannot convert a frame";
        return MovieDecodeResult::eError;
    }
    return MovieDecodeResult::eFrame;
}

MovieDecodeResult MovieDecoder::DecodeNextFrame() {
    if (!IsOpen()) {
        mError = "no movie is open";
        return MovieDecodeResult::eError;
    }
    // The decoder is asked for a frame before it is fed, because one packet may yield no frame or
    // several.
    for (;;) {
        bool needInput = false;
        const MovieDecodeResult result = ReceiveFrame(&needInput);
        if (!needInput)
            return result;
        // The end was already signalled to the decoder, so there is no more input to give it.
        if (mbFlushing)
            return MovieDecodeResult::eEnd;
        const int code = mpLib->av_read_frame(mpFormat, mpPacket);
        if (code == AVERROR_EOF) {
            mbFlushing = true;
            // A null packet starts draining: frames the decoder held back for reordering still
            // come out, and then AVERROR_EOF.
            mpLib->avcodec_send_packet(mpCodec, nullptr);
            continue;
        }
        if (code < 0) {
            mError = "cannot read the movie: " + ErrorText(*mpLib, code);
            return MovieDecodeResult::eError;
        }
        int sent = 0;
        // Packets of other streams, such as audio, are skipped, but they need the unref below as
        // well before the packet is reused.
        if (mpPacket->stream_index == mStreamIndex)
            sent = mpLib->avcodec_send_packet(mpCodec, mpPacket);
        mpLib->av_packet_unref(mpPacket);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            mError = "cannot decode the movie: " + ErrorText(*mpLib, sent);
            return MovieDecodeResult::eError;
        }
    }
}

bool MovieDecoder::Seek(double seconds) {
    if (!IsOpen() || mTimeBase <= 0.0)
        return false;
    // The target counts in the stream's time base: 2.5 seconds at 1/1024 gives 2560, and negative
    // times become 0.
    const auto target = static_cast<int64_t>((seconds < 0.0 ? 0.0 : seconds) / mTimeBase);
    if (mpLib->av_seek_frame(mpFormat, mStreamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops the frames buffered for the old position and takes the decoder out of draining, so
    // decoding can go on even after the end was reached. mbFlushing is cleared to match.
    mpLib->avcodec_flush_buffers(mpCodec);
    mbFlushing = false;
    return true;
}
