#include "script_api/render/ScriptTextureFunctions.h"

#include <lua.hpp>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "render/mesh/texture/K3Texture.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Textures and the photo album. A texture is named by its resource name (".d3dtx" added when the
/// name has no extension) or given by its handle; a name of 1024 bytes or more is refused with
/// "<Function>: a texture name of <n> bytes is too long". `TextureGetMipMapping` and
/// `TextureSetFiltering` work on loaded textures; the pixel, collision and photo calls have fixed
/// answers here (no texture is read back, there is no photo album).
KV_SCRIPT_LIBRARY(gScriptLibrary_Textures, nullptr);

namespace {

// The texture named or held by the argument; empty, with a report naming `function`, for a
// name too long to be a resource name.
Handle<K3Texture> TextureArgument(lua_State* L, int index, const char* function) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        lua_tolstring(L, index, &length);
        if (length >= ScriptTextureFunctions::kMaxNameBytes) {
            ScriptManager::Report("ScriptError", "%s: a texture name of %zu bytes is too long\n", function, length);
            return Handle<K3Texture>();
        }
    }
    return ScriptWorldArguments::ToResourceHandle<K3Texture>(L, index);
}

// Reads a position argument that is present; a missing one is not worth a report, as nothing
// uses it.
void ReadPresentVector2(lua_State* L, int index) {
    Vector2 ignored;
    if (!lua_isnoneornil(L, index))
        ScriptManager::ToVector2(L, index, &ignored);
}

// The photo album calls: none of them does anything here.
int luaPhotoDoesNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaPhotoAnswersFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaPhotoGetPhotoTexture(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// TextureGetMipMapping(texture): whether it has more than one mip level; nil when it cannot be
// loaded.
int luaTextureGetMipMapping(lua_State* L) {
    const Handle<K3Texture> handle = TextureArgument(L, 1, "TextureGetMipMapping");
    lua_settop(L, 0);
    const K3Texture* texture = handle.GetObject();
    if (texture == nullptr)
        lua_pushnil(L);
    else
        lua_pushboolean(L, texture->mNumMipLevels > 1);
    return 1;
}

// TextureSetFiltering(texture, filtered): the filtered field of the texture's sampler state.
int luaTextureSetFiltering(lua_State* L) {
    const Handle<K3Texture> handle = TextureArgument(L, 1, "TextureSetFiltering");
    const bool filtered = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (K3Texture* texture = handle.GetObject())
        texture->mSamplerState.SetValue(eSSF_Filtered, filtered ? 1u : 0u);
    return 0;
}

// TextureGetPixel(texture, x, y): textures are not read back here; always opaque black.
int luaTextureGetPixel(lua_State* L) {
    (void)TextureArgument(L, 1, "TextureGetPixel");
    lua_settop(L, 0);
    ScriptManager::PushColor(L, Color(0.0f, 0.0f, 0.0f, 1.0f));
    return 1;
}

// TextureTestCollision(texture, position, size, texture, position, size): no pixel test here;
// always 0.
int luaTextureTestCollision(lua_State* L) {
    (void)TextureArgument(L, 1, "TextureTestCollision");
    (void)TextureArgument(L, 4, "TextureTestCollision");
    for (const int index : {2, 5, 3, 6})
        ReadPresentVector2(L, index);
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

// TextureTestCollision2(texture, texture, offset, threshold): always 0.
int luaTextureTestCollision2(lua_State* L) {
    (void)TextureArgument(L, 1, "TextureTestCollision2");
    (void)TextureArgument(L, 2, "TextureTestCollision2");
    ReadPresentVector2(L, 3);
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

}  // namespace

/// Photo_IsSlotUsed(slot: integer) -> bool
/// Does nothing here (there is no photo album); kept so that games that call it run. Always false.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_IsSlotUsed", luaPhotoAnswersFalse);
/// Photo_CapturePhoto(...) -> nothing
/// Does nothing here (there is no photo album); kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_CapturePhoto", luaPhotoDoesNothing);
/// Photo_IsPhotoReady(...) -> bool
/// Does nothing here (there is no photo album); kept so that games that call it run. Always false.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_IsPhotoReady", luaPhotoAnswersFalse);
/// Photo_SavePhotos(...) -> nothing
/// Does nothing here (there is no photo album); kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_SavePhotos", luaPhotoDoesNothing);
/// Photo_LoadPhotos(...) -> nothing
/// Does nothing here (there is no photo album); kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_LoadPhotos", luaPhotoDoesNothing);
/// Photo_GetPhotoTexture(slot: integer) -> nil
/// Does nothing here (there is no photo album); kept so that games that call it run. Always nil.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_GetPhotoTexture", luaPhotoGetPhotoTexture);
/// TextureGetMipMapping(texture: resource) -> bool|nil
/// Whether the texture has mip levels (more than one level of detail); it is loaded to ask.
/// Bad: a texture that cannot be loaded gives nil; a name of 1024 bytes or more reports
/// "TextureGetMipMapping: a texture name of <n> bytes is too long" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureGetMipMapping", luaTextureGetMipMapping);
/// TextureSetFiltering(texture: resource, filtered: bool) -> nothing
/// Draws the texture smoothed between its pixels (`filtered` true) or with sharp pixels (false);
/// the setting belongs to the loaded texture, so every use of it changes, until it is loaded
/// again.
/// Bad: a texture that cannot be loaded changes nothing, quietly; a missing `filtered` counts as
/// false; a name of 1024 bytes or more reports "TextureSetFiltering: a texture name of <n> bytes
/// is too long".
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureSetFiltering", luaTextureSetFiltering);
/// TextureGetPixel(texture: resource, x: number, y: number) -> color
/// Always opaque black {r = 0, g = 0, b = 0, a = 1} here: textures are not read back.
/// Bad: only a texture name of 1024 bytes or more is reported ("TextureGetPixel: a texture name of
/// <n> bytes is too long"); the answer is the same.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureGetPixel", luaTextureGetPixel);
/// TextureTestCollision(texture1: resource, position1: vector, size1: vector, texture2: resource,
/// position2: vector, size2: vector) -> integer
/// A pixel overlap test of two textures; always 0 (no overlap) here.
/// Bad: the arguments are still read: a position or size that is not a table with x and y is
/// reported, and so is a texture name of 1024 bytes or more; the answer is 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureTestCollision", luaTextureTestCollision);
/// TextureTestCollision2(texture1: resource, texture2: resource, offset: vector,
/// [threshold: number]) -> integer
/// A pixel overlap test of two textures; always 0 (no overlap) here.
/// Bad: the arguments are still read: an offset that is not a table with x and y is reported, and
/// so is a texture name of 1024 bytes or more; the answer is 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureTestCollision2", luaTextureTestCollision2);
