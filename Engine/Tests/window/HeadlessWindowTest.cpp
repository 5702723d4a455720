// The window layer without a display: what a game observes of its window, cursor, messages,
// message boxes and controllers, which must match SDL's dummy video driver, and that SDL is
// never loaded for it. This runner does not link SDL.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/host/ScopedEnvironment.h"
#include "window/NativeGameController.h"
#include "window/NativeWindow.h"
#include "window/SdlLibrary.h"

// Checks the window layer by comparing its answers with fixed expectations, chiefly through a
// table of actions on a window and the state each must leave. The table runs twice: in this
// process on the headless system, and in a child process on SDL's dummy driver, so one set of
// expectations holds both to the same behaviour. Its runner gathers differences as text instead of
// asserting, which lets the child report them through its exit code. The layer's state is global,
// so cases shut it down and start it again to get a known cursor, message queue and window
// numbering.
bool operator==(const WindowMessageRecord& a, const WindowMessageRecord& b) {
    return a.mMessage == b.mMessage && a.mWParam == b.mWParam && a.mLParam == b.mLParam;
}

// Stands outside the unnamed namespace, like the other operators here, because gtest and
// std::vector look operators up in the namespace of the operand types. The last field is unpacked
// as a point for every message, so a size message reads as width x height.
std::ostream& operator<<(std::ostream& out, const WindowMessageRecord& m) {
    return out << "{" << m.mMessage << ", " << m.mWParam << ", " << WindowMessage::PointX(m.mLParam) << "x"
               << WindowMessage::PointY(m.mLParam) << "}";
}

std::ostream& operator<<(std::ostream& out, const NativeRect& r) {
    return out << "{" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << "}";
}

std::ostream& operator<<(std::ostream& out, const NativePoint& p) { return out << "{" << p.x << ", " << p.y << "}"; }

namespace {

// The game window's creation rectangle: client area 1024x576 at (30, 30).
constexpr NativeRect kCreation{30, 30, 1054, 606};

WindowMessageRecord Size(int32_t width, int32_t height) {
    return {WindowMessage::eSize, 0, WindowMessage::PackPoint(width, height)};
}

// What one warp must leave in the queue: the set-cursor message first, then the move. The
// coordinates are the ones after clamping, not the ones asked for.
std::vector<WindowMessageRecord> Warped(int32_t x, int32_t y) {
    return {{WindowMessage::eSetCursor, 0, 0}, {WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(x, y)}};
}

std::vector<WindowMessageRecord> Poll() {
    std::vector<WindowMessageRecord> messages;
    NativeWindow::PollMessages(messages);
    return messages;
}

bool IsSdlLoaded() {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking never
    // loads it.
    void* sdl = dlopen(SdlLibrary::kFileName, RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this the probe itself
    // would keep the library loaded.
    if (sdl != nullptr)
        dlclose(sdl);
    return sdl != nullptr;
}

// No display and no SDL video driver: the layer starts headless.
class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
            mEnvironment.Unset(name);
        // Comes after the variables are unset, since the environment at this moment decides which
        // window system starts. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(NativeWindow::Startup());
    }
    void TearDown() override { NativeWindow::Shutdown(); }

    // A member rather than a local of SetUp, so that the environment stays changed for later
    // starts within a test body.
    ScopedEnvironment mEnvironment;
};

// One row: what is done to a window just created at kCreation, and everything that must be
// observed of it afterwards.
struct WindowCase {
    const char* mpName;
    std::function<void(NativeWindow&)> mAct;
    // In screen coordinates, with right and bottom exclusive: 800x600 at (30, 30) is {30, 30, 830,
    // 630}.
    NativeRect mWindowRect;  // client area and window alike: the window has no borders
    bool mbVisible;
    // Independent of visibility: a hidden window can be full screen, and then keeps its client
    // size until it is shown.
    bool mbFullscreen;
    // The whole queue in order; an empty list means that no message may arrive.
    std::vector<WindowMessageRecord> mMessages;
    // Relative to the client area: a warp to (10, 20) in the window at (30, 30) reads back as {10,
    // 20}.
    NativePoint mCursor;
};

