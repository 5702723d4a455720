-- The example game of docs/making-a-game.md: a crab on a beach walks through a tide pool, a
-- chore makes it happy, a sign shows a line of text, a chime rings, the crab talks (a graph
-- dialog whose choice a key press takes, its line shown as a subtitle), a language database
-- gives a line, the crab speaks a voiced line with lip sync, fills its inventory, a hermit crab
-- dances the crab's chore, a timed event and a controller's waits pass, a particle emitter
-- sprays, a second scene comes and goes, a preference is set; the game saves with a walk under
-- way, loads the save back, carries its music into another scene, starts a new game and quits
-- with exit code 0. Under the classic dialog system (its classic run) it holds a classic
-- dialog instead. Every line it prints starts with "FirstSteps:"; a step that goes wrong
-- raises an error, and the game quits with exit code 1.
FirstSteps = {}

local kSaveName = "first_steps_slot"
local kStateName = "first_steps_state.prop"
local kMaxFrames = 1200  -- every wait has its limit

local function Say(text)
    print("FirstSteps: " .. text)
end

-- guide: wait
-- Waits frame by frame until `done()` answers true (in a script thread: see _boot.lua). The
-- engine's `error` prints its text and goes on; `assert` raises, and ends the step.
local function WaitUntil(what, done)
    for _ = 1, kMaxFrames do
        if done() then
            return
        end
        WaitForNextFrame()
    end
    assert(false, "gave up waiting for " .. what)
end
-- guide end

-- guide: open the scene
-- The engine calls the global function EngineOnSceneOpenFinished once a scene has opened.
local gOpened = nil
function EngineOnSceneOpenFinished(scene)
    gOpened = AgentGetName(SceneGetSceneAgent(scene))
end

local function OpenTheBeach()
    gOpened = nil
    SceneOpen("beach")
    WaitUntil("the beach", function() return gOpened == "beach" end)
    CameraActivate("beach_cam")
    -- An agent's modules (its path-to module, its trigger) attach in the frame after it is made.
    WaitForNextFrame()
end
-- guide end

