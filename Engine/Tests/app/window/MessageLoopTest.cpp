// The message loop object, the pump's ordering rules and the quit signals.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/window/MessageLoop.h"
#include "app/window/PlatformLayer.h"
#include "engine/process/QuitSignals.h"

namespace message_loop_test {

namespace {

// Filters and idle handlers all append their names here, so its content is the order of the calls.
// Each test clears it just before the step it measures.
std::vector<std::string> gCalls;

struct Filter final : MessageFilter {
    Filter(const char* name, bool consumes) : mpName(name), mbConsumes(consumes) {}
    // Logs before answering, so a filter that consumes the message still appears as the last name
    // in the walk.
    bool PreTranslateMessage(AppMessage&) override {
        gCalls.push_back(mpName);
        return mbConsumes;
    }
    const char* mpName;
    bool mbConsumes;
};

struct Idle final : IdleHandler {
    Idle(const char* name, IdleHandler* addOnFirstCall = nullptr) : mpName(name), mpAdd(addOnFirstCall) {}
    void OnIdle() override {
        gCalls.push_back(mpName);
        // Adds the other handler from inside the walk. The pointer is cleared afterwards, so a
        // second walk does not register it again.
        if (mpAdd != nullptr) {
            MessageLoop::Get().AddIdleHandler(mpAdd);
            mpAdd = nullptr;
        }
    }
    const char* mpName;
    IdleHandler* mpAdd;
};

// A platform layer that records what reached its window.
struct RecordingLayer final : PlatformLayer {
    // Keeps only the type and sends nothing further, so the list shows exactly which messages
    // passed the pump and in what order.
    void DispatchMessage(const AppMessage& message) override { mDispatched.push_back(message.mType); }
    std::vector<uint32_t> mDispatched;
};

}  // namespace

TEST(MessageLoop, FiltersAreAskedLastRegisteredFirst) {
    MessageLoop& loop = MessageLoop::Get();
    loop.Reset();
    Filter first("first", false);
    Filter second("second", false);
    Filter third("third", true);
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&third);
    loop.AddMessageFilter(&second);
    gCalls.clear();
    AppMessage message{eAppMessage_Char, 'a', 0};
    // Registered as first, third, second, the filters are asked in reverse: second lets the
    // message pass, third consumes it, and first is never asked.
    EXPECT_TRUE(GameEngine::PreTranslateMessage(message));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second", "third"}));
    { // A removed filter is skipped.
        loop.RemoveMessageFilter(&third);
        gCalls.clear();
        EXPECT_FALSE(GameEngine::PreTranslateMessage(message));
        EXPECT_EQ(gCalls, (std::vector<std::string>{"second", "first"})); }
    // The loop holds plain pointers to these local objects, so they are dropped before the objects
    // go out of scope.
    loop.Reset();
}

TEST(MessageLoop, IdleHandlersRunFirstToLastIncludingOnesAddedDuringTheWalk) {
    MessageLoop& loop = MessageLoop::Get();
    loop.Reset();
    // Declared before the handler that takes its address. It joins at the end of the list during
    // the walk, so it runs after second in that same walk.
    Idle late("late");
    Idle first("first", &late);
    Idle second("second");
    loop.AddIdleHandler(&first);
    loop.AddIdleHandler(&second);
    gCalls.clear();
    loop.RunIdleHandlers();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second", "late"}));
    loop.RemoveIdleHandler(&second);
    gCalls.clear();
    loop.RunIdleHandlers();
    // The handler added during the first walk stays registered, and appears once because it was
    // added only once.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "late"}));
    loop.Reset();
}

TEST(MessageLoop, PumpDropsKeyRepeatsDispatchesTheRestAndStopsAtQuit) {
    MessageLoop& loop = MessageLoop::Get();
    loop.Reset();
    RecordingLayer layer;
    PlatformLayer::Install(&layer);
    // Consumes nothing, so its log counts the messages that reach the filters: key down, key up
    // and quit make three.
    Filter eatsNothing("filter", false);
    loop.AddMessageFilter(&eatsNothing);
    loop.Post(AppMessage{eAppMessage_KeyDown, 65, 0});
    loop.Post(AppMessage{eAppMessage_KeyDown, 65, AppMessage::kPreviousKeyStateBit});
    loop.Post(AppMessage{eAppMessage_SysKeyDown, 18, AppMessage::kPreviousKeyStateBit});
    // A release carries the same bit but is not dropped; only the two kinds of key press are
    // checked for repeats.
    loop.Post(AppMessage{eAppMessage_KeyUp, 65, AppMessage::kPreviousKeyStateBit});
    loop.PostQuit();
    loop.Post(AppMessage{eAppMessage_Char, 'x', 0});
    gCalls.clear();
    GameEngine::SetQuitRequested(false);
    GameEngine::PumpMessages();
    EXPECT_TRUE(GameEngine::IsQuitRequested());
    EXPECT_EQ(layer.mDispatched, (std::vector<uint32_t>{eAppMessage_KeyDown, eAppMessage_KeyUp, eAppMessage_Quit}));
    EXPECT_EQ(gCalls.size(), 3u);  // the repeats never reach the filters
    { // The message behind the quit message waits for the next pump.
        layer.mDispatched.clear();
        GameEngine::SetQuitRequested(false);
        GameEngine::PumpMessages();
        EXPECT_EQ(layer.mDispatched, (std::vector<uint32_t>{eAppMessage_Char}));
        EXPECT_FALSE(GameEngine::IsQuitRequested()); }
    // The layer is a local object, so it is uninstalled before it goes out of scope.
    PlatformLayer::Install(nullptr);
    loop.Reset();
}

TEST(MessageLoop, PumpDoesNotNest) {
    MessageLoop& loop = MessageLoop::Get();
    loop.Reset();
    // A filter that pumps again while the pump runs takes nothing.
    struct Reentrant final : MessageFilter {
        bool PreTranslateMessage(AppMessage&) override {
            ++mCalls;
            GameEngine::PumpMessages();
            // Consumes the message, so neither of the two goes on to be dispatched; this test
            // installs no layer of its own.
            return true;
        }
        int mCalls = 0;
    } filter;
    loop.AddMessageFilter(&filter);
    loop.Post(AppMessage{eAppMessage_Char, 'a', 0});
    loop.Post(AppMessage{eAppMessage_Char, 'b', 0});
    GameEngine::PumpMessages();
    EXPECT_EQ(filter.mCalls, 2);
    loop.Reset();
}

TEST(MessageLoop, TermAndInterruptSignalsBecomeTheQuitMessage) {
    MessageLoop& loop = MessageLoop::Get();
    loop.Reset();
    // Must come before the raise, because the default action of both signals ends the process.
    InstallQuitSignalHandlers();
    for (int signalNumber : {SIGTERM, SIGINT}) {
        std::raise(signalNumber);
        loop.WaitMessage();  // returns at once: the signal asked for a message
        AppMessage message;
        ASSERT_TRUE(loop.Peek(&message)) << signalNumber;
        EXPECT_EQ(message.mType, eAppMessage_Quit);
        // Each signal yields exactly one message, so the loop is empty again before the next
        // signal is raised.
        EXPECT_FALSE(loop.Peek(&message));
        // The signal's default is back for a second one.
        struct sigaction current = {};
        // With a null new action, sigaction only reads the current one and changes nothing.
        sigaction(signalNumber, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    RemoveQuitSignalHandlers();
}

}  // namespace message_loop_test