// The requests a game makes of its window and what SDL's dummy video driver answers to them.
const std::vector<WindowCase>& WindowCases() {
    // Sizes and warps queue differently: two resizes leave one message with the latest size, while
    // two warps leave all four of theirs, even to the same point. Confinement is exclusive at
    // right and bottom: within {50, 60, 60, 70} a warp to (300, 1) lands on (59, 60). Leaving full
    // screen restores the position but keeps the desktop's 1024x768, so a window at (7, 8) ends at
    // 7 + 1024 = 1031 and 8 + 768 = 776.
    static const std::vector<WindowCase> sCases = {
        {"created hidden", [](NativeWindow&) {}, {30, 30, 1054, 606}, false, false, {}, {}},
        {"shown", [](NativeWindow& w) { w.Show(); }, {30, 30, 1054, 606}, true, false, {}, {}},
        {"shown and hidden", [](NativeWindow& w) { w.Show(); w.Hide(); }, {30, 30, 1054, 606}, false, false, {}, {}},
        {"resized", [](NativeWindow& w) { w.SetClientSize(800, 600); }, {30, 30, 830, 630}, false, false,
         {Size(800, 600)}, {}},
        {"resized to its size", [](NativeWindow& w) { w.SetClientSize(1024, 576); }, {30, 30, 1054, 606}, false,
         false, {}, {}},
        {"resized twice: the latest size only",
         [](NativeWindow& w) { w.SetClientSize(800, 600); w.SetClientSize(640, 480); }, {30, 30, 670, 510}, false,
         false, {Size(640, 480)}, {}},
        {"resized to nothing", [](NativeWindow& w) { w.SetClientSize(0, 480); }, {30, 30, 1054, 606}, false, false,
         {}, {}},
        {"moved", [](NativeWindow& w) { w.SetPosition(7, -8); }, {7, -8, 1031, 568}, false, false, {}, {}},
        {"full screen", [](NativeWindow& w) { w.Show(); w.SetFullscreenDesktop(true); }, {0, 0, 1024, 768}, true,
         true, {Size(1024, 768)}, {}},
        {"full screen twice", [](NativeWindow& w) { w.Show(); w.SetFullscreenDesktop(true); w.SetFullscreenDesktop(true); },
         {0, 0, 1024, 768}, true, true, {Size(1024, 768)}, {}},
        {"full screen while hidden keeps its size", [](NativeWindow& w) { w.SetFullscreenDesktop(true); },
         {0, 0, 1024, 576}, false, true, {Size(1024, 576)}, {}},
        {"full screen, then shown", [](NativeWindow& w) { w.SetFullscreenDesktop(true); w.Show(); },
         {0, 0, 1024, 768}, true, true, {Size(1024, 768)}, {}},
        {"full screen, hidden", [](NativeWindow& w) { w.Show(); w.SetFullscreenDesktop(true); w.Hide(); },
         {0, 0, 1024, 768}, false, true, {Size(1024, 768)}, {}},
        {"full screen ignores size and position",
         [](NativeWindow& w) { w.Show(); w.SetFullscreenDesktop(true); w.SetClientSize(640, 480); w.SetPosition(5, 6); },
         {0, 0, 1024, 768}, true, true, {Size(1024, 768)}, {}},
        {"back from full screen: its place, the desktop's size",
         [](NativeWindow& w) { w.SetPosition(7, 8); w.Show(); w.SetFullscreenDesktop(true); w.SetFullscreenDesktop(false); },
         {7, 8, 1031, 776}, true, false, {Size(1024, 768)}, {}},
        {"cursor warp", [](NativeWindow& w) { w.WarpCursor(10, 20); }, {30, 30, 1054, 606}, false, false,
         Warped(10, 20), {10, 20}},
        {"cursor warp to the same point, twice", [](NativeWindow& w) { w.WarpCursor(0, 0); w.WarpCursor(0, 0); },
         {30, 30, 1054, 606}, false, false, {Warped(0, 0)[0], Warped(0, 0)[1], Warped(0, 0)[0], Warped(0, 0)[1]},
         {0, 0}},
        {"cursor warp outside: the nearest client pixel", [](NativeWindow& w) { w.WarpCursor(2000, -3); },
         {30, 30, 1054, 606}, false, false, Warped(1023, 0), {1023, 0}},
        {"cursor warp confined", [](NativeWindow& w) { w.ConfineCursor({50, 60, 60, 70}); w.WarpCursor(300, 1); },
         {30, 30, 1054, 606}, false, false, Warped(59, 60), {59, 60}},
        {"confinement outside the client area: the client area",
         [](NativeWindow& w) { w.ConfineCursor({2000, 2000, 2100, 2100}); w.WarpCursor(5000, 5); },
         {30, 30, 1054, 606}, false, false, Warped(1023, 5), {1023, 5}},
        {"confinement released",
         [](NativeWindow& w) { w.ConfineCursor({50, 60, 60, 70}); w.ReleaseCursorConfinement(); w.WarpCursor(300, 300); },
         {30, 30, 1054, 606}, false, false, Warped(300, 300), {300, 300}},
    };
    return sCases;
}

