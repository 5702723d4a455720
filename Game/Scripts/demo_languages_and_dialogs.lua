-- The demo's stages of languages and graph dialogs: lines in two languages, the classic
-- databases, dialogs run, answered, toured and voiced, and a line's subtitle. Demo.lua runs this
-- file for its global stage functions and lists them among its stages.

local Say = DemoKit.Say

-- Line 1 of the demo's language database "demo_lines.landb" (project 1, database 1).
local kLineNumber = "2101249"
local kLanguageDatabase = "demo_lines.landb"

-- A language database answers in the language it was loaded in, so it is loaded again after
-- each switch (as dialogs rebind their databases).
local function ReloadLanguageDatabase()
    Unload(kLanguageDatabase)
    assert(Load(kLanguageDatabase) ~= nil, "the language database " .. kLanguageDatabase .. " did not load")
end

function SwitchLanguages()
    -- The demo's lines are graph-dialog lines, whose databases answer in the game language.
    PropertyCreate("prefs.prop", "Enable Dialog System 2.0", "bool", true)
    -- Languages are installed by resource sets of their names.
    ResourceSetCreate("english")
    ResourceSetCreate("french")
    LangSetCurLanguage("english")
    ReloadLanguageDatabase()
    local english = LangGetTextFromID(kLineNumber)
    assert(english == "Welcome to the harbour.", "english line: " .. english)
    Say("line " .. kLineNumber .. " in " .. LangGetCurLanguage() .. ": " .. english)
    LangSetCurLanguage("French")
    assert(LangGetCurLanguage() == "french", "language after the switch: " .. LangGetCurLanguage())
    ReloadLanguageDatabase()
    local french = LangGetTextFromID(kLineNumber)
    assert(french == "Bienvenue au port.", "french line: " .. french)
    Say("line " .. kLineNumber .. " in " .. LangGetCurLanguage() .. ": " .. french)
    LangSetCurLanguage("english")
    ReloadLanguageDatabase()
    assert(LangGetTextFromID(kLineNumber) == english, "back in english")
    Say("language back to " .. LangGetCurLanguage())
end

-- The classic dialog system keeps one language database per language; switching the current
-- one switches the game language with it.
function SwitchClassicDatabases()
    for _, name in ipairs({ "English", "French" }) do
        LanguageSetDatabase(name)
        local text = LanguageGetTextFromID(LanguageGetDatabase(), 101)
        assert(text ~= "", "no line 101 in " .. name)
        Say("classic line 101 in " .. name .. " (" .. LangGetCurLanguage() .. "): " .. text)
    end
    LanguageSetDatabase("English")
    assert(LangGetCurLanguage() == "english", "language after the classic switch: " .. LangGetCurLanguage())
    -- The graph dialog system runs, so the classic dialog manager stays idle: a classic solo item
    -- asked for never begins, and the request is dropped again.
    DialogUISetDlgBeginCallback("DemoOnIdleClassicBegin")
    local request = DialogRun("demo_quay.dlg", "Farewell")
    WaitForNextFrame()
    WaitForNextFrame()
    DialogUISetDlgBeginCallback(nil)
    assert(not gClassicBegan, "a classic dialog began under the graph dialog system")
    assert(DialogStop(request), "the classic request " .. tostring(request) .. " was not kept")
    Say("classic request " .. request .. " not started under the graph dialog system")
end
gClassicBegan = false
function DemoOnIdleClassicBegin(id) gClassicBegan = true end

-- The graph dialog "demo_talk.dlog": node begin callbacks name the node's class and dialog,
-- the dialog-end callback the instance id.
local gDialogNodes = {}
local gDialogEnded = nil
local function NoteDialogNode(class, dialog)
    table.insert(gDialogNodes, class)
    Say("dialog node " .. class .. " begins in " .. dialog)
end
function DemoOnStartNode(dialog) NoteDialogNode("Start", dialog) end
function DemoOnTextNode(dialog) NoteDialogNode("Text", dialog) end
function DemoOnMarkerNode(dialog) NoteDialogNode("Marker", dialog) end
function DemoOnDialogEnd(instance)
    gDialogEnded = instance
    Say("dialog " .. instance .. " ended")
end

