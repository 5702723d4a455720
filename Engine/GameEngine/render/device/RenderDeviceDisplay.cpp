// RenderDevice's display side: window and full-screen sizes, the letterboxed game view, the
// viewport, clears and display modes. The device and swap chain are in RenderDevice.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/window/DisplaySettings.h"
#include "app/prefs/GamePreferences.h"
#include "app/window/GameWindow_PC.h"
#include "core/math/shapes/Rect.h"
#include "core/text/Symbol.h"
#include "gpu/GpuDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "resource/handles/HandleObjectCache.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetSet.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Camera.h"

namespace {

// The built-in full-screen back buffer while the preferences hold no size (on a display, the
// display settings hold its desktop size instead; the windowed size is the display settings').
const Vector2 kDefaultFullscreenSize{1920.0f, 1080.0f};

// What the renderer keeps of the display; windowed mode and the window and full-screen sizes
// are the shell's display settings.
struct DisplayState {
    uint32_t mRequested[2] = {1920, 1080};
    int32_t mWindowPixels[2] = {1920, 1080};
    int32_t mGameView[2] = {1920, 1080};
    bool mbLetterbox = false;
    float mForcedRatio = 1.7777778f;
    float mAppliedRatio = 1.7777778f;
    bool mbGameViewViewportMode = true;
    Viewport mViewport;
    Color mBackground{0.0f, 0.0f, 0.0f, 0.0f};
    void* mpWindow = nullptr;
    RenderDevice::RestartHandler mpRestart = nullptr;
    bool mbInitialized = false;
    bool mbAntiAliasing = false;
    int32_t mAntiAliasingType = 0;
    int32_t mBrushQuality = 0;
    int32_t mTextureQuality = 0;
    PropertySet* mpCallbackPreferences = nullptr;  // the preferences our key callbacks are on
};

DisplayState& Display() {
    static DisplayState sDisplay;
    return sDisplay;
}

// Re-entrancy guards of the setters: plain flags, as the setters run on the main thread.
bool sbInSetWindowed = false;
bool sbInSetWindowSize = false;
bool sbInSetFullscreenSize = false;

bool Differs(const Vector2& a, const Vector2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy >= 1e-6f;
}

Vector2 WindowSizeOrDefault() {
    const Vector2 size = DisplaySettings::GetWindowSize();
    return size.x >= 1.0f && size.y >= 1.0f ? size : DisplaySettings::GetDefaultWindowSize();
}

Vector2 FullscreenSizeOrDefault() {
    const Vector2 size = DisplaySettings::GetFullscreenSize();
    return size.x >= 1.0f && size.y >= 1.0f ? size : kDefaultFullscreenSize;
}

void ProvideGameView(Vector2* pOffset, Vector2* pSize) {
    int32_t x, y, w, h;
    RenderDevice::GetGameViewOffset(&x, &y);
    RenderDevice::GetGameViewSize(&w, &h);
    *pOffset = Vector2(float(x), float(y));
    *pSize = Vector2(float(w), float(h));
}

Vector2 ProvideBackBufferSize() {
    int32_t w, h;
    RenderDevice::GetWindowSize(&w, &h);
    return Vector2(float(w), float(h));
}

// Preference handlers: a value of another type counts as absent.
template <class T>
const T* ValueOf(const void* value, MetaClassDescription* type) {
    return type == GetTypeDescription<T>() ? static_cast<const T*>(value) : nullptr;
}

void OnAntiAliasing(const void* value, MetaClassDescription* type) {
    if (const bool* on = ValueOf<bool>(value, type))
        Display().mbAntiAliasing = *on;
}
void OnAntiAliasingType(const void* value, MetaClassDescription* type) {
    if (const int32_t* kind = ValueOf<int32_t>(value, type))
        Display().mAntiAliasingType = *kind;
}
void OnBrushQuality(const void* value, MetaClassDescription* type) {
    if (const int32_t* quality = ValueOf<int32_t>(value, type))
        Display().mBrushQuality = *quality;
}
void OnBackgroundColor(const void* value, MetaClassDescription* type) {
    if (const Color* color = ValueOf<Color>(value, type))
        RenderDevice::SetBackgroundColor(*color);
}
void OnTextureQuality(const void* value, MetaClassDescription* type) {
    if (const int32_t* quality = ValueOf<int32_t>(value, type))
        RenderDevice::SetTextureQuality(*quality);
}
// The device is made before the user's preferences are read: a stored full-screen size reaches
// the back buffer through this callback when they are (applied before the next frame is built).
void OnFullscreenSize(const void* value, MetaClassDescription* type) {
    if (const Vector2* size = ValueOf<Vector2>(value, type); size != nullptr && size->x >= 1.0f && size->y >= 1.0f)
        RenderDevice::SetFullscreenSize(*size);
}

// Puts the renderer's key callbacks on the preferences (once per set) and fires every
// preference callback so that the copies take the stored values.
void RegisterPreferenceCallbacks(PropertySet* prefs) {
    DisplayState& d = Display();
    if (d.mpCallbackPreferences != prefs) {
        GameEngine::AddPreferenceCallback(*prefs, Symbol("FX anti-aliasing"), &OnAntiAliasing);
        GameEngine::AddPreferenceCallback(*prefs, Symbol("FX anti-aliasing Type"), &OnAntiAliasingType);
        GameEngine::AddPreferenceCallback(*prefs, Symbol("FX Brush Quality"), &OnBrushQuality);
        GameEngine::AddPreferenceCallback(*prefs, Symbol("Background Color"), &OnBackgroundColor);
        GameEngine::AddPreferenceCallback(*prefs, Symbol("Texture Quality"), &OnTextureQuality);
        GameEngine::AddPreferenceCallback(*prefs, Symbol("Fullscreen Size"), &OnFullscreenSize);
        d.mpCallbackPreferences = prefs;
    }
    GameEngine::FireAllPreferenceCallbacks(*prefs);
}

// The clears of the bound targets with the background colour, depth 1 and stencil 0.
RenderTargetClear BackgroundClear(bool color, bool depthStencil) {
    RenderTargetClear clear;
    Color c;
    RenderDevice::GetBackgroundColor(&c);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    std::copy(rgba, rgba + 4, clear.mColor);
    clear.mbClearColor = color;
    clear.mbClearDepth = clear.mbClearStencil = depthStencil;
    return clear;
}

}  // namespace

