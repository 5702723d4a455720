// The input mapper: the event queue, activation order, dispatch to global functions and
// handler tables, the "<AGENT>" rule and mappers (de)activated during dispatch.
#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "core/callbacks/FunctionBase.h"
#include "meta/containers/DArrayDescription.h"
#include "support/engine/ConsoleCapture.h"

using apptest::FakeAgent;
using apptest::RecordingScriptCalls;

namespace {

using Log = std::vector<std::string>;

class InputMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformInputMapper::CreateDefault();
        InputMapper::SetInputEnabled(true);
    }
    // Active at once (the next update moves pending mappers to the active list).
    void Activate(InputMapper& mapper) {
        InputMapper::SetActive(&mapper, true);
        InputMapper::UpdateAll();
        mCalls.mLog.clear();
    }

    apptest::InputStateScope mState;
    apptest::AgentPickScope mPick;
    RecordingScriptCalls mCalls;
};

TEST_F(InputMapperTest, EveryMapperGetsAnEventBeforeAnyGetsTheNext) {
    InputMapper first, second;
    for (InputMapper* m : {&first, &second}) {
        InputMapper::AddMapping(m, InputCode::eMouseLeftButton, 0, "Left", -1);
        InputMapper::AddMapping(m, InputCode::eAbstractConfirm, 0, "Confirm", -1);
    }
    first.mName = "first";
    mCalls.Define("Left");
    mCalls.Define("Confirm");
    Activate(first);
    Activate(second);
    // A left click is two engine events: 816 then 768.
    PostInputEvent(InputCode::eLeftClick, 0, 0.25f, 0.5f, nullptr, -1);
    ASSERT_EQ(InputMapper::GetQueuedEvents().GetSize(), 2);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Left", "Left 816/0 c-1", "lookup Left", "Left 816/0 c-1", "lookup Confirm",
                                "Confirm 768/0 c-1", "lookup Confirm", "Confirm 768/0 c-1"}));
    EXPECT_EQ(mCalls.mCalls[0].mX, 0.25f);
    EXPECT_EQ(mCalls.mCalls[0].mY, 0.5f);
    // The reference is looked up once and reused.
    mCalls.mLog.clear();
    PostInputEvent(InputCode::eMouseLeftButton, 0, 0, 0, nullptr, 3);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"Left 816/0 c3", "Left 816/0 c3"}));
    DCArray<InputMapper*> active;
    InputMapper::GetActiveMappers(active);
    ASSERT_EQ(active.GetSize(), 2);
    EXPECT_EQ(active[0], &first);
}

TEST_F(InputMapperTest, MappingsMatchCodeAndKindInOrder) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "A1", -1);
    InputMapper::AddMapping(&mapper, 65, 1, "Up", -1);
    InputMapper::AddMapping(&mapper, 65, 0, "A2", 7);  // controller override
    mCalls.Define("A1");
    mCalls.Define("A2");
    mCalls.Define("Up");
    Activate(mapper);
    PostInputEvent(65, 0, 0, 0, nullptr, 2);
    PostInputEvent(66, 0, 0, 0, nullptr, 2);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup A1", "A1 65/0 c2", "lookup A2", "A2 65/0 c7"}));
}

TEST_F(InputMapperTest, AgentNameReplacesTheMark) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, InputCode::eMouseLeftButton, 0, "On<AGENT>Click", -1);
    InputMapper::AddMapping(&mapper, InputCode::eMouseLeftButton, 1, "On<AGENT>Click", -1);
    mCalls.Define("OnBig_DoorClick");
    Activate(mapper);
    FakeAgent door("Big Door");
    PostInputEvent(InputCode::eMouseLeftButton, 0, 0, 0, &door, -1);
    {  // Without agent the name is looked up as it stands, and is no function.
        ConsoleCapture console;
        PostInputEvent(InputCode::eMouseLeftButton, 1, 0, 0, nullptr, -1);
        InputMapper::UpdateAll();
        EXPECT_TRUE(console.Contains("On<AGENT>Click"));
    }
    EXPECT_EQ(mCalls.mLog, (Log{"lookup OnBig_DoorClick", "OnBig_DoorClick 816/0 c-1 @Big Door", "lookup On<AGENT>Click"}));
    // An agent that is gone by dispatch time counts as none.
    mCalls.mLog.clear();
    {
        FakeAgent gone("Gone");
        PostInputEvent(InputCode::eMouseLeftButton, 0, 0, 0, &gone, -1);
    }
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"OnBig_DoorClick 816/0 c-1"}));
}

