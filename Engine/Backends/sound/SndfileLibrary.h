#pragma once
// libsndfile, loaded when the first sound is decoded or a render is written rather than when
// the program starts: with its codecs (FLAC, Vorbis, Opus, Ogg, MPEG audio) it is eight shared
// libraries, which the dynamic loader would otherwise map and relocate at every start whether
// a sound plays or not.
#include <sndfile.h>

// The functions the back end calls.
#define PLAYHOST_SNDFILE_FUNCTIONS(X) \
    X(sf_open)                        \
    X(sf_open_virtual)                \
    X(sf_close)                       \
    X(sf_command)                     \
    X(sf_error)                       \
    X(sf_strerror)                    \
    X(sf_readf_float)                 \
    X(sf_writef_float)                \
    X(sf_seek)

// One member per function, named after it.
struct SndfileLibrary {
#define PLAYHOST_SNDFILE_MEMBER(name) decltype(&::name) name = nullptr;
    PLAYHOST_SNDFILE_FUNCTIONS(PLAYHOST_SNDFILE_MEMBER)
#undef PLAYHOST_SNDFILE_MEMBER

    // The library's name, for messages.
    static constexpr const char* kName = "libsndfile.so.1";

    // The library, loaded on the first call (from any thread) and kept; null, then and on every
    // later call, when it or one of the functions is missing.
    static const SndfileLibrary* Get();
};
