-- The demo's stages, run one after the other in a script thread started by the boot script.
-- Each stage checks what it did with `assert`; a failing stage prints a "ScriptError" line
-- and quits the program with exit code 1. Every line the demo prints starts with "Demo:".
Demo = {}

local kSaveName = "demo_slot"
local kStateName = "demo_state.prop"
local kMaxFrames = 5000  -- a stage that waits longer than this has failed

local function Say(text)
    print("Demo: " .. text)
end

-- Whether the key light casts shadows in the whole harbour: unless the user's preferences say
-- "Demo Key Light Shadows" false.
local function KeyLightShadowsWanted()
    local prefs = GetPreferences()
    return not (PropertyExists(prefs, "Demo Key Light Shadows") and PropertyGet(prefs, "Demo Key Light Shadows") == false)
end

-- The name of the first of `names` that the engine reports it cannot load, or nil. A resource
-- not loaded yet is loaded here: one the engine already failed answers nil at once.
local function UnloadableResource(names)
    for _, name in ipairs(names or {}) do
        if not ResourceIsLoaded(name) and Load(name) == nil then
            return name
        end
    end
    return nil
end

-- Waits frame by frame until `done()` answers true; answers the longest frame time seen. `needs` lists the resources the awaited
-- thing comes from: a wait ends as soon as the engine reports one of them cannot be loaded.
local function WaitUntil(what, done, needs)
    local longest = 0
    for _ = 1, kMaxFrames do
        if done() then
            return longest
        end
        local missing = UnloadableResource(needs)
        assert(missing == nil, "gave up waiting for " .. what .. ": the engine cannot load " .. tostring(missing))
        WaitForNextFrame()
        longest = math.max(longest, GetFrameTime())
    end
    assert(false, "timed out waiting for " .. what)
end

-- "game data" stage: the resources the later stages' waits come from, loaded up front, so that
-- a damaged one ends the demo at its start, named, rather than stages later. It says nothing
-- when they load.
local kWaitedResources = { "crab_walk.anm" }
-- Banks are read by the audio thread, which reports a failure a few frames later: asked for
-- here, they are waited on by the title's waits.
local kWaitedBanks = { "demo_sound.bank" }
local function CheckTheWaitedData()
    local missing = UnloadableResource(kWaitedResources)
    assert(missing == nil, "the engine cannot load " .. tostring(missing))
    for _, bank in ipairs(kWaitedBanks) do SoundLoadEventBank(bank) end
end

-- The runtime set that holds the demo's changeable state: saved with the game, restored by a load.
local function State()
    local state = SaveLoadGetRuntimeProperties(kStateName)
    assert(state ~= nil, "no runtime property set " .. kStateName)
    return state
end

local gSceneOpened = nil
function EngineOnSceneOpenFinished(scene)
    gSceneOpened = AgentGetName(SceneGetSceneAgent(scene))
end

-- The harbour's key light shines along its node's +z: turned down 50 degrees and 30 to the
-- side, it falls over the camera's shoulder onto the quay's top and the tower's face.
local function TurnTheHarbourKeyLight()
    local key = AgentFind("harbour_key")
    assert(key ~= nil, "no harbour_key")
    AgentSetRot(key, Vector(50, 30, 0))
    local forward = AgentGetForwardVec(key)
    assert(forward.y < -0.7, "the harbour's key light does not shine down")
end

local function OpenScene()
    SceneOpen("harbour")
    WaitUntil("the harbour scene", function() return gSceneOpened ~= nil end)
    assert(gSceneOpened == "harbour", "opened " .. tostring(gSceneOpened))
    assert(SceneIsActiveByName("harbour"), "the harbour is not active")
    local names = SceneGetAgentNames("harbour")
    table.sort(names)
    Say("scene harbour open, agents " .. table.concat(names, " "))
    local title = AgentGetProperty(AgentFind("harbour"), "Title")
    assert(title == "The Harbour", "scene title " .. tostring(title))
    assert(AgentGetProperty(AgentFind("harbour_cam"), "Field of View") == 45, "camera field of view")
    assert(AgentFind("lighthouse").Lit == true, "the lighthouse is dark")
    -- The harbour is drawn through its camera from here on.
    CameraActivate("harbour_cam")
    TurnTheHarbourKeyLight()
end

