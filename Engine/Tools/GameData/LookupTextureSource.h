#pragma once
// Lookup texture sources ("*.lookup.txt") of the game-data tool: the textures the renderer
// loads by name for its effects ("random_lookup.d3dtx", "tetrahedral_lookup.d3dtx"), made from
// a few statements rather than drawn. One statement a line, '#' starts a comment:
//
//     kind random          RGBA8 noise: every byte from a fixed-seed generator
//     kind tetrahedral     per texel, the tetrahedral shadow face seen in the texel's direction
//                          (octahedral mapping of the sphere): red 0, 85, 170 or 255 for face
//                          0 to 3, green and blue the direction's x and y, alpha 255
//     size <width> <height>   1 to 1024 a side
//     seed <number>        the generator's start (random only; not 0)
#include <string>

class K3Texture;

// Builds the texture `name` from a source's text; false with the reason in *pError.
bool BuildLookupTextureFromText(const std::string& text, const std::string& name, K3Texture& texture,
                                std::string* pError);
