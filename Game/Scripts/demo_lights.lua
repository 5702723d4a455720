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
