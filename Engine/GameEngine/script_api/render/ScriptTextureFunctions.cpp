#include "script_api/render/ScriptTextureFunctions.h"

#include <lua.hpp>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "render/mesh/texture/K3Texture.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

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

KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_IsSlotUsed", luaPhotoAnswersFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_CapturePhoto", luaPhotoDoesNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_IsPhotoReady", luaPhotoAnswersFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_SavePhotos", luaPhotoDoesNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_LoadPhotos", luaPhotoDoesNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "Photo_GetPhotoTexture", luaPhotoGetPhotoTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureGetMipMapping", luaTextureGetMipMapping);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureSetFiltering", luaTextureSetFiltering);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureGetPixel", luaTextureGetPixel);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureTestCollision", luaTextureTestCollision);
KV_SCRIPT_FUNCTION(gScriptLibrary_Textures, "TextureTestCollision2", luaTextureTestCollision2);