-- guide: trigger callbacks
-- The tide pool's trigger (beach.scene.txt) calls these as the crab's selection box crosses
-- its volume. Its "Trigger Entered Callback" is empty, so an agent entering calls the global
-- function "<agent>Entered<trigger>" with no arguments, when there is one; its "Trigger Exited
-- Callback" names FirstStepsLeftThePool, called with the agent that left and the trigger's
-- agent (with a "Trigger Target Name", only the trigger's agent).
local gPool = {}
function crabEnteredtide_pool()
    gPool[#gPool + 1] = "crab entered"
end
function FirstStepsLeftThePool(agent, trigger)
    gPool[#gPool + 1] = AgentGetName(agent) .. " left " .. AgentGetName(trigger)
end
-- guide end

-- guide: vectors
-- A position is a vector with the fields x, y and z (Vector(x, y, z) makes one).
local function Near(a, b)
    return math.abs(a.x - b.x) < 0.05 and math.abs(a.y - b.y) < 0.05 and math.abs(a.z - b.z) < 0.05
end
-- guide end

local function PlaceAgents()
    -- guide: placed agents
    -- The rock stands where its record's position statement puts it.
    local rock = AgentFind("rock")
    assert(Near(AgentGetPos(rock), Vector(1.5, 0, -1)), "the rock is not where beach.scene.txt puts it")
    -- AgentCreate makes a transient agent unless its seventh argument is false: no record of
    -- its scene keeps it, and a save does not keep it.
    local gull = AgentCreate("gull", "gull", Vector(0, 2, 1))
    assert(gull ~= nil, "no gull")
    -- guide end
    Say("the rock stands at (1.5, 0, -1); a gull flies over the beach")
end

local function WalkThroughThePool()
    -- guide: walk
    -- The crab (crab.prop: the path-to module, the walk boxes, a selection box) walks on the
    -- sand's walk boxes to the point; without walk animations it walks at one metre a second.
    local crab = AgentFind("crab")
    PathAgentToAndWait(crab, Vector(1.5, 0, 0))
    -- guide end
    assert(Near(AgentGetPos(crab), Vector(1.5, 0, 0)), "the crab did not reach the point")
    WaitUntil("the pool's callbacks", function() return #gPool == 2 end)
    assert(table.concat(gPool, ", ") == "crab entered, crab left tide_pool", table.concat(gPool, ", "))
    Say("the crab walked through the tide pool: " .. table.concat(gPool, ", "))
end

local function Dance()
    -- guide: chore
    -- crab_dance.chore keys the crab's "Happiness" from 0 to 1 over its second.
    local crab = AgentFind("crab")
    ChorePlayAndWait("crab_dance")
    -- guide end
    assert(crab.Happiness > 0.5, "happiness " .. tostring(crab.Happiness))
    Say("the crab danced")
end

local function ShowTheSign()
    -- guide: text
    -- A text agent takes no font by default: without one it shows nothing (and the console
    -- names it once). "default" is the game's default.font.
    TextSetFont("sign", "default")
    WaitForNextFrame()
    assert(TextGetNumLines("sign") == 1, "the sign lays out " .. TextGetNumLines("sign") .. " lines")
    -- guide end
    Say("the sign reads: " .. TextGet("sign"))
end

local function RingTheChime()
    -- guide: sound
    -- first_steps.bank's event; the audio thread reads the bank a few frames after the request.
    SoundLoadEventBank("first_steps.bank")
    local chime = nil
    for _ = 1, 30 do
        chime = SoundPlayEventByName("/FirstSteps/Chime")
        if chime ~= nil then break end
        WaitForNextFrame()
    end
    -- guide end
    Say(chime ~= nil and "the chime rang" or "no chime: the machine has no sound output")
end

local function CheckTheDialogSystem()
    -- guide: dialog system check
    -- Data/dialog_system_info.prop chose the graph dialog system: _project.lua does not call
    -- DlgEnable20System().
    assert(DlgIs20SystemEnabled(), "the graph dialog system is off")
    -- guide end
    Say("the graph dialog system runs: DlgIs20SystemEnabled() is true")
end

-- guide: node callbacks
-- A node callback is a global function, one per node class; the dialog calls it as a node of
-- the class begins, with the dialog's name, the node's id ("dlg_id: <n>"), the run's instance
-- id and how many times the node has run.
local gNodes = {}
function FirstStepsOnExchange(dialog, node, instance, count)
    gNodes[#gNodes + 1] = "Exchange"
end
function FirstStepsOnChoices(dialog, node, instance, count)
    gNodes[#gNodes + 1] = "Choices"
end
function FirstStepsOnExit(dialog, node, instance, count)
    gNodes[#gNodes + 1] = "Exit"
end
-- guide end

-- guide: choice from input
-- The talk's input mapper (first_steps_keys.imap) calls this with the key's event table: "code"
-- (the input code), "type" (0 down, 1 up), "x" and "y" (the cursor, 0 to 1), "controller",
-- and "agent" and "agentName" (the agent the event names, when there is one). Key "1" (code
-- 49) takes the first choice offered, "2" the second.
local gTalk = -1
local gTaken = nil
function FirstStepsOnChoiceKey(event)
    local choice = DlgGetChoices(gTalk)[event.code - 48]
    if choice ~= nil then
        gTaken = choice["First Line"]
        DlgSelectChoice(gTalk, choice["Choice ID"])
    end
end
-- guide end

-- guide: subtitles
-- The engine calls the create callback with a subtitle's id when a line starts that a chore
-- plays, and the destroy callback when it ends. The caption agent shows it: the text set on
-- it, the line bound to it.
local gSubtitles = {}
local gCaption = nil
function FirstStepsOnSubtitle(id)
    gSubtitles[#gSubtitles + 1] = SubtitleGetText(id)
    TextSet("caption", SubtitleGetText(id))
    SubtitleBindDisplayAgent(id, "caption")
end
function FirstStepsOnSubtitleEnd(id)
    gSubtitles[#gSubtitles + 1] = "gone"
    gCaption = TextGet("caption")  -- what the caption showed
end
-- guide end

local function TalkToTheCrab()
    -- guide: talk
    DlgSetCallbackNodeBegin("FirstStepsOnExchange", "Exchange")
    DlgSetCallbackNodeBegin("FirstStepsOnChoices", "Choices")
    DlgSetCallbackNodeBegin("FirstStepsOnExit", "Exit")
    SubtitleSetCreateCallback("FirstStepsOnSubtitle")
    SubtitleSetDestroyCallback("FirstStepsOnSubtitleEnd")
    TextSetFont("caption", "default")
    -- An activated mapper hears the input from the next frame on.
    InputMapperActivate("first_steps_keys")
    gTalk = DlgRun("first_steps_talk", "talk_begin")
    assert(gTalk ~= -1, "the talk did not start")
    -- The choices are offered once the greeting's chore has played; the player presses "1".
    WaitUntil("the talk's choices", function() return #DlgGetChoices(gTalk) == 2 end)
    InputMapperQueueEvent(49, 0)
    WaitUntil("the talk's end", function() return not DlgIsRunning(gTalk) end)
    InputMapperDeactivate("first_steps_keys")
    SubtitleSetCreateCallback(nil)
    SubtitleSetDestroyCallback(nil)
    -- guide end
    assert(gTaken == "Any shells today?", "the choice taken: " .. tostring(gTaken))
    assert(table.concat(gNodes, " ") == "Exchange Choices Exchange Exit", "nodes: " .. table.concat(gNodes, " "))
    assert(table.concat(gSubtitles, ", ") == "Hello, crab., gone", "subtitles: " .. table.concat(gSubtitles, ", "))
    assert(gCaption == "Hello, crab.", "the caption showed: " .. tostring(gCaption))
    Say("the crab said \"" .. gCaption .. "\" on the caption; key 1 took \"" .. gTaken .. "\"; nodes " ..
        table.concat(gNodes, ", "))
end

-- guide: classic callbacks
-- The classic dialog calls the function DialogUISetNewChoiceCallback names, with the dialog's
-- id, when a branch offers its choices: DialogGetNumChoices counts them, DialogGetChoiceDispText
-- gives each one's display text (choices count from 1). Key "1" takes the first, "2" the second.
local gChat = -1
local gChatChoices = {}
local gChatLines = {}
function FirstStepsOnChatChoices(id)
    local texts = {}
    for index = 1, DialogGetNumChoices(id) do
        texts[#texts + 1] = DialogGetChoiceDispText(id, index)
    end
    gChatChoices[#gChatChoices + 1] = table.concat(texts, " / ")
end
function FirstStepsOnChatKey(event)
    DialogSelectChoice(gChat, event.code - 48)
end
-- An exchange without a chore shows each line as timed text: a subtitle, with its speaker as
-- the prefix, for 0.075 s a byte of its text (UTF-8) and at least 1 s.
function FirstStepsOnChatLine(id)
    gChatLines[#gChatLines + 1] = SubtitleGetPrefix(id) .. ": " .. SubtitleGetText(id)
end
-- guide end

local function ChatWithTheCrab()
    -- guide: classic chat
    -- The lines are the current classic language database's: LanguageSetDatabase("english")
    -- makes english.langdb current (without it the lines and display texts are empty). The
    -- agent map names who speaks them.
    LanguageSetDatabase("english")
    PropertyCreate(GetPreferences(), "Agent Map", "String", "first_steps.amap")
    DialogUISetNewChoiceCallback("FirstStepsOnChatChoices")
    SubtitleSetCreateCallback("FirstStepsOnChatLine")
    InputMapperActivate("first_steps_chat_keys")
    gChat = DialogRun("first_steps_chat", "Chat")
    assert(gChat ~= -1, "the chat did not start")
    -- The player asks about shells (1), says thanks (1), then goodbye (2).
    for turn, key in ipairs({ 49, 49, 50 }) do
        WaitUntil("the chat's choices", function() return #gChatChoices == turn end)
        InputMapperQueueEvent(key, 0)
    end
    WaitUntil("the chat's end", function() return not DialogIsRunning(gChat) end)
    InputMapperDeactivate("first_steps_chat_keys")
    SubtitleSetCreateCallback(nil)
    -- guide end
    local choices, lines = table.concat(gChatChoices, " | "), table.concat(gChatLines, " | ")
    assert(choices == "Ask about shells / Say goodbye | Say thanks | Ask about shells / Say goodbye", "choices: " .. choices)
    assert(lines == "CRAB: Hello, crab. | PLAYER: Any shells today? | CRAB: Two, by the rock. | PLAYER: Thanks! | " ..
           "PLAYER: Goodbye, crab.", "lines: " .. lines)
    assert(LanguageGetCurLanguage() == "english", "the classic database: " .. LanguageGetCurLanguage())
    Say("the classic dialog system runs: DlgIs20SystemEnabled() is false; the database is " .. LanguageGetCurLanguage())
    Say("the crab's chat offered " .. choices)
    Say("the crab's chat said " .. lines)
end

local function SpeakAClassicLine()
    -- guide: classic lip sync
    -- A classic line moves its speaker's mouth only when the speaker has an animation manager,
    -- which the first chore or animation played on it gives it: never animated, the crab
    -- takes none of the line's phoneme keys. So the crab dances first, then says line 309,
    -- whose animation (first_steps_tide.anm) sets its key "Phoneme" key by key.
    local prefs = GetPreferences()
    if PropertyExists(prefs, "Enable LipSync 2.0") then
        PropertySet(prefs, "Enable LipSync 2.0", false)
    else
        PropertyCreate(prefs, "Enable LipSync 2.0", "bool", false)
    end
    ChorePlayAndWait("crab_dance")
    local phonemes = 0
    local crab = AgentGetProperties(AgentFind("crab"))
    local function OnPhoneme(key, value) phonemes = phonemes + 1 end
    PropertyAddKeyCallback(crab, "Phoneme", OnPhoneme)
    local tide = DialogRun("first_steps_tide", "Tide")
    assert(tide ~= -1, "the tide line did not start")
    WaitUntil("the tide line's end", function() return not DialogIsRunning(tide) end)
    PropertyRemoveKeyCallback(crab, "Phoneme", OnPhoneme)
    PropertySet(prefs, "Enable LipSync 2.0", true)
    -- guide end
    assert(phonemes > 0, "the crab's mouth did not move on the classic line")
    Say("the crab said its classic voiced line, its mouth moved by the line's phoneme keys")
end

local function SetTheVolumes()
    Sleep(0.5)
    -- guide: music volume
    -- The beach's music plays on the bus "/Music", which the game's master bank names: the
    -- preference "Volume Music" sets that bus, here from full to half a second in. The ambience
    -- plays on "/Ambience", which no preference sets while banks mix: its agent's own
    -- "Sound Ambience - Volume" key does (a game's option for it would set that key).
    local prefs = GetPreferences()
    PropertyCreate(prefs, "Volume Music", "float", 1.0)
    local music = AgentFind("beach_music")
    AgentSetProperty(music, "Sound Music - Play", true)
    Sleep(1)
    PropertySet(prefs, "Volume Music", 0.5)
    Sleep(1)
    AgentSetProperty(music, "Sound Music - Play", false)
    Sleep(0.5)
    local surf = AgentFind("beach_surf")
    AgentSetProperty(surf, "Sound Ambience - Play", true)
    Sleep(1)
    AgentSetProperty(surf, "Sound Ambience - Volume", 0.5)
    Sleep(1)
    AgentSetProperty(surf, "Sound Ambience - Play", false)
    -- guide end
    Sleep(0.5)
    PropertySet(prefs, "Volume Music", 1.0)
    Say("the music and the ambience played at full and then at half, each on a bus of its own")
end

local function ReadALanguageLine()
    -- guide: language
    -- The game has no language until the preference "Game Language" names one. LangSetCurLanguage
    -- stores a language only when it is installed: a resource set of its name exists (or the
    -- project's project_localization.prop lists it); else english, when that is installed.
    ResourceSetCreate("english")
    LangSetCurLanguage("english")
    assert(PropertyGet(GetPreferences(), "Game Language") == "english", "no game language")
    -- A language database answers once it is loaded. Its line numbers pass as text: script
    -- numbers are 32-bit floats, which hold whole numbers exactly only up to 2^24.
    assert(Load("first_steps_lines.landb") ~= nil, "first_steps_lines.landb did not load")
    local line = LangGetTextFromID("18878465")
    -- guide end
    assert(line == "The tide comes in at noon.", "line 18878465: " .. line)
    Say("line 18878465 in " .. LangGetCurLanguage() .. ": " .. line)
end

-- guide: lip sync
-- The crab speaks first_steps_voice.dlog's voiced line. Each phoneme key of the line's
-- animation sets the crab's key "Phoneme" (its mouth), which a key callback hears. The crab has
-- no phoneme table for the second lip-sync generation: with "Enable LipSync 2.0" false the
-- line's own keys move its mouth through the first.
local function SpeakTheVoicedLine()
    local prefs = GetPreferences()
    if PropertyExists(prefs, "Enable LipSync 2.0") then
        PropertySet(prefs, "Enable LipSync 2.0", false)
    else
        PropertyCreate(prefs, "Enable LipSync 2.0", "bool", false)
    end
    local phonemes = 0
    local crab = AgentGetProperties(AgentFind("crab"))
    local function OnPhoneme(key, value) phonemes = phonemes + 1 end
    PropertyAddKeyCallback(crab, "Phoneme", OnPhoneme)
    DlgRunAndWait("first_steps_voice", "voice_begin")
    PropertyRemoveKeyCallback(crab, "Phoneme", OnPhoneme)
    PropertySet(prefs, "Enable LipSync 2.0", true)
    -- guide end
    assert(phonemes >= 3, "the crab's mouth took " .. phonemes .. " phoneme keys")
    Say("the crab said its voiced line, its mouth moved by the line's phoneme keys")
end

local function ShellNames(shells)
    local names = {}
    for i = 0, ContainerGetNumElements(shells) - 1 do
        names[#names + 1] = ContainerGetElement(shells, i)
    end
    return table.concat(names, ", ")
end

local function FillTheInventory()
    -- guide: inventory
    -- The crab and the hermit read crab.prop's one list of shells until a key is made an
    -- agent's own: PropertyMakeLocal copies it into the crab's set. Positions count from 0;
    -- naming the set that holds the list marks it changed, so that a save keeps it.
    local crab = AgentFind("crab")
    local props = AgentGetProperties(crab)
    assert(PropertyMakeLocal(props, "Shells"), "the crab's shells were its own already")
    local shells = crab.Shells
    ContainerInsertElement(shells, "periwinkle")    -- cockle, whelk, periwinkle
    ContainerSetElement(shells, 0, "limpet", props)  -- limpet, whelk, periwinkle
    ContainerRemoveElement(shells, 1, props)         -- limpet, periwinkle
    -- guide end
    assert(ShellNames(crab.Shells) == "limpet, periwinkle", "the crab's shells: " .. ShellNames(crab.Shells))
    local hermit = AgentFind("hermit")
    assert(ShellNames(hermit.Shells) == "cockle, whelk", "the hermit's shells: " .. ShellNames(hermit.Shells))
    Say("the crab carries " .. ShellNames(crab.Shells) .. "; the hermit still " .. ShellNames(hermit.Shells))
end

local function DanceTheHermit()
    -- guide: chore on named agents
    -- crab_dance keys its agent "crab". Pairs after the priority play it on other agents: here
    -- the hermit dances it, and the crab does not. What a chore keys returns to its base value
    -- (0, crab.prop's) once the chore has ended.
    local crab, hermit = AgentFind("crab"), AgentFind("hermit")
    local dance = ChorePlay("crab_dance", 5, "crab", "hermit")
    WaitUntil("the hermit's dance", function() return hermit.Happiness > 0.5 end)
    assert(crab.Happiness < 0.5, "the crab danced too")
    WaitUntil("the dance's end", function() return not ControllerIsPlaying(dance) end)
    WaitUntil("the hermit's calm", function() return hermit.Happiness == 0 end)
    -- guide end
    Say("the hermit danced the crab's chore, and its happiness went back to 0")
end

local function TimeTheTide()
    -- guide: timed event
    -- A timed event is a thread that sleeps, then acts: Sleep counts seconds of game time.
    local start, turned = GetTotalTime(), nil
    ThreadStart(function()
        Sleep(0.5)
        turned = GetTotalTime() - start
    end)
    WaitUntil("the tide to turn", function() return turned ~= nil end)
    -- guide end
    -- The total time is a float of some seconds: a difference of two readings is good to about
    -- a microsecond, so half a second may read a hair under 0.5.
    assert(turned >= 0.5 - 1e-4 and turned < 1, "the tide turned after " .. turned .. " s")
    -- guide: controller waits
    -- ControllerWait holds a thread until the controller finishes. ControllerFadeOut(c, 0)
    -- stops it at once without finishing it: the waiting thread goes on waiting. ControllerKill
    -- finishes it, and the thread goes on.
    local dance = ChorePlay("crab_dance")
    local freed = false
    local waiter = ThreadStart(function()
        ControllerWait(dance)
        freed = true
    end)
    ControllerFadeOut(dance, 0)
    WaitForNextFrame()
    WaitForNextFrame()
    assert(not freed and ThreadIsRunning(waiter), "the fade-out freed the waiting thread")
    ControllerKill(dance)
    WaitUntil("the waiting thread", function() return freed end)
    -- guide end
    Say("the tide turned after half a second; the dance's waiting thread waited through its fade-out " ..
        "and went on at its kill")
end

local function SprayParticles()
    -- guide: particles
    -- An emitter runs only with particle properties (a ".particle") and a sprite that loads,
    -- which its keys name. The spray spawns ten drops a second, each living half a second; the
    -- emitter at the module's defaults keeps one particle at a time (at most one, living 1 s).
    local plain = AgentCreate("plain_spray", "module_particleemitter", Vector(-1, 0, 1))
    local spray = AgentCreate("spray", "first_steps_spray", Vector(1, 0, 1))
    for _, emitter in ipairs({ plain, spray }) do
        AgentSetProperty(emitter, "Emitter - Properties", "first_steps_spray.particle")
        AgentSetProperty(emitter, "Emitter - Sprite", "first_steps_drop.sprite")
    end
    Sleep(1)
    local spawned = ParticleEmitterGetAndResetSpawnCounter(spray)
    local alive = ParticleEmitterGetCount(spray)
    -- guide end
    assert(spawned >= 7 and spawned <= 13, "the spray spawned " .. spawned .. " drops in a second")
    assert(alive >= 3 and alive <= 7, "the spray has " .. alive .. " drops alive")
    assert(ParticleEmitterGetCount(plain) <= 1, "the plain emitter has " .. ParticleEmitterGetCount(plain))
    -- guide: stop the spray
    -- "Emitter - Enabled" false stops an emitter spawning; its drops alive live out their half
    -- second. True again would start it afresh.
    AgentSetProperty(spray, "Emitter - Enabled", false)
    ParticleEmitterGetAndResetSpawnCounter(spray)
    Sleep(1)
    local after = ParticleEmitterGetAndResetSpawnCounter(spray)
    -- guide end
    assert(after == 0 and ParticleEmitterGetCount(spray) == 0, "the stopped spray spawned " .. after)
    AgentDestroy(plain)
    AgentDestroy(spray)
    Say("the spray spawned about ten drops in a second, about five alive at once; the plain emitter at most one; " ..
        "stopped, the spray spawned none")
end

-- guide: second scene
-- SceneAdd opens a scene beside the open ones (SceneOpen would close them); the engine then
-- calls EngineOnSceneAddFinished with the scene. SceneRemove closes it again, with its agents.
local gAdded = nil
function EngineOnSceneAddFinished(scene)
    gAdded = AgentGetName(SceneGetSceneAgent(scene))
end

local function VisitTheRockPool()
    SceneAdd("rock_pool")
    WaitUntil("the rock pool", function() return gAdded == "rock_pool" end)
    assert(AgentExists("starfish") and AgentExists("crab"), "the two scenes are not both open")
    local arms = AgentFind("starfish").Arms
    SceneRemove("rock_pool")
    WaitUntil("the rock pool to close", function() return not AgentExists("starfish") end)
    assert(AgentExists("crab"), "the beach closed with the rock pool")
    Say("the rock pool opened beside the beach (its starfish has " .. arms .. " arms) and closed again")
end
-- guide end

local function SetAPreference()
    -- guide: preferences
    -- The preferences are the player's settings: they outlive a load and a new game, and
    -- SaveGame writes them into the user's folder (prefs.prop) as well. A new key needs
    -- PropertyCreate; PropertySet changes a key that is there.
    local prefs = GetPreferences()
    PropertyCreate(prefs, "FirstSteps Shells Found", "int", 2)
    assert(PropertyGet(prefs, "FirstSteps Shells Found") == 2, "the new preference")
    -- guide end
    Say("the preference FirstSteps Shells Found is 2")
end

local function SaveAndLoad()
    -- guide: walk under way
    -- A walk under way when the game saves is not kept: the crab sets off back across the
    -- beach, the save keeps where it stands, and after the load it stands there.
    local crab = AgentFind("crab")
    PathAgentTo(crab, Vector(-1.5, 0, 0))
    WaitUntil("the crab to set off", function() return AgentGetPos(crab).x < 1 end)
    -- guide end
    -- guide: save
    -- A runtime property set holds the game's own state: a save keeps it, a load restores it.
    local state = SaveLoadGetRuntimeProperties(kStateName)
    PropertyCreate(state, "Phase", "String", "saved")
    -- A key a script sets on an agent of a scene is kept too (what a chore drives is not).
    AgentSetProperty(AgentFind("crab"), "Happiness", 1)
    assert(SaveGame(kSaveName), "SaveGame failed")
    WaitUntil("the save", function() return not IsSaving() end)
    -- The load resets the game at the next frame and runs _boot.lua anew.
    assert(LoadGame(kSaveName), "LoadGame failed")
    -- guide end
    Say("saved as " .. kSaveName .. " and loading it")
end

local function CheckTheLoad()
    -- guide: after the load
    -- The game starts again without a scene: the beach opens anew. The crab stands where the
    -- save found it, half-way back (the save kept its placement, not its walk), and keeps its
    -- keys; the gull, transient, is gone.
    OpenTheBeach()
    assert(SaveLoadGetRuntimeProperties(kStateName).Phase == "saved", "the game's state was not kept")
    local x = AgentGetPos(AgentFind("crab")).x
    assert(x > 0.4 and x < 1.05, "the crab is not where the save found it: x " .. x)
    assert(not AgentExists("gull"), "the transient gull came back")
    assert(AgentFind("crab").Happiness == 1, "the crab's happiness was not kept")
    -- guide end
    assert(ShellNames(AgentFind("crab").Shells) == "limpet, periwinkle", "the crab's shells after the load: " ..
           ShellNames(AgentFind("crab").Shells))
    assert(PropertyGet(GetPreferences(), "FirstSteps Shells Found") == 2, "the preference did not outlive the load")
    -- guide: walk dropped
    -- The walk is gone with the load: the crab stays where it stands.
    local crab = AgentFind("crab")
    local stood = AgentGetPos(crab)
    Sleep(0.3)
    assert(Near(AgentGetPos(crab), stood), "the crab walked on after the load")
    -- guide end
    Say("after the load the crab stands where the save found it, half-way back, and walks no further; " ..
        "the gull is gone")
    Say("the crab still carries " .. ShellNames(AgentFind("crab").Shells) ..
        "; the preference FirstSteps Shells Found is still 2")
end

local function CarryTheMusic()
    -- guide: play ambience and music
    -- Setting "... - Play" starts the scene's ambience and music; the music's controller is
    -- named "<scene> - Music". Opening the tide flats, whose music agent asks for the same
    -- music, keeps it playing: the beach's controller plays on, and none starts for the flats.
    local surf = AgentFind("beach_surf")
    AgentSetProperty(surf, "Sound Ambience - Play", true)
    AgentSetProperty(AgentFind("beach_music"), "Sound Music - Play", true)
    WaitUntil("the beach's music", function() return ControllerFind("beach - Music") ~= nil end)
    local music = ControllerFind("beach - Music")
    assert(AgentGetProperty(surf, "Sound Ambience - Play") == true, "the surf's ambience module has no Play key")
    gOpened = nil
    SceneOpen("tide_flats")
    WaitUntil("the tide flats", function() return gOpened == "tide_flats" end)
    WaitForNextFrame()
    assert(ControllerIsPlaying(music), "the beach's music stopped")
    assert(ControllerFind("tide_flats - Music") == nil, "the music started again for the flats")
    -- guide end
    Say("the beach's ambience played; its music played on into the tide flats")
end

local function StartANewGame()
    -- guide: new game
    -- NewGame resets the game at the next frame and runs the named script as the boot: every
    -- scene closes, the script state starts afresh, the runtime property sets empty and the
    -- chores stop. Only the preferences outlive it, so the game leaves itself one there.
    PropertySet(GetPreferences(), "FirstSteps Boot", "new game")
    Say("starting a new game")
    NewGame("_boot.lua")
    WaitUntil("the new game", function() return false end)  -- the reset ends this thread
    -- guide end
end

local function CheckTheNewGame()
    -- guide: after the new game
    -- The boot after NewGame sees `loaded` false, as at start; the preference says which it is.
    assert(not loaded, "the new game's boot thinks it was loaded")
    assert(not AgentExists("crab"), "a scene's agent outlived the new game")
    assert(not PropertyExists(SaveLoadGetRuntimeProperties(kStateName), "Phase"), "the game's state outlived it")
    assert(PropertyGet(GetPreferences(), "FirstSteps Shells Found") == 2, "the preference did not outlive it")
    PropertySet(GetPreferences(), "FirstSteps Boot", "done")
    -- guide end
    Say("after the new game no scene is open and the game's state is empty; the preference is still 2")
end

-- Runs `steps` one after the other; quits with exit code 0 after the last, 1 on a failure.
local function Run(steps)
    for _, step in ipairs(steps) do
        local ok, message = pcall(step)
        if not ok then
            print("FirstSteps: failed: " .. tostring(message))
            EngineQuit(1)
            return
        end
    end
end

local function Quit()
    -- guide: quit
    Say("done")
    EngineQuit(0)  -- the program ends with this exit code
    -- guide end
end

function FirstSteps.Play()
    -- guide: which boot
    -- The boot runs at start, after a load and after a new game. The global `loaded` is true
    -- in the boot after a load; the preference "FirstSteps Boot" tells the others apart. Under
    -- the classic dialog system (the classic run) it holds the classic chat.
    if not DlgIs20SystemEnabled() then
        Run({ OpenTheBeach, ChatWithTheCrab, SpeakAClassicLine, SetTheVolumes, Quit })
    elseif loaded then
        Run({ CheckTheLoad, CarryTheMusic, StartANewGame })
    elseif PropertyGet(GetPreferences(), "FirstSteps Boot") == "new game" then
        Run({ CheckTheNewGame, Quit })
    else
        Run({ OpenTheBeach, PlaceAgents, WalkThroughThePool, Dance, ShowTheSign, RingTheChime,
              CheckTheDialogSystem, TalkToTheCrab, ReadALanguageLine, SpeakTheVoicedLine, FillTheInventory,
              DanceTheHermit, TimeTheTide, SprayParticles, VisitTheRockPool, SetAPreference, SaveAndLoad })
    end
    -- guide end
end
