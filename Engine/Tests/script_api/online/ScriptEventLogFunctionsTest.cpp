/*
 * Drives the event-log functions of the script API with Lua chunks and checks the outcome through
 * queries, the stores and a fake upload service. An event made by a script is offered to the
 * active logs, each log keeps the items whose tags it takes, and QueryEventLog returns them as a
 * table with id, tag and data. Session logs add a store in the user folder and carry the boot time
 * in their name. The fixture creates the global event-log objects before each test and destroys
 * them afterwards, so tests share no logs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "core/eventlog/EventLog.h"
#include "core/text/SymbolTable.h"
#include "online/OnlineTestWorld.h"
#include "online/eventlog/EventLogFileManager.h"
#include "online/eventlog/EventLogStores.h"
#include "online/eventlog/SessionEventLog.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The script world with the event-log functions, the event log and its stores, a user folder
// (made on demand) and the loopback "bulkresource" fake.
class ScriptEventLogFunctionsTest : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mWorld.Start();
        EventLog_Initialize();
        EventLogFileManager::Create();
        EventLogUploader::Create();
        EventLogStores::Create();
        // A fixed boot time makes session names predictable: "Stats" becomes "Stats_1234", which
        // the tests spell out in their queries.
        SessionEventLog::SetBootTime(1234);
    }
    // The online world stops before the event-log objects go. The base class comes last, because
    // the user folder still has to be taken out of mpRoot.
    void TearDown() override {
        mWorld.Stop();
        EventLogStores::Destroy();
        EventLogFileManager::Destroy();
        EventLogUploader::Destroy();
        EventLog_Shutdown();
        // Null in tests that never called AddUserFolder. The cast is needed because the member is
        // held by its base type, while the folder was added as a directory.
        if (mpUser)
            mpRoot->RemoveChild(Symbol("<User>/"), static_cast<ResourceConcreteLocation_Directory*>(mpUser.Get()));
        mpUser = nullptr;
        SceneTestGame::TearDown();
    }
    // Called by the tests and not by SetUp, so that a test can first see what happens without the
    // folder. mpUser takes hold of the new object before it is added to the resource tree.
    void AddUserFolder() {
        auto* user = new ResourceConcreteLocation_Directory(Symbol("<User>/"), String(mUserFolder.GetPath().c_str()));
        mpUser = user;
        mpRoot->AddChild(Symbol("<User>/"), 0, user);  // stores are found by name, as in the game
    }

    OnlineTestWorld mWorld;
    TempFolder mUserFolder{"scripteventlog"};
    // Also tells TearDown whether there is a folder to remove.
    Ptr<ResourceConcreteLocation> mpUser;
};

}  // namespace

// Event ids start at 1 and follow the order of creation. The three "Choice" events are therefore 1
// (data 3), 2 ("Left") and 3 (data 3), and the steps below depend on that order.
TEST_F(ScriptEventLogFunctionsTest, LogsRecordQueryAndCutTypedEvents) {
    EXPECT_EQ(RunChunk("EventLogCreate('choices', {'Choice'}) return EventLogActive('choices')"), "true");
    EXPECT_EQ(RunChunk("return EventLogActive('other')"), "false");
    // The third argument asks for a "Time" item on the event. This log does not take that tag yet,
    // so the item is dropped, as is the whole "Ignored" event.
    RunChunk("CreateEventLogEvent('Choice', 3) CreateEventLogEvent('Choice', 'Left') "
             "CreateEventLogEvent('Choice', 3, true) CreateEventLogEvent('Ignored', 1)");
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Choice'}})"), "3");
    // Expected text in parts: 2 matches, the first with id 1 and data 3, the second with id 3.
    EXPECT_EQ(RunChunk("local r = QueryEventLog('choices', {{tag = 'Choice', data = 3}}) "
                       "return #r .. ':' .. r[1].id .. ':' .. r[1].data .. ':' .. r[2].id"),
              "2:1:3:3");
    EXPECT_EQ(RunChunk("local r = QueryEventLog('choices', {{tag = 'Choice', data = 'Left'}}) "
                       "return #r .. ':' .. r[1].id .. ':' .. tostring(r[1].data == r[1].tag)"),
              "1:2:false");
    // The log keeps only its tags: no "EventFrame" items.
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'EventFrame'}})"), "0");
    // Bad arguments still give an empty table and not nil, so a script can take the length of the
    // result without a check.
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', 7)"), "0");
    EXPECT_EQ(RunChunk("return #QueryEventLog(42, {{tag = 'Choice'}})"), "0");
    // "Time" is kept only once the log takes the tag.
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Time'}})"), "0");
    // New tags work forward only. Event 3 also asked for a time, but its item was never kept, so
    // the query finds just the one from this event.
    RunChunk("EventLogAddTags('choices', {'Time'}, {'Time'}) CreateEventLogEvent('Choice', 4, true)");
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Time'}})"), "1");

    // Cut behind the first "Left": exclusive keeps it, inclusive removes it; no match, nothing.
    RunChunk("DeleteAllEventsAfterEvent('choices', 'Choice', 'Nowhere', true)");
    // The four events now hold 3, "Left", 3 and 4. The exclusive cut leaves 3 and "Left", the
    // inclusive one leaves 3 alone.
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Choice'}})"), "4");
    RunChunk("DeleteAllEventsAfterEvent('choices', 'Choice', 'Left', false)");
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Choice'}})"), "2");
    RunChunk("DeleteAllEventsAfterEvent('choices', 'Choice', 'Left', true)");
    EXPECT_EQ(RunChunk("return #QueryEventLog('choices', {{tag = 'Choice'}})"), "1");
    // A table in place of the log name is ignored without a Lua error.
    EXPECT_EQ(RunChunk("DeleteAllEventsAfterEvent({}, 'Choice', 3) return 'ok'"), "ok");
    {  // Only queries that are no table are a script error; other failures report on no channel.
        ConsoleCapture console;
        RunChunk("QueryEventLog('choices', 7) DeleteAllEventsAfterEvent({}, 'Choice', 3) UploadEventLog('nope') "
                 "EventLogCreate('nofile', {}, {})");
        const std::vector<ConsoleCapture::Line> lines = console.GetLines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].mChannel, "ScriptError");
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_FALSE(lines[i].mbHasChannel) << lines[i].mText;
    }
    // Flushing a log that does not exist does nothing a script could notice.
    EXPECT_EQ(RunChunk("ForceEventLogFlushPage('choices') ForceEventLogFlushPage('nope') return 'ok'"), "ok");

    EXPECT_EQ(RunChunk("EventLogRemove('choices') EventLogRemove('nope') return EventLogActive('choices')"), "false");
}

TEST_F(ScriptEventLogFunctionsTest, SessionLogsNeedTheUserFolder) {
    EXPECT_EQ(RunChunk("return GetSessionEventLogName('Stats')"), "Stats_1234");
    EXPECT_EQ(RunChunk("return GetSessionEventLogName('Stats') == GetSessionEventLogName('Stats')"), "true");
    EXPECT_EQ(RunChunk("return EventLogGetActiveSessionLogName()"), "nil");
    // Without the user folder the call answers false and no session log becomes active; the same
    // call succeeds once the folder is there.
    EXPECT_EQ(RunChunk("return CreateSessionEventLog('session', {'Time'}, {'Time'})"), "false");
    AddUserFolder();
    EXPECT_EQ(RunChunk("return CreateSessionEventLog('session', {'Time'}, {'Time'})"), "true");
    EXPECT_EQ(RunChunk("return EventLogGetActiveSessionLogName()"), "session_1234");
    {
        // The store goes by the full session name. The inner block lets go of the Ptr before the
        // later steps work with the same store.
        Ptr<EventLog_Store> store = EventLogStores::Get()->FindStore(String("session_1234"));
        ASSERT_TRUE(store);
        int count = 0;
        store->GetStorageObject()->VisitEvents([&](const EventLoggerEvent&) { ++count; });
        // A new session log already holds one event, before any script has logged something. The
        // queries below find it under "Time On Boot", not under "Time".
        EXPECT_EQ(count, 1);
    }
    // A plain log under a name whose session log exists is refused.
    EXPECT_EQ(RunChunk("EventLogCreate('session', {}) return EventLogActive('session')"), "false");
    EXPECT_EQ(RunChunk("return #QueryEventLog(EventLogGetActiveSessionLogName(), {{tag = 'Time'}})"), "0");
    // A number in a filter matches only doubles, so this finds nothing although the tag alone
    // finds the item.
    EXPECT_EQ(RunChunk("return #QueryEventLog('session_1234', {{tag = 'Time On Boot', data = 1234}})"), "0");
    EXPECT_EQ(RunChunk("return #QueryEventLog('session_1234', {{tag = 'Time On Boot'}})"), "1");
    // A log over a given store (name, then page size); a store that cannot be loaded registers nothing.
    EXPECT_EQ(RunChunk("EventLogCreate('filed', {}, 'session_1234', 4096) return EventLogActive('filed')"), "true");
    // The store is found under the log's own name, "filed", and not under the name it was given.
    // The page size must have reached its storage object.
    EXPECT_EQ(EventLogStores::Get()->FindStore(String("filed"))->GetStorageObject()->mEventStoragePageSize, 4096);
    {  // the failed load names the store (the game keeps a table of names)
        // The table of names exists only for this block, so that the message can print the store's
        // name in place of a bare hash.
        ASSERT_TRUE(SymbolTable::Create());
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("EventLogCreate('nofile', {}, 'missing_store') return EventLogActive('nofile')"), "false");
        EXPECT_TRUE(console.Contains("Failed to load missing_store.estore"));
        SymbolTable::Destroy();
    }
}

// Without keep tags a session log keeps the groups it stores by; with them, only those.
TEST_F(ScriptEventLogFunctionsTest, SessionLogsWithoutKeepTagsKeepTheirStoreTags) {
    AddUserFolder();
    EXPECT_EQ(RunChunk("return CreateSessionEventLog('stats', {'Score'})"), "true");
    EXPECT_EQ(RunChunk("return CreateSessionEventLog('picks', {'Score'}, {'Time'})"), "true");
    // This one event serves both logs: "stats" keeps its Score item, while "picks" keeps only the
    // Time item that the third argument adds. "Other" is in neither list.
    RunChunk("CreateEventLogEvent('Score', 5, true) CreateEventLogEvent('Other', 1)");
    EXPECT_EQ(RunChunk("local r = QueryEventLog('stats_1234', {{tag = 'Score'}}) return #r .. ':' .. r[1].data"), "1:5");
    EXPECT_EQ(RunChunk("return #QueryEventLog('stats_1234', {{tag = 'Time'}})"), "0");
    EXPECT_EQ(RunChunk("return #QueryEventLog('picks_1234', {{tag = 'Score'}})"), "0");
    EXPECT_EQ(RunChunk("return #QueryEventLog('picks_1234', {{tag = 'Time'}})"), "1");
}

TEST_F(ScriptEventLogFunctionsTest, UploadsGoToTheBulkResourceService) {
    EXPECT_EQ(RunChunk("return RegisterEventLogForUpload('stats')"), "true");
    // Registering the same name again is no error and also answers true.
    EXPECT_EQ(RunChunk("return RegisterEventLogForUpload('stats')"), "true");
    RunChunk("SessionLogUploadSetEnabled(true)");
    EXPECT_TRUE(EventLogUploader::Get()->IsEnabled());
    // Both script functions work the same switch in the uploader. It stays off from here on, so
    // the two processing calls answer false.
    RunChunk("SetEventLogUploadEnable(false)");
    EXPECT_FALSE(EventLogUploader::Get()->IsEnabled());
    EXPECT_EQ(RunChunk("return SessionLogProcess(true)"), "false");
    EXPECT_EQ(RunChunk("return ProcessLogsForUpload(false)"), "false");

    RunChunk("EventLogCreate('Stats', {}) CreateEventLogEvent('Score', 10) UploadEventLog('Stats')");
    // The transfer ends some time after the call returns, so the result has to be waited for.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([&] { return !mWorld.mBulk.GetUploadedNames().empty(); }));
    // The name on the service is in lower case with a prefix: "Stats" becomes "elog_stats".
    EXPECT_EQ(mWorld.mBulk.GetUploadedNames()[0], "elog_stats");
    EXPECT_EQ(RunChunk("UploadEventLog('nope') return 'reported'"), "reported");
    EXPECT_EQ(RunChunk("return UploadEventLogResource('x', 42)"), "false");
    // An upload leaves the log's events in place.
    EXPECT_EQ(RunChunk("return #QueryEventLog('Stats', {{tag = 'Score'}})"), "1");
    // The first upload's record has to be gone before the same log is sent again under another
    // name.
    ASSERT_TRUE(OnlineTestWorld::WaitFor([] { return NetworkResourceManager::Get()->GetRecordCount(true) == 0; }));
    EXPECT_EQ(RunChunk("return UploadEventLogResource('again', 'Stats')"), "true");
}

// A log created with an empty tag list keeps everything, including the "EventFrame" item of each
// event. Two events with two wanted tags each make the 4 items of the last query; its empty third
// entry adds none.
TEST_F(ScriptEventLogFunctionsTest, NumberFiltersMatchOnlyDoubles) {
    RunChunk("EventLogCreate('all', {}) CreateEventLogEvent('Choice', 0) CreateEventLogEvent('Choice', 'Zero')");
    EXPECT_EQ(RunChunk("return #QueryEventLog('all', {{tag = 'EventFrame'}})"), "2");
    // "EventFrame" holds integers and 'Zero' is a Symbol: a number filter matches neither.
    EXPECT_EQ(RunChunk("return #QueryEventLog('all', {{tag = 'EventFrame', data = 0}})"), "0");
    EXPECT_EQ(RunChunk("return #QueryEventLog('all', {{tag = 'Choice', data = 0}})"), "1");
    // Queries of several tags come in tag order per event; a query without a tag matches nothing.
    EXPECT_EQ(RunChunk("return #QueryEventLog('all', {{tag = 'Choice'}, {tag = 'EventFrame'}, {}})"), "4");
}