function RunGraphDialog()
    assert(DlgIs20SystemEnabled(), "the graph dialog system is off")
    DlgSetCallbackNodeBegin("DemoOnStartNode", "Start")
    DlgSetCallbackNodeBegin("DemoOnTextNode", "Text")
    DlgSetCallbackNodeBegin("DemoOnMarkerNode", "Marker")
    DlgAddCallbackDialogEnd("DemoOnDialogEnd")
    DlgRunAndWait("demo_talk", "talk_begin")
    assert(gDialogEnded ~= nil, "the dialog did not end")
    assert(not DlgIsRunning(gDialogEnded), "the dialog still runs")
    assert(#gDialogNodes == 4, "nodes begun: " .. #gDialogNodes)
end

-- The graph dialog "demo_choose.dlog": it offers two choices; the stage prints each one's first
-- line, picks the second by its "Choice ID" and waits for the dialog, whose script nodes count
-- in the run's self table and whose exit node ends it.
-- The second choice's line is voiced: its exchange's chore has the crab speak it, so its
-- subtitle's create and destroy callbacks print its text and speaker (the actor CRAB, whom the
-- agent map gives the crab) with the graph run's id, and a key
-- callback on the crab's "Phoneme" counts the phoneme keys its lip-sync animation sets (scripts
-- see a key only as a value without fields).
local gChoicesFor = nil
local gPhonemeKeys = 0
function DemoOnChoicesAvailable(instance) gChoicesFor = instance end
function DemoOnExchangeNode(dialog) NoteDialogNode("Exchange", dialog) end
function DemoOnVoicedLineCreate(subtitle)
    Say("subtitle of dialog " .. tostring(SubtitleGetDlgInstanceID(subtitle)) .. " created: " .. SubtitleGetText(subtitle) ..
        " (" .. SubtitleGetPrefix(subtitle) .. ", agent " .. SubtitleGetAgentName(subtitle) .. ")")
end
function DemoOnVoicedLineDestroy(subtitle)
    Say("subtitle of dialog " .. tostring(SubtitleGetDlgInstanceID(subtitle)) .. " destroyed")
end
function DemoOnPhonemeKey(key, value)
    gPhonemeKeys = gPhonemeKeys + 1