TEST_F(InputMapperTest, MapperDeactivatingItselfEndsTheWalk) {
    InputMapper first, second;
    InputMapper::AddMapping(&first, 65, 0, "Stop", -1);
    InputMapper::AddMapping(&first, 65, 0, "Skipped", -1);
    InputMapper::AddMapping(&second, 65, 0, "Second", -1);
    InputMapper::AddMapping(&second, 66, 0, "Second", -1);
    mCalls.Define("Stop");
    mCalls.Define("Skipped");
    mCalls.Define("Second");
    Activate(first);
    Activate(second);
    mCalls.mOnCall = [&](const std::string& function, const InputMapperCall&) {
        if (function == "Stop")
            InputMapper::SetActive(&first, false);
    };
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    PostInputEvent(66, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    // The rest of the first mapper and the mappers after it miss the event; the next event
    // reaches the remaining active mappers.
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Stop", "Stop 65/0 c-1", "lookup Second", "Second 66/0 c-1"}));
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(second.IsActive());
}

// Leaving and rejoining during its own dispatch puts the mapper in the pending list: the walk
// ends there instead of running on into the pending mappers.
TEST_F(InputMapperTest, MapperRejoiningDuringDispatchEndsTheWalk) {
    InputMapper first, second, waiting;
    InputMapper::AddMapping(&first, 65, 0, "Rejoin", -1);
    InputMapper::AddMapping(&second, 65, 0, "Second", -1);
    InputMapper::AddMapping(&waiting, 65, 0, "Waiting", -1);
    mCalls.Define("Rejoin");
    mCalls.Define("Second");
    mCalls.Define("Waiting");
    Activate(first);
    Activate(second);
    mCalls.mOnCall = [&](const std::string& function, const InputMapperCall&) {
        if (function != "Rejoin")
            return;
        InputMapper::SetActive(&waiting, true);
        InputMapper::SetActive(&first, false);
        InputMapper::SetActive(&first, true);
    };
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Rejoin", "Rejoin 65/0 c-1"}));
    // Next frame both join behind the second mapper, in the order they asked.
    mCalls.mOnCall = nullptr;
    mCalls.mLog.clear();
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Second", "Second 65/0 c-1", "lookup Waiting", "Waiting 65/0 c-1",
                                "lookup Rejoin", "Rejoin 65/0 c-1"}));
}

// A mapper that is destroyed while an event still names it as its only receiver.
TEST_F(InputMapperTest, DestroyedTargetLeavesTheQueue) {
    InputMapper survivor;
    InputMapper::AddMapping(&survivor, 65, 0, "Key", -1);
    mCalls.Define("Key");
    Activate(survivor);
    {
        InputMapper doomed;
        InputMapper* target = &doomed;
        PostInputEvent(65, 0, 0, 0, nullptr, -1, &target);
    }
    ASSERT_EQ(InputMapper::GetQueuedEvents().GetSize(), 1);
    ASSERT_EQ(InputMapper::GetQueuedEvents()[0].mIMAPFilter.GetSize(), 1);
    EXPECT_EQ(InputMapper::GetQueuedEvents()[0].mIMAPFilter[0], nullptr);
    InputMapper::UpdateAll();
    EXPECT_TRUE(mCalls.mLog.empty());  // meant for the destroyed mapper only: nobody gets it
}

TEST_F(InputMapperTest, MapperActivatedDuringDispatchWaitsForTheNextUpdate) {
    InputMapper first, late;
    InputMapper::AddMapping(&first, 65, 0, "Wake", -1);
    InputMapper::AddMapping(&late, 66, 0, "Late", -1);
    InputMapper::AddMapping(&late, InputCode::eMouseRollover, 0, "Late", -1);
    mCalls.Define("Wake");
    mCalls.Define("Late");
    Activate(first);
    mCalls.mOnCall = [&](const std::string& function, const InputMapperCall&) {
        if (function == "Wake")
            InputMapper::SetActive(&late, true);
    };
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    PostInputEvent(66, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Wake", "Wake 65/0 c-1"}));
    PostInputEvent(66, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog.back(), "Late 66/0 c-1");
}

TEST_F(InputMapperTest, EventsPostedDuringDispatchArriveInTheSamePass) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "Echo", -1);
    InputMapper::AddMapping(&mapper, 66, 0, "Echo", -1);
    mCalls.Define("Echo");
    Activate(mapper);
    mCalls.mOnCall = [&](const std::string&, const InputMapperCall& call) {
        if (call.mCode == 65)
            PostInputEvent(66, 0, 0, 0, nullptr, -1);
    };
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Echo", "Echo 65/0 c-1", "lookup Echo", "Echo 66/0 c-1"}));
    EXPECT_EQ(InputMapper::GetQueuedEvents().GetSize(), 0);
}