// T is deduced from both values, so the expected one must have exactly the type of the answer;
// hence the spelled-out NativeRect and NativePoint at the calls.
template <typename T>
void Compare(std::vector<std::string>& pOut, const char* what, const T& actual, const T& expected) {
    if (actual == expected)
        return;
    std::ostringstream text;
    text << what << ": " << ::testing::PrintToString(actual) << ", expected " << ::testing::PrintToString(expected);
    pOut.push_back(text.str());
}

// Runs each case on a fresh start of the layer; one line per answer that differs.
std::vector<std::string> RunWindowCases() {
    std::vector<std::string> mismatches;
    for (const WindowCase& c : WindowCases()) {
        std::vector<std::string> found;
        NativeWindow::Shutdown();  // a fresh start: the cursor back at the origin
        // Declared inside the loop so that it is destroyed before the next pass shuts the layer
        // down.
        NativeWindow window;
        if (!NativeWindow::Startup() || !window.Create("Game Window", kCreation)) {
            mismatches.push_back(std::string(c.mpName) + ": no window");
            continue;
        }
        c.mAct(window);
        const NativeRect& r = c.mWindowRect;
        Compare(found, "window rectangle", window.GetWindowRect(), r);
        Compare(found, "client rectangle", window.GetClientRect(), NativeRect{0, 0, r.Width(), r.Height()});
        // Offsets by the window's corner without clamping: with the corner at (7, -8), client (1,
        // 2) is screen (8, -6), and screen (1, 2) is client (-6, 10).
        Compare(found, "client to screen", window.ClientToScreen({1, 2}), NativePoint{r.mLeft + 1, r.mTop + 2});
        Compare(found, "screen to client", window.ScreenToClient({1, 2}), NativePoint{1 - r.mLeft, 2 - r.mTop});
        Compare(found, "visible", window.IsVisible(), c.mbVisible);
        Compare(found, "full screen", window.IsFullscreenDesktop(), c.mbFullscreen);
        Compare(found, "focus", window.HasFocus(), false);  // nothing ever gives it the keyboard
        // Compares order and count too, so a surplus message fails the case just as a missing one
        // does.
        Compare(found, "messages", Poll(), c.mMessages);
        Compare(found, "cursor", window.GetCursorPos(), c.mCursor);
        for (const std::string& line : found)
            mismatches.push_back(std::string(c.mpName) + ": " + line);
    }
    return mismatches;
}

// The same cases on SDL's dummy driver, in a child process (this runner never loads SDL
// itself): exits 0 when every answer agrees, else prints the differences and exits 1.
[[noreturn]] void RunWindowCasesOnSdlDummy() {
    // Must precede the cases: the child inherits the fixture's headless start, and the first
    // case's shutdown and new start then pick up this driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::vector<std::string> mismatches = RunWindowCases();
    for (const std::string& line : mismatches)
        std::fprintf(stderr, "%s\n", line.c_str());
    NativeWindow::Shutdown();
    // Ends the child without running the exit handlers and static destructors inherited from the
    // test runner, so the layer is shut down explicitly before it.
    std::_Exit(mismatches.empty() ? 0 : 1);
}

TEST_F(HeadlessWindowTest, AnswersAsSdlsDummyDriver) {
    for (const std::string& mismatch : RunWindowCases())
        ADD_FAILURE() << mismatch;
    EXPECT_FALSE(IsSdlLoaded());
}

TEST_F(HeadlessWindowTest, SdlsDummyDriverAnswersTheSame) {
    // EXPECT_EXIT runs the statement in a child process, so SDL gets loaded there and not here.
    // Ending by a signal fails as well as a nonzero code.
    EXPECT_EXIT(RunWindowCasesOnSdlDummy(), ::testing::ExitedWithCode(0), "");
}