end
function AnswerGraphDialog()
    DlgAddCallbackChoicesAvailable("DemoOnChoicesAvailable")
    DlgSetCallbackNodeBegin("DemoOnExchangeNode", "Exchange")
    SubtitleSetCreateCallback("DemoOnVoicedLineCreate")
    SubtitleSetDestroyCallback("DemoOnVoicedLineDestroy")
    -- The crab has no phoneme table for the second lip-sync generation: its line's own keys
    -- move its mouth through the first.
    PropertyCreate(GetPreferences(), "Enable LipSync 2.0", "bool", false)
    local crabProps = AgentGetProperties(AgentFind("crab"))
    PropertyAddKeyCallback(crabProps, "Phoneme", DemoOnPhonemeKey)
    local id = DlgRun("demo_choose", "choose_begin")
    assert(id ~= -1, "the choices dialog did not start")
    while gChoicesFor ~= id do WaitForNextFrame() end
    local choices = DlgGetChoices(id)
    assert(#choices == 2, "choices offered: " .. #choices)
    for _, choice in ipairs(choices) do Say("choice offered: " .. choice["First Line"]) end
    DlgSelectChoice(id, choices[2]["Choice ID"])
    DlgWait(id)
    assert(not DlgIsRunning(id), "the choices dialog still runs")
    SubtitleSetCreateCallback(nil)
    SubtitleSetDestroyCallback(nil)
    PropertyRemoveKeyCallback(crabProps, "Phoneme", DemoOnPhonemeKey)
    PropertySet(GetPreferences(), "Enable LipSync 2.0", true)
    -- The line's four keys at least (its track starts and ends at the neutral key).
    assert(gPhonemeKeys >= 4, "phoneme keys while the line played: " .. gPhonemeKeys)
    Say("the crab's lip sync took the line's phoneme keys while it spoke")
    -- The line's voice again, as a voice play the stage waits for (its 2 s). When the chore's
    -- stop found less than half a second of the voice left, the voice ended by itself: the
    -- wait outlasts that, so that silence parts the two plays.
    Sleep(0.6)
    VoicePlayAndWait("demo_light", 1, true)
    Say("voice played and waited for")
    Say("picked " .. tostring(DemoPicked) .. ", count " .. tostring(DemoCount))
end

-- The graph dialog "demo_graph.dlog": a conditional on the tide set here, a sequence whose
-- position survives the save and the load (the first run plays its first element, the run after
-- the load its second), a 1 s wait, a call into "demo_side.dlog" and back, and a parallel node;
-- node begin callbacks print the order.
for _, class in ipairs({ "Conditional", "Sequence", "Wait", "Jump", "Parallel" }) do
    _G["DemoOnGraph" .. class] = function(dialog) Say("graph node " .. class .. " begins in " .. dialog) end
end
function RunGraphNodes(after)
    for _, class in ipairs({ "Conditional", "Sequence", "Wait", "Jump", "Parallel" }) do
        DlgSetCallbackNodeBegin("DemoOnGraph" .. class, class)
    end
    DemoTide = after and 1 or 3
    DemoTideSeen, DemoSequenceSeen, DemoSideSeen, DemoParallelSeen = nil, nil, nil, nil
    DlgRunAndWait("demo_graph", "graph_begin")
    Say("graph dialog" .. (after and " after the load" or "") .. ": tide " .. tostring(DemoTideSeen) ..
        ", sequence " .. tostring(DemoSequenceSeen) .. ", side dialog " .. (DemoSideSeen and "called" or "missed") ..
        ", parallel " .. tostring(DemoParallelSeen))
end
function RunGraphNodesAfterLoad() RunGraphNodes(true) end

-- The graph dialog "demo_tour.dlog": paused at once it stays registered and held at its start
-- over frames, then resumes and ends; its chain is walked from its head with the navigation
-- functions, and its exchange's lines, speakers and user property are read.
local function TourNodeClass(ref)
    for _, class in ipairs({ "Start", "Exchange", "Text" }) do
        if SymbolStringCompare(ref.Type, class) then return class end
    end
    return "other"
end
function TourGraphDialog()
    local id = DlgRun("demo_tour", "tour_begin")
    assert(id ~= -1, "the tour dialog did not start")
    DlgPause(id)
    local start = DlgFindNode("demo_tour", "tour_begin")["Node ID"]
    for _ = 1, 3 do WaitForNextFrame() end
    Say("tour dialog paused: " .. (DlgIsRunning(id) and "registered" or "gone") .. ", " ..
        (DlgGetCurrentNode(id) == start and "held at its start" or "moved on"))
    DlgResume(id)
    DlgWait(id)
    Say("tour dialog resumed and ended")
    local classes = {}
    local node = DlgFindNode("demo_tour", DlgGetChainHeadNodes("demo_tour")[1])
    while node do
        classes[#classes + 1] = TourNodeClass(node)
        node = DlgNodeGetNextNode("demo_tour", node["Node ID"])
    end
    Say("tour chain: " .. table.concat(classes, " > "))
    Say("tour lines: " .. table.concat(DlgGetExchangeNodeText("demo_tour", "tour_talk"), " / ") .. "; speakers " ..
        table.concat(DlgGetExchangeNodeSpeakerNames("demo_tour", "tour_talk"), " ") .. "; mood " ..
        tostring(DlgGetObjUserPropsValue("demo_tour", "tour_talk", "Mood")))
end

-- The chore "demo_line.chore" plays classic line 101 on the crab: while the line plays, its
-- subtitle raises the create callback, which asks the subtitle for its text and length; the
-- destroy callback comes when the line ends. The line shows on the harbour's subtitle board
-- (a legacy text), bound as its display agent: the line's controller types it out.
local gSubtitleShown = {}
local gSubtitleBoard = nil
local gSubtitleComments = nil
function DemoOnSubtitleCreate(id)
    gSubtitleShown[#gSubtitleShown + 1] = string.format("%s (%g s)", SubtitleGetText(id), SubtitleGetLength(id))
    TextSet("harbour_subtitle", SubtitleGetText(id))
    SubtitleBindDisplayAgent(id, "harbour_subtitle")
    gSubtitleComments = SubtitleGetTextComments(id)  -- the bound line's director's comments
end
function DemoOnSubtitleDestroy(id)
    gSubtitleShown[#gSubtitleShown + 1] = "gone"
    -- What the board showed by the end of the line.
    gSubtitleBoard = { TextGet("harbour_subtitle"), TextGetNumPages("harbour_subtitle"), TextGetWidth("harbour_subtitle") }
end
function ShowLineSubtitle()
    SubtitleSetCreateCallback("DemoOnSubtitleCreate")
    SubtitleSetDestroyCallback("DemoOnSubtitleDestroy")
    TextSetFont("harbour_subtitle", "default")
    ChorePlayAndWait("demo_line")
    WaitForNextFrame()
    SubtitleSetCreateCallback(nil)
    SubtitleSetDestroyCallback(nil)
    assert(#gSubtitleShown == 2, "subtitle events: " .. table.concat(gSubtitleShown, ", "))
    Say("subtitle raised while line 101 played: " .. table.concat(gSubtitleShown, ", then "))
    assert(gSubtitleBoard ~= nil and gSubtitleBoard[1] == "Mind the gulls." and gSubtitleBoard[2] == 1 and
           gSubtitleBoard[3] > 0, "the subtitle board showed " ..
           (gSubtitleBoard and string.format("'%s', %s pages, width %s", tostring(gSubtitleBoard[1]),
                                             tostring(gSubtitleBoard[2]), tostring(gSubtitleBoard[3])) or "nothing"))
    TextSet("harbour_subtitle", "")
    Say("subtitle drawn on harbour_subtitle")
    -- The bound line's comments, and the line once more, advanced by the script as soon as its
    -- subtitle shows: it ends well before its second.
    assert(gSubtitleComments == "points", "the bound line's comments: " .. tostring(gSubtitleComments))
    Say("subtitle on harbour_subtitle has the comments: " .. gSubtitleComments)
    local shown = false
    function DemoOnAdvancedSubtitle() shown = true end
    SubtitleSetCreateCallback("DemoOnAdvancedSubtitle")
    local line = ChorePlay("demo_line")
    local frames = 0
    while not shown and frames < 30 do
        WaitForNextFrame()
        frames = frames + 1
    end
    SubtitleSetCreateCallback(nil)
    assert(shown, "line 101's subtitle did not show")
    local started = GetTotalTime()
    LangAdvanceCurrentLine()
    while ControllerIsPlaying(line) and GetTotalTime() - started < 2 do
        WaitForNextFrame()
    end
    local took = GetTotalTime() - started
    assert(took < 0.5, string.format("the advanced line played on for %.2f s", took))
    Say("LangAdvanceCurrentLine ended line 101 before its second")
end

-- The "music" stage after the load (demo_sound.lua) opens the pier from the harbour: a subtitle
-- sequence left open there ends with the harbour. demo_sequence_open.chore plays classic line
-- 104, which begins a sequence, on the harbour, and no line ends it; after the pier opens,
-- demo_sequence_pier.chore's line 102, which begins and ends one, raises both events again.
local gSequenceEvents = {}
function DemoOnSequenceBegin(id) gSequenceEvents[#gSequenceEvents + 1] = "begin " .. SubtitleGetText(id) end
function DemoOnSequenceEnd() gSequenceEvents[#gSequenceEvents + 1] = "end" end
function BeginASequenceInTheHarbour()
    gSequenceEvents = {}
    SubtitleSetBeginSequenceCallback("DemoOnSequenceBegin")
    SubtitleSetEndSequenceCallback("DemoOnSequenceEnd")
    ChorePlay("demo_sequence_open")
end
-- Started on the pier; CheckTheSequenceOnThePier then waits for its end.
function BeginASequenceOnThePier()
    return ChorePlay("demo_sequence_pier")
end
function CheckTheSequenceOnThePier(line)
    while ControllerIsPlaying(line) do
        WaitForNextFrame()
    end
    WaitForNextFrame()
    SubtitleSetBeginSequenceCallback(nil)
    SubtitleSetEndSequenceCallback(nil)
    local events = table.concat(gSequenceEvents, ", ")
    assert(events == "begin Safe travels., begin Morning! The ferry is late again., end",
           "subtitle sequences across the scene change: " .. events)
    Say("subtitle sequences: line 104 began one in the harbour and none ended it; on the pier line 102 began " ..
        "and ended one of its own")
end
