#pragma once
// FFmpeg's libraries, loaded when the first movie opens rather than when the program starts:
// with what they need they are over a hundred shared libraries, which the dynamic loader
// would otherwise map and relocate at every start whether a movie plays or not.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

// The functions the decoder calls, by library.
#define PLAYHOST_FFMPEG_FUNCTIONS(X)                                                                  \
    X(avutil, av_strerror)                                                                            \
    X(avutil, av_malloc)                                                                              \
    X(avutil, av_freep)                                                                               \
    X(avutil, av_log_set_level)                                                                       \
    X(avutil, av_dict_set)                                                                            \
    X(avutil, av_dict_free)                                                                           \
    X(avutil, av_frame_alloc)                                                                         \
    X(avutil, av_frame_free)                                                                          \
    X(avutil, av_frame_unref)                                                                         \
    X(swscale, sws_freeContext)                                                                       \
    X(swscale, sws_getCachedContext)                                                                  \
    X(swscale, sws_scale)                                                                             \
    X(avcodec, avcodec_alloc_context3)                                                                \
    X(avcodec, avcodec_parameters_to_context)                                                         \
    X(avcodec, avcodec_open2)                                                                         \
    X(avcodec, avcodec_free_context)                                                                  \
    X(avcodec, avcodec_send_packet)                                                                   \
    X(avcodec, avcodec_receive_frame)                                                                 \
    X(avcodec, avcodec_flush_buffers)                                                                 \
    X(avcodec, av_packet_alloc)                                                                       \
    X(avcodec, av_packet_free)                                                                        \
    X(avcodec, av_packet_unref)                                                                       \
    X(avformat, avformat_alloc_context)                                                               \
    X(avformat, avio_alloc_context)                                                                   \
    X(avformat, avio_context_free)                                                                    \
    X(avformat, avformat_open_input)                                                                  \
    X(avformat, avformat_find_stream_info)                                                            \
    X(avformat, avformat_close_input)                                                                 \
    X(avformat, av_find_best_stream)                                                                  \
    X(avformat, av_read_frame)                                                                        \
    X(avformat, av_seek_frame)

// One member per function, named after it.
struct FfmpegLibrary {
#define PLAYHOST_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    PLAYHOST_FFMPEG_FUNCTIONS(PLAYHOST_FFMPEG_MEMBER)
#undef PLAYHOST_FFMPEG_MEMBER

    // The libraries of the major versions the program was built with, loaded on the first
    // call (from any thread) and kept; null, then and on every later call, when one of them
    // or one of the functions is missing.
    static const FfmpegLibrary* Get();
};
