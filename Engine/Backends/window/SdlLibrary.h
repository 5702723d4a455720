#pragma once
// SDL2, loaded when the window layer first starts on it rather than when the program starts:
// with the libraries it links (X11, Wayland, the sound servers and codecs, ...) it is over
// forty shared libraries that the dynamic loader would otherwise map and relocate at every
// start, even when no display exists and the layer never calls SDL.
//
// A program that links SDL2 itself (the tests that push events through SDL's queue) gets
// the same library it already has, so its calls and the layer's meet in one SDL.
// Vulkan's own types first, so that SDL's Vulkan header uses them rather than its stand-ins.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>
#include <SDL.h>
#include <SDL_vulkan.h>

#include <string>

// The functions the window layer, the game-controller layer and the Vulkan window host call.
#define PLAYHOST_SDL_FUNCTIONS(X)           \
    X(SDL_GetError)                         \
    X(SDL_SetHint)                          \
    X(SDL_InitSubSystem)                    \
    X(SDL_QuitSubSystem)                    \
    X(SDL_WasInit)                          \
    X(SDL_CreateWindow)                     \
    X(SDL_DestroyWindow)                    \
    X(SDL_GetWindowID)                      \
    X(SDL_ShowWindow)                       \
    X(SDL_RaiseWindow)                      \
    X(SDL_HideWindow)                       \
    X(SDL_GetWindowFlags)                   \
    X(SDL_SetWindowTitle)                   \
    X(SDL_GetWindowSize)                    \
    X(SDL_SetWindowSize)                    \
    X(SDL_GetWindowPosition)                \
    X(SDL_SetWindowPosition)                \
    X(SDL_GetWindowBordersSize)             \
    X(SDL_SetWindowFullscreen)              \
    X(SDL_GetDesktopDisplayMode)            \
    X(SDL_SetWindowMouseRect)               \
    X(SDL_WarpMouseInWindow)                \
    X(SDL_GetMouseState)                    \
    X(SDL_CaptureMouse)                     \
    X(SDL_ShowCursor)                       \
    X(SDL_ShowSimpleMessageBox)             \
    X(SDL_PollEvent)                        \
    X(SDL_WaitEventTimeout)                 \
    X(SDL_NumJoysticks)                     \
    X(SDL_JoystickNameForIndex)             \
    X(SDL_IsGameController)                 \
    X(SDL_GameControllerTypeForIndex)       \
    X(SDL_GameControllerOpen)               \
    X(SDL_GameControllerClose)              \
    X(SDL_GameControllerUpdate)             \
    X(SDL_GameControllerGetAttached)        \
    X(SDL_GameControllerGetAxis)            \
    X(SDL_GameControllerGetButton)          \
    X(SDL_RWFromConstMem)                   \
    X(SDL_GameControllerAddMappingsFromRW)  \
    X(SDL_GetCurrentVideoDriver)            \
    X(SDL_GetWindowDisplayIndex)            \
    X(SDL_GetNumDisplayModes)               \
    X(SDL_GetDisplayMode)                   \
    X(SDL_Vulkan_LoadLibrary)               \
    X(SDL_Vulkan_UnloadLibrary)             \
    X(SDL_Vulkan_GetInstanceExtensions)     \
    X(SDL_Vulkan_CreateSurface)             \
    X(SDL_Vulkan_GetDrawableSize)

// One member per function, named after it. Main thread only, like the window layer.
struct SdlLibrary {
#define PLAYHOST_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    PLAYHOST_SDL_FUNCTIONS(PLAYHOST_SDL_MEMBER)
#undef PLAYHOST_SDL_MEMBER

    // SDL2's library name (its soname, the same for every SDL2 release).
    static constexpr const char* kFileName = "libSDL2-2.0.so.0";

    // The library, loaded on the first call and kept; null, then and on every later call,
    // when it or one of the functions is missing (GetLoadError says which).
    static const SdlLibrary* Get();
    // The library when an earlier Get loaded it; null otherwise (never loads).
    static const SdlLibrary* GetIfLoaded();
    // Why Get answered null ("" before that).
    static const char* GetLoadError();

    // Loads `fileName` and fills `pOut`. False when the library cannot be loaded or lacks a
    // function, with `pOutError` naming the library and what failed; nothing stays loaded then.
    static bool Load(const char* fileName, SdlLibrary& pOut, std::string& pOutError);
};