TEST_F(InputMapperTest, HandlerTablesRunInReferenceOrder) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "OnKey", -1);
    InputMapper::AddHandler(&mapper, 9);
    InputMapper::AddHandler(&mapper, 4);
    InputMapper::AddHandler(&mapper, 4);  // once only
    EXPECT_TRUE(mapper.IsActive());
    EXPECT_EQ(mapper.GetHandlers().size(), 2u);
    InputMapper::UpdateAll();
    PostInputEvent(65, 0, 0, 0, nullptr, 1);
    InputMapper::UpdateAll();
    // No global lookup in the handler form.
    EXPECT_EQ(mCalls.mLog, (Log{"table4.OnKey 65/0 c1", "table9.OnKey 65/0 c1"}));
    InputMapper::RemoveHandler(&mapper, 9);
    EXPECT_TRUE(mapper.IsActive());
    InputMapper::RemoveHandler(&mapper, 4);
    EXPECT_FALSE(mapper.IsActive());
}

TEST_F(InputMapperTest, TargetedEventsReachOnlyTheirMapper) {
    InputMapper first, second;
    InputMapper::AddMapping(&first, 65, 0, "First", -1);
    InputMapper::AddMapping(&second, 65, 0, "Second", -1);
    mCalls.Define("First");
    mCalls.Define("Second");
    Activate(first);
    Activate(second);
    InputMapper* target = &second;
    PostInputEvent(65, 0, 0, 0, nullptr, -1, &target);
    EXPECT_EQ(target, nullptr);  // the holder is cleared
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Second", "Second 65/0 c-1"}));
}

TEST_F(InputMapperTest, DisabledInputDropsAndDiscardsEvents) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "Key", -1);
    mCalls.Define("Key");
    Activate(mapper);
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::SetInputEnabled(false);
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    EXPECT_EQ(InputMapper::GetQueuedEvents().GetSize(), 1);
    InputMapper::UpdateAll();
    EXPECT_EQ(InputMapper::GetQueuedEvents().GetSize(), 0);
    InputMapper::SetInputEnabled(true);
    InputMapper::UpdateAll();
    EXPECT_TRUE(mCalls.mLog.empty());
}

TEST_F(InputMapperTest, EditingMappings) {
    InputMapper mapper;
    EXPECT_EQ(InputMapper::AddMapping(&mapper, 65, 0, "Open", -1), 0);
    EXPECT_EQ(InputMapper::AddMapping(&mapper, 66, 0, "Close", -1), 1);
    InputMapper::SetMappingScriptFunction(&mapper, 0, "Open(door)");
    EXPECT_STREQ(mapper.mMappedEvents[0].mScriptFunction.c_str(), "Open");
    InputMapper::SetMappingScriptFunction(&mapper, 0, "Open(a)(b)");
    EXPECT_STREQ(mapper.mMappedEvents[0].mScriptFunction.c_str(), "Open(a)");
    InputMapper::SetMappingInputCode(&mapper, 1, 67);
    InputMapper::SetMappingEvent(&mapper, 1, 1);
    InputMapper::SetMappingControllerOverride(&mapper, 1, 2);
    InputMapper::SetMappingInputCode(&mapper, 5, 1);  // ignored
    InputMapper::RemoveMapping(&mapper, -1);          // ignored
    EXPECT_EQ(mapper.mMappedEvents[1].mInputCode, 67);
    EXPECT_EQ(mapper.mMappedEvents[1].mEvent, 1);
    EXPECT_EQ(mapper.mMappedEvents[1].mControllerIndexOverride, 2);
    InputMapper::RemoveMapping(&mapper, 0);
    ASSERT_EQ(mapper.mMappedEvents.GetSize(), 1);
    EXPECT_STREQ(mapper.mMappedEvents[0].mScriptFunction.c_str(), "Close");
    // Changing the function forgets its cached reference.
    mCalls.Define("Close");
    mCalls.Define("Shut");
    Activate(mapper);
    PostInputEvent(67, 1, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    InputMapper::SetMappingScriptFunction(&mapper, 0, "Shut()");
    EXPECT_EQ(mCalls.mReleased, 1);
    PostInputEvent(67, 1, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog, (Log{"lookup Close", "Close 67/1 c2", "lookup Shut", "Shut 67/1 c2"}));
}

TEST_F(InputMapperTest, PlatformMapperTranslatesInMappingOrder) {
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 512, 0, "Button", -1);
    InputMapper::AddMapping(&mapper, 768, 0, "Confirm", -1);
    mCalls.Define("Button");
    mCalls.Define("Confirm");
    Activate(mapper);
    FakeAgent agent("Crate");
    PostInputEvent(InputCode::eXboxA, 0, 0.5f, 0.25f, &agent, 4);
    PostInputEvent(0x1110, 0, 0, 0, nullptr, -1);  // no mapping
    ASSERT_EQ(InputMapper::GetQueuedEvents().GetSize(), 2);
    EXPECT_EQ(InputMapper::GetQueuedEvents()[0].mKey, 512);
    EXPECT_EQ(InputMapper::GetQueuedEvents()[1].mKey, 768);
    InputMapper::UpdateAll();
    EXPECT_EQ(mCalls.mLog,
              (Log{"lookup Button", "Button 512/0 c4 @Crate", "lookup Confirm", "Confirm 768/0 c4 @Crate"}));
    // Without the platform mapper platform events are dropped.
    PlatformInputMapper::Destroy();
    PostInputEvent(InputCode::eXboxA, 0, 0, 0, nullptr, -1);
    EXPECT_EQ(InputMapper::GetQueuedEvents().GetSize(), 0);
}