TEST_F(HeadlessWindowTest, WindowsDesktopAndCursor) {
    EXPECT_EQ(NativeWindow::GetDesktopSize(), (NativePoint{1024, 768}));
    EXPECT_STREQ(NativeWindow::GetLastError(), "");
    NativeWindow first, second;
    ASSERT_TRUE(first.Create("Game Window", kCreation));
    ASSERT_TRUE(second.Create("Other", {0, 0, 0, 0}));
    // Numbers follow the order of creation; 0 is kept for a window that does not exist, as the
    // check after Destroy shows.
    EXPECT_EQ(first.GetId(), 1u);
    EXPECT_EQ(second.GetId(), 2u);
    EXPECT_EQ(second.GetClientRect(), (NativeRect{0, 0, 1, 1}));  // at least one pixel, as SDL makes it
    first.SetTitle("Kelvane Games");
    first.SetCapture(true);  // not supported: nothing changes
    EXPECT_TRUE(NativeWindow::IsCursorShown());
    NativeWindow::ShowCursor(false);
    EXPECT_FALSE(NativeWindow::IsCursorShown());
    // Moves the cursor off the origin and leaves messages pending, so that the checks after the
    // restart have something to find if state survives.
    first.WarpCursor(5, 6);
    first.Destroy();
    second.Destroy();
    EXPECT_FALSE(first.IsCreated());
    EXPECT_EQ(first.GetId(), 0u);

    // A new start begins afresh: window numbers from 1, the cursor shown at the origin.
    NativeWindow::Shutdown();
    // The static queries still answer while the layer is down, with a hidden cursor and a zero
    // desktop size.
    EXPECT_FALSE(NativeWindow::IsCursorShown());
    EXPECT_EQ(NativeWindow::GetDesktopSize(), (NativePoint{}));
    ASSERT_TRUE(NativeWindow::Startup());
    EXPECT_TRUE(NativeWindow::IsCursorShown());
    // The same object can be created again after Destroy, even across a restart of the layer.
    ASSERT_TRUE(first.Create("Game Window", kCreation));
    EXPECT_EQ(first.GetId(), 1u);
    EXPECT_EQ(first.GetCursorPos(), (NativePoint{}));
    EXPECT_TRUE(Poll().empty());  // the warp's messages went with the old start
}

TEST_F(HeadlessWindowTest, NothingArrivesAndWaitsSleep) {
    NativeWindow window;
    ASSERT_TRUE(window.Create("Game Window", kCreation));
    window.Show();
    EXPECT_TRUE(Poll().empty());
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    NativeWindow::WaitForEvents(20);
    // Only a lower bound, as a sleep may overrun on a busy machine.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    // A wait for ever ends: nothing could end it.
    start = Clock::now();
    NativeWindow::WaitForEvents(0xFFFFFFFFu);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    // A pending message ends a wait at once.
    window.WarpCursor(1, 1);
    start = Clock::now();
    NativeWindow::WaitForEvents(0xFFFFFFFFu);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // at once; the margin is for a loaded machine
    // The wait leaves the messages in the queue for the next poll.
    EXPECT_EQ(Poll(), Warped(1, 1));
    EXPECT_FALSE(IsSdlLoaded());
}

TEST_F(HeadlessWindowTest, MessageBoxesGoToStandardError) {
    testing::internal::CaptureStderr();
    NativeWindow::ShowMessageBox("Kelvane Games", "Please install Direct3D.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelvane Games: Please install Direct3D.\n");
}

TEST_F(HeadlessWindowTest, NoControllerIsEverFound) {
    NativeGameController controller;
    int asked = 0;
    auto accept = [](const NativeControllerDescription&, void* user) {
        ++*static_cast<int*>(user);
        // Accepts whatever is offered, so a single controller found would change both the count
        // and the result of OpenFirst.
        return true;
    };
    EXPECT_FALSE(controller.OpenFirst(accept, &asked));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(controller.IsOpen());
    NativeControllerState state;
    EXPECT_FALSE(controller.ReadState(state));
    // With no controllers a mapping string adds nothing and gives 0, which differs from the -1 for
    // a null string.
    EXPECT_EQ(NativeGameController::AddMappings("03000000de280000ff11000001000000,Steam Virtual Gamepad,a:b0,"), 0);
    EXPECT_EQ(NativeGameController::AddMappings(nullptr), -1);
    EXPECT_FALSE(IsSdlLoaded());
}

}  // namespace