-- The harbour lights (harbour.scene): the key and ambient environment lights, the fog
-- environment and the lighthouse's light-probe volume keep the keys the scene gives them, and
-- the keys they do not set come from the module sets the game data ships.
local function CheckHarbourLights()
    local lights = { "harbour_key", "harbour_ambient", "harbour_env", "lighthouse" }
    for _, name in ipairs(lights) do
        assert(AgentFind(name) ~= nil, "no agent " .. name)
    end
    local key, ambient = AgentFind("harbour_key"), AgentFind("harbour_ambient")
    assert(AgentGetProperty(key, "EnvLight - Intensity") == 1.5, "key light intensity")
    assert(AgentGetProperty(key, "EnvLight - Radius") == 5, "key light radius from module_env_light.prop")
    assert(AgentGetProperty(ambient, "EnvLight - Intensity") == 0.5, "ambient light intensity")
    assert(AgentGetProperty(ambient, "EnvLight - Enabled") == true, "ambient light enabled")
    local env = AgentFind("harbour_env")
    assert(AgentGetProperty(env, "Env - Priority") == 1, "environment priority")
    assert(AgentGetProperty(env, "Env - Fog Enabled") == true, "fog enabled")
    assert(AgentGetProperty(env, "Env - Fog KeyLight Power") == 8, "fog key-light power from module_environment.prop")
    local probe = AgentFind("lighthouse")
    assert(AgentGetProperty(probe, "LightProbe - Lightmap Resolution Scale") == 1,
        "probe resolution scale from module_lightprobe.prop")
    Say("harbour lights: " .. #lights .. " light agents (key, ambient, environment, probe volume)")
    -- The key light's hard shadows on the quay and the lighthouse from here on, unless the
    -- user's preferences turn them off ("Demo Key Light Shadows" false).
    if KeyLightShadowsWanted() then
        AgentSetProperty(key, "EnvLight - Shadow Type", 2)
        AgentSetProperty(key, "EnvLight - Shadow Softness", 0.0)
    end
end

-- Before the crab exists: a style module registers its layers' key callbacks when it is made,
-- so layer 1 of the crab follows "Style Idle" ("style idles" stage) only when it is persistent
-- by then.
local function PersistStyleLayer()
    StyleIdleSetPersistentBehavior(1, true)
end

local function PlayWithAgents()
    local crab = AgentCreate("crab", "demo_crab")
    assert(crab ~= nil, "no crab created")
    assert(AgentFind("crab") == crab, "AgentFind gave another agent")
    assert(AgentExistsInScene("crab", "harbour"), "the crab is not in the harbour")
    assert(crab.Legs == 8, "legs " .. tostring(crab.Legs))
    local moods = {}
    PropertyAddKeyCallback(AgentGetProperties(crab), "Mood", function(key, value) moods[#moods + 1] = value end)
    crab.Mood = "happy"
    WaitForNextFrame()
    AgentSetProperty(crab, "Mood", "sleepy")
    WaitForNextFrame()
    assert(table.concat(moods, " ") == "happy sleepy", "mood callbacks: " .. table.concat(moods, " "))
    Say("agent crab created and found, legs " .. crab.Legs .. ", mood callbacks " .. table.concat(moods, " "))

    local gull = AgentCreate("gull", "demo_crab")
    local gone = nil
    AgentAddOnDestroyCallback(gull, function(agent) gone = AgentGetName(agent) end)
    AgentDestroy(gull)
    WaitUntil("the gull's destroy callback", function() return gone ~= nil end)
    assert(not AgentExists("gull"), "the gull is still there")
    Say("agent gull destroyed, callback for " .. gone)
end

-- Acting: the agent map (demo.amap, named by the "Agent Map" preference) says the crab plays
-- the dialog actor CRAB; actor names map to agents whatever their letter case.
local function MapActors()
    PropertyCreate(GetPreferences(), "Agent Map", "String", "demo.amap")
    for _, actor in ipairs({ "crab", "CRAB", "Crab" }) do
        assert(ActorToAgent(actor) == "crab", "actor " .. actor .. " maps to " .. tostring(ActorToAgent(actor)))
    end
    assert(AgentToActor("Crab") == "CRAB", "the crab plays " .. tostring(AgentToActor("Crab")))
    local models = AgentToModels("crab")
    assert(#models == 1 and models[1] == "crab.d3dmesh", "the crab's models")
    Say("actor crab plays agent " .. ActorToAgent("crab") .. " (actor " .. AgentToActor("crab") .. ", model " ..
        models[1] .. ")")
end

-- The lighthouse and the crab inherit the renderable module's set: each reads its own mesh
-- scale back, and the module's defaults show through ("renderables" stage).
local function ReadRenderables()
    local lighthouse = AgentFind("lighthouse")
    local crab = AgentFind("crab")
    assert(lighthouse ~= nil and crab ~= nil, "no lighthouse or crab")
    assert(AgentGetProperty(lighthouse, "Render Global Scale") == 2, "lighthouse scale")
    assert(AgentGetProperty(crab, "Render Global Scale") == 0.5, "crab scale")
    assert(AgentGetProperty(crab, "Render Constant Alpha") == -1, "constant alpha from module_renderable.prop")
    Say("renderables lighthouse crab")
end

local function RunThreads()
    local frames, slept = 0, false
    ThreadStart(function()
        for _ = 1, 5 do
            WaitForNextFrame()
            frames = frames + 1
        end
    end)
    ThreadStart(function()
        Sleep(0.25)
        slept = true
    end)
    WaitUntil("the script threads", function() return frames == 5 and slept end)
    Say("threads done: one waited 5 frames, one slept 0.25 s")
end

-- The key mapped by "demo_keys.imap" lands here, called by the input mapper with its event.
function DemoOnKeyA(event)
    gDemoKeyCode = event.code
end

-- The shutdown callback: the engine calls it as the game ends, while the scripts still run.
function DemoOnShutdown()
    print("Demo: shutdown callback ran")
end

local function EngineStateAndInput()
    SetTimeScale(25)
    assert(GetTimeScale() == 10, "time scale " .. GetTimeScale())
    SetTimeScale(1)
    local frame = GetFrameNumber()
    WaitForNextFrame()
    assert(GetFrameNumber() > frame, "the frame clock stands still")
    Say("time scale 25 is clamped to " .. 10 .. ", back to " .. GetTimeScale() .. "; the frame clock runs")

    InputMapperActivate("demo_keys")
    WaitForNextFrame()  -- an activated mapper joins at the next input update
    InputMapperQueueEvent(65, 0)
    WaitUntil("the mapped key", function() return gDemoKeyCode ~= nil end)
    InputMapperDeactivate("demo_keys")
    Say("key " .. InputGetInputCodeName(gDemoKeyCode) .. " reached DemoOnKeyA through demo_keys.imap")

    RandomSeed(5)
    local draws = {}
    for i = 1, 6 do
        draws[i] = RandomInt(1, 6)
    end
    RandomSeed(5)
    for i = 1, 6 do
        assert(RandomInt(6, 1) == draws[i], "RandomSeed 5 did not repeat its draws")
    end
    Say("RandomSeed 5 draws " .. table.concat(draws, " "))

    local one = Base64ToSymbol("AAAAAAAAAAE=")
    assert(SymbolToCRC(CRCToSymbol(SymbolToCRC(one))) == "1", "symbol round trip")
    Say("symbol AAAAAAAAAAE= has CRC " .. SymbolToCRC(one) .. "; hex ff is " .. Hex64ToDec("0xff"))

    WaitForCallbacks()
    Say("a property-callback pass resumed WaitForCallbacks")
end

-- Plays a tone as sound data for a second, halving the sfx bus's volume through the
-- "audio_buses" agent's key half-way, then an event of the stage's bank for half a second,
-- with silence around them; the demo test checks the loopback render for both and the tone's
-- drop of 6 dB. Without an output the sound system is off and the stage says so.
local function PlaySounds()
    local mix = AgentCreate("audio_buses", "demo_audio_buses")
    SoundSystemCreateBuses(mix)
    Sleep(0.3)
    local tone = SoundPlay("demo_tone")
    if tone == nil then
        AgentDestroy(mix)
        Say("sound: off (no output device)")  -- a machine without sound plays on silently
        return
    end
    Sleep(0.5)
    AgentSetProperty(mix, "Audio Bus: sfx Volume", 0.5)
    Sleep(0.5)
    SoundStopWithCoda(tone)
    AgentSetProperty(mix, "Audio Bus: sfx Volume", 1.0)
    WaitForNextFrame()
    AgentDestroy(mix)
    SoundLoadEventBank("demo_sound.bank")
    Sleep(0.3)
    local hum = nil
    WaitUntil("the event bank", function()
        hum = SoundPlayEventByName("/Demo/Hum")
        return hum ~= nil
    end, { "demo_sound.bank" })
    Sleep(0.5)
    SoundStopWithCoda(hum)
    Sleep(0.3)
    Say("sound: a tone and an event played and stopped")
    -- The same event by its GUID, the key sound-event names store.
    local byGuid = SoundPlayEventByGuid("{6a1f0c20-3b7e-4c55-9d10-000000000030}")
    assert(byGuid ~= nil, "the hum did not play by its GUID")
    Sleep(0.5)
    SoundStopWithCoda(byGuid)
    Sleep(0.3)
    Say("sound: the event played again by its GUID")
end

-- The harbour's ambience (harbour_surf, a looping surf tone on the ambient bus) plays, goes
-- silent while the harbour's time stands still and returns when it runs again, then stops;
-- the demo test hears the two stretches in the loopback render, with silence between.
local function PlayHarbourAmbience()
    local surf, harbour = AgentFind("harbour_surf"), AgentFind("harbour")
    assert(surf ~= nil and harbour ~= nil, "no harbour ambience agent")
    AgentSetProperty(surf, "Sound Ambience - Play", true)
    Sleep(0.6)
    AgentSetProperty(harbour, "Scene Time Scale", 0)
    Sleep(0.4)
    AgentSetProperty(harbour, "Scene Time Scale", 1)
    Sleep(0.6)
    AgentSetProperty(surf, "Sound Ambience - Play", false)
    Sleep(0.3)
    Say("ambience: the harbour's surf paused with its scene and resumed")
end

-- The lighthouse's bell rings in 3D: the listening camera is put at the origin looking along
-- +z (so its right is -x) with the lighthouse 6 to its right, and the demo test hears the bell
-- louder in the right channel of the loopback render. Camera and lighthouse go back where they
-- were.
local function RingTheLighthouseBell()
    local lighthouse, cam = AgentFind("lighthouse"), AgentFind("harbour_cam")
    assert(lighthouse ~= nil and cam ~= nil, "no lighthouse or harbour camera")
    local lighthouseAt, camAt, camRot = AgentGetPos(lighthouse), AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0, 0))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(lighthouse, Vector(-6, 0, 0))
    WaitForNextFrame()
    AgentSetProperty(lighthouse, "Sound3d: Play", true)
    Sleep(0.8)
    AgentSetProperty(lighthouse, "Sound3d: Play", false)
    AgentSetPos(lighthouse, lighthouseAt)
    AgentSetPos(cam, camAt)
    AgentSetRot(cam, camRot)
    Sleep(0.2)
    Say("3d sound: the lighthouse's bell rang on the camera's right")
end

-- The harbour's music plays; the pier, opened from the harbour, asks for the same music, so it
-- plays on without a gap (the demo test finds one unbroken stretch) until the pier stops it.
local function CarryTheMusicToThePier()
    if not AgentExists("harbour_music") then
        -- After the load the game starts again without a scene.
        gSceneOpened = nil
        SceneOpen("harbour")
        WaitUntil("the harbour scene", function() return gSceneOpened ~= nil end)
    end
    local music = AgentFind("harbour_music")
    assert(music ~= nil, "no harbour music agent")
    AgentSetProperty(music, "Sound Music - Play", true)
    Sleep(0.6)
    gSceneOpened = nil
    SceneOpen("pier")
    WaitUntil("the pier scene", function() return gSceneOpened ~= nil end)
    assert(gSceneOpened == "pier", "opened " .. tostring(gSceneOpened))
    Sleep(0.6)
    local pierMusic = AgentFind("pier_music")
    assert(pierMusic ~= nil, "no pier music agent")
    AgentSetProperty(pierMusic, "Sound Music - Play", false)
    Sleep(0.3)
    Say("music: the harbour's theme played on into the pier")
end

local function SaveChangeAndLoad()
    local state = State()
    PropertyCreate(state, "Coins", "float", 7)
    PropertyCreate(state, "Phase", "String", "saved")
    assert(state.Coins == 7 and state.Phase == "saved", "the state keys were not written")
    assert(SaveGame(kSaveName), "SaveGame failed")
    WaitUntil("the save", function() return not IsSaving() end)
    Say("game saved as " .. kSaveName .. " with 7 coins")
    state.Coins = 99
    state.Phase = "changed"
    assert(state.Coins == 99, "the state did not change")
    Say("state changed to 99 coins; loading " .. kSaveName)
    assert(LoadGame(kSaveName), "LoadGame failed")
    -- The load resets the game at the next frame and runs the boot script anew.
end

local function CheckRestored()
    local state = State()
    assert(state.Coins == 7, "coins after the load: " .. tostring(state.Coins))
    assert(state.Phase == "saved", "phase after the load: " .. tostring(state.Phase))
    Say("load restored the saved state: 7 coins")
end

-- Line 1 of the demo's language database "demo_lines.landb" (project 1, database 1).
local kLineNumber = "2101249"
local kLanguageDatabase = "demo_lines.landb"

-- A language database answers in the language it was loaded in, so it is loaded again after
-- each switch (as dialogs rebind their databases).
local function ReloadLanguageDatabase()
    Unload(kLanguageDatabase)
    assert(Load(kLanguageDatabase) ~= nil, "the language database " .. kLanguageDatabase .. " did not load")
end

local function SwitchLanguages()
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
local function SwitchClassicDatabases()
    for _, name in ipairs({ "English", "French" }) do
        LanguageSetDatabase(name)
        local text = LanguageGetTextFromID(LanguageGetDatabase(), 101)
        assert(text ~= "", "no line 101 in " .. name)
        Say("classic line 101 in " .. name .. " (" .. LangGetCurLanguage() .. "): " .. text)
    end
    LanguageSetDatabase("English")
    assert(LangGetCurLanguage() == "english", "language after the classic switch: " .. LangGetCurLanguage())
end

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

local function RunGraphDialog()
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
local function AnswerGraphDialog()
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
    PropertyClearKeyCallbacks(crabProps, "Phoneme")
    PropertySet(GetPreferences(), "Enable LipSync 2.0", true)
    -- The line's four keys at least (its track starts and ends at the neutral key).
    assert(gPhonemeKeys >= 4, "phoneme keys while the line played: " .. gPhonemeKeys)
    Say("the crab's lip sync took the line's phoneme keys while it spoke")
    -- The line's voice again, as a voice play the stage waits for (its 2 s).
    Sleep(0.3)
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
local function RunGraphNodes(after)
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
local function RunGraphNodesAfterLoad() RunGraphNodes(true) end

-- The graph dialog "demo_tour.dlog": paused at once it stays registered and held at its start
-- over frames, then resumes and ends; its chain is walked from its head with the navigation
-- functions, and its exchange's lines, speakers and user property are read.
local function TourNodeClass(ref)
    for _, class in ipairs({ "Start", "Exchange", "Text" }) do
        if SymbolStringCompare(ref.Type, class) then return class end
    end
    return "other"
end
local function TourGraphDialog()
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

-- The harbour camera through the camera functions, vector and quaternion arithmetic, and the
-- crab's list of shells (a container key of its class set) read and extended.
local gCameraChanges = {}
function DemoOnCameraChange(name) gCameraChanges[#gCameraChanges + 1] = name end

local function UseWorldFunctions()
    CameraPop("harbour_cam")  -- active since the scene opened: taken off to be activated again
    SceneAddOnCameraChangeCallback("harbour", "DemoOnCameraChange")
    CameraActivate("harbour_cam")
    CameraPush("harbour_cam")  -- already the active camera: no change
    assert(AgentGetName(SceneGetCamera("harbour")) == "harbour_cam", "the harbour camera is not active")
    CameraSetFOV("harbour_cam", 50)
    Say("camera " .. AgentGetName(SceneGetCamera("harbour")) .. " active, field of view " ..
        string.format("%g", CameraGetFOV("harbour_cam")) .. ", " .. #gCameraChanges .. " camera changes heard")

    local v = VectorNormalize(Vector(3, 0, 4), 10)
    local q = Quaternion(Vector(1, 0, 0))
    local forward = QuaternionGetForward(q)
    Say(string.format("vector (%g, %g, %g), quaternion (%.4f, %.4f, %.4f, %.4f), yaw delta %.4f", v.x, v.y, v.z,
        q.x, q.y, q.z, q.w, VectorGetYawDelta(Vector(0, 0, 1), forward)))

    local shells = AgentFind("crab").Shells
    assert(ContainerGetNumElements(shells) == 3, "the crab's shells")
    ContainerInsertElement(shells, "periwinkle")
    local names = {}
    for i = 0, ContainerGetNumElements(shells) - 1 do names[#names + 1] = ContainerGetElement(shells, i) end
    Say("the crab's shells: " .. table.concat(names, " ") .. "; table.find gives " ..
        table.find(names, "whelk") .. ", table.getn " .. table.getn(names))
end

-- Moves, turns and attaches agents, then watches a key of the crab's properties with a callback.
local function MoveAgentsAndKeys()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetPos(crab, Vector(1, 0, 2))
    AgentSetRot(crab, Vector(0, 90, 0))
    local at, forward = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    assert(math.abs(forward.x - 1) < 1e-4 and math.abs(forward.z) < 1e-4, "the crab faces the wrong way")
    local pebble = AgentCreate("pebble", "demo_crab")
    assert(pebble ~= nil, "no pebble created")
    AgentAttach(pebble, crab)
    assert(AgentGetParent(pebble) == crab and AgentIsAncestor(pebble, crab), "the pebble is not on the crab")
    AgentSetPos(pebble, Vector(0, 0, 1))  -- one step ahead of the crab, in the crab's frame
    local ahead = AgentGetWorldPos(pebble)
    assert(math.abs(ahead.x - 2) < 1e-4 and math.abs(ahead.z - 2) < 1e-4, "the pebble is not ahead of the crab")
    local function r(x) x = math.floor(x * 1000 + 0.5) / 1000 if x == 0 then x = 0 end return x end
    Say(string.format("crab moved to (%g, %g, %g), facing (%g, %g, %g); pebble attached %g ahead", r(at.x), r(at.y),
        r(at.z), r(forward.x), r(forward.y), r(forward.z), r(AgentDistanceToAgent(crab, pebble))))
    AgentDestroy(pebble)

    local props = AgentGetProperties(crab)
    PropertyCreate(props, "Tide", "int", 1)
    local heard = {}
    PropertyAddKeyCallback(props, "Tide", function(key, value) heard[#heard + 1] = value end)
    PropertySet(props, "Tide", 3)
    WaitForNextFrame()
    assert(#heard == 1 and heard[1] == 3, "the Tide callback heard " .. table.concat(heard, " "))
    local cleared = PropertyClearKeyCallbacks(props, "Tide")
    PropertySet(props, "Tide", 4)
    WaitForNextFrame()
    assert(#heard == 1, "a cleared callback was called")
    assert(PropertyGetKeyType(props, "Tide") == StringToSymbol("int32"), "Tide is no int32 key")
    Say("key Tide created as int32, callback heard " .. heard[1] ..
        ", " .. cleared .. " callback cleared")
    PropertyRemove(props, "Tide")
end

-- A selectable crate on the quay's walk boxes (harbour_quay.wbox: 4 x 4 cells of one metre
-- around the origin): a ray enters its box, and the walk boxes are closed around it with a
-- margin, opened again without one (the cells the margin alone reached stay closed), then
-- all opened.
local function Walkable(x, z) return WalkBoxesValidatePosition("harbour_quay", Vector(x, 0, z)) end

local function WalkAroundTheCrate()
    local crate = AgentCreate("crate", "module_selectable", Vector(0.5, 0, 0.5))
    assert(crate ~= nil, "no crate created")
    local selectable = {}
    for _, agent in ipairs(SceneGetSelectableAgents("harbour")) do selectable[#selectable + 1] = AgentGetName(agent) end
    -- Newest first: the crate, then the crab (selectable since it was created).
    assert(table.concat(selectable, " ") == "crate crab", "selectable agents: " .. table.concat(selectable, " "))
    local enters = MathRayAgentIntersect(Vector(-5, 0, 0.5), Vector(10, 0, 0), "crate")
    assert(enters ~= nil, "the ray missed the crate")
    assert(Walkable(0.5, 0.5) and Walkable(1.8, 1.3) and Walkable(-1.5, -1.5), "the quay is not open")
    WalkBoxesDisableAreaAroundAgent("harbour_quay", "crate", 0.8)
    local closed = not Walkable(0.5, 0.5) and not Walkable(1.8, 1.3) and Walkable(-1.5, -1.5)
    WalkBoxesEnableAreaAroundAgent("harbour_quay", "crate")
    local reopened = Walkable(0.5, 0.5) and not Walkable(1.8, 1.3)
    WalkBoxesEnableAll("harbour_quay")
    assert(closed and reopened and Walkable(1.8, 1.3), "the walk-box area did not follow the crate")
    Say(string.format("walk-box area: crate selectable, a ray enters its box at %.2f; the quay closed around " ..
        "it with a margin of 0.8, reopened without it but for the margin's cells", enters))
    AgentDestroy(crate)
end

-- Two selectable crates straight ahead of the harbour camera, 4 and 8 metres away: the nearer
-- one is picked at the centre of the view, both lie under it nearest first, the farther one
-- is on screen but hidden behind the nearer one, and once the nearer one is no longer
-- selectable the pick at the centre finds the farther one.
local function PickCrates()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local eye, ahead = AgentGetWorldPos(cam), AgentGetForwardVec(cam, true)
    local near = AgentCreate("crate_near", "module_selectable", eye + ahead * 4)
    local far = AgentCreate("crate_far", "module_selectable", eye + ahead * 8)
    assert(near ~= nil and far ~= nil, "no crates created")
    local centre = Vector(0.5, 0.5, 0)
    local picked = AgentAtLogicalScreenPos(centre)
    assert(picked == near, "picked " .. tostring(picked and AgentGetName(picked)))
    local names = {}
    for _, agent in ipairs(AgentsAtLogicalScreenPos(centre) or {}) do names[#names + 1] = AgentGetName(agent) end
    assert(table.concat(names, " ") == "crate_near crate_far", "under the centre: " .. table.concat(names, " "))
    assert(AgentIsOnScreen(far) and AgentSelectionIsOccluded(far), "crate_far is not hidden behind crate_near")
    local corner = AgentGetCorner(near, 1)
    AgentSetSelectable(near, false)
    WaitForNextFrame()
    picked = AgentAtLogicalScreenPos(centre)
    assert(picked == far, "after unselecting, picked " .. tostring(picked and AgentGetName(picked)))
    Say(string.format("picking: crate_near at the centre, both crates under it nearest first; crate_far on " ..
        "screen behind it; corner 1 (%g, %g, %g); crate_near unselectable, crate_far picked", corner.x, corner.y,
        corner.z))
    AgentDestroy(near)
    AgentDestroy(far)
end

-- The platform's global data and store functions: a value stored and read back, an
-- achievement unlocked (no store client runs here, so nothing is recorded and statistics read
-- nil), a registry value read as a number, and a text box that closes unanswered (no box can
-- be answered on a window nobody sees).
local function UsePlatform()
    assert(PlatformGlobalData_Set("Demo", "visits", 3), "the global value was not stored")
    local visits = PlatformGlobalData_Get("Demo", "visits")
    PlatformUnlockAchievement("DEMO_HARBOUR")
    PlatformSetStat("crabs", 2, "int")
    local stat = PlatformGetStat("crabs", "int")
    RegistrySetValue("Demo", "tide", "1.5")
    local tide = RegistryGetValue("Demo", "tide")
    assert(tide == 1.5, "registry value " .. tostring(tide))
    ShowGenericTextBox("Crab", "Name the crab")
    WaitUntil("the text box", IsGenericTextBoxFinished)
    local answer = GetGenericTextBoxResults()
    Say(string.format("platform: global value visits %s, achievement DEMO_HARBOUR unlock logged without a store client, stat crabs %s, " ..
        "registry tide %g, text box answered %s", visits, tostring(stat), tide, tostring(answer)))
end

-- The demo's own checks that a missing resource is refused by name ("Failed to load ..." on the
-- console) run only where the test suite asks for them (its preference "Demo Checks Missing
-- Resources"): a player's run prints no such line.
local function ChecksMissingResources()
    local prefs = GetPreferences()
    return PropertyExists(prefs, "Demo Checks Missing Resources") and
        PropertyGet(prefs, "Demo Checks Missing Resources") == true
end

-- The chore "crab_scuttle.chore" keys the crab's "Speed" from 0 to 4 over its 2 seconds: paused
-- and set to a few times, the crab's speed follows the curve at the next frame; then it plays
-- to its end.
local function PlayCrabChore()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    if ChecksMissingResources() then
        assert(ChorePlay("no_such_chore") == nil, "a missing chore answered a controller")
    end
    local controller = ChorePlay("crab_scuttle")
    assert(controller ~= nil, "ChorePlay answered no controller")
    local length = ControllerGetLength(controller)
    assert(length == 2, "chore length " .. tostring(length))
    ControllerPause(controller)
    local speeds = {}
    for _, time in ipairs({ 0.5, 1, 1.5 }) do
        ControllerSetTime(controller, time)
        WaitForNextFrame()
        local now = ControllerGetTime(controller)
        assert(math.abs(now - time) < 1e-4, "controller time " .. now .. " after setting " .. time)
        assert(math.abs(crab.Speed - 2 * time) < 1e-4, "crab speed " .. crab.Speed .. " at " .. time .. " s")
        speeds[#speeds + 1] = string.format("%g", crab.Speed)
    end
    ControllerKill(controller)
    ChorePlayAndWait("crab_scuttle")
    assert(crab.Speed > 3, "crab speed at the end " .. crab.Speed)  -- the last frame before the end
    Say(string.format("chore crab_scuttle.chore played, length %g s, speeds %s at 0.5 1 1.5 s", length,
        table.concat(speeds, " ")))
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
local function ShowLineSubtitle()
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

-- Keeps an event log of the player's choices: typed events go in, queries read them back and
-- a cut drops the events from a choice on.
local function KeepEventLog()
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
local function TalkToServices()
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

local function SyncHarbourCharts()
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

local function SyncTheSaveFolder()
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
local function MountCloudContent()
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

local function RunAudienceVote()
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

-- Loads a resource while this thread waits, lists names through the root location, saves a
-- bundle of the demo's own with an entry added by name, and reads a member of a resource
-- object by its name.
local kExtraBundle = "demo_extra"
local function UseResources()
    Unload("demo_crab.prop")
    LoadAsyncAndWait("demo_crab.prop", 5)
    assert(ResourceIsLoaded("demo_crab.prop"), "demo_crab.prop did not load while the thread waited")
    Say("demo_crab.prop loaded while the thread waited")
    local dialogs = ResourceLocationGetNames("<>", "DEMO_*.DLOG")
    Say("dialogs in <>: " .. table.concat(dialogs, " "))
    assert(SaveGame(kExtraBundle) == kExtraBundle .. ".bundle", "the bundle " .. kExtraBundle .. " was not saved")
    WaitUntil("the bundle save", function() return not IsSaving() end)
    local note = BundleCreateResource(kExtraBundle, "demo_note.prop")
    assert(note ~= nil, "no entry created in " .. kExtraBundle)
    assert(BundleCreateResource(kExtraBundle, "demo_note.prop") == note, "a second entry of one name")
    assert(BundleGetResource(kExtraBundle, "demo_note.prop") == note, "the entry is not found")
    Say("bundle " .. kExtraBundle .. ".bundle holds demo_note.prop")
    local version = MetaDescribedObjectGetMember(Load("demo_crab.prop"), "mPropVersion")
    assert(type(version) == "number", "mPropVersion: " .. tostring(version))
    assert(MetaDescribedObjectGetMember(Load("demo_crab.prop"), "mpropversion") == nil, "a member found in another case")
    Say("demo_crab.prop member mPropVersion read by name")
end

-- A burst emitter (twenty particles at once, "smoke_burst.prop") over the demo's particle
-- properties: its first spawning frame makes all twenty, which the spawn counter answers once;
-- they live one second. The puffs ("demo_smoke.sprite") rise from the quay before harbour_cam
-- and fade where they meet the ground (the soft depth test); the view holds still while they
-- live, so a frame capture after the line "Demo: particles: a burst emitter ..." shows them.
local function BurstParticles()
    -- Emitters made from here on take their turbulence seeds from this number, not the clock.
    PropertyCreate("prefs.prop", "Particle Turbulence Seed", "int", 7)
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.8, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local smoke = AgentCreate("smoke", "smoke_burst", Vector(-0.4, 0.05, -3.2))
    assert(smoke ~= nil, "no emitter agent created")
    AgentSetProperty(smoke, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(smoke, "Emitter - Sprite", "demo_smoke.sprite")
    AgentSetProperty(smoke, "Emitter - Soft Depth Test", true)
    WaitUntil("the burst", function() return ParticleEmitterGetCount(smoke) > 0 end)
    local spawned = ParticleEmitterGetAndResetSpawnCounter(smoke)
    assert(spawned == 20, "spawned " .. tostring(spawned))
    local again = ParticleEmitterGetAndResetSpawnCounter(smoke)
    assert(again == 0, "spawned again " .. tostring(again))
    local alive = ParticleEmitterGetCount(smoke)
    assert(alive == 20, "alive " .. tostring(alive))
    Say("particles: a burst emitter spawned " .. spawned .. " at once, then " .. again .. "; " .. alive .. " alive")
    -- They live 1 s: frame by frame the count only falls, and it is 0 within 2 s of game time.
    local start, last, counts = GetTotalTime(), alive, { tostring(alive) }
    while last > 0 do
        WaitForNextFrame()
        local now = ParticleEmitterGetCount(smoke)
        assert(now <= last, "the burst's count rose from " .. last .. " to " .. now)
        assert(GetTotalTime() - start <= 2, now .. " of the burst still alive after 2 s")
        if now ~= last then
            counts[#counts + 1] = tostring(now)
        end
        last = now
    end
    print("particles: the burst's counts " .. table.concat(counts, " "))
    Say("particles: the burst's " .. alive .. " fell to 0 within 2 s of game time and never rose")
    AgentDestroy(smoke)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
end

-- A trail emitter ("smoke_trail.prop") spawns by the distance its agent moves, over the frames
-- the script moves it: a step of 1 gives 1 x 1 / 0.5 = 2 particles, a step of 2 gives 8.
local function TrailParticles()
    local trail = AgentCreate("trail", "smoke_trail")
    assert(trail ~= nil, "no trail agent created")
    AgentSetProperty(trail, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(trail, "Emitter - Sprite", "demo_smoke.sprite")
    WaitForNextFrame()
    WaitForNextFrame()
    local still = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(still == 0, "spawned standing still " .. tostring(still))
    AgentSetPos(trail, Vector(1, 0, 0))
    WaitUntil("the first step", function() return ParticleEmitterGetCount(trail) > 0 end)
    local first = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(first == 2, "first step spawned " .. tostring(first))
    AgentSetPos(trail, Vector(3, 0, 0))
    WaitUntil("the second step", function() return ParticleEmitterGetCount(trail) > first end)
    local second = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(second == 8, "second step spawned " .. tostring(second))
    local alive = ParticleEmitterGetCount(trail)
    Say("particle trail: steps of 1 and 2 spawned " .. first .. " and " .. second .. "; " .. alive .. " alive")
    AgentDestroy(trail)
end

-- The crab's walk animator (its class set inherits module_walk_animator.prop) plays the idle
-- "crab_idle.anm" and drives the walk cycle "crab_walk.anm" from the crab's motion since the
-- last frame. The stage tells it, frame by frame, that the crab was 0.02 units further back
-- (AgentSetWalkAnimatorPrevPos): the cycle fades in while the crab walks and out once it stops.
local function WalkTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local idle = ControllerFind("crab_idle.anm")
    assert(idle ~= nil, "no idle controller")
    assert(ControllerIsPlaying(idle), "the idle does not play")
    assert(AgentGetWalkAnimatorIdleController(crab) == idle, "the walk animator's idle is another controller")
    local forward = AgentGetWalkAnimatorForwardController(crab)
    assert(forward ~= nil, "no walk cycle")
    assert(ControllerGetContribution(forward) == 0, "the crab walks before it moves")
    WaitUntil("the walk to fade in", function()
        if ControllerGetContribution(forward) >= 1 then
            return true
        end
        local at = AgentGetWorldPos(crab)
        AgentSetWalkAnimatorPrevPos(crab, Vector(at.x, at.y, at.z - 0.02))
        return false
    end, { "crab_walk.anm" })
    local walking = ControllerGetContribution(forward)
    WaitUntil("the walk to fade out", function() return ControllerGetContribution(forward) <= 0 end)
    Say(string.format("walk: the idle crab_idle.anm plays; the walk cycle rose to %g while the crab moved and fell to %g after",
        walking, ControllerGetContribution(forward)))
end

-- "footsteps" stage: the crab's class set inherits module_footsteps.prop, watching crab.skl's
-- legs leg_l and leg_r: a leg that rose above 0.3 over the crab and comes down below 0.15
-- plays the next sound of the list for the footstep material under the crab on the harbour's
-- "Footstep Walk Boxes" (harbour_quay.wbox, whose floor has the default material), here
-- demo_step.wav (1100 Hz). crab_steps.chore, paused and set to its times, lifts leg_l (0.5 s)
-- and leg_r (1.5 s) and sets both down (1 s), twice each, 0.4 s apart; the stage lends the
-- steps their volume only while it runs.
local function StepTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local function Height(leg) return AgentGetWorldPos(crab, leg).y - AgentGetWorldPos(crab).y end
    local function SetAndSettle(controller, time)
        ControllerSetTime(controller, time)
        WaitForNextFrame()
        WaitForNextFrame()
    end
    local controller = ChorePlay("crab_steps")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_steps")
    ControllerPause(controller)
    AgentSetProperty(crab, "Footsteps - Volume Adjust", 0.9)
    local downs = {}
    for _, step in ipairs({ { "leg_l", 0.5 }, { "leg_r", 1.5 }, { "leg_l", 0.5 }, { "leg_r", 1.5 } }) do
        SetAndSettle(controller, step[2])
        assert(Height(step[1]) > 0.3, string.format("%s rose only to %g", step[1], Height(step[1])))
        SetAndSettle(controller, 1.0)
        assert(Height(step[1]) < 0.15, string.format("%s came down only to %g", step[1], Height(step[1])))
        downs[#downs + 1] = step[1]
        Sleep(0.4)
    end
    AgentSetProperty(crab, "Footsteps - Volume Adjust", 0)
    ControllerKill(controller)
    Say("footsteps: " .. table.concat(downs, " ") .. " came down on harbour_quay.wbox, one step sound each")
end

-- "path" stage: the crab walks on the quay's walk boxes (its walk animator's "Walk Animator -
-- Walk Boxes" set to harbour_quay.wbox) with PathAgentToAndWait, its walk cycle contributing
-- while it goes; it arrives on the point with nothing of the path left. Then it is thrown in
-- one second under gravity to a point of the quay: the done-moving callback tells the landing.
-- In time mode the frame that reaches the time ends the motion and keeps the position before
-- it, so the crab lands on its arc one frame short of the target: its height matches the
-- closed form (a start speed up of 4.9 m/s for a throw of 1 s between equal heights) at the
-- time its horizontal travel gives, and that time is within 0.1 s of the end.
gPathLanded = nil
function DemoOnPathLanded(name)
    gPathLanded = { name = name, at = AgentGetWorldPos(AgentFind(name)) }
end

local function PathTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local home, facing = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetProperty(crab, "Walk Animator - Walk Boxes", "harbour_quay.wbox")
    assert(PathAgentGetWalkBoxes(crab) ~= nil, "the crab has no walk boxes")
    AgentSetPos(crab, Vector(-1.5, 0, 0.5))
    local goal = Vector(1.5, 0, -0.5)
    local forward = AgentGetWalkAnimatorForwardController(crab)
    assert(forward ~= nil, "no walk cycle")
    local walking, arrived = 0, false
    ThreadStart(function()
        while not arrived do
            walking = math.max(walking, ControllerGetContribution(forward))
            WaitForNextFrame()
        end
    end)
    PathAgentToAndWait(crab, goal)
    arrived = true
    local at = AgentGetWorldPos(crab)
    local off = math.sqrt((at.x - goal.x) ^ 2 + (at.z - goal.z) ^ 2)
    assert(off < 0.01, string.format("the crab stopped at (%g, %g, %g), %g from the point", at.x, at.y, at.z, off))
    local left = PathAgentGetPathDistanceRemaining(crab)
    assert(left == 0, "path distance remaining after arrival: " .. tostring(left))
    assert(walking > 0, "the walk cycle never contributed while the crab walked")
    Say(string.format("path: PathAgentToAndWait walked the crab on harbour_quay.wbox to (%.2f, %.2f), its walk cycle contributing; %g of the path left",
        goal.x, goal.z, left))

    local target = Vector(-0.5, 0, 1.5)
    gPathLanded = nil
    PhysicsSetDoneMovingCallback("DemoOnPathLanded")
    local from = AgentGetWorldPos(crab)
    PhysicsMoveAgentToByTime(crab, target, 1, true, true)
    local top = from.y
    WaitUntil("the throw to land", function()
        top = math.max(top, AgentGetWorldPos(crab).y)
        return gPathLanded ~= nil
    end)
    assert(gPathLanded.name == "crab", "the callback named " .. tostring(gPathLanded.name))
    local landed = gPathLanded.at
    local across = math.sqrt((target.x - from.x) ^ 2 + (target.z - from.z) ^ 2)
    local t = math.sqrt((landed.x - from.x) ^ 2 + (landed.z - from.z) ^ 2) / across
    local height = from.y + 4.9 * t - 4.9 * t * t
    assert(math.abs(landed.y - height) < 0.001, string.format("the crab landed at height %g, not %g on its arc", landed.y, height))
    assert(t > 0.9 and t <= 1.0, string.format("the crab landed at %g s of its 1 s arc", t))
    assert(top > from.y + 1.1 and top < from.y + 1.23, string.format("the throw rose to %g", top - from.y))
    Say(string.format("path: thrown in 1 s under gravity, %s rose near 1.2 and landed on its arc within 0.1 s of (%.1f, %.1f, %.1f), as its done-moving callback told",
        gPathLanded.name, target.x, target.y, target.z))
    gPathLanded = nil
    AgentSetPos(crab, home)
    AgentSetRot(crab, facing)
end

-- The crab's class set inherits module_skeleton.prop and names crab.skl (built from
-- crab.skl.json): the left claw's joint sits at body (0, 0.2, 0) + claw (0.3, 0, 0.4) in the
-- crab's frame. The chore "crab_pinch.chore" plays "crab_pinch.anm" on it, whose pose keys the
-- claw (in bone lengths of 0.5) at (0.6, 0.4, 0.8), that is 0.2 higher, at 1 s and back at rest
-- at 0 and 2 s: paused and set to those times, the joint's world position follows at the next
-- frame.
local function ClawAt(crab, x, y, z)
    local at, forward = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    -- The crab's right is up x forward; it turns about the vertical only.
    local right = Vector(forward.z, 0, -forward.x)
    return Vector(at.x + right.x * x + forward.x * z, at.y + y, at.z + right.z * x + forward.z * z)
end

local function Near(a, b) return math.abs(a.x - b.x) < 1e-3 and math.abs(a.y - b.y) < 1e-3 and math.abs(a.z - b.z) < 1e-3 end

local function PinchTheClaw()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local rest = ClawAt(crab, 0.3, 0.2, 0.4)
    local claw = AgentGetWorldPos(crab, "claw_l")
    assert(claw ~= nil and Near(claw, rest), string.format("the claw is not at its rest position: (%g, %g, %g) against (%g, %g, %g), crab at (%g, %g, %g)", claw and claw.x or 0, claw and claw.y or 0, claw and claw.z or 0, rest.x, rest.y, rest.z, AgentGetWorldPos(crab).x, AgentGetWorldPos(crab).y, AgentGetWorldPos(crab).z))
    local controller = ChorePlay("crab_pinch")
    assert(controller ~= nil, "ChorePlay answered no controller")
    ControllerPause(controller)
    local heights = {}
    for _, step in ipairs({ { 1, ClawAt(crab, 0.3, 0.4, 0.4) }, { 0.5, ClawAt(crab, 0.3, 0.3, 0.4) }, { 0, rest } }) do
        ControllerSetTime(controller, step[1])
        WaitForNextFrame()
        claw = AgentGetWorldPos(crab, "claw_l")
        assert(Near(claw, step[2]), string.format("the claw at %g s is at (%g, %g, %g)", step[1], claw.x, claw.y, claw.z))
        heights[#heights + 1] = string.format("%.2f", claw.y - AgentGetWorldPos(crab).y)
    end
    ControllerKill(controller)
    ChorePlayAndWait("crab_pinch")
    Say(string.format("skeleton: crab.skl on the crab, claw_l at rest %.2f above it; crab_pinch.chore raised it to %s at 1 0.5 0 s",
        rest.y - AgentGetWorldPos(crab).y, table.concat(heights, " ")))
end

-- "reach" stage: crab_reach.chore plays an InverseKinematicsAttach module (chain length 2 from
-- "claw_l", attached to the agent "reach_marker"). Its solver turns "body" so that the claw,
-- 0.5 from the body joint, reaches a marker 0.5 from that joint in a new direction (up and
-- ahead); a marker 1.0 away cannot be reached, and the claw ends on the line toward it.
local function Distance(a, b) return math.sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2 + (a.z - b.z) ^ 2) end

-- Waits at most `frames` frames for `done()`; answers whether it came.
local function WithinFrames(frames, done)
    for _ = 1, frames do
        if done() then
            return true
        end
        WaitForNextFrame()
    end
    return done()
end

local function ReachWithTheClaw()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local body = AgentGetWorldPos(crab, "body")
    local toward = Vector(0, 0.6, 0.8)
    local marker = AgentCreate("reach_marker", "module_selectable", body + toward * 0.5)
    assert(marker ~= nil, "no marker created")
    local controller = ChorePlay("crab_reach")
    assert(controller ~= nil, "ChorePlay answered no controller")
    local reached
    local claw = function() return AgentGetWorldPos(crab, "claw_l") end
    assert(WithinFrames(60, function()
        reached = Distance(claw(), AgentGetWorldPos(marker))
        return reached < 0.01
    end), string.format("the claw stayed %g from the marker", reached))
    AgentSetPos(marker, body + toward * 1.0)
    local offLine
    assert(WithinFrames(60, function()
        offLine = Distance(claw(), body + toward * 0.5)
        return offLine < 0.01
    end), string.format("the claw stayed %g off the line toward the far marker", offLine))
    ControllerKill(controller)
    AgentDestroy(marker)
    Say(string.format("reach: crab_reach.chore brought claw_l within %s of a marker 0.5 from the body, and within %s of the line toward one 1.0 away",
        reached < 0.01 and "0.01" or tostring(reached), offLine < 0.01 and "0.01" or tostring(offLine)))
end

-- The title overlay, drawn by the render thread over the game: shown, seen showing, hidden;
-- it stays up its minimum display time (two seconds) while the next stages run.
local function ShowTitle()
    OverlayShow("demo_title", true)
    WaitUntil("the title overlay", function() return OverlayIsShowing("demo_title") end)
    Say("title shown")
    for _ = 1, 45 do  -- a second and a half at 30 frames a second: the sprite's second cell shows
        WaitForNextFrame()
    end
    OverlayShow("demo_title", false)
end

-- The harbour opens once the title has gone and its fade back to the game has ended: the
-- title fades over the black of a game that draws nothing yet, whatever the machine's speed,
-- and the harbour shows whole from its first frame.
local function WaitForTheTitleToGo()
    WaitUntil("the title overlay to go", function() return not OverlayIsShowing("demo_title") end, kWaitedBanks)
    for _ = 1, 8 do  -- the fade back (0.1 s) and a frame or two of its render thread's lag
        WaitForNextFrame()
    end
    Say("title gone")
end

-- The crab gets the locomotion blend-graph manager crab.bgm (built from crab.bgm.json: a start,
-- a loop and a stop graph over crab_stride.anm and crab_idle.anm) and is steered through
-- "Player - Current Speed" and "Player - Current Direction": its walk animator publishes the
-- forward and angular velocities, the loop's walk cycle moves it forward through its mover and
-- the direction turns it. At speed 0 the stop graph eases in at the loop's phase and the crab
-- comes to rest.
local function SteerTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentEnableMover(crab, true)
    AgentSetProperty(crab, "Locomotion Blend Graph Manager", "crab.bgm")
    local runtime = AgentGetRuntimeProperties(crab)
    local from, facing = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    AgentSetProperty(crab, "Player - Current Speed", 1)
    AgentSetProperty(crab, "Player - Current Direction", 30)
    local forward, turn = 0, 0
    WaitUntil("the crab to walk and turn", function()
        forward = PropertyGet(runtime, "Walk Animator - Forward Velocity") or 0
        turn = math.max(turn, math.abs(PropertyGet(runtime, "Walk Animator - Angular Velocity") or 0))
        local at, now = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
        local ahead = (at.x - from.x) * facing.x + (at.z - from.z) * facing.z
        local turned = math.abs(now.x * facing.z - now.z * facing.x)
        return ahead > 0.5 and turned > 0.1
    end)
    AgentSetProperty(crab, "Player - Current Direction", 0)
    AgentSetProperty(crab, "Player - Current Speed", 0)
    local rest = AgentGetWorldPos(crab)
    local still = 0
    WaitUntil("the crab to stop", function()
        local at = AgentGetWorldPos(crab)
        if math.abs(at.x - rest.x) + math.abs(at.z - rest.z) < 1e-4 then
            still = still + 1
        else
            still = 0
        end
        rest = at
        return still >= 10 and (PropertyGet(runtime, "Walk Animator - Forward Velocity") or 0) == 0
    end)
    AgentSetProperty(crab, "Player - Current Speed", -1)
    Say(string.format("locomotion: crab.bgm walked the crab forward at %.2f and turned it at %.2f rad/s; at speed 0 it stopped",
        forward, turn))
end

-- The chore "crab_hop.chore" plays "crab_hop.anm", whose "absoluteNode" (a mover value) keys
-- the crab from (1, 0, 2) at 0 s to (3, 0, 2) at 2 s: paused and set to a few times, the crab's
-- mover places it there at the next frame.
local function HopTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local controller = ChorePlay("crab_hop")
    assert(controller ~= nil, "ChorePlay answered no controller")
    ControllerPause(controller)
    local xs = {}
    for _, step in ipairs({ { 1, Vector(2, 0, 2) }, { 0.5, Vector(1.5, 0, 2) }, { 1.5, Vector(2.5, 0, 2) } }) do
        ControllerSetTime(controller, step[1])
        WaitForNextFrame()
        local at = AgentGetWorldPos(crab)
        assert(Near(at, step[2]), string.format("the crab at %g s is at (%g, %g, %g)", step[1], at.x, at.y, at.z))
        xs[#xs + 1] = string.format("%.1f", at.x)
    end
    ControllerKill(controller)
    Say("mover: crab_hop.chore placed the crab at x " .. table.concat(xs, " ") .. " at 1 0.5 1.5 s, as crab_hop.anm keys it")
end

-- The camera "crab_cam" (its class set demo_crab_cam.prop inherits the camera and navigation
-- camera modules) orbits the crab at the module's orbit offset, radius 1 with no turn: it
-- stands 1 from the crab along +z and turns to the crab's look-at node "LookHere" (which the
-- crab's walk animator keeps above it). Moved 2 along x, the crab takes the camera along; the
-- camera settles again, facing the node.
local function FollowTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetPos(crab, Vector(1, 0, 2))
    local cam = AgentCreate("crab_cam", "demo_crab_cam")
    assert(cam ~= nil, "no camera agent")
    CameraSetNavTargetOffset(cam, 0, 0, 0)
    CameraSetNavTarget(cam, crab)
    CameraSetNavMode(cam, "eOrbit")
    local function SettleAt(at)
        WaitUntil("the camera to settle", function()
            return Near(AgentGetWorldPos(cam), at) and CameraGetSettled(cam)
        end)
        local look = AgentGetWorldPos(crab, "LookHere")
        assert(look ~= nil, "the crab has no LookHere node")
        local to = Vector(look.x - at.x, look.y - at.y, look.z - at.z)
        local length = math.sqrt(to.x * to.x + to.y * to.y + to.z * to.z)
        local forward = AgentGetForwardVec(cam)
        -- Settled: within the camera's 1.5 degrees of its goal.
        local dot = (forward.x * to.x + forward.y * to.y + forward.z * to.z) / length
        assert(dot > 0.9995, string.format("the camera faces (%g, %g, %g), not the node at (%g, %g, %g)",
            forward.x, forward.y, forward.z, look.x, look.y, look.z))
        return look.y - AgentGetWorldPos(crab).y
    end
    SettleAt(Vector(1, 0, 3))
    AgentSetPos(crab, Vector(3, 0, 2))
    local height = SettleAt(Vector(3, 0, 3))
    local at = AgentGetWorldPos(cam)
    AgentDestroy(cam)
    Say(string.format("navigation camera: crab_cam orbits the crab 1 along z, settled at (%g, %g, %g) facing its LookHere node %.1f above it after the crab moved 2",
        at.x, at.y, at.z, height))
end

-- The harbour's trigger "gate" (harbour.scene, module_trigger.prop) watches the selection
-- boxes of the scene's agents: the crab (selectable through demo_crab.prop) walked into its
-- corner of the quay calls crabEnteredgate, walked out crabExitedgate; hidden inside, it leaves.
-- Later stages may walk the crab through the gate too: only the "trigger" stage listens.
local gGateCalls = nil
function crabEnteredgate()
    if gGateCalls == nil then return end
    gGateCalls[#gGateCalls + 1] = "entered"
    Say("trigger: crab entered gate")
end
function crabExitedgate()
    if gGateCalls == nil then return end
    gGateCalls[#gGateCalls + 1] = "exited"
    Say("trigger: crab exited gate")
end

local function WalkThroughTheGate()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local home = AgentGetPos(crab)
    gGateCalls = {}
    local function Calls() return table.concat(gGateCalls, " ") end
    AgentSetPos(crab, Vector(-1.5, 0, -1.5))
    WaitForNextFrame()
    assert(Calls() == "entered", "after walking in: " .. Calls())
    AgentSetPos(crab, Vector(1, 0, 1))
    WaitForNextFrame()
    assert(Calls() == "entered exited", "after walking out: " .. Calls())
    AgentSetPos(crab, Vector(-1.5, 0, -1.5))
    WaitUntil("the crab back in the gate", function() return #gGateCalls == 3 end)
    AgentHide(crab, true)
    WaitUntil("the hidden crab to leave the gate", function() return #gGateCalls == 4 end)
    assert(Calls() == "entered exited entered exited", "hidden inside: " .. Calls())
    -- Shown again away from the gate: nothing more is called.
    AgentSetPos(crab, home)
    AgentHide(crab, false)
    WaitUntil("the crab shown again", function() return not AgentIsHidden(crab) end)
    WaitForNextFrame()
    assert(#gGateCalls == 4, "shown again: " .. Calls())
    gGateCalls = nil
end

-- The chore "crab_look.chore" embeds a look-at (its keys: module_procedual_look_at.prop's,
-- the lighthouse as target, the crab's "body" as host joint, a window of 60 degrees to each
-- side, 35 up and 20 down): played, it turns "body" and the claws below it about the crab's
-- root toward the lighthouse. With the crab standing beside the lighthouse, the direction from
-- "body" to the left claw turns from its rest angle by the angle of the lighthouse seen from
-- the root, held in the window; "Look-at Active" false fades the turn out over the default
-- fade time (1 s) and the claw is back at rest.
local function LookAtTheLighthouse()
    local crab, lighthouse = AgentFind("crab"), AgentFind("lighthouse")
    assert(crab ~= nil and lighthouse ~= nil, "no crab or lighthouse")
    local wasAt = AgentGetWorldPos(crab)
    local home = AgentGetWorldPos(lighthouse)
    AgentSetPos(crab, Vector(home.x - 1, home.y, home.z - 2))
    AgentSetRot(crab, Vector(0, 0, 0))
    WaitForNextFrame()
    -- The horizontal angle, in degrees toward the crab's right, of `v` in the crab's frame.
    local function Angle(v)
        local forward = AgentGetForwardVec(crab)
        local right = Vector(forward.z, 0, -forward.x)
        return math.deg(math.atan2(v.x * right.x + v.z * right.z, v.x * forward.x + v.z * forward.z))
    end
    local function ClawAngle()
        local body, claw = AgentGetWorldPos(crab, "body"), AgentGetWorldPos(crab, "claw_l")
        return Angle(Vector(claw.x - body.x, 0, claw.z - body.z))
    end
    local rest = ClawAngle()
    local at = AgentGetWorldPos(crab)
    local wanted = Angle(Vector(home.x - at.x, 0, home.z - at.z))
    local held = math.max(-60, math.min(60, wanted))
    local controller = ChorePlay("crab_look")
    assert(controller ~= nil, "ChorePlay answered no controller")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local turned = ClawAngle() - rest
    assert(math.abs(turned - held) < 0.5, string.format("the claw turned %g degrees, not %g", turned, held))
    AgentSetProperty(crab, "Look-at Active", false)
    WaitUntil("the look-at to fade out", function() return math.abs(ClawAngle() - rest) < 1e-3 end)
    ControllerKill(controller)
    AgentSetProperty(crab, "Look-at Active", true)
    AgentSetPos(crab, wasAt)
    Say(string.format("look-at: crab_look.chore turned the crab's body %.1f degrees toward the lighthouse within its window of 60, then faded back to rest",
        turned))
end

-- The harbour drawn ("harbour drawn" stage): harbour_cam looks at the lighthouse on its quay
-- from the sea, the crab before the tower facing the camera with its left claw raised
-- (crab_pinch.chore held at 1 s). The view holds still for frames before and after the line
-- "Demo: harbour drawn", which the frame capture after a console line waits for
-- (Playhost.DrawsTheDemo); then the camera and the crab go back where they were.
local function DrawTheHarbour()
    -- The harbour's meshes and their texture are there before the view is held still.
    local resources = { "lighthouse.d3dmesh", "quay.d3dmesh", "crab.d3dmesh", "lighthouse_checker.d3dtx" }
    WaitUntil("the harbour's meshes", function()
        for _, name in ipairs(resources) do
            if not ResourceIsLoaded(name) then
                return false
            end
        end
        return true
    end)
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))  -- low enough to see the crab on the ground before it
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("harbour drawn")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    -- The claw back at rest before the chore goes, as the "skeleton" stage expects to find it
    -- (the pose follows the chore's time once the skeleton is next evaluated).
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The harbour's shadows ("harbour shadows" stage): harbour_cam looks at the lighthouse as in
-- the "harbour drawn" stage, and harbour_sun (a "Directional shadows" light, harbour.scene) is
-- turned on, tilted down over the quay from behind the camera's left. Each shadow caster (the
-- lighthouse and the crab: their materials cast) gets a shadow map of its own in the frame's
-- atlas, and the sun darkens the quay behind them; the engine's console says how many shadow
-- entries it scheduled. The view holds still for frames before and after the line "Demo: harbour
-- shadows scheduled" (a frame capture can wait for it); then the sun goes off again.
local function ShadowTheHarbour()
    local sun, cam, crab = AgentFind("harbour_sun"), AgentFind("harbour_cam"), AgentFind("crab")
    assert(sun ~= nil and cam ~= nil and crab ~= nil, "no harbour_sun, harbour_cam or crab")
    assert(AgentGetProperty(sun, "Light Turned On") == false, "the sun is on before its stage")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    AgentSetRot(sun, Vector(50, 30, 0))
    AgentSetProperty(sun, "Light Turned On", true)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("harbour shadows scheduled")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentSetProperty(sun, "Light Turned On", false)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The particles drawn ("particles drawn" stage): twelve still particles of "particle_glow.prop"
-- with the title's sprite sheet (its amber cell) hang before harbour_cam and the lighthouse,
-- their places fixed by the turbulence seed; their bucket draws in the view's blended pass,
-- over the tower behind them; twelve grey smoke puffs ("demo_smoke.sprite", soft depth test)
-- sit lower, at the tower's foot, and fade where they meet it. The view holds still for
-- frames before and after the line "Demo: particles drawn" (a frame capture can wait for it),
-- and the particles stay while seen (a bucket seen without its sprite would drop them).
local function DrawParticles()
    PropertyCreate("prefs.prop", "Particle Turbulence Seed", "int", 7)
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local glow = AgentCreate("glow", "particle_glow", Vector(0.1, 1.2, -3.5))
    assert(glow ~= nil, "no emitter agent created")
    AgentSetProperty(glow, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(glow, "Emitter - Sprite", "demo_title_cells.sprite")
    -- Smoke puffs on the quay at the tower's foot: where they meet the ground and the tower
    -- they fade out rather than end in a hard edge (the soft depth test).
    local puffs = AgentCreate("puffs", "particle_glow", Vector(-0.5, 0.7, -3.0))
    assert(puffs ~= nil, "no smoke emitter agent created")
    AgentSetProperty(puffs, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(puffs, "Emitter - Sprite", "demo_smoke.sprite")
    AgentSetProperty(puffs, "Emitter - Soft Depth Test", true)
    WaitUntil("the particles", function()
        return ParticleEmitterGetCount(glow) > 0 and ParticleEmitterGetCount(puffs) > 0
    end)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local alive = ParticleEmitterGetCount(glow)
    assert(alive == 12, "alive " .. tostring(alive))
    Say("particles drawn")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    assert(ParticleEmitterGetCount(glow) == 12, "the drawn particles did not stay")
    assert(ParticleEmitterGetCount(puffs) == 12, "the smoke puffs did not stay")
    AgentDestroy(puffs)
    AgentDestroy(glow)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The cursor over the crab ("cursor" stage): cursor 0 takes "demo_cursor.prop" (a light arrow),
-- moves onto the crab before harbour_cam, and turns amber there, the crab's rollover cursor set
-- ("Rollover Cursor Props" of demo_crab.prop). The view holds still for frames before and after
-- the line "Demo: cursor over the crab" (a frame capture can wait for it); then the cursor is
-- hidden again, so that the later stages' frames are drawn as before.
local function ShowTheCursor()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    CursorSet("demo_cursor.prop")
    CursorHide(false)
    WaitForNextFrame()
    local over = AgentGetSelectionScreenPos(crab)
    CursorSetPos(over)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local at = CursorGetPos()
    assert(math.abs(at.x - over.x) < 0.01 and math.abs(at.y - over.y) < 0.01,
        string.format("the cursor is at (%.2f, %.2f), not over the crab", at.x, at.y))
    Say("cursor over the crab")
    Say("cursor rollover text: " .. tostring(RolloverGetText(crab)))
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    CursorHide(true)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- Post effects on the harbour ("post effects" stage): for a few frames the harbour gets its
-- full view ("After Effects Enabled", a key of the scene module's set), at three technique
-- levels; the renderer's console line "Render: full view of 'harbour' ..." names what each
-- level's full view drew. First level 3 (quality 3): harbour_key, given hard dynamic shadows
-- and turned low from the camera's left, writes the shadow factors of its cascades after the
-- G-buffer (the deferred shadow application), held around "Demo: full view with deferred
-- shadows". Then level 0 (quality 7), whose full view also reduces the linear depth for the
-- cascades. Last level 1 (quality 5, where "glow" is on): the scene is drawn into the HDR
-- image, the glow chain runs and the final composite tone maps it ("FX Tonemap Enabled" of
-- harbour.scene.txt) onto the back buffer, held around "Demo: post effects on"
-- (Playhost.DrawsTheDemo captures both lines' frames). Then the after effects, the key
-- light, the quality level and the camera go back.
local function ShowPostEffects()
    local scene, cam, key = AgentFind("harbour"), AgentFind("harbour_cam"), AgentFind("harbour_key")
    assert(scene ~= nil and cam ~= nil and key ~= nil, "no harbour scene agent, camera or key light")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local keyRot, shadows = AgentGetRot(key), AgentGetProperty(key, "EnvLight - Shadow Type")
    local softness = AgentGetProperty(key, "EnvLight - Shadow Softness")
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetRot(key, Vector(35, -50, 0))
    AgentSetProperty(key, "EnvLight - Shadow Type", 2)
    AgentSetProperty(key, "EnvLight - Shadow Softness", 0.0)
    AgentSetProperty(scene, "After Effects Enabled", true)
    assert(AgentGetProperty(scene, "After Effects Enabled") == true, "the harbour's after effects are off")
    local function HoldAt(level, line)
        RenderSetCurQualityLevel(level)
        for _ = 1, 3 do
            WaitForNextFrame()
        end
        -- The renderer may raise a level to the next one with the same technique level.
        assert(RenderGetCurQualityLevel() >= level, "quality level " .. tostring(RenderGetCurQualityLevel()))
        Say(line)
        for _ = 1, 8 do
            WaitForNextFrame()
        end
    end
    HoldAt(3, "full view with deferred shadows")
    HoldAt(7, "full view at level 0")
    -- Soft again for the cascades of level 1: hard, they stripe the tower's shaded side.
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    HoldAt(5, "post effects on")
    AgentSetProperty(scene, "After Effects Enabled", false)
    AgentSetProperty(key, "EnvLight - Shadow Type", shadows)
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    AgentSetRot(key, keyRot)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- A viewport inset ("viewport inset" stage): harbour_inset (demo_inset.prop, a viewport agent)
-- shows the harbour through inset_cam, a camera far out at sea that sees the whole tower, in the
-- screen's top right corner over harbour_cam's view of the quay. The view holds still around the
-- line "Demo: viewport inset shown" (Playhost.DrawsTheDemo captures one); then both agents go.
local function ShowViewportInset()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local insetCam = AgentCreate("inset_cam", "demo_inset_cam", Vector(0, 14, -40))
    local inset = AgentCreate("harbour_inset", "demo_inset")
    assert(insetCam ~= nil and inset ~= nil, "no inset camera or viewport agent")
    AgentSetProperty(inset, "Viewport Camera", "inset_cam")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("viewport inset shown")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(inset)
    AgentDestroy(insetCam)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- harbour_cam looks down on the quay from above the crab, which stands turned toward it before
-- the tower, at `quality`; answers a function that puts the camera, the crab and the quality
-- level back and lets a frame pass.
local function ViewTheCrabFromAbove(quality)
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local oldQuality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 3.5, -6.5))
    AgentSetRot(cam, Vector(35, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    RenderSetCurQualityLevel(quality)
    return function()
        RenderSetCurQualityLevel(oldQuality)
        AgentSetPos(cam, camPos)
        AgentSetRot(cam, camRot)
        AgentSetPos(crab, crabPos)
        AgentSetRot(crab, crabRot)
        WaitForNextFrame()
    end
end

-- Holds the view still for frames around the console line "Demo: <line>" (a frame capture can
-- wait for it).
local function HoldAround(line)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say(line)
    for _ = 1, 8 do
        WaitForNextFrame()
    end
end

-- The quay's lamps ("harbour lamps" stage): a warm point light (demo_lamp.prop) low behind the
-- crab and a cold spotlight (demo_spot.prop) low before it aiming at it, both environment
-- lights with dynamic shadows, light the harbour at technique level 2 (quality 4), whose meshes
-- take up to eight point and spot lights each; the lamps' shadow maps are drawn into the frame's
-- shadow cache, and the spotlight's shadow of the crab falls on the quay behind it (a mesh reads
-- one shadowed light at this level, its first). harbour_cam looks down on the quay from above
-- the crab, and the view holds still around the line "Demo: harbour lamps lit"
-- (Playhost.DrawsTheDemo captures one); then the lamps go and the quality level goes back.
-- Puts the quay's lamp and spotlight up; answers a function that takes them down. The lamp
-- stands low between the crab and the tower; the spotlight hangs before the crab and aims at it,
-- so the crab stands in its cone and shadows the quay behind it.
local function PutUpTheHarbourLamps()
    local lamp = AgentCreate("harbour_lamp", "demo_lamp", Vector(0.8, 0.5, -2.3))
    local spot = AgentCreate("harbour_spot", "demo_spot", Vector(-0.2, 1.0, -4.2))
    assert(lamp ~= nil and spot ~= nil, "no lamp or spotlight")
    AgentSetRot(spot, Vector(30, 45, 0))
    return function()
        AgentDestroy(lamp)
        AgentDestroy(spot)
    end
end

local function LightTheHarbourLamps()
    local putBack = ViewTheCrabFromAbove(4)
    local takeDown = PutUpTheHarbourLamps()
    HoldAround("harbour lamps lit")
    takeDown()
    putBack()
end

-- Scene shadows ("scene shadows" stage): harbour_dusk (demo_scene_sun.prop), a "Directional
-- scene shadows" light, low from behind the camera's left, casts one shadow of the tower and the
-- crab split along the view into three cascades, at technique level 2 (quality 4); the engine's
-- console says how many shadow entries it scheduled. The view holds still around the line
-- "Demo: scene shadows cast" (Playhost.DrawsTheDemo captures one); then the light goes.
local function CastSceneShadows()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    local dusk = AgentCreate("harbour_dusk", "demo_scene_sun")
    assert(dusk ~= nil, "no scene shadows light")
    AgentSetRot(dusk, Vector(40, 40, 0))
    RenderSetCurQualityLevel(4)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("scene shadows cast")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(dusk)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- A lighting tile ("lamp tile" stage): harbour_tile (demo_tile.prop) is an environment tile, and
-- the quay's warm lamp is attached below it; the cold spotlight stays outside. Hiding the tile
-- switches its lamp off with it while the spotlight still shines, at technique level 2 (quality
-- 4); the view holds still around the line "Demo: lamp tile hidden" (Playhost.DrawsTheDemo
-- captures one); then the tile, the lamps and the quality level go back.
local function HideTheLampTile()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local tile = AgentCreate("harbour_tile", "demo_tile")
    local lamp = AgentCreate("harbour_lamp", "demo_lamp", Vector(0.8, 0.5, -2.3))
    local spot = AgentCreate("harbour_spot", "demo_spot", Vector(-1.4, 4, -2.8))
    assert(tile ~= nil and lamp ~= nil and spot ~= nil, "no tile, lamp or spotlight")
    AgentSetRot(spot, Vector(90, 0, 0))
    AgentAttach(lamp, tile)
    RenderSetCurQualityLevel(4)
    WaitForNextFrame()
    AgentHide(tile, true)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("lamp tile hidden")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(spot)
    AgentDestroy(lamp)
    AgentDestroy(tile)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- Marked-up text ("marked-up text" stage): harbour_sign shows the line of demo_sign.dlog, whose
-- markup colours a word amber, slants two and sets the amber cursor's picture between them,
-- whole, over the quay; the view holds still around the line "Demo: marked-up text shown"
-- (Playhost.DrawsTheDemo captures one); then the sign takes demo_intro's greeting again, hidden.
local function ShowMarkedUpText()
    local cam, sign = AgentFind("harbour_cam"), AgentFind("harbour_sign")
    assert(cam ~= nil and sign ~= nil, "no harbour_cam or harbour_sign")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local signPos = AgentGetPos(sign)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(sign, Vector(0, 1.9, -1))
    AgentSetProperty(sign, "Text Dialog 2.0 File", "demo_sign.dlog")
    AgentSetProperty(sign, "Text Dialog 2.0 Node Name", "sign")
    AgentSetProperty(sign, "Text Percent To Display", 1)
    TextSetFont("harbour_sign", "caption_field")
    AgentHide(sign, false)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("marked-up text shown")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentHide(sign, true)
    AgentSetProperty(sign, "Text Dialog 2.0 File", "demo_intro.dlog")
    AgentSetProperty(sign, "Text Dialog 2.0 Node Name", "greeting")
    AgentSetPos(sign, signPos)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The captions ("captions" stage): harbour_cam looks at the quay from the sea, as for the
-- harbour drawn; harbour_sign, a dialog text over the quay, shows half of demo_intro's greeting
-- ("Text Percent To Display" 0.5, no controller), held still around the line "Demo: caption
-- shown"; then the subtitle board holds line 101 half typed around "Demo: subtitle held half
-- typed" (the frame captures of Playhost.DrawsTheDemo wait for both lines). Both are put back
-- as they were: the sign hidden, the board empty and whole again for the subtitles stage.
local function HoldFrames(count)
    for _ = 1, count do
        WaitForNextFrame()
    end
end
local function ShowTheCaptions()
    local cam, sign, board = AgentFind("harbour_cam"), AgentFind("harbour_sign"), AgentFind("harbour_subtitle")
    assert(cam ~= nil and sign ~= nil and board ~= nil, "no harbour_cam, harbour_sign or harbour_subtitle")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(sign, Vector(0, 1.9, -1))
    TextSetFont("harbour_sign", "caption_field")
    AgentSetProperty(sign, "Text Percent To Display", 0.5)
    AgentHide(sign, false)
    HoldFrames(3)
    Say("caption shown")
    HoldFrames(8)
    AgentHide(sign, true)
    AgentSetProperty(sign, "Text Percent To Display", 1)

    TextSetFont("harbour_subtitle", "default")
    -- At the board's own typing speed (5) half the line's time shows it whole: half typed at 1.
    local speed = AgentGetProperty(board, "Text Playback Speed")
    TextSet("harbour_subtitle", "Mind the gulls.")
    AgentSetProperty(board, "Text Playback Speed", 1)
    AgentSetProperty(board, "Text Percent To Display", 0.5)
    HoldFrames(3)
    Say("subtitle held half typed")
    HoldFrames(8)
    TextSet("harbour_subtitle", "")
    AgentSetProperty(board, "Text Percent To Display", 1)
    AgentSetProperty(board, "Text Playback Speed", speed)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The harbour's screen ("movie" stage): harbour_screen, a movie quad above the quay, plays the
-- game's own movie "harbour_screen.mkv" (built with the data: a light bar crossing a blue
-- picture in one second), read from the game's archive. "Demo: movie started" comes once it
-- plays; its last frame stays on the quad when it ends, held still around "Demo: movie
-- finished" (the level-3 run of Playhost.DrawsTheDemo captures it). Then the screen is
-- emptied and hidden and the camera goes back.
local function PlayTheMovie()
    local cam, screen = AgentFind("harbour_cam"), AgentFind("harbour_screen")
    assert(cam ~= nil and screen ~= nil, "no harbour_cam or harbour_screen")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(screen, Vector(0, 1.6, -2))
    AgentSetRot(screen, Vector(0, 180, 0))  -- the quad's front faces the camera
    AgentSetProperty(screen, "HLS - Source", "harbour_screen.mkv")
    AgentSetProperty(screen, "Runtime: Visible", true)
    WaitUntil("the harbour screen's movie to play", function()
        local status = MovieGetStatus(screen)
        assert(status ~= "error", "the harbour screen's movie cannot be played")
        return status == "playing" or status == "finished"
    end)
    Say("movie started")
    WaitUntil("the harbour screen's movie to end", function() return MovieGetStatus(screen) == "finished" end)
    local length = MovieGetDuration(screen)
    assert(length > 0.85 and length < 1.05, "the movie lasts " .. tostring(length) .. " s")
    HoldFrames(3)
    Say("movie finished")
    HoldFrames(8)
    AgentSetProperty(screen, "Runtime: Visible", false)
    AgentSetProperty(screen, "HLS - Source", "")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- Renderer scripts ("renderer scripts" stage): harbour_cam looks at the quay from the sea, as
-- for the captions. Cursor 0 is shown and moved from the window's lower left to its upper
-- right; the crab gets a rollover text of its own; the subtitle board writes and measures
-- "Ahoy there!" and, its rollover colour switched on (the board's "Rollover Text Color",
-- amber), holds still around the line "Demo: rollover text shown"; the lighthouse's checks are
-- then swapped for the title's blue picture around "Demo: texture swapped" (the frame captures
-- of Playhost.DrawsTheDemo wait for both lines). After that "glow" is switched off and on, the
-- quality level changed and put back, the lighthouse's checks hidden (its checked material
-- not drawn, around "Demo: lighthouse checks hidden") and shown again, and a light group
-- assigned to the lighthouse's materials; the rest is put back as it was. Moved onto the crab,
-- the cursor finds it with CursorGetAgent.
local function RunRendererScripts()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    local board, tower = AgentFind("harbour_subtitle"), AgentFind("lighthouse")
    assert(cam ~= nil and crab ~= nil and board ~= nil and tower ~= nil,
        "no harbour_cam, crab, harbour_subtitle or lighthouse")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))

    CursorSet("demo_cursor.prop")
    CursorHide(false)
    CursorSetPos(Vector(0.25, 0.75, 0))
    WaitForNextFrame()
    CursorSetPos(Vector(0.75, 0.25, 0))
    WaitForNextFrame()
    local at = CursorGetPos()
    assert(math.abs(at.x - 0.75) < 0.01 and math.abs(at.y - 0.25) < 0.01,
        string.format("the cursor is at (%.2f, %.2f), not at (0.75, 0.25)", at.x, at.y))
    Say(string.format("cursor moved to (%.2f, %.2f)", at.x, at.y))
    -- Moved onto the crab, placed before the camera as in the "cursor" stage, the cursor
    -- finds it (the window's pointer need not follow); the crab and the camera go back.
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    WaitForNextFrame()
    CursorSetPos(AgentGetSelectionScreenPos(crab))
    WaitForNextFrame()
    local found = CursorGetAgent()
    assert(found == crab, "the cursor over the crab finds " .. tostring(found and AgentGetName(found)))
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    Say("the cursor moved onto the crab finds the crab")
    CursorSetPos(Vector(0.75, 0.25, 0))
    WaitForNextFrame()

    local rollover = RolloverGetText(crab)
    AgentSetProperty(crab, "Rollover Text", "A harbour crab")
    Say("crab rollover text: " .. tostring(RolloverGetText(crab)))

    TextSetFont("harbour_subtitle", "default")
    TextSet("harbour_subtitle", "Ahoy there!")
    assert(TextGet("harbour_subtitle") == "Ahoy there!", "the board's text was not written")
    WaitForNextFrame()  -- the board lays the new text out when it is next drawn
    local width, lines = TextGetWidth("harbour_subtitle"), TextGetNumLines("harbour_subtitle")
    assert(width > 0 and lines == 1, "the board measures " .. tostring(width) .. " wide, " .. tostring(lines) .. " lines")
    Say("board text measured: one line")
    local color = AgentGetProperty(board, "Text Color")
    RolloverEnableTextColor(board, true)
    HoldFrames(3)
    Say("rollover text shown")
    HoldFrames(8)
    CursorHide(true)
    TextSet("harbour_subtitle", "")
    AgentSetProperty(board, "Text Color", color)
    AgentSetProperty(crab, "Rollover Text", rollover)

    ShaderSwapTexture(tower, "lighthouse_checker.d3dtx", "demo_title_background.d3dtx")
    HoldFrames(3)
    Say("texture swapped")
    HoldFrames(8)
    ShaderRestoreAllTextures(tower)

    local glow = RenderGetFeatureEnabled("glow")
    RenderSetFeatureEnabled("glow", not glow)
    assert(RenderGetFeatureEnabled("glow") == not glow, "glow did not switch")
    RenderSetFeatureEnabled("glow", glow)
    local quality = RenderGetCurQualityLevel()
    RenderSetCurQualityLevel(quality >= 5 and 4 or 5)  -- another technique level whatever the start
    assert(RenderGetCurQualityLevel() ~= quality, "the quality level did not change")
    RenderSetCurQualityLevel(quality)
    Say("glow and the quality level switched and put back")

    ShaderHideTexture(tower, "lighthouse_checker", true)
    assert(AgentGetProperty(tower, "lighthouse_checker - Visible") == false, "the texture was not hidden")
    HoldFrames(3)
    Say("lighthouse checks hidden")
    HoldFrames(8)
    ShaderHideTexture(tower, "lighthouse_checker", false)
    assert(AgentGetProperty(tower, "lighthouse_checker - Visible") == true, "the texture was not shown again")
    -- The lighthouse's own set keeps the group of its materials ("Render Lighting Groups").
    LightAddGroup(tower, "Quay")
    ShaderSetLightGroup(tower, "Quay", false)
    assert(AgentGetProperty(tower, "Render Lighting Groups") ~= nil, "no lighting group on the lighthouse")
    LightRemoveGroup(tower, "Quay")
    Say("lighthouse texture hidden and shown, light group assigned")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The crab at technique level 0 ("crab at level 0" stage): quality 7 selects the richest
-- level, where the crab's skeleton poses its vertices in a compute pass before the views (GPU
-- skinning) rather than in its draws. harbour_cam comes close to the crab, whose claw
-- crab_pinch.chore holds raised, and the view holds still around the line "Demo: crab drawn at
-- level 0" (Playhost.DrawsTheDemo captures one); then the chore, the quality level, the camera
-- and the crab go back as they were.
local function DrawTheCrabAtLevelZero()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0.8, 0.45, -4.1))
    AgentSetRot(cam, Vector(15, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 150, 0))
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(RenderGetCurQualityLevel() >= 7, "quality level " .. tostring(RenderGetCurQualityLevel()))
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("crab drawn at level 0")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The crab skinned on the CPU ("crab skinned on the CPU" stage): as at level 0 above (the same
-- camera, place and raised claw), the crab draws crab_cpu.d3dmesh, the same shapes marked for
-- CPU skinning, whose vertices jobs pose from the skeleton each frame into the mesh's own output
-- stream. The view holds still around "Demo: crab skinned on the CPU" (Playhost.DrawsTheDemo
-- captures it and compares it with the GPU-skinned capture's reference too); then the crab's
-- mesh and everything else go back as they were.
local function DrawTheCrabSkinnedOnTheCPU()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0.8, 0.45, -4.1))
    AgentSetRot(cam, Vector(15, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 150, 0))
    local gpuMesh = tostring(AgentGetProperty(crab, "D3D Mesh"))
    AgentSetProperty(crab, "D3D Mesh", "crab_cpu.d3dmesh")
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(tostring(AgentGetProperty(crab, "D3D Mesh")) ~= gpuMesh, "the crab's mesh was not swapped")
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("crab skinned on the CPU")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetProperty(crab, "D3D Mesh", "crab.d3dmesh")
    assert(tostring(AgentGetProperty(crab, "D3D Mesh")) == gpuMesh, "the crab's mesh was not put back")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The harbour key light's shadows at technique level 0 ("harbour key light shadows" stage):
-- quality 7 selects the richest level, and harbour_key (turned over the camera's shoulder when
-- the harbour opened) is given hard dynamic shadows ("EnvLight - Shadow Type" 2, "EnvLight -
-- Shadow Softness" 0). Its cascades are placed on the GPU and kept as exponential variance maps
-- in the shadow cache; the lighthouse and the crab darken the quay along the light. harbour_cam looks at the lighthouse as in the
-- "harbour drawn" stage, and the view holds still around the line "Demo: harbour key light
-- shadows" (Playhost.DrawsTheDemo captures one); then the shadows, the quality level, the
-- softness, the camera and the crab go back as they were.
local function ShadowTheHarbourAtLevelZero()
    local key, cam, crab = AgentFind("harbour_key"), AgentFind("harbour_cam"), AgentFind("crab")
    assert(key ~= nil and cam ~= nil and crab ~= nil, "no harbour_key, harbour_cam or crab")
    local shadows, keyRot = AgentGetProperty(key, "EnvLight - Shadow Type"), AgentGetRot(key)
    local softness = AgentGetProperty(key, "EnvLight - Shadow Softness")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    -- Low from the camera's left, so the shadows fall to the right of their casters.
    AgentSetRot(key, Vector(35, -50, 0))
    AgentSetProperty(key, "EnvLight - Shadow Type", 2)
    assert(AgentGetProperty(key, "EnvLight - Shadow Type") == 2, "the key light casts no dynamic shadows")
    -- Hard shadows: blurred, the crab's few texels of shadow would average away with the lit
    -- quay around them (the quay draws into no shadow map), and only the lighthouse's would stay.
    AgentSetProperty(key, "EnvLight - Shadow Softness", 0.0)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(RenderGetCurQualityLevel() >= 7, "quality level " .. tostring(RenderGetCurQualityLevel()))
    Say("harbour key light shadows")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    AgentSetProperty(key, "EnvLight - Shadow Type", shadows)
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    AgentSetRot(key, keyRot)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The renderer's quality level from the user's preferences ("Demo Quality Level", as
-- RenderSetCurQualityLevel takes it: 3 the plainest technique level, 4 the next): the
-- captures of Playhost.DrawsTheDemo draw the harbour at two levels. Without the key the
-- renderer keeps its own level and nothing is said.
local function ApplyQualityPreference()
    local quality = PropertyGet(GetPreferences(), "Demo Quality Level")
    if type(quality) == "number" then
        RenderSetCurQualityLevel(quality)
        Say("quality level " .. RenderGetCurQualityLevel())
    end
end

-- Animation functions on the crab: crab_sway.anm (2 s) played at priority 7.9 (played at 7)
-- and killed, then played again and waited for; crab_scuttle.chore's agents and length read
-- and its crab's attachment turned a quarter about y; the background idle slot's defaults
-- (the user's preferences carry them) given a linear fade out and a priority, then put back;
-- the crab's actor both ways; the position of its look-at node.
local function AnimateTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    if ChecksMissingResources() then
        assert(PlayAnimation(crab, "no_such_animation") == nil, "a missing animation answered a controller")
    end
    local length = AnimationGetLength("crab_sway")
    assert(length == 2, "crab_sway.anm lasts " .. tostring(length))
    local sway = PlayAnimation(crab, "crab_sway", 7.9)
    assert(sway ~= nil, "PlayAnimation answered no controller")
    assert(ControllerGetPriority(sway) == 7, "played at priority " .. tostring(ControllerGetPriority(sway)))
    assert(AgentGetPriorityOfHighestPriorityContoller(crab) >= 7, "the crab's controllers lack the play")
    assert(#AgentGetControllers(crab) >= 1, "the crab lists no controllers")
    ControllerKill(sway)
    local from = GetTotalTime()
    PlayAnimationAndWait(crab, "crab_sway")
    local waited = GetTotalTime() - from
    assert(waited >= 1.9, string.format("PlayAnimationAndWait returned after %g s", waited))

    local agents = ChoreGetAgents("crab_scuttle")
    assert(agents ~= nil and agents[0] == "crab" and agents[1] == nil, "crab_scuttle.chore's agents")
    local choreLength = ChoreGetLength("crab_scuttle")
    ChoreSetAttachmentRotation("crab_scuttle", "crab", 0, 90, 0)

    local slotText = "no idle slot defaults in the preferences"
    -- The user's preferences carry the slot's defaults only when written there (the demo test does).
    local slot = PropertyExists(GetPreferences(), "Idle Defaults: Background Slot") and
        IdleGetSlotDefaults("Idle Defaults: Background Slot") or nil
    if slot ~= nil then
        local before = MetaDescribedObjectGetMember(slot, "mBasePriority")
        IdleSetSlotDefaultsTransitionStyle(slot, "OUT", "LINEAR")
        IdleSetSlotDefaultsBasePriority(slot, 50)
        assert(MetaDescribedObjectGetMember(slot, "mBasePriority") == 50, "the slot's priority did not change")
        IdleSetSlotDefaultsBasePriority(slot, before)
        slotText = string.format("background idle slot priority %d set to 50 and back, linear fade out", before)
    end

    local agent = ActorToAgent("CRAB")
    assert(agent == "crab" and AgentToActor(agent) == "CRAB", "actor CRAB maps to " .. tostring(agent))
    local at = AgentGetLookAtPosition(crab)
    assert(at ~= nil, "the crab has no look-at node")
    Say(string.format("animation: crab_sway.anm played at priority 7 and waited for %d s; crab_scuttle.chore " ..
        "of agent %s lasts %g s, its attachment turned 90 degrees; %s; actor CRAB is agent %s and back; " ..
        "look-at node found", math.floor(waited + 0.5), agents[0], choreLength, slotText, agent))
end

-- "style idles" stage: the crab inherits module_style.prop (its guide crab.style on the first
-- layer) and the project's settings turn on "Use New Style Idles" (project_auto_acting.prop), so
-- its style idle manager plays what the layer's key names. With layer 1 persistent (the "style
-- layer" stage, before the crab was made) the key is followed: the crab
-- idles in crab_rest.anm, then "Style Idle" names crab_sway.anm, which fades in over the
-- default 0.5 s (the demo has no crab-IDLES.prop) while crab_rest.anm gives way to it; a
-- single blank stops the layer's idles at once.
local function CrossFadeStyleIdles()
    if PropertyGet(GetPreferences(), "Use New Style Idles") ~= true then
        Say("\"Use New Style Idles\" is not on in the preferences: the style idles stage is skipped")
        return
    end
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetProperty(crab, "Style Idles On", true)
    AgentSetProperty(crab, "Style Idle", "crab_rest.anm")
    local rest
    WaitUntil("crab_rest.anm to play at full weight", function()
        rest = ControllerFind("crab_rest.anm")
        return rest ~= nil and ControllerIsPlaying(rest) and ControllerGetContribution(rest) >= 1
    end)
    AgentSetProperty(crab, "Style Idle", "crab_sway.anm")
    local sway
    WaitUntil("crab_sway.anm to play", function()
        sway = ControllerFind("crab_sway.anm")
        return sway ~= nil and ControllerIsPlaying(sway)
    end)
    -- From the frame the new idle started: its 0.5 s fade-in, the 0.01 s cut-off of the old one,
    -- and the frame each of them ends in.
    local from, longest = GetTotalTime(), 0
    WaitUntil("crab_rest.anm to give way", function()
        longest = math.max(longest, GetFrameTime())
        return not ControllerIsPlaying(rest) or ControllerGetContribution(rest) <= 0
    end)
    local took = GetTotalTime() - from
    assert(took <= 0.51 + 2 * longest, string.format("crab_rest.anm took %g s to give way (frames up to %g s)", took, longest))
    assert(ControllerIsPlaying(sway), "crab_sway.anm stopped")
    AgentSetProperty(crab, "Style Idle", " ")
    WaitForNextFrame()
    assert(not ControllerIsPlaying(sway), "a blank idle left crab_sway.anm playing")
    AgentSetProperty(crab, "Style Idles On", false)
    Say("style idles: crab_sway.anm replaced crab_rest.anm on the crab's first layer within its 0.5 s fade; a blank stopped it")
end

-- "lua entry" stage: demo_tide.anm (3 s, no values of its own) gets a script entry for the
-- crab's float "Demo Tide" whose ComputeValue gives twice the animation's time. Played on the
-- crab, the entry computes on every evaluation (the animation manager's frame update, on the
-- main thread): the key rises with the time, one call a frame.
local function ComputeTheTide()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    PropertyCreate(AgentGetProperties(crab), "Demo Tide", "float", 0)
    local calls, last = 0, -1
    AnimationAddLuaEntry("demo_tide", { name = "Demo Tide", data_type = "float", type = 5,
        ComputeValue = function(self, controller, time)
            calls = calls + 1
            last = time
            return time * 2
        end })
    local controller = PlayAnimation(crab, "demo_tide")
    assert(controller ~= nil, "demo_tide.anm did not play")
    local runtime = AgentGetRuntimeProperties(crab)
    local rises, before = 0, PropertyGet(runtime, "Demo Tide")
    for _ = 1, 12 do
        WaitForNextFrame()
        local tide = PropertyGet(runtime, "Demo Tide")
        if calls > 0 then
            -- The key holds what the entry's last call gave.
            assert(math.abs(tide - last * 2) < 1e-4, string.format("Demo Tide %g, the entry's time %g", tide, last))
        end
        if tide > before then rises = rises + 1 end
        before = tide
    end
    ControllerKill(controller)
    assert(rises >= 8 and calls >= 10, string.format("Demo Tide rose %d times in 12 frames, %d calls", rises, calls))
    Say("lua entry: demo_tide.anm's ComputeValue drove the crab's Demo Tide with the animation's time, every frame")
end

-- The classic dialog's acting: before the dialog the harbour opens and the crab is made, its
-- first style layer followed (the classic project plays style idles as palette classes). At
-- the dialog's first choices its line's acting sets the crab's style keys, so the palette class
-- Calm starts under the running dialog; the dialog's end fades it out, switches the crab's
-- style idles off and clears its style keys.
local gClassicCrab = nil
local gClassicCrabActs = false
local function MakeTheClassicCrab()
    StyleIdleSetPersistentBehavior(1, true)
    SceneOpen("harbour")
    WaitUntil("the harbour scene", function() return gSceneOpened ~= nil end)
    gClassicCrab = AgentCreate("crab", "demo_crab")
    assert(gClassicCrab ~= nil, "no crab for the classic dialog")
end
local function ActTheClassicCrab()
    if gClassicCrab == nil or gClassicCrabActs then
        return
    end
    gClassicCrabActs = true
    AgentSetProperty(gClassicCrab, "Style Guide", "crab")
    AgentSetProperty(gClassicCrab, "Style Idles On", true)
    AgentSetProperty(gClassicCrab, "Style Idle", "Calm")
end
local function CheckTheClassicCrab()
    assert(gClassicCrabActs, "the crab never acted in the classic dialog")
    WaitUntil("the crab's style keys cleared by the dialog's end",
        function() return AgentGetProperty(gClassicCrab, "Style Idle") == "" end)
    assert(AgentGetProperty(gClassicCrab, "Style Guide") == "", "the crab's style guide key stayed")
    assert(AgentGetProperty(gClassicCrab, "Style Idles On") == false, "the crab's style idles stayed on")
    Say("classic dialog's acting: the crab's Calm idle, started while the dialog ran, faded out at its end; " ..
        "its style keys cleared, its style idles off")
end

-- "classic dialog" stage (the classic-dialog run only, whose project leaves the graph system
-- off): the stage lists demo_quay.dlg's dialogs and solo items, starts the solo item
-- "Farewell" beside the dialog "Quay" and runs that with DialogRunAndWait. The UI hooks print
-- each run's begin and end and each exchange's begin, the subtitle callbacks each timed-text
-- line with its run's id, the choice hook the choices without and with director's comments
-- and picks one by its item's name: the gulls first (a jump to the branch "Gulls"), then the
-- goodbye, which leaves the dialog through the branch's exit item.
local gClassicLines = {}
local gClassicPicks = { "Gulls", "Goodbye" }
function DemoOnClassicDialogBegin(id) Say("classic dialog " .. id .. " begins") end
function DemoOnClassicDialogEnd(id) Say("classic dialog " .. id .. " ends") end
function DemoOnClassicExchangeBegin(id) Say("classic exchange begins in dialog " .. id) end
function DemoOnClassicSubtitle(subtitle)
    local text = SubtitleGetText(subtitle)
    gClassicLines[#gClassicLines + 1] = text
    Say("classic line of dialog " .. tostring(SubtitleGetDlgInstanceID(subtitle)) .. ": " .. text)
end
local function ClassicChoiceTexts(id)
    local texts = {}
    for index = 1, DialogGetNumChoices(id) do
        texts[index] = DialogGetChoiceDispText(id, index)
    end
    return table.concat(texts, " / ")
end
function DemoOnClassicChoices(id)
    Say("classic choices in dialog " .. id .. ": " .. ClassicChoiceTexts(id))
    PropertySet(GetPreferences(), "Strip director's comments", false)
    Say("classic choices with director's comments: " .. ClassicChoiceTexts(id))
    PropertySet(GetPreferences(), "Strip director's comments", true)
    ActTheClassicCrab()
    local wanted = table.remove(gClassicPicks, 1)
    for index = 1, DialogGetNumChoices(id) do
        if DialogGetChoiceName(id, index) == wanted then
            assert(DialogSelectChoice(id, index), "choice " .. index .. " was not taken")
            Say("classic choice picked: " .. wanted)
            return
        end
    end
    error("no choice " .. tostring(wanted))
end
local function RunClassicDialog()
    MakeTheClassicCrab()
    LanguageSetDatabase("English")
    PropertyCreate(GetPreferences(), "Strip director's comments", "bool", true)
    Say("classic dialogs of demo_quay.dlg: " .. table.concat(DialogGetAllNames("demo_quay.dlg", "interactive"), " ") ..
        "; solo items: " .. table.concat(DialogGetAllNames("demo_quay.dlg", "solo"), " "))
    DialogUISetDlgBeginCallback("DemoOnClassicDialogBegin")
    DialogUISetDlgEndCallback("DemoOnClassicDialogEnd")
    DialogUISetExchangeBeginCallback("DemoOnClassicExchangeBegin")
    DialogUISetNewChoiceCallback("DemoOnClassicChoices")
    SubtitleSetCreateCallback("DemoOnClassicSubtitle")
    local solo = DialogRun("demo_quay.dlg", "Farewell")
    assert(DialogIsSoloItemRunning(solo), "the solo item is not waiting to start")
    DialogRunAndWait("demo_quay.dlg", "Quay")
    SubtitleSetCreateCallback(nil)
    assert(not DialogIsRunning(), "a classic dialog still runs")
    assert(#gClassicPicks == 0, "choices left unpicked: " .. table.concat(gClassicPicks, ", "))
    Say("classic dialog: " .. #gClassicLines .. " lines, the last " .. tostring(gClassicLines[#gClassicLines]))
    CheckTheClassicCrab()
end

-- "classic dialog state" stage (the classic-dialog run only): the engine made the classic
-- kinds' default sets at start-up, so instance state that only repeats them is tidied once the
-- dialogs end: "runtime_dialog_logic.prop", which save games hold, keeps a set for each item
-- that played and none for "Ferry", which was only offered.
local function CheckClassicDialogState()
    WaitForNextFrame()  -- the dialog manager tidies at its next update
    assert(PropertyNumKeys("Default_Dialog_Item.prop") == 4, "the classic item defaults were not made at start-up")
    for _, kind in ipairs({ "Dialog", "Branch", "Exchange", "Line" }) do
        assert(PropertyNumKeys("Default_Dialog_" .. kind .. ".prop") == 0, "no classic " .. kind .. " defaults")
    end
    Say("classic dialog state: " .. PropertyNumKeys("runtime_dialog_logic.prop") .. " sets kept")
end

-- "short walk" stage: a hermit crab whose class set (demo_hermit.prop) inherits the path-to
-- module's set walks on the quay's walk boxes (its class set names them); its "Max Path Length", set with
-- PathAgentSetMaxPathLength, cuts the walk short: sent 2.4 m across the quay with a length of
-- 1, it stops after one metre of its path.
-- "after effects" stage: the same class set inherits module_after_effect.prop, so the hermit
-- carries the after-effect flag; its "Selectable" key and RenderSetAgentSelectableAE both set
-- it, and an agent without the module (the crab) takes the call as nothing.
local function WalkTheHermitShort()
    local hermit = AgentCreate("hermit", "demo_hermit", Vector(-1.2, 0, 0))
    assert(hermit ~= nil, "no hermit")
    -- Its modules attach in the frame after its creation; its path mover finds the path-to
    -- module when the first path call makes the mover.
    WaitForNextFrame()
    local start, goal = AgentGetWorldPos(hermit), Vector(1.2, 0, 0)
    PathAgentSetMaxPathLength(hermit, 1)
    assert(AgentGetProperty(hermit, "Max Path Length") == 1, "the hermit's Max Path Length was not set")
    -- The key's change reaches the module with the frame's delivery of property callbacks.
    WaitForNextFrame()
    PathAgentToAndWait(hermit, goal)
    local at = AgentGetWorldPos(hermit)
    local walked = math.sqrt((at.x - start.x) ^ 2 + (at.z - start.z) ^ 2)
    local short = math.sqrt((at.x - goal.x) ^ 2 + (at.z - goal.z) ^ 2)
    assert(walked > 0.5 and walked < 1.01, string.format("the hermit walked %g m with a Max Path Length of 1", walked))
    assert(short > 1, string.format("the hermit stopped %g m from the point", short))
    Say(string.format("short walk: with a Max Path Length of 1 the hermit stopped after %.1f m, %.1f m short of the point",
        walked, short))
end

local function MarkTheHermit()
    local hermit = AgentFind("hermit")
    assert(hermit ~= nil, "no hermit")
    assert(AgentGetProperty(hermit, "Selectable") == false, "the hermit starts selectable")
    AgentSetProperty(hermit, "Selectable", true)
    assert(AgentGetProperty(hermit, "Selectable") == true, "the hermit's Selectable key was not set")
    RenderSetAgentSelectableAE(hermit, false)
    RenderSetAgentSelectableAE(AgentFind("crab"), true)
    AgentDestroy(hermit)
    WaitUntil("the hermit's destruction", function() return not AgentExists("hermit") end)
    Say("after effects: the hermit marked selectable by its key, cleared by RenderSetAgentSelectableAE, then destroyed")
end

-- "torn page" stage: a script that does not compile (demo_torn_page.lua, broken at its third
-- line) reaches the game as a caught error: loadfile answers nil and a rich error that names
-- the file and the line, and dofile raises the same kind of value.
local function ReadTheTornPage()
    local chunk, err = loadfile("demo_torn_page.lua")
    assert(chunk == nil, "the torn page compiled")
    assert(type(err) == "table", "loadfile's error is a " .. type(err) .. ": " .. tostring(err))
    assert(err.file == "@demo_torn_page.lua" and err.line == 3,
        "the error names " .. tostring(err.file) .. " line " .. tostring(err.line))
    local text = tostring(err)
    assert(text == "@demo_torn_page.lua:3: " .. err.message, "the error reads " .. text)
    local ok, raised = pcall(dofile, "demo_torn_page.lua")
    assert(not ok and type(raised) == "table" and raised.line == 3, "dofile raised " .. tostring(raised))
    Say("torn page: " .. text)
end

-- "sound preload" stage: an agent of the harbour whose class set (demo_sound_preload.prop)
-- inherits the sound event preload module becomes the harbour's preload agent and names the
-- event folders to preload, the game's and the scene's; its creation and its destruction each
-- send the sound system the lists anew.
local function NameTheHarbourPreloads()
    local agent = AgentCreate("harbour_preload", "demo_sound_preload")
    assert(agent ~= nil, "no harbour_preload")
    WaitForNextFrame()
    WaitForNextFrame()
    local scene = AgentGetProperty(agent, "Sound Event Preload - Scene Folders")
    assert(scene ~= nil, "the preload agent names no scene folders")
    AgentDestroy(agent)
    WaitUntil("the preload agent's destruction", function() return not AgentExists("harbour_preload") end)
    Say("sound preload: harbour_preload named the event folders event:/Demo and event:/Harbour, then was destroyed")
end

-- "cloud manifest" stage (classic boot): a start that finds the cloud sync stage's manifest in
-- the user's folder restores its location from it, so the location's local files are known
-- without a session; a start without one says so.
local function CheckTheKeptCloudManifest()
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

-- What the stage files below share with this one.
DemoKit = {
    Say = Say,
    WaitUntil = WaitUntil,
    HoldFrames = HoldFrames,
    ViewTheCrabFromAbove = ViewTheCrabFromAbove,
    HoldAround = HoldAround,
    PutUpTheHarbourLamps = PutUpTheHarbourLamps,
    -- Whether the controller of `name` plays, and the controller.
    Playing = function(name)
        local controller = ControllerFind(name)
        return controller ~= nil and ControllerIsPlaying(controller), controller
    end,
}

dofile("demo_idle.lua")
dofile("demo_materials.lua")
dofile("demo_keys.lua")
dofile("demo_particles.lua")
dofile("demo_lights.lua")
dofile("demo_sound.lua")
dofile("demo_solo.lua")
dofile("demo_r176.lua")
dofile("demo_r181.lua")
dofile("demo_accents.lua")
dofile("demo_classic_rule.lua")

-- Runs `stages` in turn in a script thread; a failure quits with exit code 1.
local function RunStages(stages, quitAfter)
    ThreadStart(function()
        for _, stage in ipairs(stages) do
            local ok, message = pcall(stage[2])
            if not ok then
                error("ScriptError: demo stage '" .. stage[1] .. "' failed: " .. tostring(message))
                EngineQuit(1)
                return
            end
        end
        if quitAfter then
            -- The engine's Print writes to the console, which the program shows on standard output.
            Print("Demo: every stage passed")
            RegisterShutdownCallback("DemoOnShutdown")
            Say("quitting")
            EngineQuit(0)
        end
    end)
end

function Demo.Boot()
    if not DlgIs20SystemEnabled() then
        Say("boot with classic dialogs")
        RunStages({ { "classic dialog", RunClassicDialog }, { "classic rule", CheckTheClassicItemRule },
            { "classic dialog state", CheckClassicDialogState },
            { "cloud manifest", CheckTheKeptCloudManifest } }, true)
        return
    end
    -- A first start has no "Phase" yet: asked for only when there is one.
    local ok, phase = pcall(function()
        local state = State()
        return PropertyExists(state, "Phase") and state.Phase or nil
    end)
    if ok and phase == "changed" then
        error("ScriptError: the load of " .. kSaveName .. " did not restore the saved state")
        EngineQuit(1)
        return
    end
    if ok and phase == "saved" then
        Say("boot after loading " .. kSaveName)
        RunStages({ { "restore", CheckRestored }, { "graph dialog after the load", RunGraphNodesAfterLoad },
            { "music", CarryTheMusicToThePier } }, true)
        return
    end
    Say("boot")
    ApplyQualityPreference()
    RunStages({
        { "game data", CheckTheWaitedData },
        { "title", ShowTitle },
        { "title gone", WaitForTheTitleToGo },
        { "scene", OpenScene },
        { "harbour lights", CheckHarbourLights },
        { "style layer", PersistStyleLayer },
        { "agents", PlayWithAgents },
        { "actors", MapActors },
        { "renderables", ReadRenderables },
        { "harbour drawn", DrawTheHarbour },
        { "harbour shadows", ShadowTheHarbour },
        { "particles drawn", DrawParticles },
        { "cursor", ShowTheCursor },
        { "post effects", ShowPostEffects },
        { "viewport inset", ShowViewportInset },
        { "harbour lamps", LightTheHarbourLamps },
        { "scene shadows", CastSceneShadows },
        { "lamp tile", HideTheLampTile },
        { "marked-up text", ShowMarkedUpText },
        { "captions", ShowTheCaptions },
        { "movie", PlayTheMovie },
        { "renderer scripts", RunRendererScripts },
        { "crab at level 0", DrawTheCrabAtLevelZero },
        { "crab skinned on the CPU", DrawTheCrabSkinnedOnTheCPU },
        { "harbour key light shadows", ShadowTheHarbourAtLevelZero },
        { "scrolling water", ScrollTheHarbourWater },
        { "threads", RunThreads },
        { "engine", EngineStateAndInput },
        { "sound", PlaySounds },
        { "ambience", PlayHarbourAmbience },
        { "3d sound", RingTheLighthouseBell },
        { "languages", SwitchLanguages },
        { "classic", SwitchClassicDatabases },
        { "dialogs", RunGraphDialog },
        { "dialog choices", AnswerGraphDialog },
        { "graph dialog", RunGraphNodes },
        { "dialog tour", TourGraphDialog },
        { "world", UseWorldFunctions },
        { "agents moved", MoveAgentsAndKeys },
        { "walk-box area", WalkAroundTheCrate },
        { "eventlog", KeepEventLog },
        { "online", TalkToServices },
        { "file sync", SyncHarbourCharts },
        { "cloud sync", SyncTheSaveFolder },
        { "cloud content", MountCloudContent },
        { "audience vote", RunAudienceVote },
        { "resources", UseResources },
        { "particles", BurstParticles },
        { "particle trail", TrailParticles },
        { "chores", PlayCrabChore },
        { "walk", WalkTheCrab },
        { "footsteps", StepTheCrab },
        { "path", PathTheCrab },
        { "picking", PickCrates },
        { "platform", UsePlatform },
        { "subtitles", ShowLineSubtitle },
        { "skeleton", PinchTheClaw },
        { "reach", ReachWithTheClaw },
        { "locomotion", SteerTheCrab },
        { "mover", HopTheCrab },
        { "navigation camera", FollowTheCrab },
        { "trigger", WalkThroughTheGate },
        { "look-at", LookAtTheLighthouse },
        { "style idles", CrossFadeStyleIdles },
        { "animation scripts", AnimateTheCrab },
        { "lua entry", ComputeTheTide },
        { "short walk", WalkTheHermitShort }, { "after effects", MarkTheHermit }, { "torn page", ReadTheTornPage },
        { "sound preload", NameTheHarbourPreloads },
        { "dialog idles", DemoIdleDialogIdles }, { "eyes", DemoIdleCameraEyes },
        { "voiced line", SpeakTheVoicedLine },
        { "effect preload", PreloadTheHarbourEffects },
        { "render texture", ShowTheRenderTexture },
        { "pre-shader", ShowThePreShader },
        { "light probes", SampleTheLightProbes },
        { "compressed chore", PlayTheCompressedChore },
        { "chore edits", EditTheMoodChore },
        { "particle rope", DemoParticleRope },
        { "puppet constraints", DemoPuppetConstraints },
        { "lamp shadow", ShadowTheCrabByTheLamp },
        { "cinematic rig", LightTheCrabByTheRig },
        { "deferred lamp shadows", ShadowTheCrabByDeferredLamps },
        { "solo item notes", DemoSoloItemNotes },
        { "style idle transition", DemoSoloStyleIdleTransition },
        { "buoy pair", DrawTheBuoyPair },
        { "clip filter", ClipTheCrabChore },
        { "relative root motion", GlideTheCrab },
        { "accented text", ShowAccentedText },
        { "held keys", AskForHeldKeys },
        { "save", SaveChangeAndLoad },
    }, false)
end