bool RenderDevice::Initialize(void* nativeWindow) {
    DisplayState& d = Display();
    SetPendingChange(false);
    ResetTargets();
    DisplaySettings::ReadPreferences();
    DisplaySettings::SetGameViewSource(&ProvideGameView);
    DisplaySettings::SetBackBufferSource(&ProvideBackBufferSize);
    const Vector2 size = DisplaySettings::IsWindowed() ? WindowSizeOrDefault() : FullscreenSizeOrDefault();
    const uint32_t width = uint32_t(std::max(1.0f, size.x));
    const uint32_t height = uint32_t(std::max(1.0f, size.y));
    if (GetDevice() != nullptr && GetSwapChain() != nullptr) {
        ResizeBackBuffer(width, height);
        return true;
    }
    d.mpWindow = nativeWindow;
    d.mbInitialized = CreateDevice() && CreateSwapChain(nativeWindow, width, height);
    if (d.mbInitialized) {
        UpdateGameView(width, height);
        d.mViewport = Viewport{};
    }
    if (PropertySet* prefs = GameWindow_PC::GetPreferences())
        RegisterPreferenceCallbacks(prefs);
    UpdateGameView(width, height);
    return d.mbInitialized;
}

void RenderDevice::SetRestartHandler(RestartHandler handler) { Display().mpRestart = handler; }

int32_t RenderDevice::ApplyPendingChanges() {
    if (!IsPendingChange())
        return 0;
    if (!RenderThread::Flush())
        return -1;  // the render thread holds the device and does not answer
    GpuDevice* device = GetDevice();
    const bool lost = device != nullptr && device->GetStatus() != GpuResult::eOk;
    DisplayState& d = Display();
    const bool ok = lost && d.mpRestart != nullptr ? d.mpRestart(d.mpWindow) : Initialize(d.mpWindow);
    RenderThread::ReleaseDevice();
    return ok ? 1 : -1;
}

void RenderDevice::UpdateGameView(uint32_t width, uint32_t height) {
    DisplayState& d = Display();
    const int32_t before[2] = {d.mGameView[0], d.mGameView[1]};
    // A minimised window reports 0: keep the view at least one pixel, never divide by 0.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    d.mAppliedRatio = d.mForcedRatio;
    d.mWindowPixels[0] = int32_t(width);
    d.mWindowPixels[1] = int32_t(height);
    d.mGameView[0] = int32_t(width);
    d.mGameView[1] = int32_t(height);
    const float ratio = d.mForcedRatio;
    const float windowRatio = float(width) / float(height);
    if (d.mbLetterbox && ratio > 0.0f && std::fabs(windowRatio - ratio) >= 0.01f) {
        if (windowRatio > ratio)
            d.mGameView[0] = std::max(1, int32_t(float(height) * ratio));
        else
            d.mGameView[1] = std::max(1, int32_t(float(width) / ratio));
    }
    // Cameras without an aspect ratio of their own take the game view's: their cached
    // projections and frustums are stale once its size changes.
    if (d.mGameView[0] != before[0] || d.mGameView[1] != before[1])
        Camera::InvalidateAllProjections();
}

