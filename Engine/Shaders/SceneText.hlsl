// "SceneText": glyphs of a distance-field font. The map's alpha holds the distance to the
// glyph's edge (0.5 on it); the coverage ramps across the edge over sTextSmoothness, or over
// one screen pixel when that is 0.
#define TEXTURE_ALPHA_ONLY
#define TEXTURE_DISTANCE_FIELD
#include "SceneSimple.hlsl"
