-- The demo's opening stages: the game data its waits come from, the title overlay, and the
-- harbour scene opened with its lights. Demo.lua runs this file for its global stage functions
-- and lists them among its stages.

local Say, WaitUntil, UnloadableResource = DemoKit.Say, DemoKit.WaitUntil, DemoKit.UnloadableResource

-- Whether the key light casts shadows in the whole harbour: unless the user's preferences say
-- "Demo Key Light Shadows" false.
local function KeyLightShadowsWanted()
    local prefs = GetPreferences()
    return not (PropertyExists(prefs, "Demo Key Light Shadows") and PropertyGet(prefs, "Demo Key Light Shadows") == false)
end

-- "game data" stage: the resources the later stages' waits come from, loaded up front, so that
-- a damaged one ends the demo at its start, named, rather than stages later. It says nothing
-- when they load.
local kWaitedResources = { "crab_walk.anm" }
-- Banks are read by the audio thread, which reports a failure a few frames later: asked for
-- here, they are waited on by the title's waits.
local kWaitedBanks = { "demo_sound.bank" }
function CheckTheWaitedData()
    local missing = UnloadableResource(kWaitedResources)
    assert(missing == nil, "the engine cannot load " .. tostring(missing))
    for _, bank in ipairs(kWaitedBanks) do SoundLoadEventBank(bank) end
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

function OpenScene()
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
function CheckHarbourLights()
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

-- The title overlay, drawn by the render thread over the game: shown, seen showing, hidden;
-- it stays up its minimum display time (two seconds) while the next stages run.
function ShowTitle()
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
function WaitForTheTitleToGo()
    WaitUntil("the title overlay to go", function() return not OverlayIsShowing("demo_title") end, kWaitedBanks)
    for _ = 1, 8 do  -- the fade back (0.1 s) and a frame or two of its render thread's lag
        WaitForNextFrame()
    end
    Say("title gone")
end
