// System messages: the queue of pending work run at the end of every frame, the messages'
// texts and settings, and their collection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/window/PendingSystemMessages.h"

namespace {

struct TestMessage final : SystemMessageBase {
    using SystemMessageBase::SystemMessageBase;
    void Show() override { mbShowing = true; }
    void Hide() override { mbShowing = false; }
    void Update() override {}
    void Answer(int32_t) override {}
    bool IsShowing() const override { return mbShowing; }
    bool mbShowing = false;
};

struct TestCollection final : SystemMessageCollectionBase {
    SystemMessageBase* CreateMessage(int32_t) override {
        ++mCreated;
        return new TestMessage();
    }
    int32_t mCreated = 0;
};

}  // namespace

TEST(PendingSystemMessages, RunsQueuedWorkOnceInOrderAtTheEndOfTheFrame) {
    PendingSystemMessages& queue = PendingSystemMessages::Get();
    { // An empty queue updates to nothing.
        queue.Update();
        EXPECT_EQ(queue.GetPendingCount(), 0); }
    std::vector<std::string> ran;
    int32_t inner = 0;
    const int32_t first = queue.Add([&] { ran.push_back("first"); });
    const int32_t second = queue.Add([&] {
        ran.push_back("second");
        // Work added by a callback runs in the same update.
        inner = queue.Add([&] { ran.push_back("added"); });
    });
    EXPECT_GT(second, first);
    EXPECT_TRUE(queue.Contains(first));
    EXPECT_TRUE(queue.Contains(second));
    EXPECT_TRUE(ran.empty());

    // The frame driver runs the queue, also in a frame without game time.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::Loop();
    GameEngine::Shutdown();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added"}));
    // Each ran exactly once, nothing stays queued, and identifiers are never reused.
    EXPECT_FALSE(queue.Contains(first));
    EXPECT_FALSE(queue.Contains(second));
    EXPECT_FALSE(queue.Contains(inner));
    queue.Update();
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_GT(queue.Add([] {}), inner);
    queue.Update();
}

TEST(SystemMessages, TextsPerLanguageAndSettings) {
    TestMessage message;
    EXPECT_EQ(message.GetValue(), 1);
    EXPECT_FLOAT_EQ(message.GetSeconds(), 5.0f);
    EXPECT_EQ(message.GetId(), -1);
    EXPECT_TRUE(message.GetFlag());
    EXPECT_EQ(message.GetText(), nullptr);
    char text[] = "Controller disconnected";
    message.SetText(text);
    text[0] = 'X';  // the message keeps its own copy
    EXPECT_STREQ(message.GetText(), "Controller disconnected");
    message.SetText("Reconnect the controller");
    EXPECT_STREQ(message.GetText(), "Reconnect the controller");
    SystemMessageBase::SetCurrentLanguage(3);
    EXPECT_EQ(message.GetText(), nullptr);
    message.SetText("Manette déconnectée");
    EXPECT_STREQ(message.GetText(), "Manette déconnectée");
    SystemMessageBase::SetCurrentLanguage(0);
    EXPECT_STREQ(message.GetText(), "Reconnect the controller");

    TestMessage set(7, 2, 1.5f, false);
    EXPECT_EQ(set.GetId(), 7);
    EXPECT_EQ(set.GetValue(), 2);
    EXPECT_FLOAT_EQ(set.GetSeconds(), 1.5f);
    EXPECT_FALSE(set.GetFlag());
}

TEST(SystemMessages, CollectionMakesEachMessageOnce) {
    TestCollection collection;
    SystemMessageBase* message = collection.Find(12);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetId(), 12);
    EXPECT_EQ(collection.Find(12), message);
    EXPECT_EQ(collection.mCreated, 1);
    EXPECT_TRUE(collection.Contains(12));
    EXPECT_FALSE(collection.Contains(13));
    message->Show();
    EXPECT_TRUE(message->IsShowing());
}
