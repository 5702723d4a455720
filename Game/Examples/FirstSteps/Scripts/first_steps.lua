-- The example game of docs/making-a-game.md: a crab on a beach walks through a tide pool, a
-- chore makes it happy, a sign shows a line of text, a chime rings, the game saves, loads the
-- save back and quits with exit code 0. Every line it prints starts with "FirstSteps:"; a step
-- that goes wrong raises an error, and the game quits with exit code 1.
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

local function Near(a, b)
    return math.abs(a.x - b.x) < 0.05 and math.abs(a.y - b.y) < 0.05 and math.abs(a.z - b.z) < 0.05
end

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

local function SaveAndLoad()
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
    -- The game starts again without a scene: the beach opens anew. The crab stands where it
    -- walked to (the save kept its placement) and keeps its key; the gull, transient, is gone.
    OpenTheBeach()
    assert(Near(AgentGetPos(AgentFind("crab")), Vector(1.5, 0, 0)), "the crab is not where it walked to")
    assert(not AgentExists("gull"), "the transient gull came back")
    assert(AgentFind("crab").Happiness == 1, "the crab's happiness was not kept")
    -- guide end
    Say("after the load the crab stands where it walked to, and the gull is gone")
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

function FirstSteps.Play()
    local state = SaveLoadGetRuntimeProperties(kStateName)
    if PropertyExists(state, "Phase") and state.Phase == "saved" then
        Run({ CheckTheLoad, function()
            -- guide: quit
            Say("done")
            EngineQuit(0)  -- the program ends with this exit code
            -- guide end
        end })
        return
    end
    Run({ OpenTheBeach, PlaceAgents, WalkThroughThePool, Dance, ShowTheSign, RingTheChime, SaveAndLoad })
end
