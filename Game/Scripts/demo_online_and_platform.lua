-- The demo's stages of the platform and the online services: stored values and a text box, the
-- event log, the web services, file and cloud sync, cloud content and an audience vote. Demo.lua
-- runs this file for its global stage functions and lists them among its stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

-- A player answers the text box in a window; on a screen nobody sees (a virtual X server) no one
-- can, so the stage waits this long of game time for an answer and then goes on, the box open.
local kAnswerSeconds = 20

-- Waits for the text box to close; false when it is still open after kAnswerSeconds.
local function WaitForAnAnswer()
    local waited = 0
    for _ = 1, 5000 do
        if IsGenericTextBoxFinished() then
            return true
        end
        if waited >= kAnswerSeconds then
            return false
        end
        WaitForNextFrame()
        waited = waited + GetFrameTime()
    end
    return false
end

-- The platform's global data and store functions: a value stored and read back, an
-- achievement unlocked (no store client runs here, so nothing is recorded and statistics read
-- nil), a registry value read as a number, and a text box (headless, none opens: it is
-- finished at once, unanswered).
function UsePlatform()
    assert(PlatformGlobalData_Set("Demo", "visits", 3), "the global value was not stored")
    local visits = PlatformGlobalData_Get("Demo", "visits")
    PlatformUnlockAchievement("DEMO_HARBOUR")
    PlatformSetStat("crabs", 2, "int")
    local stat = PlatformGetStat("crabs", "int")
    RegistrySetValue("Demo", "tide", "1.5")
    local tide = RegistryGetValue("Demo", "tide")
    assert(tide == 1.5, "registry value " .. tostring(tide))
    ShowGenericTextBox("Crab", "Name the crab")
    local box = string.format("unanswered after %d s, left open", kAnswerSeconds)
    if WaitForAnAnswer() then
        box = "answered " .. tostring(GetGenericTextBoxResults())
    end
    Say(string.format("platform: global value visits %s, achievement DEMO_HARBOUR unlock logged without a store client, stat crabs %s, " ..
        "registry tide %g, text box %s", visits, tostring(stat), tide, box))
end

