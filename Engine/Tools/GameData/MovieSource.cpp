/*
 * Turns a small text description into an encoded test movie. EncodeMovieSource parses the whole
 * source into a MovieDescription first, then MovieEncoder::Open sets up the encoder, the muxer and
 * one reusable frame. Each picture is painted into that frame, sent to the encoder and drained as
 * packets into the file; a flush and the trailer finish the movie. Faults travel as text, an empty
 * string meaning success, and the MovieEncoder destructor releases whatever had been set up by
 * then.
 */
#include "MovieSource.h"

#include <cstdint>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// A statement absent from the source keeps the value given here, so an empty source still yields
// ten black 64 x 36 frames with a white bar.
struct MovieDescription {
    int mWidth = 64;
    int mHeight = 36;
    int mFps = 10;
    int mFrames = 10;
    uint8_t mBackground[3] = {0, 0, 0};
    uint8_t mBar[3] = {255, 255, 255};
};

bool ReadColour(std::istringstream& line, uint8_t* pOut) {
    for (int i = 0; i < 3; ++i) {
        int value = -1;
        if (!(line >> value) || value < 0 || value > 255)
            return false;
        pOut[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Stores the number before checking its range, so after false the value must not be used;
// ReadDescription gives up at that point.
bool ReadCount(std::istringstream& line, int low, int high, int* pOut) {
    return (line >> *pOut) && *pOut >= low && *pOut <= high;
}

std::string ReadDescription(const std::string& path, MovieDescription& movie) {
    std::ifstream file(path);
    if (!file)
        return "cannot read";
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        // Cutting at '#' allows a comment behind a statement and leaves a comment-only line
        // without words, which is then skipped.
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.resize(hash);
        std::istringstream line(text);
        std::string word;
        if (!(line >> word))
            continue;
        bool good = false;
        if (word == "size")
            good = ReadCount(line, 2, 1024, &movie.mWidth) && ReadCount(line, 2, 1024, &movie.mHeight);
        else if (word == "fps")
            good = ReadCount(line, 1, 60, &movie.mFps);
        else if (word == "frames")
            good = ReadCount(line, 1, 600, &movie.mFrames);
        else if (word == "background")
            good = ReadColour(line, movie.mBackground);
        else if (word == "bar")
            good = ReadColour(line, movie.mBar);
        std::string rest;
        // An unknown keyword leaves good false, and a leftover word is a fault too: "fps 10 20" is
        // refused rather than read as 10.
        if (!good || (line >> rest))
            return "line " + std::to_string(number) + ": cannot read \"" + text + "\"";
    }
    return std::string();
}

// Frame `index`: the background with the bar at its place (pixels B, G, R, unused).
void FillMovieFrame(const MovieDescription& movie, AVFrame* frame, int index) {
    // With 64 pixels and 10 frames the bar is 6 wide and can travel 58: frame 0 is at 0, frame 5
    // at 32, frame 9 at 58, touching the right edge. More frames than pixels would give width 0,
    // hence the minimum of 1; a single frame stays at the left, which avoids a division by zero.
    const int barWidth = movie.mWidth / movie.mFrames > 0 ? movie.mWidth / movie.mFrames : 1;
    const int span = movie.mWidth - barWidth;
    const int barLeft = movie.mFrames > 1 ? span * index / (movie.mFrames - 1) : 0;
    for (int y = 0; y < movie.mHeight; ++y) {
        for (int x = 0; x < movie.mWidth; ++x) {
            const uint8_t* colour = (x >= barLeft && x < barLeft + barWidth) ? movie.mBar : movie.mBackground;
            // Rows lie linesize bytes apart, which can exceed width * 4 because FFmpeg may pad
            // them.
            uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * 4;
            pixel[0] = colour[2];
            pixel[1] = colour[1];
            pixel[2] = colour[0];
            pixel[3] = 0;
        }
    }
}

// The encoder's and muxer's state, freed together.
struct MovieEncoder {
    AVFormatContext* mpFormat = nullptr;
    AVStream* mpStream = nullptr;
    AVCodecContext* mpContext = nullptr;
    AVFrame* mpFrame = nullptr;
    AVPacket* mpPacket = nullptr;
    std::string mError;

    // Also works after an Open that stopped halfway, as these FFmpeg calls accept null. The file
    // is closed before the format context is freed because pb is stored in that context.
    ~MovieEncoder() {
        av_packet_free(&mpPacket);
        av_frame_free(&mpFrame);
        avcodec_free_context(&mpContext);
        if (mpFormat != nullptr && mpFormat->pb != nullptr)
            avio_closep(&mpFormat->pb);
        avformat_free_context(mpFormat);
    }

    void Drain() {
        while (avcodec_receive_packet(mpContext, mpPacket) == 0) {
            // Packets come out in encoder ticks of one frame, while the muxer may have picked its
            // own stream time base in the header: at 10 fps, tick 3 becomes 300 in milliseconds.
            av_packet_rescale_ts(mpPacket, mpContext->time_base, mpStream->time_base);
            mpPacket->stream_index = mpStream->index;
            if (av_interleaved_write_frame(mpFormat, mpPacket) < 0)
                mError = "cannot write a frame";
        }
    }

    std::string Open(const MovieDescription& movie, const std::string& path) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (codec == nullptr)
            return "FFmpeg has no FFV1 encoder";
        if (avformat_alloc_output_context2(&mpFormat, nullptr, "matroska", path.c_str()) < 0 || mpFormat == nullptr)
            return "FFmpeg has no Matroska muxer";
        // Bit-exact output: no random segment id or date, so two builds are alike.
        mpFormat->flags |= AVFMT_FLAG_BITEXACT;
        mpStream = avformat_new_stream(mpFormat, nullptr);
        mpContext = avcodec_alloc_context3(codec);
        mpFrame = av_frame_alloc();
        mpPacket = av_packet_alloc();
        if (mpStream == nullptr || mpContext == nullptr || mpFrame == nullptr || mpPacket == nullptr)
            return "out of memory";
        mpContext->width = movie.mWidth;
        mpContext->height = movie.mHeight;
        mpContext->pix_fmt = AV_PIX_FMT_0RGB32;
        mpContext->time_base = AVRational{1, movie.mFps};
        mpContext->framerate = AVRational{movie.mFps, 1};
        mpContext->gop_size = 1;
        mpContext->flags |= AV_CODEC_FLAG_BITEXACT;
        // Such a container keeps the codec's setup data in its own header, so the encoder must be
        // told before avcodec_open2 creates that data.
        if (mpFormat->oformat->flags & AVFMT_GLOBALHEADER)
            mpContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(mpContext, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(mpStream->codecpar, mpContext) < 0)
            return "cannot start the encoder";
        mpStream->time_base = mpContext->time_base;
        if (avio_open(&mpFormat->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return "cannot write " + path;
        if (avformat_write_header(mpFormat, nullptr) < 0)
            return "cannot write the header";
        // av_frame_get_buffer sizes the pixel memory from these three fields, so they come first.
        mpFrame->format = AV_PIX_FMT_0RGB32;
        mpFrame->width = movie.mWidth;
        mpFrame->height = movie.mHeight;
        if (av_frame_get_buffer(mpFrame, 0) < 0)
            return "out of memory";
        return std::string();
    }
};

}  // namespace

std::string EncodeMovieSource(const std::string& sourcePath, const std::string& moviePath) {
    MovieDescription movie;
    if (std::string error = ReadDescription(sourcePath, movie); !error.empty())
        return error;
    MovieEncoder encoder;
    if (std::string error = encoder.Open(movie, moviePath); !error.empty())
        return error;
    for (int i = 0; encoder.mError.empty() && i < movie.mFrames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is painted over.
        if (av_frame_make_writable(encoder.mpFrame) < 0)
            return "out of memory";
        FillMovieFrame(movie, encoder.mpFrame, i);
        encoder.mpFrame->pts = i;
        if (avcodec_send_frame(encoder.mpContext, encoder.mpFrame) < 0)
            return "cannot encode a frame";
        encoder.Drain();
    }
    if (encoder.mError.empty()) {
        // A null frame tells the encoder that no more input follows, so the Drain after it
        // collects the packets still held back. Only then may the trailer be written.
        avcodec_send_frame(encoder.mpContext, nullptr);
        encoder.Drain();
        if (av_write_trailer(encoder.mpFormat) < 0)
            encoder.mError = "cannot write the trailer";
    }
    return encoder.mError;
}
