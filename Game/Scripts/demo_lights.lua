-- Lighting stages of the demo, run by Demo.lua's stage list.

-- The quay's lamp alone ("lamp shadow" stage): the warm point light of demo_lamp.prop stands
-- before the crab and a little above it at technique level 2 (quality 4), where a mesh reads
-- the shadow of the first shadowed light of its own list; the crab, drawn into the lamp's four
-- tetrahedral faces in the shadow cache, shadows the quay behind it. harbour_cam looks down
-- on the quay from above, and the view holds still around the line "Demo: lamp shadow cast"
-- (Playhost.DrawsTheDemo captures one); then the lamp goes and the camera, the crab and the
-- quality level go back.
function ShadowTheCrabByTheLamp()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 3.5, -6.5))
    AgentSetRot(cam, Vector(35, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    local lamp = AgentCreate("harbour_lamp", "demo_lamp", Vector(1.1, 0.8, -4.0))
    assert(lamp ~= nil, "no lamp")
    RenderSetCurQualityLevel(4)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    print("Demo: lamp shadow cast")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(lamp)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end
