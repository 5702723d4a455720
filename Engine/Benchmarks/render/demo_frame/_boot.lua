-- The boot script of the demo's steady-frame benchmark: the demo's harbour through its camera
-- with the crab on the quay, as the demo's "harbour drawn" stage shows it, held still. After
-- the meshes are loaded and some frames have settled, two console lines mark a run of frames
-- the benchmark times, then the game quits.
local kSettleFrames, kTimedFrames, kMaxFrames = 10, 20, 600

local function Frames(count)
    for _ = 1, count do
        WaitForNextFrame()
    end
end

local function WaitFor(what, done)
    for _ = 1, kMaxFrames do
        if done() then
            return
        end
        WaitForNextFrame()
    end
    error("ScriptError: steady frames: gave up waiting for " .. what)
end

local gOpened = nil
function EngineOnSceneOpenFinished(scene)
    gOpened = AgentGetName(SceneGetSceneAgent(scene))
end

ThreadStart(function()
    local ok, message = pcall(function()
        SceneOpen("harbour")
        WaitFor("the harbour scene", function() return gOpened == "harbour" end)
        CameraActivate("harbour_cam")
        AgentSetRot(AgentFind("harbour_key"), Vector(50, 30, 0))
        local crab = AgentCreate("crab", "demo_crab")
        assert(crab ~= nil, "no crab created")
        local resources = { "lighthouse.d3dmesh", "quay.d3dmesh", "crab.d3dmesh", "lighthouse_checker.d3dtx" }
        WaitFor("the harbour's meshes", function()
            for _, name in ipairs(resources) do
                if not ResourceIsLoaded(name) then
                    return false
                end
            end
            return true
        end)
        -- The demo's "harbour drawn" view: the camera low before the quay, the crab on it.
        local cam = AgentFind("harbour_cam")
        AgentSetPos(cam, Vector(0, 0.6, -5.5))
        AgentSetRot(cam, Vector(0, 0, 0))
        AgentSetPos(crab, Vector(0.8, 0, -3.2))
        AgentSetRot(crab, Vector(0, 180, 0))
        Frames(kSettleFrames)
        print("Bench: steady frames from here, " .. kTimedFrames)
        Frames(kTimedFrames)
        print("Bench: steady frames to here")
    end)
    if not ok then
        print("ScriptError: steady frames: " .. tostring(message))
        EngineQuit(1)
        return
    end
    EngineQuit(0)
end)