void RenderDevice::GetGameViewSize(int32_t* pWidth, int32_t* pHeight) {
    *pWidth = Display().mGameView[0];
    *pHeight = Display().mGameView[1];
}

void RenderDevice::GetGameViewOffset(int32_t* pX, int32_t* pY) {
    const DisplayState& d = Display();
    *pX = (d.mWindowPixels[0] - d.mGameView[0]) / 2;
    *pY = (d.mWindowPixels[1] - d.mGameView[1]) / 2;
}

void RenderDevice::GetWindowSize(int32_t* pWidth, int32_t* pHeight) {
    *pWidth = Display().mWindowPixels[0];
    *pHeight = Display().mWindowPixels[1];
}

void RenderDevice::GetGameViewRect(float pOut[4]) {
    const DisplayState& d = Display();
    int32_t x, y;
    GetGameViewOffset(&x, &y);
    const float w = float(d.mWindowPixels[0]), h = float(d.mWindowPixels[1]);
    pOut[0] = float(d.mGameView[0]) / w;
    pOut[1] = float(d.mGameView[1]) / h;
    pOut[2] = float(x) / w;
    pOut[3] = float(y) / h;
}

float RenderDevice::GetAspectRatio() {
    return float(Display().mGameView[0]) / float(Display().mGameView[1]);
}

void RenderDevice::SetWindowed(bool savePreference) {
    if (sbInSetWindowed)
        return;
    sbInSetWindowed = true;
    {
        // The shell flips the mode and restyles the game window (a borderless window over the
        // desktop, or the normal window at the window size) under the display lock.
        CriticalSectionGuard guard(GetDisplayLock());
        DisplaySettings::ToggleWindowed(savePreference);
    }
    SetPendingChange(true);
    sbInSetWindowed = false;
}

bool RenderDevice::IsWindowed() {
    return DisplaySettings::IsWindowed();
}

void RenderDevice::SetWindowSize(const Vector2& size) {
    if (sbInSetWindowSize)
        return;
    sbInSetWindowSize = true;
    if (Differs(size, WindowSizeOrDefault())) {
        DisplaySettings::SetWindowSize(size);  // writes "Window Size"
        SetPendingChange(true);
    }
    sbInSetWindowSize = false;
}

void RenderDevice::SetFullscreenSize(const Vector2& size) {
    if (sbInSetFullscreenSize)
        return;
    sbInSetFullscreenSize = true;
    if (Differs(size, FullscreenSizeOrDefault())) {
        DisplaySettings::SetFullscreenSize(size);  // writes "Fullscreen Size"
        SetPendingChange(true);
    }
    sbInSetFullscreenSize = false;
}

Vector2 RenderDevice::GetWindowSizeSetting() {
    return WindowSizeOrDefault();
}

Vector2 RenderDevice::GetFullscreenSize() {
    return FullscreenSizeOrDefault();
}

void RenderDevice::SetResolution(uint32_t width, uint32_t height) {
    DisplayState& d = Display();
    if (width == d.mRequested[0] && height == d.mRequested[1])
        return;
    d.mRequested[0] = width;
    d.mRequested[1] = height;
    ResizeBackBuffer(width, height);
    const Vector2 size{float(width), float(height)};
    if (DisplaySettings::IsWindowed())
        DisplaySettings::SetWindowSize(size);
    else
        DisplaySettings::SetFullscreenSize(size);
    if (PropertySet* prefs = GameWindow_PC::GetPreferences())
        prefs->SetKeyValue(Symbol("Game Window Position"), Rect(0, 0, int32_t(width), int32_t(height)));
}

void RenderDevice::SavePreferences() {
    PropertySet* prefs = GameWindow_PC::GetPreferences();
    if (prefs == nullptr)
        return;
    prefs->SetKeyValue(Symbol("Windowed"), DisplaySettings::IsWindowed());
    prefs->SetKeyValue(Symbol("Window Size"), WindowSizeOrDefault());
    prefs->SetKeyValue(Symbol("Fullscreen Size"), FullscreenSizeOrDefault());
}

namespace {

// A locked texture, or one the current frame uses, stays; the handle record's own checks keep
// locked handles and textures the render thread draws now.
bool KeepTextureLoaded(void* object) {
    const auto* texture = static_cast<const K3Texture*>(object);
    const uint32_t used = texture->GetLastUsed();
    return texture->IsSurfaceLocked() || (used != 0 && used >= RenderThread::GetCurrentFrameNumber());
}

}  // namespace

void RenderDevice::SetTextureQuality(int32_t quality) {
    if (Display().mTextureQuality == quality)
        return;
    Display().mTextureQuality = quality;
    // Textures stream without their largest `quality` mips from now on; each unloaded texture
    // is read again, at the new quality, when it is next used.
    K3Texture::SetMipSkip(quality);
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->UnloadAllOfType(GetTypeDescription<K3Texture>(), &KeepTextureLoaded);
}

