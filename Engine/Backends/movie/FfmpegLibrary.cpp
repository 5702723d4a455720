/*
 * Opens FFmpeg's shared libraries at run time and fills a table of function pointers from the
 * PLAYHOST_FFMPEG_FUNCTIONS list, once per process.
 */
#include "movie/FfmpegLibrary.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

namespace {

#define PLAYHOST_TEXT(x) #x
// With a major version of 58, avutil gives "libavutil.so.58". The step through PLAYHOST_TEXT lets
// the version macro expand to its number before it becomes text.
#define PLAYHOST_SONAME(library, major) "lib" #library ".so." PLAYHOST_TEXT(major)

// Each library by the name it has for the major version of the headers, after the ones it
// needs.
bool Load(FfmpegLibrary& lib) {
    // The handles are not closed, so the function pointers taken from them stay valid.
    void* avutil = dlopen(PLAYHOST_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* swscale = dlopen(PLAYHOST_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen(PLAYHOST_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avformat = dlopen(PLAYHOST_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (avutil == nullptr || swscale == nullptr || avcodec == nullptr || avformat == nullptr)
        return false;
    bool complete = true;
#define PLAYHOST_FFMPEG_LOAD(library, name)                                  \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, #name)); \
    complete = complete && lib.name != nullptr;
    PLAYHOST_FFMPEG_FUNCTIONS(PLAYHOST_FFMPEG_LOAD)
#undef PLAYHOST_FFMPEG_LOAD
    return complete;
}

}  // namespace

const FfmpegLibrary* FfmpegLibrary::Get() {
    static FfmpegLibrary sLibrary;
    // Must come after sLibrary, which its initializer fills.
    static const bool sbLoaded = Load(sLibrary);
    return sbLoaded ? &sLibrary : nullptr;
}

#undef PLAYHOST_SONAME
#undef PLAYHOST_TEXT
