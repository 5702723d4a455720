#pragma once
// The renderer's process-wide default resources that other parts draw with or fall back to:
// the white and black 1 x 1 textures (registered under "kvcache:static_white_texture.d3dtx"
// and "kvcache:static_black_texture.d3dtx"), the default vertex states (DefaultGeometry), the
// octagon and quad index lists, toon-ramp textures made on first use, the four lookup
// textures loaded from the game data on first use, and the default font ("default.font").
// Built by the start-up step "DefaultResources::Create" on the main thread, the buffers by a
// job it starts (the font by "DefaultResources::Load"), released at renderer shutdown.
#include <cstdint>

#include "core/base/Ptr.h"

class Font;
class K3EffectParameterBuffer;
class K3GFXBuffer;
class ResourceConcreteLocation;
class K3GFXVertexState;
class K3Texture;
class RenderFrame;
struct K3EffectParameterGroup;

class DefaultRenderResources {
public:
    static constexpr int32_t kVertexStateCount = 17;
    static constexpr uint32_t kQuadCount = 16384;
    static constexpr uint32_t kQuadIndexCount = kQuadCount * 6;
    static constexpr const char* kWhiteTextureAddress = "kvcache:static_white_texture.d3dtx";
    static constexpr const char* kBlackTextureAddress = "kvcache:static_black_texture.d3dtx";
    static constexpr const char* kDefaultFontName = "default.font";

    // Builds what is not built yet (vertex states 4, 5 and 6 are made anew) and hands the quad
    // list and vertex state 3 to the dynamic draw data. A resource the device refuses leaves
    // its slot empty, with a console line. The textures need the handle object cache.
    static void Initialise();
    // As Initialise, except that the vertex states and index lists are made by a job when
    // there is a job scheduler. Everything that hands them out waits for it (WaitForBuffers),
    // and so does the start of each frame, before the dynamic draw data needs them.
    static void StartInitialise();
    // Waits for the buffers StartInitialise's job makes; returns at once when none is pending.
    // Any thread may call it.
    static void WaitForBuffers();
    // Destroys the dynamic draw data, releases the vertex states, index lists, the default
    // parameter buffer and the toon textures, then the textures (ReleaseTextures).
    static void Shutdown();
    // Drops the white, black and lookup textures and the default font, unloading the solid
    // textures and the font (their GPU textures must go before the device); safe to call again.
    static void ReleaseTextures();

    // The default vertex state `index` with its last-used frame raised to `frameNumber`;
    // null for state 2, an index outside 0-16, a state the device refused, or after Shutdown.
    static K3GFXVertexState* GetDefaultVertexState(int32_t index, uint32_t frameNumber);
    static K3GFXBuffer* GetQuadIndexBuffer();
    static K3GFXBuffer* GetOctagonIndexBuffer();
    // Index i of the quad list.
    static uint16_t QuadIndex(uint32_t i);

    // The solid textures, marked used in `frameNumber`; null before Initialise or after
    // ReleaseTextures.
    static K3Texture* GetWhiteTexture(uint32_t frameNumber);
    static K3Texture* GetBlackTexture(uint32_t frameNumber);
    // Ramp 0 is the white texture; any other ramp number makes a 64 x 1 texture named
    // "ToonTexture_<n>" once and queues its build in `frame`; later calls return it. Null
    // without a frame (for a ramp not made yet).
    static K3Texture* GetToonTexture(RenderFrame* frame, int32_t ramp);
    // The lookup textures, loaded by name on first use and marked used in `frame`; null when
    // the game data has none.
    static K3Texture* GetRandomLookupTexture(RenderFrame* frame);
    static K3Texture* GetTetrahedralLookupTexture(RenderFrame* frame);
    static K3Texture* GetSMAAAreaTexture(RenderFrame* frame);
    static K3Texture* GetSMAASearchTexture(RenderFrame* frame);

    // Points the default font's handle at "default.font", holding a lock, and loads it at
    // once; false (the font stays null) when it cannot be loaded.
    static bool LoadDefaultFont();
    // The default font, loaded first when the caller is the main thread; other threads get
    // null until the main thread has loaded it. Marks the font and its pages used in `frame`
    // (the frame being filled when null).
    static Font* GetDefaultFont(RenderFrame* frame);

    // The default values of every parameter block in one parameter buffer, made by Initialise
    // when the device binds constant-buffer ranges (platform capability bit 2 clear): block
    // `id` starts at word GetDefaultParameterOffset(id), each block rounded up to 64 words.
    // Null with capability bit 2 (missing blocks are bound from their declarations instead).
    static K3EffectParameterBuffer* GetDefaultParameterBuffer();
    static uint32_t GetDefaultParameterOffset(int32_t id);
    static const uint32_t* GetDefaultParameterOffsets();

    // Requirement bits of a post effect that ask for lookup textures.
    static constexpr uint32_t kNeedsSMAAArea = 0x800;
    static constexpr uint32_t kNeedsSMAASearch = 0x1000;
    static constexpr uint32_t kNeedsRandomLookup = 0x2000;
    // Sets the lookup texture entries the requirement word asks for in `group` (random lookup
    // 77, SMAA area 75, SMAA search 76) to their textures (null when the game data has none).
    // Entries the group lacks are left alone.
    static void BindLookupTextures(K3EffectParameterGroup& group, uint32_t requirements, RenderFrame* frame);
    // The requirement word of an effect whose shaders read the parameters of `parameterMask`:
    // our effect packages carry no word of their own, so a lookup is required where a shader
    // samples it.
    static uint32_t GetLookupRequirements(const uint32_t parameterMask[4]);
};

// Writes the animation module's default property file ("module_animation.prop", an empty set)
// into the location.
void WriteAnimationModuleDefaults(Ptr<ResourceConcreteLocation>& location);
