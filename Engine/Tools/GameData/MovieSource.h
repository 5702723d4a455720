#pragma once
// Movie sources ("*.mkv.txt"): a short test movie the tool encodes with FFmpeg's encoder into a
// Matroska file of lossless FFV1 video in 8-bit RGB, so the decoded pixels are exact. One
// statement a line ('#' starts a comment):
//     size <width> <height>        the picture's size (2..1024 each)
//     fps <frames per second>      1..60
//     frames <count>               1..600
//     background <r> <g> <b>       the picture's colour (0..255)
//     bar <r> <g> <b>              a vertical bar, one frame-count'th of the width, moving from
//                                  the left edge (first frame) to the right (last frame)
#include <string>

// Encodes the movie the source at `sourcePath` describes into `moviePath`. Empty on success,
// else what is wrong (the source line or the encoder's step).
std::string EncodeMovieSource(const std::string& sourcePath, const std::string& moviePath);