bool RenderDevice::IsAntiAliasingEnabled() {
    return Display().mbAntiAliasing;
}

int32_t RenderDevice::GetAntiAliasingType() {
    return Display().mAntiAliasingType;
}

int32_t RenderDevice::GetBrushQuality() {
    return Display().mBrushQuality;
}

int32_t RenderDevice::GetTextureQuality() {
    return Display().mTextureQuality;
}

void RenderDevice::SetLetterboxEnabled(bool enabled) {
    if (Display().mbLetterbox != enabled)
        SetPendingChange(true);
    Display().mbLetterbox = enabled;
}

void RenderDevice::SetForcedAspectRatio(float ratio) {
    Display().mForcedRatio = ratio;
    if (ratio != Display().mAppliedRatio)
        SetPendingChange(true);
}

void RenderDevice::SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth) {
    Viewport& v = Display().mViewport;
    v.mOriginX = x;
    v.mOriginY = y;
    v.mWidth = width;
    v.mHeight = height;
    v.mMinDepth = minDepth;
    v.mMaxDepth = maxDepth;
    if (GpuContext* context = GetContext())
        context->SetViewport(GpuViewport{x, y, width, height, minDepth, maxDepth});
}

void RenderDevice::SetGameViewport() {
    int32_t x = 0, y = 0, w, h;
    if (Display().mbGameViewViewportMode)
        GetGameViewOffset(&x, &y);
    GetGameViewSize(&w, &h);
    SetViewport(float(x), float(y), float(w), float(h), 0.0f, 1.0f);
}

void RenderDevice::SetFullViewport() {
    int32_t w, h;
    if (Display().mbGameViewViewportMode) {
        GetWindowSize(&w, &h);
    } else {
        GetRenderTargetSize(&w, &h);
        // Nothing bound (or an empty set): the back buffer is what draws land in.
        if (w <= 0 || h <= 0) {
            w = int32_t(GetBackBufferWidth());
            h = int32_t(GetBackBufferHeight());
        }
    }
    SetViewport(0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f);
}

void RenderDevice::GetViewport(Viewport* pOut) {
    *pOut = Display().mViewport;
}

void RenderDevice::SetGameViewViewportMode(bool on) {
    Display().mbGameViewViewportMode = on;
}

void RenderDevice::SetBackgroundColor(const Color& color) {
    Display().mBackground = Color(color.r, color.g, color.b, 0.0f);
}

void RenderDevice::GetBackgroundColor(Color* pOut) {
    *pOut = Display().mBackground;
    pOut->GammaToLinear();
    pOut->a = 0.0f;
}

void RenderDevice::ClearAll() {
    Clear(BackgroundClear(true, true));
}

void RenderDevice::ClearColor() {
    Clear(BackgroundClear(true, false));
}

void RenderDevice::ClearDepthStencil() {
    Clear(BackgroundClear(false, true));
}

void RenderDevice::GetDisplayResolutions(DCArray<Vector2>* pOut) {
    CriticalSectionGuard guard(GetDisplayLock());
    std::vector<GpuDisplayMode> modes;
    GpuSwapChain* swapChain = GetSwapChain();
    if (swapChain == nullptr || !swapChain->GetDisplayModes(GpuFormat::eBGRA8_UNorm, &modes))
        return;
    for (const GpuDisplayMode& mode : modes) {
        const Vector2 size(float(mode.mWidth), float(mode.mHeight));
        bool seen = false;
        for (int i = 0; i < pOut->GetSize() && !seen; ++i)
            seen = !Differs((*pOut)[i], size);
        if (!seen) {
            if (pOut->GetSize() == pOut->GetCapacity() && !pOut->Resize(10))
                return;
            pOut->AddElement(size);
        }
    }
}

void RenderDevice::FindNearestDisplayMode(int32_t* pWidth, int32_t* pHeight) {
    DCArray<Vector2> modes;
    GetDisplayResolutions(&modes);
    int32_t bestWidth = 999999, bestHeight = 999999;
    int32_t width = *pWidth, height = *pHeight;
    for (int i = 0; i < modes.GetSize(); ++i) {
        const int32_t w = int32_t(modes[i].x), h = int32_t(modes[i].y);
        const int32_t dw = std::abs(w - *pWidth), dh = std::abs(h - *pHeight);
        if (dw < bestWidth || (dw == bestWidth && dh <= bestHeight)) {
            bestWidth = dw;
            bestHeight = dh;
            width = w;
            height = h;
        }
    }
    *pWidth = width;
    *pHeight = height;
}
