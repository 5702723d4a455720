// "SceneSimple_Texture_AlphaOnly": the textured simple effect taking only the map's alpha, so a
// glyph page's coverage tints the vertex colour (text shadows) instead of the page's colour.
#define TEXTURE_ALPHA_ONLY
#include "SceneSimple.hlsl"