TEST_F(InputMapperTest, ShutdownAndScriptHandlerClearing) {
    InputMapper first, second;
    InputMapper::AddHandler(&first, 3);
    InputMapper::SetActive(&second, true);
    InputMapper::ClearScriptHandlers();
    EXPECT_TRUE(first.IsActive());
    EXPECT_EQ(first.GetHandlers().size(), 0u);
    InputMapper::ShutdownAll();
    EXPECT_FALSE(first.IsActive());
    EXPECT_FALSE(second.IsActive());
    EXPECT_FALSE(InputMapper::EnableControllerTimeCheats(true));
}

// Engine callbacks of a mapping receive the event with its type description, which names the
// stored members in order; a new event is all zero.
class RawEventProbe : public FunctionBase {
public:
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void* argument, MetaClassDescription* type) override {
        mType = type;
        if (argument != nullptr)
            mController = static_cast<InputMapper::RawEvent*>(argument)->mController;
    }
    MetaClassDescription* mType = nullptr;
    int32_t mController = 99;
};

TEST_F(InputMapperTest, RawEventDescriptionReachesMappingCallbacks) {
    MetaClassDescription* desc = GetTypeDescription<InputMapper::RawEvent>();
    ASSERT_NE(desc, nullptr);
    struct Row {
        const char* mpName;
        MetaClassDescription* mpType;
        uint32_t mFlags;
    };
    const Row rows[] = {{"mKey", GetTypeDescription<int>(), 0x40},
                        {"mType", GetTypeDescription<int>(), 0x40},
                        {"mX", GetTypeDescription<float>(), 0},
                        {"mY", GetTypeDescription<float>(), 0},
                        {"mController", GetTypeDescription<int>(), 0},
                        {"mIMAPFilter", GetTypeDescription<DArray<InputMapper*>>(), 0}};
    const MetaMemberRecord* member = desc->mpFirstMember;
    for (const Row& row : rows) {
        ASSERT_NE(member, nullptr) << row.mpName;
        EXPECT_STREQ(member->mpName, row.mpName);
        EXPECT_EQ(member->mpMemberDesc, row.mpType) << row.mpName;
        EXPECT_EQ(member->mFlags, row.mFlags) << row.mpName;
        member = member->mpNextMember;
    }
    EXPECT_EQ(member, nullptr);
    auto* fresh = static_cast<InputMapper::RawEvent*>(desc->CreateObject());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->mController, 0);
    EXPECT_EQ(fresh->mIMAPFilter.GetSize(), 0);
    desc->mpLifecycle->mpDelete(fresh);

    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "", -1);
    auto* probe = new RawEventProbe;
    mapper.mMappedEvents[0].mCallbacks.AddCallback(probe);
    Activate(mapper);
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(probe->mType, desc);
    EXPECT_EQ(probe->mController, -1);
}

}  // namespace