-- Keeps an event log of the player's choices: typed events go in, queries read them back and
-- a cut drops the events from a choice on.
function KeepEventLog()
    EventLogCreate("demo_choices", { "Choice" })
    assert(EventLogActive("demo_choices"), "the event log is not registered")
    CreateEventLogEvent("Choice", 3)
    CreateEventLogEvent("Choice", "Left")
    CreateEventLogEvent("Choice", 3, true)
    CreateEventLogEvent("Weather", "Fog")  -- not a tag of the log: not kept
    local threes = QueryEventLog("demo_choices", { { tag = "Choice", data = 3 } })
    local all = QueryEventLog("demo_choices", { { tag = "Choice" } })
    assert(#threes == 2 and #all == 3, "choices: " .. #all .. ", threes: " .. #threes)
    Say("event log demo_choices holds " .. #all .. " choices, " .. #threes .. " of them 3")
    DeleteAllEventsAfterEvent("demo_choices", "Choice", "Left", true)
    all = QueryEventLog("demo_choices", { { tag = "Choice" } })
    assert(#all == 1, "after the cut: " .. #all)
    Say("event log cut back to " .. #all .. " choice before Left")
    EventLogRemove("demo_choices")
    assert(not EventLogActive("demo_choices"), "the event log is still registered")
end

-- Talks to the web services at the preferences' "Kelvane API URL" (scripts/demo-play.sh points
-- it at its loopback fakes): a text fetched while this thread waits, a missing page answered
-- with its status, a table sent through JSON and back, and an event log of typed events
-- uploaded to the bulkresource service, waited for until the service lists it.
function TalkToServices()
    local base = PropertyGet(GetPreferences(), "Kelvane API URL")
    if type(base) ~= "string" or base:find("^http://127%.0%.0%.1:") == nil then
        Say("no loopback web services in the preferences: the online stage is skipped")
        return
    end
    local greeting = HttpGetAndWait(base .. "/demo/greeting", 10)
    assert(type(greeting) == "string", "no greeting: " .. tostring(HttpGetLastError()))
    Say("the web service says: " .. greeting)
    local body, status = HttpGetAndWait(base .. "/demo/nowhere", 10)
    assert(body == nil and status == 404, "a missing page gave " .. tostring(status))
    Say("a missing page answers " .. status)

    local sent = { harbour = "Mistral Cove", boats = { "skiff", "ketch" }, tide = 3 }
    local json = HttpToJson(sent)
    local back = HttpParseJson(json)
    assert(back.harbour == sent.harbour and back.tide == 3 and back.boats[2] == "ketch",
        "the JSON round trip changed the table: " .. json)
    Say("JSON round trip kept " .. back.harbour .. ", " .. #back.boats .. " boats, tide " .. back.tide)
    assert(HttpParseJson("[1,") == nil, "a damaged JSON text was read")

    EventLogCreate("demo_harbour", { "Boat" })
    CreateEventLogEvent("Boat", "skiff")
    CreateEventLogEvent("Boat", 2, true)
    assert(#QueryEventLog("demo_harbour", { { tag = "Boat" } }) == 2, "the harbour log lost events")
    UploadEventLog("demo_harbour")
    local uploads = ""
    for _ = 1, 100 do
        uploads = HttpGetAndWait(base .. "/demo/uploads", 10) or ""
        if uploads:find("elog_demo_harbour", 1, true) ~= nil then
            break
        end
        WaitForNextFrame()
    end
    assert(uploads:find("elog_demo_harbour", 1, true) ~= nil, "the upload never arrived: " .. uploads)
    Say("event log demo_harbour uploaded as elog_demo_harbour")
    EventLogRemove("demo_harbour")
end

-- Refreshes the file system "harbour_charts" from the file-sync fake that scripts/demo-play.sh
-- names in "Kelvane File Sync URL", reads its chart through "<SyncFs>/harbour_charts/", then
-- refreshes again: the fake answers the unchanged manifest with 304 and the refresh succeeds.
local gDemoSyncFsResults = {}
function DemoOnSyncFs(ok, err)
    table.insert(gDemoSyncFsResults, { ok = ok, err = err })
end

local function RefreshHarbourCharts()
    local before = #gDemoSyncFsResults
    SyncFsAsync("harbour_charts", "DemoOnSyncFs")
    for _ = 1, 600 do
        if #gDemoSyncFsResults > before then
            break
        end
        WaitForNextFrame()
    end
    local result = gDemoSyncFsResults[before + 1]
    assert(result ~= nil, "the file sync never answered")
    assert(result.ok, "the file sync failed: " .. tostring(result.err))
end

function SyncHarbourCharts()
    local base = PropertyGet(GetPreferences(), "Kelvane File Sync URL")
    if type(base) ~= "string" or base:find("^http://127%.0%.0%.1:") == nil then
        Say("no loopback file sync in the preferences: the file sync stage is skipped")
        return
    end
    RefreshHarbourCharts()
    local names = ResourceLocationGetNames("<SyncFs>/harbour_charts/", "*")
    table.sort(names)
    local chart = Load("harbour_chart.prop")
    assert(chart ~= nil, "the synchronised chart did not load")
    Say("file sync: harbour_charts holds " .. table.concat(names, " ") .. " (" .. SyncFsSize("harbour_charts") ..
        " bytes), chart " .. tostring(PropertyGet(chart, "Chart")))
    RefreshHarbourCharts()
    Say("file sync: harbour_charts refreshed again, its manifest unchanged")
end

-- Cloud sync of a save folder against the "cloudsync" fake: the player signs in, a game is
-- saved and the location "demo_saves" synchronised (Sync, the upload, Commit, its manifest
-- written); then the local save and the location's record go, as on a new machine, and the
-- next sync brings the save back from the cloud, where it loads again.
local kCloudLocation = "demo_saves"
local kCloudSave = "demo_cloud"
local gDemoCloudCalls = {}
function DemoOnCloudSignIn(ok, detail)
    table.insert(gDemoCloudCalls, { kind = "sign-in", ok = ok, detail = detail })
end
function DemoOnCloudSync(changed, message, error, conflict)
    table.insert(gDemoCloudCalls, { kind = "sync", changed = changed, message = message, error = error,
        conflict = conflict })
end

local function WaitForCloudCall(kind)
    local before = #gDemoCloudCalls
    WaitUntil("the cloud " .. kind, function() return #gDemoCloudCalls > before end)
    local call = gDemoCloudCalls[before + 1]
    assert(call.kind == kind, "expected the cloud " .. kind .. ", heard " .. call.kind)
    return call
end

local function SyncCloudSaves()
    assert(NetworkAPICloudSyncUserData(kCloudLocation, { kCloudSave .. ".bundle" }, "DemoOnCloudSync", true),
        "the cloud sync of " .. kCloudLocation .. " did not start")
    local call = WaitForCloudCall("sync")
    assert(not call.error and not call.conflict, "the cloud sync failed: " .. tostring(call.message))
    return call
end

function SyncTheSaveFolder()
    local base = PropertyGet(GetPreferences(), "Kelvane API URL")
    if type(base) ~= "string" or base:find("^http://127%.0%.0%.1:") == nil then
        Say("no loopback web services in the preferences: the cloud sync stage is skipped")
        return
    end
    NetworkAPIAddCredential("demo_player", { Type = "Demo", Name = "Harbour Keeper" })
    NetworkAPIUploadCredentials("DemoOnCloudSignIn")
    local signIn = WaitForCloudCall("sign-in")
    assert(signIn.ok, "the sign-in failed: " .. tostring(signIn.detail))
    Say("cloud: signed in as demo_player")
    NetworkCloudErase(kCloudLocation)  -- each run starts from an empty cloud
    assert(SaveGame(kCloudSave), "SaveGame failed")
    WaitUntil("the cloud save", function() return not IsSaving() end)
    local first = SyncCloudSaves()
    local size = NetworkAPICloudCheckLocalSize(kCloudLocation)
    assert(size > 0 and not first.changed, "the first sync changed local files or measured " .. size .. " bytes")
    assert(ResourceExists(kCloudLocation .. ".mft"), "no manifest " .. kCloudLocation .. ".mft was written")
    Say("cloud: " .. kCloudSave .. ".bundle synchronised into " .. kCloudLocation .. ", its manifest written")

    -- The game keeps its last save open: a second one takes its place, then the synchronised
    -- save goes from memory and from the folder.
    assert(SaveGame(kCloudSave .. "_next"), "SaveGame failed")
    WaitUntil("the second cloud save", function() return not IsSaving() end)
    assert(ResourceDelete(kCloudSave .. ".bundle"), "the synchronised save could not be unloaded")
    FileDelete(kCloudSave .. ".bundle")
    NetworkCloudErase(kCloudLocation)
    assert(not ResourceExists(kCloudSave .. ".bundle"), "the local save is still there")
    local second = SyncCloudSaves()
    assert(second.changed, "the second sync changed no local file")
    assert(ResourceExists(kCloudSave .. ".bundle"), "the save did not come back")
    assert(NetworkAPICloudCheckLocalSize(kCloudLocation) == size, "the save came back with another size")
    assert(Load(kCloudSave .. ".bundle") ~= nil, "the save from the cloud does not load")
    FileDelete(kCloudSave .. "_next.bundle")
    Say("cloud: the deleted save came back from the cloud whole and loads")
end

-- Downloadable content from the "cloudsync" fake: the location "demo_content" (a description
-- and a note) is downloaded, which alone makes nothing loadable; mounting it runs its
-- description, whose set brings the note into the game by name.
function MountCloudContent()
    local base = PropertyGet(GetPreferences(), "Kelvane API URL")
    if type(base) ~= "string" or base:find("^http://127%.0%.0%.1:") == nil then
        Say("no loopback web services in the preferences: the cloud content stage is skipped")
        return
    end
    assert(NetworkAPICloudSyncContent("demo_content", false, "DemoOnCloudSync"),
        "the content sync of demo_content did not start")
    local call = WaitForCloudCall("sync")
    assert(not call.error, "the content sync failed: " .. tostring(call.message))
    assert(not ResourceExists("demo_cloud_note.txt"), "the note loads before its content is mounted")
    NetworkAPICloudMountContent("demo_content")
    assert(ResourceExists("demo_cloud_note.txt"), "the mounted content's note does not load by name")
    assert(ResourceSetEnabled("DemoCloudContent"), "the content's description did not take effect")
    Say("cloud: demo_content downloaded; demo_cloud_note.txt loads by name once mounted, set DemoCloudContent on")
end

-- Runs an audience vote in the room of the voting fake that scripts/demo-play.sh names in
-- "Demo Voting Room" (its port on 127.0.0.1): three scripted web clients join, a ballot of two
-- choices is posted, their votes are counted, the vote is closed and the room left.
local function WaitForVoting(condition, what)
    for _ = 1, 600 do
        if condition() then
            return
        end
        WaitForNextFrame()
    end
    error("the voting room never " .. what)
end

function RunAudienceVote()
    local port = PropertyGet(GetPreferences(), "Demo Voting Room")
    if type(port) ~= "string" or port == "" then
        Say("no voting room in the preferences: the audience vote is skipped")
        return
    end
    assert(KelNetConnect("127.0.0.1", port, "HARBOUR"), "the voting client did not start connecting")
    WaitForVoting(KelNetIsConnected, "let the game in")
    KelNetInEpisode()
    local list
    WaitForVoting(function()
        list = HttpParseJson(KelNetGetWebClientList())
        return list ~= nil and list.players ~= nil and #list.players == 3
    end, "filled with the web clients")
    local names = {}
    for _, player in ipairs(list.players) do
        table.insert(names, player.name)
    end
    Say("audience vote: " .. table.concat(names, " ") .. " joined the room")
    local ballot = '{"ballotid":"tide","choices":[{"id":"1","label":"Ship"},{"id":"2","label":"Lighthouse"}],' ..
        '"message_type":"cp_gameclient_postchoices","room_code":"HARBOUR"}'
    assert(KelNetPostBallot(ballot), "the ballot was not posted")
    assert(KelNetIsVoting(), "no vote open after the ballot")
    local results
    WaitForVoting(function()
        results = HttpParseJson(KelNetGetWebClientVotingResults())
        return results ~= nil and results.denominator == 3
    end, "counted three votes")
    KelNetEndVotingSession()
    assert(not KelNetIsVoting(), "the vote stayed open")
    Say("audience vote on " .. results.ballotid .. ": choice " .. results.choices[1].id .. " has " ..
        results.choices[1].count .. " votes, choice " .. results.choices[2].id .. " has " ..
        results.choices[2].count .. ", of " .. results.denominator)
    KelNetPostEpisode()
    assert(KelNetDisconnect(), "the room could not be left")
    assert(not KelNetIsConnected(), "still in the room after leaving it")
    Say("audience vote: the room closed")
end

-- "cloud manifest" stage (classic boot): a start that finds the cloud sync stage's manifest in
-- the user's folder restores its location from it, so the location's local files are known
-- without a session; a start without one says so.
function CheckTheKeptCloudManifest()
    if not ResourceExists(kCloudLocation .. ".mft") then
        Say("cloud manifest: none kept")
        return
    end
    local size = NetworkAPICloudCheckLocalSize(kCloudLocation)
    assert(size > 0, kCloudLocation .. " was not restored from its manifest: " .. tostring(size) .. " bytes known")
    assert(ResourceExists(kCloudSave .. ".bundle"), "the kept save is gone")
    Say("cloud manifest: " .. kCloudLocation .. " restored at start from " .. kCloudLocation .. ".mft, " .. kCloudSave
        .. ".bundle on disk")
end
