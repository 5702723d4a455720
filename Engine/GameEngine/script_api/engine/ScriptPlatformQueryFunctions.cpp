/*
 * Answers script queries about the running program, its locale and the pointer, and converts
 * points between window fractions and game-view fractions. Nearly every function reads its
 * arguments from the Lua stack, clears it, pushes one answer and returns the number of results, so
 * anything needed from the stack must be read before lua_settop(L, 0). The conversions share one
 * path: PlatformPointArgument reads the point, PlatformAnswerNilWithoutWindow clears the stack and
 * deals with a missing window, and PlatformGeometry supplies the sizes. They go through whole
 * pixels, so results snap to the pixel grid.
 */
#include "script_api/engine/ScriptPlatformQueryFunctions.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "app/store/GalaxyClient.h"
#include "app/store/SteamClient.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "app/window/PlatformLayer.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/engine/ScriptDebugFunctions.h"
#include "window/NativeWindow.h"
#include "window/WindowMessages.h"

namespace {

bool gPlatformSystemInterruption = true;

// Clears the arguments and answers `value` alone.
int PlatformAnswer(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

// The territory of the user's locale ("en_US.UTF-8" gives "US"); empty when none is set.
String PlatformTerritory() {
    // The first variable that is set and not empty decides, even when it holds no territory:
    // LC_ALL="C" ends the search with an empty result although LANG="en_US.UTF-8" is set.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        const char* underscore = std::strchr(value, '_');
        // The length counts the underscore itself, so "_US" passes and "_U" does not. Only the two
        // characters after it are copied, which drops a suffix such as ".UTF-8".
        if (underscore == nullptr || std::strlen(underscore) < 3)
            return String();
        return String(underscore + 1, 2);
    }
    return String();
}

// The conversions' point: a table {x, y} or a Vector3; (0, 0), reported, for anything else.
Vector2 PlatformPointArgument(lua_State* L) {
    Vector2 point(0.0f, 0.0f);
    if (!ScriptManager::ToVector2(L, 1, &point)) {
        ScriptManager::Report("ScriptError", "A point {x, y} or a Vector3 was expected\n");
        // Set again so that the answer is (0, 0) whatever the failed read left in the point.
        point = Vector2(0.0f, 0.0f);
    }
    return point;
}

// The game view's offset inside the window and the sizes of both, which the conversions treat as
// pixels. PlatformGeometry fills the fields by position, so their order here must match its return
// statement.
struct PlatformViewGeometry {
    float mOffsetX, mOffsetY, mViewWidth, mViewHeight, mWindowWidth, mWindowHeight;
};

PlatformViewGeometry PlatformGeometry() {
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    const Vector2 view = DisplaySettings::GetGameViewSize();
    const Vector2 window = DisplaySettings::GetWindowSize();
    return {offset.x, offset.y, view.x, view.y, window.x, window.y};
}

// Without a game window the conversions answer nil: clears the arguments, pushes nil and
// answers true then; otherwise only clears the arguments.
bool PlatformAnswerNilWithoutWindow(lua_State* L) {
    // This drops the point argument too, so a conversion must have read it before calling here.
    lua_settop(L, 0);
    if (GameWindow::Get() != nullptr)
        return false;
    lua_pushnil(L);
    return true;
}

// Pixels of a fraction of `size`, truncated toward zero.
int32_t PlatformPixels(float size, float fraction) {
    // A size of 1280 and a fraction of 0.3337 give 427.1 and so 427; a fraction of -0.001 gives
    // -1.28 and so -1.
    return static_cast<int32_t>(size * fraction);
}

// Viewport coordinates of a pixel position inside the window.
int PlatformPushViewportOf(lua_State* L, int32_t px, int32_t py) {
    const PlatformViewGeometry g = PlatformGeometry();
    // The offset is cut to whole pixels to match px. With an offset of 160 and a view 960 wide,
    // pixel 640 gives 480 / 960 = 0.5, while pixel 0 gives about -0.167: positions outside the
    // view fall below 0 or above 1 and are not clamped.
    const float x = static_cast<float>(px - static_cast<int32_t>(g.mOffsetX)) / g.mViewWidth;
    const float y = static_cast<float>(py - static_cast<int32_t>(g.mOffsetY)) / g.mViewHeight;
    ScriptManager::PushVector3(L, Vector3(x, y, 0.0f));
    return 1;
}

}  // namespace

