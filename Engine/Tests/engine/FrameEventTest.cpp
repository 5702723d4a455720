/*
 * Ends one short and one long frame event and checks which of them a recording log receives. Both
 * frames update the log, but only the one of 0.6 arrives as an event, with its group names in
 * order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/GameEngine.h"
#include "core/eventlog/EventLog.h"

namespace {

// Keeps the item names of each event handed over.
class FrameEventLog : public EventLog {
public:
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        std::vector<Symbol> names;
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            names.push_back(group->mName);
        mEvents.push_back(names);
        return 1;
    }
    void Update() override { ++mUpdates; }

    std::vector<std::vector<Symbol>> mEvents;
    int32_t mUpdates = 0;
};

}  // namespace

TEST(FrameEvent, OnlyLongFramesReachTheLogs) {
    EventLog_Initialize();
    {
        // No call hands the log over, so constructing it is enough for it to receive events; the
        // inner scope destroys it before EventLog_Shutdown runs.
        FrameEventLog log;
        EventLog_BeginEvent(__FILE__, __LINE__);
        GameEngine::EndFrameEvent(0.4f, 11);
        EXPECT_TRUE(log.mEvents.empty());
        EXPECT_EQ(log.mUpdates, 1);
        EXPECT_FALSE(EventLog_HasCurrentEvent());

        EventLog_BeginEvent(__FILE__, __LINE__);
        GameEngine::EndFrameEvent(0.6f, 12);
        ASSERT_EQ(log.mEvents.size(), 1u);
        EXPECT_EQ(log.mEvents[0],
                  (std::vector<Symbol>{Symbol("EventFrame"), Symbol("Frame"), Symbol("Frame Time")}));
        EXPECT_EQ(log.mUpdates, 2);
    }
    EventLog_Shutdown();
}
