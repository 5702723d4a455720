#pragma once
// The readable sources of sprite sheets ("<name>.sprite.txt") and overlays
// ("<name>.overlay.txt"), one statement a line; empty lines and lines starting with "#" are
// skipped. Resource names are given whole ("title.d3dtx", "default.font").
//
// A sprite sheet:
//     texture <texture>                  the sheet's texture
//     cells <across> <down>              the grid, at least 1 x 1
//     size <x> <y>                       the size factors of one cell
//     blend <blend mode>                 a blend mode's name ("Alpha", "Alpha Test", "Add", ...)
//     animation <name> <first> <count>   a named run of cells (count at least 1)
//
// An overlay:
//     background <texture>               the full-screen background
//     chore <chore>                      the chore animating the objects by name
//     min_display_time <seconds>
//     fade_time <seconds>
//     sprite <name> <sheet> <x> <y>      a sprite object at (x, y) in window fractions; the
//       size <x> <y>                     statements below it, indented or not, change it:
//       animation <name>                 the sheet's animation it plays,
//       speed <frames per second>        its frame rate,
//       loop                             and whether the animation repeats
//     text <name> <font> <x> <y> <text>  a text object showing the rest of the line
#include <cstddef>
#include <cstdint>
#include <string>

class K3OverlayData;
class K3Texture;
class ParticleSprite;

// Reads the PNG file `path` into `texture`, named `name`; false with `pError` when the file is
// not a readable PNG picture.
bool BuildTextureFromPng(const std::string& path, const std::string& name, K3Texture& texture, std::string* pError);
// The same from a PNG file's bytes in memory.
bool BuildTextureFromPngBytes(const uint8_t* data, size_t byteCount, const std::string& name, K3Texture& texture,
                              std::string* pError);

// Apply every statement of `text`; false with `pError` naming the line on a fault.
bool BuildSpriteSheetFromText(const std::string& text, ParticleSprite& sheet, std::string* pError);
bool BuildOverlayFromText(const std::string& text, K3OverlayData& overlay, std::string* pError);