namespace ScriptPlatformQueryFunctions {

bool IsSystemInterruptionEnabled() {
    return gPlatformSystemInterruption;
}

// Searches the table from the top with an exact, case-sensitive comparison: "US" gives 244, "us"
// gives -1. A null pointer is answered with -1 before the comparison could read it.
int32_t GeoIdOfTerritory(const char* territory) {
    struct GeoRow {
        const char* mTerritory;
        int32_t mGeoId;
    };
    static constexpr GeoRow kGeoIds[] = {
        {"AU", 12}, {"AT", 14},  {"BE", 21},  {"BR", 32},  {"CA", 39},  {"CH", 223}, {"CN", 45},
        {"CZ", 75}, {"DE", 94},  {"DK", 61},  {"ES", 217}, {"FI", 77},  {"FR", 84},  {"GB", 242},
        {"IE", 68}, {"IN", 113}, {"IT", 118}, {"JP", 122}, {"KR", 134}, {"MX", 166}, {"NL", 176},
        {"NO", 177}, {"NZ", 183}, {"PL", 191}, {"PT", 193}, {"RU", 203}, {"SE", 221}, {"US", 244},
    };
    if (territory == nullptr)
        return -1;
    for (const GeoRow& row : kGeoIds) {
        if (std::strcmp(row.mTerritory, territory) == 0)
            return row.mGeoId;
    }
    return -1;
}

int ReadArgument(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int IsRunningFromCommandLine(lua_State* L) {
    return PlatformAnswer(L, GameEngine::HasCommandLine());
}

int IsRunningSteam(lua_State* L) {
    return PlatformAnswer(L, SteamClient::IsActive());
}

// The library's flag, not the active one: a library that loaded but did not start still counts.
int IsRunningGog(lua_State* L) {
    return PlatformAnswer(L, GalaxyClient::IsLibraryLoaded());
}

// Answers the size of the executable file in bytes, found by seeking to its end. It is 0 when
// there is no path or when the file cannot be opened or measured.
int ToolModeGet(lua_State* L) {
    lua_settop(L, 0);
    long size = 0;
    const char* path = GameEngine::GetExecutablePath();
    if (std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr) {
        if (std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        std::fclose(file);
    }
    // ftell reports failure as -1, which this test turns into 0.
    lua_pushinteger(L, size > 0 ? static_cast<lua_Integer>(size) : 0);
    return 1;
}

int GetUserSystemLanguage(lua_State* L) {
    lua_settop(L, 0);
    KVPlatform* platform = KVPlatform::Get();
    const String language = platform != nullptr ? platform->GetSystemLanguage() : String();
    // A missing platform service and an unknown language both arrive here as an empty string, so
    // the script sees nil in either case.
    if (language.empty())
        lua_pushnil(L);
    else
        lua_pushstring(L, language.c_str());
    return 1;
}

int RegionGetGeo(lua_State* L) {
    lua_settop(L, 0);
    // The temporary string lives until the whole statement ends, so the pointer stays valid during
    // the lookup. A locale of "en_GB.UTF-8" gives "GB" and then 242.
    lua_pushinteger(L, GeoIdOfTerritory(PlatformTerritory().c_str()));
    return 1;
}

int RegionGetLocale(lua_State* L) {
    // Regions and nations share the desktop's numbering for the territories we know.
    return RegionGetGeo(L);
}

int GetDateTimeWii(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

int SystemInterruptionEnable(lua_State* L) {
    // Lua truth applies: a missing argument, nil or false records false, and every other value, 0
    // included, records true.
    gPlatformSystemInterruption = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    return 0;
}

int PointerEnable(lua_State* L) {
    (void)lua_toboolean(L, 1);
    if (lua_gettop(L) == 2)
        (void)lua_tonumber(L, 2);
    lua_settop(L, 0);
    return 0;
}

int MouseClick(lua_State* L) {
    // The click enters the program's own window message queue at the pointer's position,
    // as a click on the game window would; nothing reaches the desktop.
    NativePoint at{0, 0};
    // Without a game window the click is queued at (0, 0).
    if (GameWindow* window = GameWindow::Get())
        at = window->GetCursorPos(0);
    const int64_t position = WindowMessage::PackPoint(at.x, at.y);
    // The press must enter the queue before the release for the pair to read as one click; both
    // carry the same position.
    NativeWindow::QueueMessage(WindowMessageRecord{WindowMessage::eLButtonDown, 0, position});
    NativeWindow::QueueMessage(WindowMessageRecord{WindowMessage::eLButtonUp, 0, position});
    // The stack was not touched, so the script gets its own arguments back as results.
    return lua_gettop(L);
}

int DeveloperKeyPressed(lua_State* L) {
    lua_settop(L, 0);
    const PlatformLayer& layer = PlatformLayer::Get();
    // All three keys must read as pressed in the same call for the answer to be true.
    lua_pushboolean(L, layer.IsKeyPressed(16) && layer.IsKeyPressed(17) && layer.IsKeyPressed(0x44));
    return 1;
}

// The point is a fraction of the window's client area. With a client width of 1280, a view offset
// of 160 and a view width of 960, x = 0.25 becomes pixel 320 and then 160 / 960, about 0.167.
int DeviceToViewport(lua_State* L) {
    const Vector2 point = PlatformPointArgument(L);
    if (PlatformAnswerNilWithoutWindow(L))
        return 1;
    const NativeRect client = GameWindow::Get()->GetClientRect();
    return PlatformPushViewportOf(L, PlatformPixels(static_cast<float>(client.Width()), point.x),
                                  PlatformPixels(static_cast<float>(client.Height()), point.y));
}

// Works like DeviceToViewport, but scales the point by the window size from DisplaySettings
// instead of the client rectangle.
int ScreenToViewport(lua_State* L) {
    const Vector2 point = PlatformPointArgument(L);
    if (PlatformAnswerNilWithoutWindow(L))
        return 1;
    const PlatformViewGeometry g = PlatformGeometry();
    return PlatformPushViewportOf(L, PlatformPixels(g.mWindowWidth, point.x), PlatformPixels(g.mWindowHeight, point.y));
}

// The reverse of ScreenToViewport: scales by the view, adds the offset, then divides by the window
// size. With a view 960 wide at offset 160 in a window 1280 wide, x = 0.5 becomes 480 + 160 = 640
// and then 0.5. Pixels are truncated both ways, so a round trip can differ slightly from the
// starting point.
int ViewportToScreen(lua_State* L) {
    const Vector2 point = PlatformPointArgument(L);
    if (PlatformAnswerNilWithoutWindow(L))
        return 1;
    const PlatformViewGeometry g = PlatformGeometry();
    const int32_t px = PlatformPixels(g.mViewWidth, point.x) + static_cast<int32_t>(g.mOffsetX);
    const int32_t py = PlatformPixels(g.mViewHeight, point.y) + static_cast<int32_t>(g.mOffsetY);
    ScriptManager::PushVector3(L, Vector3(static_cast<float>(px) / g.mWindowWidth,
                                          static_cast<float>(py) / g.mWindowHeight, 0.0f));
    return 1;
}

int GetViewportDimensions(lua_State* L) {
    lua_settop(L, 0);
    // Taken straight from DisplaySettings, without the window test of the conversions, so this
    // does not answer nil.
    const Vector2 view = DisplaySettings::GetGameViewSize();
    ScriptManager::PushVector3(L, Vector3(view.x, view.y, 0.0f));
    return 1;
}

int GetDevicePhysicalSize(lua_State* L) {
    lua_settop(L, 0);
    ScriptDebugFunctions::ReportQuietly();
    ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 0.0f));
    return 1;
}

}  // namespace ScriptPlatformQueryFunctions
