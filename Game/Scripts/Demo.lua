-- The demo's stage list and the helpers its stages share. The stages themselves live in the
-- stage files dofile'd below (demo_<area>.lua), each a global function; Demo.Boot runs them one
-- after the other in a script thread started by the boot script. Each stage checks what it did
-- with `assert`; a failing stage prints a "ScriptError" line and quits the program with exit
-- code 1. Every line the demo prints starts with "Demo:".
Demo = {}

local kSaveName = "demo_slot"
local kStateName = "demo_state.prop"
local kMaxFrames = 5000  -- a stage that waits longer than this has failed

local function Say(text)
    print("Demo: " .. text)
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

-- The runtime set that holds the demo's changeable state: saved with the game, restored by a load.
local function State()
    local state = SaveLoadGetRuntimeProperties(kStateName)
    assert(state ~= nil, "no runtime property set " .. kStateName)
    return state
end

-- The name of the scene whose opening finished last: stages set it to nil, open a scene and
-- wait for it.
gSceneOpened = nil
function EngineOnSceneOpenFinished(scene)
    gSceneOpened = AgentGetName(SceneGetSceneAgent(scene))
end

-- The shutdown callback: the engine calls it as the game ends, while the scripts still run.
function DemoOnShutdown()
    print("Demo: shutdown callback ran")
end

-- Whether two positions are the same within a millimetre.
local function Near(a, b) return math.abs(a.x - b.x) < 1e-3 and math.abs(a.y - b.y) < 1e-3 and math.abs(a.z - b.z) < 1e-3 end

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

-- Lets `count` frames pass.
local function HoldFrames(count)
    for _ = 1, count do
        WaitForNextFrame()
    end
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

-- What the stage files below share with this one.
DemoKit = {
    Say = Say,
    WaitUntil = WaitUntil,
    HoldFrames = HoldFrames,
    ViewTheCrabFromAbove = ViewTheCrabFromAbove,
    HoldAround = HoldAround,
    PutUpTheHarbourLamps = PutUpTheHarbourLamps,
    UnloadableResource = UnloadableResource,
    Near = Near,
    State = State,
    SaveName = kSaveName,
    -- Whether the controller of `name` plays, and the controller.
    Playing = function(name)
        local controller = ControllerFind(name)
        return controller ~= nil and ControllerIsPlaying(controller), controller
    end,
}

dofile("demo_title_and_harbour.lua")
dofile("demo_world.lua")
dofile("demo_drawing.lua")
dofile("demo_text_and_movie.lua")
dofile("demo_scripts_and_engine.lua")
dofile("demo_languages_and_dialogs.lua")
dofile("demo_walking.lua")
dofile("demo_animation.lua")
dofile("demo_online_and_platform.lua")
dofile("demo_classic.lua")
dofile("demo_save.lua")
dofile("demo_idle.lua")
dofile("demo_materials.lua")
dofile("demo_keys.lua")
dofile("demo_particles.lua")
dofile("demo_lights.lua")
dofile("demo_sound.lua")
dofile("demo_solo.lua")
dofile("demo_two_meshes.lua")
dofile("demo_chore_cuts.lua")
dofile("demo_time_scale.lua")
dofile("demo_second_game.lua")
dofile("demo_accents.lua")
dofile("demo_classic_rule.lua")

-- The stages named by the user's preference "Demo Stages" (names separated by commas, in the
-- demo's order), or all of them without the key: a test plays a few stages under conditions
-- of its own, such as frames stretched by the preference "Headless Frame Rate". True second:
-- the stages were chosen (the demo then quits after them).
local function ChosenStages(stages)
    local prefs = GetPreferences()
    if not PropertyExists(prefs, "Demo Stages") then
        return stages, false
    end
    local wanted, chosen, names = {}, {}, {}
    for name in string.gmatch(PropertyGet(prefs, "Demo Stages"), "[^,]+") do
        wanted[name:match("^%s*(.-)%s*$")] = true
    end
    for _, stage in ipairs(stages) do
        if wanted[stage[1]] then
            table.insert(chosen, stage)
            table.insert(names, stage[1])
        end
    end
    Say("only the stages " .. table.concat(names, ", "))
    return chosen, true
end

-- Runs `stages` in turn in a script thread; a failure quits with exit code 1.
local function RunStages(stages, quitAfter)
    local chosen
    stages, chosen = ChosenStages(stages)
    quitAfter = quitAfter or chosen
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
            { "music", CarryTheMusicToThePier }, { "second game", DemoStartASecondGame } }, true)
        return
    end
    if DemoIsTheSecondGame() then
        Say("boot of the second game")
        RunStages({ { "scene", OpenScene }, { "agents", PlayWithAgents }, { "lua entry", ComputeTheTide } }, true)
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
        { "fog", FogTheHarbour },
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
        { "time scale", SlowTheHarbourTime },
        { "accented text", ShowAccentedText },
        { "held keys", AskForHeldKeys },
        { "save", SaveChangeAndLoad },
    }, false)
end
