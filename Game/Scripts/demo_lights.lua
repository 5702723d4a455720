-- Lighting stages of the demo, run by Demo.lua's stage list.

local ViewTheCrabFromAbove, HoldAround = DemoKit.ViewTheCrabFromAbove, DemoKit.HoldAround

-- The quay's lamp alone ("lamp shadow" stage): the warm point light of demo_lamp.prop stands
-- before the crab and a little above it at technique level 2 (quality 4), where a mesh reads
-- the shadow of the first shadowed light of its own list; the crab, drawn into the lamp's four
-- tetrahedral faces in the shadow cache, shadows the quay behind it. harbour_cam looks down
-- on the quay from above, and the view holds still around the line "Demo: lamp shadow cast"
-- (Playhost.DrawsTheDemo captures one); then the lamp goes and the camera, the crab and the
-- quality level go back.
function ShadowTheCrabByTheLamp()
    local putBack = ViewTheCrabFromAbove(4)
    local lamp = AgentCreate("harbour_lamp", "demo_lamp", Vector(1.1, 0.8, -4.0))
    assert(lamp ~= nil, "no lamp")
    HoldAround("lamp shadow cast")
    AgentDestroy(lamp)
    putBack()
end

-- A cinematic light rig ("cinematic rig" stage): harbour_rig (demo_cin_rig.prop) names the
-- cinematic light harbour_cin_key (demo_cin_key.prop, a cold key light turned down over the
-- crab from its right) as its key light, and the crab and the quay name the rig ("Render
-- CinLight Rig"): at technique level 0 (quality 7) they are lit by the rig's light with the
-- scene's lights dimmed, and the rig's shadow map of its key light lays the crab's shadow on the
-- quay. harbour_cam looks down on the crab, and the view holds still around the line "Demo:
-- cinematic rig lit" (Playhost.DrawsTheDemo captures one); then the rig, its light and the
-- meshes' rig names go and the camera, the crab and the quality level go back.
function LightTheCrabByTheRig()
    local crab, quay = AgentFind("crab"), AgentFind("quay")
    assert(crab ~= nil and quay ~= nil, "no crab or quay")
    local putBack = ViewTheCrabFromAbove(7)
    local key = AgentCreate("harbour_cin_key", "demo_cin_key", Vector(-1, 2, -4))
    local rig = AgentCreate("harbour_rig", "demo_cin_rig")
    assert(key ~= nil and rig ~= nil, "no cinematic light or rig")
    AgentSetRot(key, Vector(25, 60, 0))
    AgentSetProperty(rig, "CinRig - Light Agent Key", "harbour_cin_key")
    AgentSetProperty(crab, "Render CinLight Rig", "harbour_rig")
    AgentSetProperty(quay, "Render CinLight Rig", "harbour_rig")
    HoldAround("cinematic rig lit")
    AgentSetProperty(crab, "Render CinLight Rig", "")
    AgentSetProperty(quay, "Render CinLight Rig", "")
    AgentDestroy(rig)
    AgentDestroy(key)
    putBack()
end

-- The quay's lamps at technique level 3 ("deferred lamp shadows" stage): the warm point light
-- and the cold spotlight of the "harbour lamps" stage, at quality 3, with the harbour's full view
-- on ("After Effects Enabled"), whose lit pass reads the shadow factors the deferred lights write
-- after the G-buffer: each lamp's shadow map is drawn, then its light volume writes its shadow
-- into a channel of the light-shadow target (the frame build names the local lights). harbour_cam
-- looks down on the quay from above the crab, and the view holds still around the line "Demo:
-- lamp shadows deferred" (Playhost.DrawsTheDemo captures one); then the lamps go and the
-- camera, the crab and the quality level go back.
function ShadowTheCrabByDeferredLamps()
    local scene = AgentFind("harbour")
    assert(scene ~= nil, "no harbour scene agent")
    local putBack = ViewTheCrabFromAbove(3)
    AgentSetProperty(scene, "After Effects Enabled", true)
    local takeDown = DemoKit.PutUpTheHarbourLamps()
    HoldAround("lamp shadows deferred")
    takeDown()
    AgentSetProperty(scene, "After Effects Enabled", false)
    putBack()
end

-- Fog ("fog" stage): four grey blocks (demo_probe_marker.prop) stand along the quay's west side
-- at 1.5, 3, 5 and 7 units from harbour_cam, which looks along it with the tower to its right.
-- First the scene's own fog at technique level 3 (quality 3): "Fog Enabled" with a pale grey
-- from 1 unit out, whole at 8, so the nearest block keeps its colour and the farthest all but
-- goes; the view holds still around "Demo: scene fog drawn". Then, with the scene's fog off
-- again, harbour_env's height fog at level 2 (quality 4): a blue-grey fog, densest low down and
-- thinning upwards (the tower's top stays clearer than its foot), with harbour_key turned to
-- shine from beyond the blocks towards the camera so that its warm colour glows in the fog
-- where the camera looks towards it; the view holds still around "Demo: environment fog drawn"
-- (Playhost.DrawsTheDemo captures both). Then everything goes back as it was.
function FogTheHarbour()
    local scene, cam = AgentFind("harbour"), AgentFind("harbour_cam")
    local env, key = AgentFind("harbour_env"), AgentFind("harbour_key")
    assert(scene ~= nil and cam ~= nil and env ~= nil and key ~= nil, "no harbour, harbour_cam, harbour_env or harbour_key")
    local camPos, camRot, keyRot = AgentGetPos(cam), AgentGetRot(cam), AgentGetRot(key)
    local quality = RenderGetCurQualityLevel()
    local envKeys = { "Env - Fog Color", "Env - Fog Density", "Env - Fog Height Falloff", "Env - Fog Max Opacity",
        "Env - Fog Start Distance", "Env - Fog KeyLight Enabled", "Env - Fog KeyLight Override Color",
        "Env - Fog KeyLight Color", "Env - Fog KeyLight Power", "Env - Fog KeyLight Intensity" }
    local envWas = {}
    for _, name in ipairs(envKeys) do
        envWas[name] = AgentGetProperty(env, name)
    end
    AgentSetPos(cam, Vector(-2.9, 1.0, -4.4))
    AgentSetRot(cam, Vector(8, 12, 0))
    local blocks = {}
    for i, at in ipairs({ { -3.2, -2.9 }, { -2.5, -1.4 }, { -3.2, 0.6 }, { -2.5, 2.6 } }) do
        blocks[i] = AgentCreate("fog_block_" .. i, "demo_probe_marker", Vector(at[1], 0, at[2]))
        assert(blocks[i] ~= nil, "no fog block " .. i)
    end

    -- The scene's linear fog; harbour_env's fog kept out of this frame.
    AgentSetProperty(env, "Env - Fog Density", 0.0)
    RenderSetCurQualityLevel(3)
    AgentSetProperty(scene, "Fog Enabled", true)
    assert(AgentGetProperty(scene, "Fog Enabled") == true, "the harbour's fog is off")
    HoldAround("scene fog drawn")
    AgentSetProperty(scene, "Fog Enabled", false)

    -- The environment's height fog with the key light's glow.
    RenderSetCurQualityLevel(4)
    AgentSetRot(key, Vector(12, 190, 0))
    AgentSetProperty(env, "Env - Fog Color", Color(0.55, 0.6, 0.7, 1))
    AgentSetProperty(env, "Env - Fog Density", 40.0)
    AgentSetProperty(env, "Env - Fog Height Falloff", 40.0)
    AgentSetProperty(env, "Env - Fog Max Opacity", 0.9)
    AgentSetProperty(env, "Env - Fog Start Distance", 0.5)
    AgentSetProperty(env, "Env - Fog KeyLight Enabled", true)
    AgentSetProperty(env, "Env - Fog KeyLight Override Color", true)
    AgentSetProperty(env, "Env - Fog KeyLight Color", Color(1.0, 0.65, 0.3, 1))
    AgentSetProperty(env, "Env - Fog KeyLight Power", 16.0)
    AgentSetProperty(env, "Env - Fog KeyLight Intensity", 0.6)
    HoldAround("environment fog drawn")

    for _, name in ipairs(envKeys) do
        AgentSetProperty(env, name, envWas[name])
    end
    for _, block in ipairs(blocks) do
        AgentDestroy(block)
    end
    RenderSetCurQualityLevel(quality)
    AgentSetRot(key, keyRot)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end
