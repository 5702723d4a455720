// The game's cursor and the real pointer of an X server (Xvfb): another X client moves the
// pointer, the X server tells SDL, the game window reports it and cursor 0 follows, in
// back-buffer pixels (a 1920 x 1080 back buffer shown over a 1024 x 576 window); a position set
// by the game moves the X server's pointer into the window and holds while the pointer's reports
// catch up, until the pointer is moved again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "engine/GameEngine.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindowPlatformLayer.h"
#include "app/window/GameWindow_WTL.h"
#include "app/window/PlatformLayer.h"
#include "render/cursors/GameCursor.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/XvfbServer.h"
#include "window/NativeWindow.h"

namespace gamecursorpointertest {

// The few Xlib calls of a second X client, taken from the library at run time (its header's
// macros would reach the other files of a unity batch).
class PointerClient {
public:
    ~PointerClient() {
        if (mpDisplay != nullptr)
            mClose(mpDisplay);
        if (mpLibrary != nullptr)
            dlclose(mpLibrary);
    }
    bool Open(const std::string& display, std::string* pWhy) {
        mpLibrary = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (mpLibrary == nullptr) {
            *pWhy = std::string("no libX11: ") + dlerror();
            return false;
        }
        mOpen = reinterpret_cast<OpenFn>(dlsym(mpLibrary, "XOpenDisplay"));
        mClose = reinterpret_cast<CloseFn>(dlsym(mpLibrary, "XCloseDisplay"));
        mRoot = reinterpret_cast<RootFn>(dlsym(mpLibrary, "XDefaultRootWindow"));
        mWarp = reinterpret_cast<WarpFn>(dlsym(mpLibrary, "XWarpPointer"));
        mQuery = reinterpret_cast<QueryFn>(dlsym(mpLibrary, "XQueryPointer"));
        mSync = reinterpret_cast<SyncFn>(dlsym(mpLibrary, "XSync"));
        if (!mOpen || !mClose || !mRoot || !mWarp || !mQuery || !mSync) {
            *pWhy = "libX11 lacks a function";
            return false;
        }
        mpDisplay = mOpen(display.c_str());
        if (mpDisplay == nullptr) {
            *pWhy = "cannot open display " + display;
            return false;
        }
        return true;
    }
    // Moves the pointer to a point of the screen, as a player's mouse would.
    void MoveTo(int x, int y) {
        mWarp(mpDisplay, 0, mRoot(mpDisplay), 0, 0, 0, 0, x, y);
        mSync(mpDisplay, 0);
    }
    // Where the X server has the pointer, in screen coordinates.
    NativePoint Where() {
        unsigned long root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        mQuery(mpDisplay, mRoot(mpDisplay), &root, &child, &x, &y, &wx, &wy, &mask);
        return NativePoint{x, y};
    }

private:
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using RootFn = unsigned long (*)(void*);
    using WarpFn = int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
    using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*);
    using SyncFn = int (*)(void*, int);
    void* mpLibrary = nullptr;
    void* mpDisplay = nullptr;
    OpenFn mOpen = nullptr;
    CloseFn mClose = nullptr;
    RootFn mRoot = nullptr;
    WarpFn mWarp = nullptr;
    QueryFn mQuery = nullptr;
    SyncFn mSync = nullptr;
};

Vector2 FullHdBackBuffer() { return Vector2(1920.0f, 1080.0f); }

class GameCursorPointer : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(mServer.Start(1280, 720, &why)) << why;
        mEnvironment.Set("DISPLAY", mServer.GetDisplay());
        mEnvironment.Set("SDL_VIDEODRIVER", "x11");
        mEnvironment.Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");  // SDL's X11 input would keep a bus connection
        mEnvironment.Unset("WAYLAND_DISPLAY");
        ASSERT_TRUE(mClient.Open(mServer.GetDisplay(), &why)) << why;
        NativeWindow::Shutdown();
        ASSERT_TRUE(NativeWindow::Startup()) << NativeWindow::GetLastError();
        DisplaySettings::Reset();
        DisplaySettings::SetBackBufferSource(&FullHdBackBuffer);
        PlatformLayer::Install(&mLayer);
        mpWindow = new GameWindow_WTL();  // 1024 x 576 without a "Window Size"
        ASSERT_NE(mpWindow->GetHandle(), nullptr);
        mpWindow->SetPosition(0, 0);
        mpWindow->Show(GameWindow_PC::eShowNormal);
        GameCursor::DestroyAll();
        GameCursor::CreateDefault();
        // The window's top-left corner on the screen, once the X server has placed it.
        ASSERT_TRUE(Frames([&] {
            mOrigin = mpWindow->GetHandle()->ClientToScreen(NativePoint{0, 0});
            return mpWindow->GetHandle()->IsVisible();
        }));
    }
    void TearDown() override {
        delete mpWindow;
        GameCursor::DestroyAll();
        PlatformLayer::Install(nullptr);
        DisplaySettings::SetBackBufferSource(nullptr);
        DisplaySettings::Reset();
        NativeWindow::Shutdown();
    }
    // Runs frames (messages taken, cursors updated) until `done` holds; false after 30 s.
    bool Frames(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            GameEngine::PumpMessages();
            GameCursor::UpdateFromDevices();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    NativePoint Cursor() const { return NativePoint{GameCursor::GetFirst()->GetX(), GameCursor::GetFirst()->GetY()}; }
    static bool Near(const NativePoint& a, const NativePoint& b, int step) {
        return std::abs(a.x - b.x) <= step && std::abs(a.y - b.y) <= step;
    }

    XvfbServer mServer;
    ScopedEnvironment mEnvironment;
    PointerClient mClient;
    GameWindowPlatformLayer mLayer;
    GameWindow_WTL* mpWindow = nullptr;
    NativePoint mOrigin{};
};

TEST_F(GameCursorPointer, TheCursorFollowsTheRealPointerAndASetPositionMovesIt) {
    // The player's pointer at client pixel (256, 144): a quarter of the way into the window,
    // which is a quarter of the back buffer too.
    mClient.MoveTo(mOrigin.x + 256, mOrigin.y + 144);
    EXPECT_TRUE(Frames([&] { return Near(Cursor(), NativePoint{480, 270}, 2); }))
        << "the cursor is at " << Cursor().x << ", " << Cursor().y;

    // The game puts the cursor at (1500, 900): the X server's pointer goes into the window at
    // the client pixel that shows it, and the cursor keeps the exact position meanwhile.
    GameCursor::SetGameViewPosition(0, 1500, 900);
    const NativePoint shown{mOrigin.x + 800, mOrigin.y + 480};
    EXPECT_TRUE(Frames([&] { return Near(mClient.Where(), shown, 1) && Near(Cursor(), NativePoint{1500, 900}, 0); }))
        << "the pointer is at " << mClient.Where().x << ", " << mClient.Where().y;
    for (int frame = 0; frame < 20; ++frame) {
        GameEngine::PumpMessages();
        GameCursor::UpdateFromDevices();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Near(Cursor(), NativePoint{1500, 900}, 0)) << "the cursor moved to " << Cursor().x << ", " << Cursor().y;

    // The player moves the pointer again: the cursor follows it.
    mClient.MoveTo(mOrigin.x + 100, mOrigin.y + 500);
    EXPECT_TRUE(Frames([&] { return Near(Cursor(), NativePoint{187, 937}, 2); }))
        << "the cursor is at " << Cursor().x << ", " << Cursor().y;
}

}  // namespace gamecursorpointertest
