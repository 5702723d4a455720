#pragma once
// Writes a small movie at test time with FFmpeg's own encoder: lossless FFV1 video in 8-bit
// RGB inside Matroska, so decoded pixels can be compared exactly. Frame i is split in two: the
// left half has the colour TestMovieColor(i, 0), the right half TestMovieColor(i, 1).
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct TestMovieColor {
    uint8_t r, g, b;
    TestMovieColor(int frame, int half)
        : r(static_cast<uint8_t>(frame * 20 + half * 7)),
          g(static_cast<uint8_t>(200 - frame * 10)),
          b(static_cast<uint8_t>(half != 0 ? 250 : 30)) {}
};

// Fills frame `index` of `frame`: the halves' colours in RGB, or their luma and chroma in
// planar YUV 4:2:0 (the chroma of a pixel pair takes the left pixel's half).
inline void FillTestMovieFrame(AVFrame* frame, int index) {
    const int width = frame->width;
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TestMovieColor color(index, x >= width / 2 ? 1 : 0);
            if (frame->format == AV_PIX_FMT_0RGB32) {
                uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * 4;  // B, G, R, unused
                pixel[0] = color.b;
                pixel[1] = color.g;
                pixel[2] = color.r;
                pixel[3] = 0;
                continue;
            }
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((color.r + 2 * color.g + color.b) / 4);
            if ((x % 2) == 0 && (y % 2) == 0) {
                frame->data[1][(y / 2) * frame->linesize[1] + x / 2] = static_cast<uint8_t>(128 + (color.b - color.g) / 4);
                frame->data[2][(y / 2) * frame->linesize[2] + x / 2] = static_cast<uint8_t>(128 + (color.r - color.g) / 4);
            }
        }
    }
}

// Writes `frameCount` frames of `width` x `height` at `fps` frames per second to `path`, in
// 8-bit RGB or, with `pixelFormat` AV_PIX_FMT_YUV420P, in planar YUV 4:2:0.
// Returns an empty text on success, else what failed.
inline std::string WriteTestMovie(const std::string& path, int frameCount, int width, int height, int fps,
                                  AVPixelFormat pixelFormat = AV_PIX_FMT_0RGB32) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (codec == nullptr)
        return "no FFV1 encoder";
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "matroska", path.c_str()) < 0 || format == nullptr)
        return "no Matroska muxer";
    std::string error;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(context, packet) == 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                error = "write failed";
        }
    };
    context->width = width;
    context->height = height;
    context->pix_fmt = pixelFormat;
    context->time_base = AVRational{1, fps};
    context->framerate = AVRational{fps, 1};
    context->gop_size = 1;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (stream == nullptr)
        error = "no stream";
    else if (const int code = avcodec_open2(context, codec, nullptr); code < 0)
        error = "cannot open the encoder: " + std::to_string(code);
    else if (avcodec_parameters_from_context(stream->codecpar, context) < 0)
        error = "cannot describe the stream";
    if (error.empty()) {
        stream->time_base = context->time_base;
        if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(format, nullptr) < 0)
            error = "cannot write the header";
    }
    frame->format = pixelFormat;
    frame->width = width;
    frame->height = height;
    if (error.empty() && av_frame_get_buffer(frame, 0) < 0)
        error = "no frame buffer";
    for (int i = 0; error.empty() && i < frameCount; ++i) {
        av_frame_make_writable(frame);
        FillTestMovieFrame(frame, i);
        frame->pts = i;
        if (avcodec_send_frame(context, frame) < 0)
            error = "encode failed";
        drain();
    }
    if (error.empty()) {
        avcodec_send_frame(context, nullptr);
        drain();
        av_write_trailer(format);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    if (format->pb != nullptr)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return error;
}

// A temporary folder holding "clip.mkv" written by WriteTestMovie; removed with what the test
// put beside it.
class TestMovieFolder {
public:
    TestMovieFolder(int frameCount, int width, int height, int fps, AVPixelFormat pixelFormat = AV_PIX_FMT_0RGB32) {
        char folder[] = "/tmp/playhost_movie_XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            mError = "no temporary folder";
            return;
        }
        mFolder = folder;
        mError = WriteTestMovie(GetClipPath(), frameCount, width, height, fps, pixelFormat);
    }
    ~TestMovieFolder() {
        if (mFolder.empty())
            return;
        if (DIR* dir = opendir(mFolder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    std::remove((mFolder + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(mFolder.c_str());
    }
    TestMovieFolder(const TestMovieFolder&) = delete;
    TestMovieFolder& operator=(const TestMovieFolder&) = delete;

    // Empty when the clip was written.
    const std::string& GetError() const { return mError; }
    std::string GetPath(const char* name) const { return mFolder + "/" + name; }
    std::string GetClipPath() const { return GetPath("clip.mkv"); }

private:
    std::string mFolder;
    std::string mError;
};
